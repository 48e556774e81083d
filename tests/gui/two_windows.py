#!/usr/bin/env python3
"""Two windows in one user session, under tolvane-tester and a private X server.

Run as  two_windows.py --window PATH_TO_tolvane  inside xvfb-run and tolvane-tester.
The first window finds the tester; a second tolvane started beside it ends,
saying so on standard error, without taking the tester: the first goes on
reading it. Exit status 0 when every check passed.
"""

import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time

DEADLINE_S = 60
READ_HW_REVISION = 18


class Control:
    """tolvane-tester's control socket: one request line, one answer line."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(5)
        self.sock.connect(os.environ["TOLVANE_TESTER_CONTROL"])
        self.pending = b""

    def ask(self, line):
        self.sock.sendall(line.encode() + b"\n")
        while b"\n" not in self.pending:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("control socket closed")
            self.pending += chunk
        answer, self.pending = self.pending.split(b"\n", 1)
        answer = answer.decode()
        if not answer.startswith("ok"):
            raise RuntimeError(f"control request {line!r}: {answer}")
        return answer[3:]


def wait_until(condition, what):
    deadline = time.monotonic() + DEADLINE_S
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"gave up waiting for {what}")
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--window", required=True)
    a = parser.parse_args()
    failed = []

    def expect(condition, what, detail=""):
        if not condition:
            failed.append(what)
            print(f"FAILED: {what}\n{detail}", file=sys.stderr)

    control = Control()
    with tempfile.TemporaryDirectory(prefix="tolvane-two-windows-") as session:
        env = dict(os.environ, HOME=session, XDG_RUNTIME_DIR=session, XDG_CONFIG_HOME=session, NO_AT_BRIDGE="1")
        control.ask("clear-transcript")
        first = subprocess.Popen([a.window], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, env=env, cwd=session)
        try:
            wait_until(lambda: int(control.ask(f"count {READ_HW_REVISION}")) > 0 or first.poll() is not None,
                       "the first window to read the tester")
            expect(first.poll() is None, "the first window runs")

            second = subprocess.run([a.window], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                                    cwd=session, timeout=DEADLINE_S)
            err = second.stderr.decode(errors="replace")
            expect(second.returncode == 0 and err ==
                   "tolvane: a tolvane window is already open in this session; brought it to the front\n",
                   "the second ends, saying so", f"exit {second.returncode}\n{err}")

            # The first keeps its tester: its polls go on reading it.
            control.ask("clear-transcript")
            wait_until(lambda: int(control.ask(f"count {READ_HW_REVISION}")) > 0 or first.poll() is not None,
                       "the first window to read the tester again")
            expect(first.poll() is None, "the first window still runs")
        finally:
            first.terminate()
            _, first_err = first.communicate(timeout=DEADLINE_S)
        expect("in use by another program" not in first_err.decode(errors="replace"),
               "the first window never lost the tester", first_err.decode(errors="replace"))
    print(f"two windows: {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
