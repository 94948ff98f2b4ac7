"""Shared pieces of the client conformance checks: the sandbox as a child
process, and the *.test script format (as tests/support/script_file.h
reads it)."""

import os
import re
import secrets
import shutil
import signal
import string
import subprocess
import sys
import tempfile
import threading
from dataclasses import dataclass, field


@dataclass
class Record:
    kind: str              # 'ok', 'error', 'query' or 'connection'
    line: int              # line of the record's command, from 1
    sql: str = ''
    error_number: int = 0
    connection: str = ''
    expected: list = field(default_factory=list)

    @property
    def expected_text(self):
        return '\n'.join(self.expected)


class ScriptError(Exception):
    pass


def _blank(line):
    return line.strip(' \t') == ''


def _command(text, record, path):
    words = text.split()
    first, second = (words + ['', ''])[:2]
    rest = words[2:]
    if first == 'statement' and second == 'ok':
        record.kind = 'ok'
    elif first == 'statement' and second == 'error':
        if not rest or not re.fullmatch(r'-?\d+', rest[0]):
            raise ScriptError(f'{path}:{record.line}: statement error needs a number')
        record.kind = 'error'
        record.error_number = int(rest.pop(0))
    elif first == 'query' and second == '':
        record.kind = 'query'
    elif first == 'connection' and second:
        record.kind = 'connection'
        record.connection = second
    else:
        raise ScriptError(f"{path}:{record.line}: unknown command '{text}'")
    if rest:
        raise ScriptError(f"{path}:{record.line}: unexpected '{rest[0]}'")


def load_script(path):
    """The records of the script at PATH; raises ScriptError when malformed."""
    with open(path, encoding='utf-8', newline='') as f:
        lines = [l[:-1] if l.endswith('\r') else l for l in f.read().split('\n')]
    records = []
    i = 0
    while i < len(lines):
        if _blank(lines[i]) or lines[i].startswith('#'):
            i += 1
            continue
        record = Record(kind='', line=i + 1)
        _command(lines[i], record, path)
        i += 1
        if record.kind == 'connection':
            records.append(record)
            continue
        batch = []
        while i < len(lines) and not _blank(lines[i]) and lines[i] != '----':
            batch.append(lines[i])
            i += 1
        if not batch:
            raise ScriptError(f'{path}:{record.line}: record without a batch')
        record.sql = '\n'.join(batch)
        if i < len(lines) and lines[i] == '----':
            i += 1
            while i < len(lines) and not _blank(lines[i]):
                record.expected.append(lines[i])
                i += 1
        records.append(record)
    return records


def script_folder():
    return os.path.join(os.environ['ORVO_SOURCE_DIR'], 'tests', 'sandbox', 'sql')


def script_files(folder):
    return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                  if name.endswith('.test') and os.path.isfile(os.path.join(folder, name)))


def database_for(path):
    """The database a script runs in; scripts name it, so it is the ODBC
    runner's name."""
    stem = os.path.splitext(os.path.basename(path))[0]
    return 'script_' + re.sub(r'[^0-9A-Za-z]', '_', stem)


class Sandbox:
    """orvo-sandbox on an ephemeral loopback port with a fresh data folder
    and a random sa password. stop() sends SIGTERM and returns the exit
    status; the folder is removed either way."""

    def __init__(self, program):
        self.folder = tempfile.mkdtemp(prefix='orvo_conformance_')
        alphabet = string.ascii_letters + string.digits
        self.password = ''.join(secrets.choice(alphabet) for _ in range(16))
        # The login goes through the environment, out of the process list.
        environment = dict(os.environ, ORVO_SANDBOX_LOGINS='sa:' + self.password)
        self.process = subprocess.Popen(
            [program, '--data', self.folder, '--login-env', 'ORVO_SANDBOX_LOGINS'],
            stdout=subprocess.PIPE, text=True, env=environment)
        first = self.process.stdout.readline()
        match = re.match(r'listening on 127\.0\.0\.1:(\d+)', first)
        if not match:
            self.stop()
            raise RuntimeError(f'orvo-sandbox did not start: {first!r}')
        self.port = int(match.group(1))
        # Later log lines must not fill the pipe and block the server.
        threading.Thread(target=self.process.stdout.read, daemon=True).start()

    def stop(self):
        try:
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGTERM)
            return self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)


def run_scripts(program, run_script):
    """Runs RUN_SCRIPT(sandbox, path), which returns a script's mismatches as
    'file:line: ...' texts, for every script against one fresh sandbox;
    prints them and a summary line, and exits non-zero on any mismatch or an
    unclean server exit. A client failure ends only its script."""
    sandbox = Sandbox(program)
    passed = failed = 0
    for path in script_files(script_folder()):
        try:
            failures = run_script(sandbox, path)
        except Exception as e:
            failures = [f'{path}:1: {type(e).__name__}: {e}']
        for failure in failures:
            print(failure, flush=True)
        passed, failed = (passed + 1, failed) if not failures else (passed, failed + 1)
    status = sandbox.stop()
    if status != 0:
        print(f'orvo-sandbox exited with status {status} after SIGTERM')
    print(f'{passed} passed, {failed} failed')
    sys.exit(1 if failed or status != 0 else 0)
