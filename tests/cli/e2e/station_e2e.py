#!/usr/bin/env python3
"""End-to-end cases of the bench: testers plugged in and pulled while a
command line runs, under tolvane-tester.

Run as  station_e2e.py CASE --tester T --cli C --paced P --demo-folder D
Like cli_e2e.py (whose helpers it uses): the case's folder gets the demo
firmware folder, then this script runs itself again under tolvane-tester with
the case's tester options, and that inner run starts the command line and
steers the testers through the control socket.
Exit status 0 when every check of the case passed.
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_e2e import CLI_TIMEOUT_S, POLL_INTERVAL, Watching, where  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e", "support"))
from tester_session import Checks, Control, private_environment, write_demo_folders  # noqa: E402

ARRIVAL_MS = "1500"  # a timed arrival, long enough that the watch may or may not have started before it


def tester_options(case, work):
    return {
        # Two testers at the start, one plugged in by the control, one by time.
        "arrivals": ["--testers", "4", "--on", "2", "--arrive-after", "never", "--on", "3", "--arrive-after",
                     ARRIVAL_MS],
    }[case] + POLL_INTERVAL


def case_arrivals(c, a, control, firmware):
    watch = Watching(a.paced, "--json")

    def added_serials(count):
        serials = []
        for _ in range(count):
            line = watch.next_line()
            event = json.loads(line) if line else {}
            c.expect(event.get("event") == "added", "an added line", repr(line))
            serials.append(event.get("tester", {}).get("serial"))
        return serials

    # Testers 0 and 1 at the start, tester 3 when its time came: in either order
    # as the watch's start falls before or after it.
    serials = added_serials(3)
    c.expect(sorted(serials) == [4711, 4712, 4714], "the testers there and the one plugged in by time",
             str(serials))
    control.ask("select 2")
    c.expect(control.ask("get present") == "0" and control.ask("get node") == "",
             "a tester of --arrive-after never is off the bus until the control plugs it in")
    control.ask("replug")
    line = watch.next_line()
    event = json.loads(line) if line else {}
    node, port = where(control, 2)
    c.expect(event.get("event") == "added" and event.get("tester", {}).get("serial") == 4713
             and event["tester"].get("port") == port == "1-4" and event["tester"].get("node") == node,
             "plugged in by the control: added on its own port", repr(line))
    control.ask("select 2")
    control.ask("unplug")
    line = watch.next_line()
    event = json.loads(line) if line else {}
    c.expect(event.get("event") == "removed" and event.get("tester", {}).get("serial") == 4713,
             "pulled again: removed", repr(line))

    # reset: back to the start setup, the late testers off the bus again.
    control.ask("reset")
    control.ask("select 3")
    c.expect(control.ask("get present") == "0", "after reset the timed tester waits for its time again")
    control.ask("select 0")
    watch.stop(signal.SIGINT)


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def inner(a):
    checks = Checks()
    CASES[a.case](checks, a, Control(), os.path.join(a.work, "fw"))
    print(f"{a.case}: {checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


def outer(a):
    with tempfile.TemporaryDirectory(prefix="tolvane-station-e2e-") as work:
        write_demo_folders(a.demo_folder, work)
        command = [a.tester, *tester_options(a.case, work), "--", sys.executable, os.path.abspath(__file__), a.case,
                   "--inner", "--work", work, "--tester", a.tester, "--cli", a.cli, "--paced", a.paced,
                   "--demo-folder", a.demo_folder]
        return subprocess.run(command, cwd=work, env=private_environment(work), timeout=CLI_TIMEOUT_S * 3).returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for name in ("--tester", "--cli", "--paced", "--demo-folder"):
        parser.add_argument(name, required=True)
    parser.add_argument("--inner", action="store_true")
    parser.add_argument("--work")
    a = parser.parse_args()
    for name in ("tester", "cli", "paced", "demo_folder"):
        setattr(a, name, os.path.abspath(getattr(a, name)))
    return inner(a) if a.inner else outer(a)


if __name__ == "__main__":
    sys.exit(main())
