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
import queue
import signal
import subprocess
import sys
import tempfile
import threading
import time

# Its helpers come from cli_e2e.py; no bytecode of it is left in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_e2e import (BOOTLOADER_BEGIN, CLI_TIMEOUT_S, FLASH_DATA, FLASH_END, POLL_INTERVAL, Watching,  # noqa: E402
                     Running, history_records, where)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e", "support"))
from tester_session import (DEADLINE_S, Checks, Control, private_environment, show, wait_until,  # noqa: E402
                            write_demo_folders)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import json_schema  # noqa: E402

ARRIVAL_MS = "1500"  # a timed arrival, long enough that the watch may or may not have started before it


def tester_options(case, work):
    firmware = os.path.join(work, "fw")
    return {
        # Two testers at the start, one plugged in by the control, one by time.
        "arrivals": ["--testers", "4", "--on", "2", "--arrive-after", "never", "--on", "3", "--arrive-after",
                     ARRIVAL_MS],
        # Each tester restarts after its bootloader (away for two polls); the
        # third is plugged in later.
        "serve": ["--testers", "3", "--catalog", firmware, "--restart-absence", "2", "--on", "2", "--arrive-after",
                  "never"],
        "failing": ["--testers", "2", "--catalog", firmware, "--restart-absence", "2", "--on", "1", "--fault",
                    f"{FLASH_DATA}:3:no-reply"],
        "held": ["--testers", "2", "--catalog", firmware],
        "stop": ["--testers", "2", "--catalog", firmware],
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


class Station:
    """tolvane-cli update --all --watch --json in the background: its JSON lines
    gathered as they come, its standard error read beside them."""

    def __init__(self, a, firmware, env=None):
        self.process = subprocess.Popen([a.paced, "--folder", firmware, "--json", "update", "--all", "--watch"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=env)
        self.lines = queue.Queue()
        self.events = []
        self.err = []
        self.readers = [threading.Thread(target=self._read, args=(self.process.stdout, self.lines.put), daemon=True),
                        threading.Thread(target=self._read, args=(self.process.stderr, self.err.append), daemon=True)]
        for reader in self.readers:
            reader.start()

    @staticmethod
    def _read(stream, keep):
        for raw in stream:
            keep(raw.decode(errors="replace"))

    def until(self, condition, what):
        """Gathers events until condition(events) holds; fails after DEADLINE_S."""
        deadline = time.monotonic() + DEADLINE_S
        while not condition(self.events):
            left = deadline - time.monotonic()
            try:
                line = self.lines.get(timeout=max(left, 0.01))
            except queue.Empty:
                line = None
            if line is None or left <= 0:
                raise RuntimeError(f"gave up waiting for {what}; events so far:\n" +
                                   "\n".join(json.dumps(e) for e in self.events if e.get("event") != "progress") +
                                   "\n--- stderr\n" + "".join(self.err))
            self.events.append(json.loads(line))
        return self.events

    def stop(self, number=signal.SIGINT):
        """Sends the signal (none: one was sent already) and waits for the end."""
        if number is not None:
            self.process.send_signal(number)
        self.process.wait(timeout=CLI_TIMEOUT_S)
        for reader in self.readers:
            reader.join(timeout=DEADLINE_S)  # until the pipes' ends
        while not self.lines.empty():
            self.events.append(json.loads(self.lines.get()))
        return self.process.returncode, "".join(self.err)

    def of(self, kind, serial=None):
        """The events of a kind (added, result, removed), for one tester or all."""
        return [e for e in self.events if e.get("event") == kind and
                (serial is None or (e.get("tester", {}).get("serial") if kind != "result" else e.get("serial"))
                 == serial)]


def results_for(serials):
    return lambda events: all(any(e.get("event") == "result" and e.get("serial") == s for e in events)
                              for s in serials)


def fits_schemas(c, station):
    """Arrivals and departures as list --watch has them, progress and results as update --all has them."""
    faults = []
    for event in station.events:
        schema = "list-watch" if event.get("event") in ("added", "removed") else "update-lines"
        faults += [f"{event.get('event')}: {fault}" for fault in json_schema.check(event, schema)]
    c.expect(not faults, "every line fits its schema", "\n".join(faults))


def on(control, index, *requests):
    control.ask(f"select {index}")
    answers = [control.ask(request) for request in requests]
    control.ask("select 0")
    return answers


def summary(err):
    lines = err.splitlines()
    return lines[lines.index("Summary:") + 1:] if "Summary:" in lines else []


def case_serve(c, a, control, firmware):
    before = len(history_records())
    station = Station(a, firmware)
    station.until(results_for([4711, 4712]), "the attached testers' results")
    c.expect([e["tester"]["serial"] for e in station.of("added")] == [4711, 4712] and not station.of("removed"),
             "the attached testers arrive once each; their own restarts are no arrival and no departure",
             json.dumps(station.of("added")))
    c.expect(all(r["outcome"] == "done" and "bootloader" in r["completed"] for r in station.of("result")),
             "both updated", json.dumps(station.of("result")))

    on(control, 2, "replug")
    station.until(results_for([4713]), "the result of the tester plugged in later")
    port = where(control, 2)[1]
    added = station.of("added", 4713)
    c.expect(len(added) == 1 and added[0]["tester"]["port"] == port == "1-4",
             "the tester plugged in later arrives on its port", json.dumps(added))

    # A departure seen proves the station has looked again since: nobody was served twice.
    on(control, 0, "unplug")
    station.until(lambda events: station.of("removed", 4711), "the pulled tester's departure")
    c.expect([len(station.of("result", s)) for s in (4711, 4712, 4713)] == [1, 1, 1] and
             [on(control, i, f"count {BOOTLOADER_BEGIN}")[0] for i in range(3)] == ["1", "1", "1"],
             "each tester served once per arrival", json.dumps(station.of("result")))
    # Plugged in anew: a new arrival, served again (with nothing due now).
    on(control, 0, "replug")
    station.until(lambda events: len(station.of("result", 4711)) == 2, "the second arrival's result")
    again = station.of("result", 4711)[-1]
    c.expect(again["outcome"] == "done" and again["completed"] == [], "plugged in anew: served again, nothing due",
             json.dumps(again))

    rc, err = station.stop(signal.SIGINT)
    c.expect(rc == 0, "Ctrl-C between passes: exit 0, as every pass ended well", show(rc, "", err))
    c.expect(len(summary(err)) == 4 and all("4711" in line or "4712" in line or "4713" in line
                                            for line in summary(err)), "a summary line per pass", err)
    fits_schemas(c, station)
    records = history_records()[before:]
    c.expect(sorted(r["serial"] for r in records) == [4711, 4712, 4713] and
             all(r["outcome"] == "done" for r in records), "one history record per pass that sent something",
             json.dumps(records))


def case_failing(c, a, control, firmware):
    station = Station(a, firmware)
    station.until(results_for([4711, 4712]), "both results")
    c.expect(station.of("result", 4712)[0]["outcome"] == "failed" and station.of("result", 4711)[0]["outcome"] ==
             "done", "the failing tester fails, the other is done", json.dumps(station.of("result")))
    # Looks go on (the other tester pulled and plugged in, served again): the
    # failed one, still attached, is not tried again.
    on(control, 0, "unplug")
    station.until(lambda events: station.of("removed", 4711), "the other tester's departure")
    on(control, 0, "replug")
    station.until(lambda events: len(station.of("result", 4711)) == 2, "the other tester's second result")
    c.expect(len(station.of("result", 4712)) == 1 and on(control, 1, f"count {BOOTLOADER_BEGIN}")[0] == "1",
             "a failed tester is not tried again while it stays attached", json.dumps(station.of("result")))
    # Plugged in anew it is served again (its fault struck once).
    on(control, 1, "unplug")
    station.until(lambda events: station.of("removed", 4712), "the failed tester's departure")
    on(control, 1, "replug")
    station.until(lambda events: len(station.of("result", 4712)) == 2, "the failed tester's second result")
    c.expect(station.of("result", 4712)[-1]["outcome"] == "done", "after a replug it is served again, and done",
             json.dumps(station.of("result", 4712)))
    rc, err = station.stop(signal.SIGTERM)
    c.expect(rc == 1, "SIGTERM between passes: exit 1, as one pass failed", show(rc, "", err))
    c.expect(any(line.startswith("  4712  failed at FlashData") for line in summary(err)) and
             len(summary(err)) == 4, "the summary names every pass, the failed one too", err)
    fits_schemas(c, station)


def case_held(c, a, control, firmware):
    control.ask(f"fault {FLASH_END} 1 held-reply")
    other = Running(a.cli, "--tester", "4711", "--folder", firmware, "update", "--flash", "bmw")
    wait_until(lambda: control.ask("held") == "1" or other.process.poll() is not None, "the other update's FlashEnd")
    station = Station(a, firmware)
    station.until(results_for([4712]), "the free tester's result")
    held = station.of("added")[0]["tester"] if station.of("added") else {}
    c.expect(held.get("held_by") == {"pid": other.process.pid, "name": "tolvane-cli"} and held.get("serial") is None,
             "the held tester arrives with its holder", json.dumps(station.events[:2]))
    c.expect(not station.of("result", 4711) and on(control, 0, f"count {BOOTLOADER_BEGIN}")[0] == "0",
             "a held tester is left alone")
    control.ask("release")
    rc, out, err = other.finish()
    c.expect(rc == 0, "the other program's update completes beside the station", show(rc, out, err))
    station.until(results_for([4711]), "the result once it is free")
    c.expect(len(station.of("result", 4711)) == 1 and station.of("result", 4711)[0]["outcome"] == "done",
             "served once it is free", json.dumps(station.of("result")))
    rc, err = station.stop(signal.SIGHUP)
    c.expect(rc == 0, "SIGHUP between passes: exit 0", show(rc, "", err))
    fits_schemas(c, station)


def case_stop(c, a, control, firmware):
    before = len(history_records())
    on(control, 0, f"fault {FLASH_END} 1 held-reply")
    # The held reply may wait as long as the test needs.
    station = Station(a, firmware, env=dict(os.environ, TOLVANE_CLI_FLASH_END_REPLY_MS="600000"))
    wait_until(lambda: control.ask("held") == "1" or station.process.poll() is not None, "4711's held FlashEnd")
    station.process.send_signal(signal.SIGINT)
    control.ask("release")
    rc, err = station.stop(None)
    c.expect(rc == 130, "SIGINT in the middle of a pass: exit 130", show(rc, "", err))
    mine = [r for r in history_records()[before:] if r["serial"] == 4711]
    c.expect(len(mine) == 1 and mine[0]["outcome"] == "stopped", "its record says stopped", json.dumps(mine))
    c.expect(any(line.startswith("  4711  stopped: ") for line in summary(err)), "the summary says it stopped", err)
    c.expect(station.of("result", 4711) and station.of("result", 4711)[0]["outcome"] == "stopped",
             "its result line says stopped", json.dumps(station.of("result")))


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
