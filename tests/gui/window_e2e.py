#!/usr/bin/env python3
"""The window program beside other programs, under tolvane-tester and a private X server.

Run as  window_e2e.py CASE --window tolvane --cli tolvane-cli --demo-folder tolvane-demo-folder
inside xvfb-run and tolvane-tester. Exit status 0 when every check of the case passed.

held_elsewhere: a window started while tolvane-cli holds the tester in a flash
  transfer names the holder once on standard error, sends nothing meanwhile, and
  takes the tester over once the update is done.
two_windows: a second tolvane of the same session ends, saying so, and the
  first keeps its tester.
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "support"))
from tester_session import DEADLINE_S, Control, private_environment, wait_until, write_demo_folders  # noqa: E402

READ_HW_REVISION = 18
FLASH_END = 15


def read_line_with(stream, part):
    """Reads lines of a running program's output until one holds part; all read so far."""
    seen = ""
    for raw in stream:
        seen += raw.decode(errors="replace")
        if part in seen:
            break
    return seen


def start_window(a, env, session):
    return subprocess.Popen([a.window], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env, cwd=session)


def reads_again(control, window):
    """The window reads the tester's identity again (it has the tester)."""
    control.ask("clear-transcript")
    wait_until(lambda: int(control.ask(f"count {READ_HW_REVISION}")) > 0 or window.poll() is not None,
               "the window to read the tester")
    return window.poll() is None


def case_held_elsewhere(expect, a, control, env, session):
    firmware = write_demo_folders(a.demo_folder, session)
    control.ask(f"set catalog {firmware}")
    control.ask(f"fault {FLASH_END} 1 held-reply")
    holder = subprocess.Popen([a.cli, "--folder", firmware, "update", "--flash", "bmw"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    wait_until(lambda: control.ask("held") == "1" or holder.poll() is not None, "the update's FlashEnd")
    exchanges = control.ask("exchanges")
    window = start_window(a, env, session)
    try:
        line = f"tolvane: the tester is in use by another program (pid {holder.pid}, tolvane-cli)\n"
        err = read_line_with(window.stderr, line)
        expect(line in err, "the window names the holder", err)
        expect(control.ask("exchanges") == exchanges, "nothing of the window reached the tester meanwhile")
        control.ask("release")
        out, _ = holder.communicate(timeout=DEADLINE_S)
        expect(holder.returncode == 0 and b"flash.bmw: sent" in out, "the update completes", out.decode())
        expect(reads_again(control, window), "the window takes the tester over")
    finally:
        window.terminate()
        rest = window.communicate(timeout=DEADLINE_S)[1].decode(errors="replace")
    expect("in use" not in rest, "the holder was named once", err + rest)


def case_two_windows(expect, a, control, env, session):
    first = start_window(a, env, session)
    try:
        expect(reads_again(control, first), "the first window has the tester")
        second = subprocess.run([a.window], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                                cwd=session, timeout=DEADLINE_S)
        err = second.stderr.decode(errors="replace")
        expect(second.returncode == 0 and
               err == "tolvane: a tolvane window is already open in this session; brought it to the front\n",
               "the second ends, saying so", f"exit {second.returncode}\n{err}")
        expect(reads_again(control, first), "the first window keeps its tester")
    finally:
        first.terminate()
        err = first.communicate(timeout=DEADLINE_S)[1].decode(errors="replace")
    expect("in use by another program" not in err, "the first window never lost the tester", err)


CASES = {"held_elsewhere": case_held_elsewhere, "two_windows": case_two_windows}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--window", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--demo-folder", required=True)
    a = parser.parse_args()
    failed = []

    def expect(condition, what, detail=""):
        if not condition:
            failed.append(what)
            print(f"FAILED: {what}\n{detail}", file=sys.stderr)

    control = Control()
    control.ask("clear-transcript")
    with tempfile.TemporaryDirectory(prefix="tolvane-window-e2e-") as session:
        # A session of its own: settings, the single-window lock and its socket.
        env = private_environment(session, HOME=session, XDG_RUNTIME_DIR=session, NO_AT_BRIDGE="1")
        CASES[a.case](expect, a, control, env, session)
    print(f"{a.case}: {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
