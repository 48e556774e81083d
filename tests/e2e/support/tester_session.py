"""What the end-to-end scripts share when they run programs under tolvane-tester.

The tester's control socket, waiting for an event with a generous deadline,
the demo firmware folder written into a case's own folder, and an environment
that keeps the user's own configuration and history out of the case.
"""

import os
import socket
import subprocess
import sys
import time

# A deadline for something that is bound to happen (a hung tester, a program
# that never gets there), never a measure of how long it takes.
DEADLINE_S = 60


class Control:
    """tolvane-tester's control socket: one request line, one answer line."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(DEADLINE_S)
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

    def codes(self):
        """The command codes the tester received, in order."""
        return [int(code) for code in self.ask("codes").split()]


class Checks:
    """A case's checks: each failed one is said on standard error at once."""

    def __init__(self):
        self.failed = 0
        self.passed = 0

    def expect(self, condition, what, detail=""):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAILED: {what}" + (f"\n{detail}" if detail else ""), file=sys.stderr)


def show(rc, out, err):
    """A run's exit status and output, for a failed check."""
    return f"exit {rc}\n--- stdout\n{out}--- stderr\n{err}"


def waited_for(condition):
    """Asks until condition() holds or DEADLINE_S has passed; whether it holds."""
    deadline = time.monotonic() + DEADLINE_S
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def wait_until(condition, what):
    """Asks until condition() holds; fails after DEADLINE_S."""
    if not waited_for(condition):
        raise RuntimeError(f"gave up waiting for {what}")


def write_demo_folders(demo_folder, root):
    """The demo's firmware folder (returned) and program folder, below root."""
    firmware = os.path.join(root, "fw")
    program = os.path.join(root, "program")
    os.makedirs(firmware)
    os.makedirs(program)
    subprocess.run([demo_folder, firmware, program], check=True, stdout=subprocess.DEVNULL, timeout=DEADLINE_S)
    return firmware


def private_environment(root, **variables):
    """This process's environment with configuration and service history below
    root, so the user's own stay out, and no records sent to the machine's
    journal; variables are set on top."""
    return dict(os.environ, XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_STATE_HOME=os.path.join(root, "state"),
                **{"TOLVANE_JOURNAL": "0", **variables})
