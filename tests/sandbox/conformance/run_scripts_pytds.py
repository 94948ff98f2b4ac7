#!/usr/bin/python3
"""Runs every T-SQL script (*.test) through python3-tds, an independent TDS
client, against a fresh orvo-sandbox, each script in a database of its own,
and compares every record's outcome as the ODBC runner does.

usage: ORVO_SOURCE_DIR=TREE run_scripts_pytds.py ORVO_SANDBOX

The scripts are read from TREE/tests/sandbox/sql.
"""

import datetime
import decimal
import os
import sys
import uuid

import pytds
import pytds.tds_base as tds_base
import pytds.tds_types as tds_types

from sandbox_harness import database_for, load_script, run_scripts


def _kind(column):
    """The column's wire type where the Python value alone does not tell
    how FreeTDS would print it."""
    serializer = column.serializer
    serializer = getattr(serializer, '_current_subtype', serializer)
    if isinstance(serializer, tds_types.RealSerializer):
        return 'real'
    if isinstance(serializer, (tds_types.Money4Serializer, tds_types.Money8Serializer)):
        return 'money'
    if isinstance(serializer, tds_types.MsDecimalSerializer):
        return ('decimal', serializer.scale)
    for moment, kind in ((tds_types.MsTimeSerializer, 'time'), (tds_types.DateTime2Serializer, 'datetime2'),
                         (tds_types.DateTimeOffsetSerializer, 'datetimeoffset')):
        if isinstance(serializer, moment):
            return (kind, serializer._typ.precision)
    return None


def _clock(value, digits):
    """The time of day of VALUE with DIGITS digits of a second (pytds keeps
    six; the scripts' values have no seventh)."""
    text = '%02d:%02d:%02d' % (value.hour, value.minute, value.second)
    return text + ('.' + ('%06d0' % value.microsecond)[:digits] if digits else '')


def _moment(value, kind):
    """A time, datetime2 or datetimeoffset as the scripts write it."""
    name, digits = kind
    if name == 'time':
        return _clock(value, digits)
    text = value.strftime('%Y-%m-%d ').rjust(11, '0') + _clock(value, digits)
    if name == 'datetimeoffset':
        minutes = int(value.utcoffset().total_seconds() // 60)
        text += ' %s%02d:%02d' % ('-' if minutes < 0 else '+', abs(minutes) // 60, abs(minutes) % 60)
    return text


def render(value, kind):
    """VALUE as the FreeTDS ODBC driver gives it as text."""
    if value is None:
        return 'NULL'
    if isinstance(value, bool):
        return '1' if value else '0'
    if isinstance(value, float):
        return '%.9g' % value if kind == 'real' else '%.17g' % value
    if isinstance(value, decimal.Decimal):
        scale = 4 if kind == 'money' else kind[1]
        with decimal.localcontext() as context:
            context.prec = 80
            return format(value.quantize(decimal.Decimal(1).scaleb(-scale)), 'f')
    if isinstance(kind, tuple) and kind[0] in ('time', 'datetime2', 'datetimeoffset'):
        return _moment(value, kind)
    if isinstance(value, datetime.date) and not isinstance(value, datetime.datetime):
        return '%04d-%02d-%02d' % (value.year, value.month, value.day)
    if isinstance(value, datetime.datetime):
        return value.strftime('%Y-%m-%d %H:%M:%S.') + '%03d' % (value.microsecond // 1000)
    if isinstance(value, (bytes, bytearray)):
        return value.hex().upper()
    if isinstance(value, uuid.UUID):
        return str(value).upper()
    return str(value)


class Outcome:
    def __init__(self):
        self.messages = []     # every ERROR/INFO token of the batch, in order
        self.rows = None       # the first result set's rows, rendered

    @property
    def errors(self):
        return [m for m in self.messages if m['severity'] > 10]


def run_batch(connection, sql):
    """Sends SQL as one batch and reads its whole response. Server errors do
    not stop the reading (pytds raises them at each DONE), so a batch that
    goes on after a failed statement is read to its end."""
    outcome = Outcome()
    cursor = connection.cursor()
    session = cursor._session

    def attempt(step):
        try:
            step()
        except tds_base.Error as e:
            if not hasattr(e, 'msg_no'):  # not the server's: the connection is gone
                raise

    attempt(lambda: cursor.execute(sql))
    while True:
        if outcome.rows is None and session.res_info is not None:
            kinds = [_kind(c) for c in session.res_info.columns]
            outcome.rows = []

            def fetch():
                for row in iter(cursor.fetchone, None):
                    outcome.rows.append('|'.join(render(v, k) for v, k in zip(row, kinds)))
            attempt(fetch)
        if session.state == tds_base.TDS_IDLE:
            break
        attempt(cursor.nextset)
    outcome.messages = list(session.messages)
    cursor.close()
    return outcome


def describe(messages):
    lines = [f"  {m['msgno']} (severity {m['severity']}) {m['message']}" for m in messages]
    return '\n'.join(lines) if lines else '  (none)'


def check(path, record, outcome):
    """The mismatches of RECORD's outcome, as 'file:line: ...' texts."""
    where = f'{path}:{record.line}: '
    errors = outcome.errors
    if record.kind == 'ok' and errors:
        return [where + f'statement failed:\n{record.sql}\n{describe(outcome.messages)}']
    if record.kind == 'error':
        if not errors:
            return [where + f'expected error {record.error_number}, the statement succeeded:\n{record.sql}']
        first = errors[0]
        if first['msgno'] != record.error_number or first['message'] != record.expected_text:
            return [where + f'expected error {record.error_number}: {record.expected_text}\n'
                            f'got:\n{describe(errors)}\nfor:\n{record.sql}']
    if record.kind == 'query':
        if errors:
            return [where + f'query failed:\n{record.sql}\n{describe(outcome.messages)}']
        if outcome.rows is None:
            return [where + f'query returned no result set:\n{record.sql}']
        if outcome.rows != record.expected:
            expected = '\n'.join(record.expected)
            got = '\n'.join(outcome.rows)
            return [where + f'query:\n{record.sql}\nexpected:\n{expected}\ngot:\n{got}']
    return []


def connect(sandbox, database):
    return pytds.connect(server='127.0.0.1', port=sandbox.port, database=database, user='sa',
                         password=sandbox.password, autocommit=True, login_timeout=30)


def run_script(sandbox, path):
    """Runs the script at PATH in a fresh database; returns its mismatches."""
    records = load_script(path)
    database = database_for(path)
    with connect(sandbox, 'master') as admin:
        admin.cursor().execute(f'CREATE DATABASE [{database}]')
    sessions = {'default': connect(sandbox, database)}
    current = sessions['default']
    failures = []
    try:
        for record in records:
            if record.kind == 'connection':
                if record.connection not in sessions:
                    sessions[record.connection] = connect(sandbox, database)
                current = sessions[record.connection]
                continue
            failures += check(path, record, run_batch(current, record.sql))
    finally:
        for session in sessions.values():
            session.close()
    return failures


if __name__ == '__main__':
    if len(sys.argv) != 2 or 'ORVO_SOURCE_DIR' not in os.environ:
        sys.exit(__doc__)
    run_scripts(sys.argv[1], run_script)
