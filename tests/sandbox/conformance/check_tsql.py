#!/usr/bin/python3
"""Replays the T-SQL scripts (*.test) through FreeTDS's tsql against a fresh
orvo-sandbox and compares what tsql prints: each `statement error` record's
first `Msg N` line and text, that `statement ok` records print no error, and
the rows of `query` records. One tsql session per script, one batch per
record; a script is replayed up to its first switch to another connection,
since one tsql process holds one session.

usage: ORVO_SOURCE_DIR=TREE check_tsql.py ORVO_SANDBOX TSQL

The scripts are read from TREE/tests/sandbox/sql.
"""

import datetime
import os
import re
import subprocess
import sys

from sandbox_harness import database_for, load_script, run_scripts

# A batch of its own after each record; its row separates the records'
# output. tsql writes messages to stderr and rows to stdout, so both go
# unbuffered into one pipe to keep their order.
MARKER = 'orvo-record-end'
MESSAGE = re.compile(r'^Msg (\d+) \(severity (\d+), state \d+\) from .*:$')
DATETIME = re.compile(r'^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$')
HEX = re.compile(r'^[0-9A-F]+$')


def replayed(records):
    """The records one default session runs before any other connection."""
    out = []
    for record in records:
        if record.kind == 'connection':
            if record.connection != 'default':
                break
            continue
        out.append(record)
    return out


def run_tsql(tsql, sandbox, database, records):
    """Runs RECORDS in DATABASE (created first) and returns tsql's output
    split per record; the first part is the setup's."""
    batches = [f'CREATE DATABASE [{database}]\nUSE [{database}]'] + [r.sql for r in records]
    script = ''.join(f"{sql}\ngo\nSELECT '{MARKER}'\ngo\n" for sql in batches)
    result = subprocess.run(
        ['stdbuf', '-o0', tsql, '-H', '127.0.0.1', '-p', str(sandbox.port), '-U', 'sa',
         '-P', sandbox.password, '-o', 'fhq'],
        input=script, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    parts = [[]]
    for line in result.stdout.split('\n'):
        if line == MARKER:
            parts.append([])
        else:
            parts[-1].append(line)
    return parts


def parse(lines):
    """tsql's output of one batch: its messages (number, severity, text) and
    its row lines."""
    messages, rows = [], []
    i = 0
    while i < len(lines):
        match = MESSAGE.match(lines[i])
        if match and i + 1 < len(lines) and lines[i + 1].startswith('\t"'):
            # The text is quoted and may span lines.
            end = i + 1
            while not lines[end].endswith('"') and end + 1 < len(lines):
                end += 1
            text = '\n'.join(lines[i + 1:end + 1])[2:-1]
            messages.append((int(match.group(1)), int(match.group(2)), text))
            i = end + 1
            continue
        if lines[i]:
            rows.append(lines[i])
        i += 1
    return messages, rows


MOMENT = re.compile(r'^(?:(\d{4})-(\d\d)-(\d\d))?[ T]?(?:(\d\d):(\d\d):\d\d(?:\.\d+)?)?(?: [+-]\d\d:\d\d)?$')
MONTHS = 'Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec'.split()


def tsql_moment(value):
    """A date, time, datetime2 or datetimeoffset of a script as tsql prints
    every date and time type: `Mon dd yyyy hh:miAM` in local time, the year
    unpadded, a time alone on 1 January 1900; nothing for other text."""
    match = MOMENT.match(value)
    if not match or not value or (match.group(1) is None and match.group(4) is None):
        return None
    year, month, day = (int(match.group(i)) for i in (1, 2, 3)) if match.group(1) else (1900, 1, 1)
    hour, minute = (int(match.group(4)), int(match.group(5))) if match.group(4) else (0, 0)
    hour12 = hour % 12 or 12
    return '%s %2d %d %02d:%02d%s' % (MONTHS[month - 1], day, year, hour12, minute, 'AM' if hour < 12 else 'PM')


def tsql_field(value):
    """A script's value as tsql prints it: datetimes in its default
    `Mon dd yyyy hh:miAM` form, binary in lowercase hex."""
    if DATETIME.match(value):
        moment = datetime.datetime.strptime(value[:19], '%Y-%m-%d %H:%M:%S')
        return moment.strftime('%b %e %Y %I:%M%p')
    if HEX.match(value) and len(value) % 2 == 0 and not value.isdigit():
        return value.lower()
    return value


def same_row(expected, printed):
    """Whether tsql's row PRINTED shows the script's row EXPECTED: field by
    field, a date or time value may show in tsql's form or, when the query
    converted it to text, as written."""
    if printed == '|'.join(tsql_field(v) for v in expected.split('|')):
        return True
    fields, shown = expected.split('|'), printed.split('|')
    if len(fields) != len(shown):
        return False
    return all(p in (v, tsql_field(v), tsql_moment(v)) for v, p in zip(fields, shown))


def check(path, record, lines):
    where = f'{path}:{record.line}: '
    messages, rows = parse(lines)
    errors = [m for m in messages if m[1] > 10]
    shown = '\n'.join(lines)
    if record.kind == 'ok' and errors:
        return [where + f'statement failed in tsql:\n{record.sql}\n{shown}']
    if record.kind == 'error':
        wanted = (record.error_number, record.expected_text)
        # tsql ends every batch with a newline, which a message quoting the
        # batch's unterminated tail (105) carries before its closing quote.
        got = errors and (errors[0][0], errors[0][2].replace("\n'", "'"))
        if got != wanted:
            return [where + f'expected Msg {wanted[0]}: {wanted[1]}\ntsql printed:\n{shown}']
    if record.kind == 'query':
        # tsql does not mark where a result set ends: the first one's rows
        # lead the output.
        # Values may hold '|', so rows are compared in the scripts' form.
        expected = record.expected
        printed = [row.replace('\t', '|') for row in rows[:len(expected)]]
        if errors or len(printed) != len(expected) or not all(map(same_row, expected, printed)):
            return [where + f'query:\n{record.sql}\nexpected:\n' + '\n'.join(expected) +
                    f'\ntsql printed:\n{shown}']
    return []


def run_script(tsql, sandbox, path):
    records = replayed(load_script(path))
    parts = run_tsql(tsql, sandbox, database_for(path), records)
    if len(parts) != len(records) + 2:
        return [f'{path}:1: tsql ended after {len(parts) - 2} of {len(records)} records:\n' +
                '\n'.join(parts[-1])]
    setup_errors = [m for m in parse(parts[0])[0] if m[1] > 10]
    if setup_errors:
        return [f'{path}:1: the database could not be set up: {setup_errors}']
    failures = []
    for record, lines in zip(records, parts[1:]):
        failures += check(path, record, lines)
    return failures


if __name__ == '__main__':
    if len(sys.argv) != 3 or 'ORVO_SOURCE_DIR' not in os.environ:
        sys.exit(__doc__)
    tsql = sys.argv[2]
    run_scripts(sys.argv[1], lambda sandbox, path: run_script(tsql, sandbox, path))
