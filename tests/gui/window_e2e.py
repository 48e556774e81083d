#!/usr/bin/env python3
"""The window program beside other programs, under tolvane-tester and a private X server.

Run as  window_e2e.py CASE --window tolvane --cli tolvane-cli --demo-folder tolvane-demo-folder
inside xvfb-run and tolvane-tester. Exit status 0 when every check of the case passed.

held_elsewhere: a window started while tolvane-cli holds the tester in a flash
  transfer names the holder once on standard error, sends nothing meanwhile, and
  takes the tester over once the update is done.
two_windows: a second tolvane of the same session ends, saying so, and the
  first keeps its tester.
two_testers (under tolvane-tester --testers 2): a window per tester, each
  started with --tester, names its tester's serial in its caption and updates
  only its own tester; a second tolvane for a tester that has its window ends,
  saying so.
plain_windows (under tolvane-tester --testers 2): plain tolvane windows take
  the first free tester each; once no tester is free, a further one brings the
  first window to the front and ends.
reverse_order (under tolvane-tester --testers 2): as two_testers, with the
  windows started in the other order (the second tester's first).
second_alone (under tolvane-tester --testers 2): a window started for the
  second tester alone serves that tester and never the first, which stays free.
no_match (under tolvane-tester --testers 2): a window started for a serial no
  tester has asks each tester once, takes neither (both stay free for another
  program) and waits, naming the serial it waits for in its caption.
window_places: windows started one after the other open at different
  places (cascaded); the place of a window that ended, and of one killed with
  SIGKILL, is the next window's.
restart_in_auto (under tolvane-tester --testers 2): a plain window in Auto mode
  whose tester restarts after its bootloader while the second tester is free:
  the bootloader, the program and the flash modules all go to the first
  tester, the second gets nothing, and the history record names the first.
bench_panel (under tolvane-tester --testers 2): Enter on the bench window's
  first row opens that tester's own panel (tolvane --tester @PORT) beside the
  bench, and the panel holds it; "Alle aktualisieren" then updates the other tester and sends the held
  one nothing.
"""

import json

import argparse
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "support"))
from tester_session import DEADLINE_S, Control, private_environment, wait_until, write_demo_folders  # noqa: E402

READ_HW_REVISION = 18
READ_SERIAL_NUMBER = 1
FLASH_END = 15
FLASH_DATA = 14
CAPTION = "Varkel Service Software  v 1.31"
DEMO_BOOTLOADER = 260
DEMO_PROGRAM = 131
DEMO_FLASH = 120
OLD_FLASH = 100
OLD_BOOTLOADER = 250
OLD_PROGRAM = 100
RESTART_ABSENCE_POLLS = 6  # a restart long enough for the window to see its tester gone


def read_line_with(stream, part):
    """Reads lines of a running program's output until one holds part; all read so far."""
    seen = ""
    for raw in stream:
        seen += raw.decode(errors="replace")
        if part in seen:
            break
    return seen


def start_window(a, env, session, *arguments):
    return subprocess.Popen([a.window, *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=env, cwd=session)


def captions():
    """The captions of the panels on the display, by X window id."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, check=True,
                          timeout=DEADLINE_S).stdout.decode(errors="replace")
    found = {}
    for line in tree.splitlines():
        words = line.split(None, 1)
        if len(words) == 2 and words[1].startswith(f'"{CAPTION}'):
            found[int(words[0], 16)] = words[1][1:words[1].index('":')]
    return found


def window_named(caption):
    """The X window id of the panel with this caption, or None."""
    return next((window for window, shown in captions().items() if shown == caption), None)


def place_of(window):
    """The top-left corner of an X window on the screen, as (x, y)."""
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, check=True,
                          timeout=DEADLINE_S).stdout.decode(errors="replace")
    corner = {}
    for line in info.splitlines():
        name, _, value = line.strip().partition(":")
        if name in ("Absolute upper-left X", "Absolute upper-left Y"):
            corner[name[-1]] = int(value)
    return corner.get("X"), corner.get("Y")


class Keyboard:
    """Synthetic key presses through the X server's XTEST extension, as a technician's."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.x11.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display")

    def code(self, name):
        return self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))

    def press(self, window, *names):
        """Gives window the keyboard and presses the keys together (a mnemonic: "Alt_L", "a")."""
        revert_to_parent = 2
        self.x11.XRaiseWindow(self.display, window)
        self.x11.XSetInputFocus(self.display, window, revert_to_parent, 0)
        self.x11.XSync(self.display, 0)
        time.sleep(0.2)  # the toolkit takes the focus before the keys come
        for name in names:
            self.xtst.XTestFakeKeyEvent(self.display, self.code(name), 1, 0)
        for name in reversed(names):
            self.xtst.XTestFakeKeyEvent(self.display, self.code(name), 0, 0)
        self.x11.XSync(self.display, 0)


def flash_versions(control, index):
    control.ask(f"select {index}")
    return [int(version) for version in control.ask("get flash").split(",")]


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


def bench_serials(control):
    serials = []
    for index in (0, 1):
        control.ask(f"select {index}")
        serials.append(control.ask("get serial"))
    return serials


def demo_bench(a, control, session):
    """The demo's folder as the windows' firmware folder; both testers up to
    date but for the first flash module (Auto mode sends that one). Their serials."""
    firmware = write_demo_folders(a.demo_folder, session)
    os.makedirs(os.path.join(session, "config", "tolvane"))
    with open(os.path.join(session, "config", "tolvane", "tolvane.INI"), "w") as settings:
        settings.write(f"[paths]\nFirmFileFolder={firmware}\n")
    serials = []
    for index in (0, 1):
        control.ask(f"select {index}")
        control.ask(f"set catalog {firmware}")
        control.ask(f"set bootloader {DEMO_BOOTLOADER}")
        control.ask(f"set modules {DEMO_PROGRAM}x16")
        control.ask(f"set flash {OLD_FLASH}," + ",".join([str(DEMO_FLASH)] * 12))
        serials.append(control.ask("get serial"))
    return serials


def auto_mode_until_updated(expect, control, window, serial, index, what):
    """Waits for the window to name its tester, ticks Auto mode in it and waits
    until tester index has its first flash module up to date."""
    caption = f"{CAPTION} \u2013 SN {serial}"
    wait_until(lambda: window_named(caption) is not None or window.poll() is not None, f"a window named {caption}")
    expect(window_named(caption) is not None, what, str(captions()))
    if window_named(caption) is not None:
        Keyboard().press(window_named(caption), "Alt_L", "a")
    wait_until(lambda: flash_versions(control, index)[0] == DEMO_FLASH or window.poll() is not None,
               f"the update of tester {serial}")


def requests_to(control, index, code):
    control.ask(f"select {index}")
    return int(control.ask(f"count {code}"))


def case_two_testers(expect, a, control, env, session, order=(0, 1)):
    serials = demo_bench(a, control, session)
    started = {}
    keyboard = Keyboard()
    try:
        named = {}
        # One after the other, each named by its own tester before the next
        # starts: a window that took the wrong one would show the other serial.
        for index in order:
            serial = serials[index]
            started[index] = start_window(a, env, session, "--tester", serial)
            caption = f"{CAPTION} \u2013 SN {serial}"
            wait_until(lambda: window_named(caption) is not None or started[index].poll() is not None,
                       f"a window named {caption}")
            named[serial] = window_named(caption)
            expect(named[serial] is not None and len(captions()) == len(started),
                   f"the window started for {serial} shows it in its caption", str(captions()))
        windows = [started[0], started[1]]
        expect(len(captions()) == 2, "two windows, one per tester", str(captions()))
        places = [place_of(window) for window in named.values() if window is not None]
        expect(len(places) == 2 and places[0] != places[1], "the second window opens beside the first", str(places))

        second = subprocess.run([a.window, "--tester", serials[1]], stdin=subprocess.DEVNULL, capture_output=True,
                                env=env, cwd=session, timeout=DEADLINE_S)
        err = second.stderr.decode(errors="replace")
        expect(second.returncode == 0 and
               err == f"tolvane: a tolvane window for tester {serials[1]} is already open in this session; "
                      "brought it to the front\n",
               "a second window for the same tester ends, saying so", f"exit {second.returncode}\n{err}")
        expect(len(captions()) == 2, "still two windows", str(captions()))

        # Auto mode in one window updates its tester and leaves the other one's alone.
        for index, serial in enumerate(serials):
            if named[serial] is None:
                continue
            keyboard.press(named[serial], "Alt_L", "a")
            wait_until(lambda: flash_versions(control, index)[0] == DEMO_FLASH or windows[index].poll() is not None,
                       f"the update of tester {serial}")
            expect(flash_versions(control, index)[0] == DEMO_FLASH, f"the window of {serial} updated its tester")
            if index == 0:
                expect(flash_versions(control, 1)[0] == OLD_FLASH, "the other tester was left alone")
        expect(all(w.poll() is None for w in windows), "both windows still open")
    finally:
        for window in started.values():
            window.terminate()
        errs = [window.communicate(timeout=DEADLINE_S)[1].decode(errors="replace") for window in started.values()]
    expect(all("in use by another program" not in err for err in errs), "neither window met the other's tester",
           "\n".join(errs))


def case_reverse_order(expect, a, control, env, session):
    case_two_testers(expect, a, control, env, session, order=(1, 0))


def case_second_alone(expect, a, control, env, session):
    serials = demo_bench(a, control, session)
    control.ask("clear-transcript")  # every tester's
    window = start_window(a, env, session, "--tester", serials[1])
    try:
        auto_mode_until_updated(expect, control, window, serials[1], 1, "the window names the second tester")
        expect(flash_versions(control, 1)[0] == DEMO_FLASH, "the window updated the second tester")
        expect(flash_versions(control, 0)[0] == OLD_FLASH, "the first tester was left alone")
        expect(requests_to(control, 0, READ_HW_REVISION) == 0, "the window never read the first tester")
        status = subprocess.run([a.cli, "--tester", serials[0], "status"], stdin=subprocess.DEVNULL,
                                capture_output=True, env=env, timeout=DEADLINE_S)
        expect(status.returncode == 0, "the first tester stays free for another program",
               status.stderr.decode(errors="replace"))
    finally:
        window.terminate()
        window.communicate(timeout=DEADLINE_S)


def case_no_match(expect, a, control, env, session):
    serials = bench_serials(control)
    missing = str(max(int(serial) for serial in serials) + 87)
    control.ask("clear-transcript")
    window = start_window(a, env, session, "--tester", missing)
    try:
        # Each tester is asked its serial once (no descriptor names it).
        wait_until(lambda: all(requests_to(control, index, READ_SERIAL_NUMBER) > 0 for index in (0, 1)) or
                   window.poll() is not None, "the window to ask both testers their serial")
        expect(window.poll() is None, "the window waits")
        wait_until(lambda: any(missing in shown for shown in captions().values()) or window.poll() is not None,
                   f"a caption naming {missing}")
        shown = list(captions().values())
        expect(len(shown) == 1 and missing in shown[0] and not any(serial in shown[0] for serial in serials),
               f"the caption names the serial it waits for, {missing}", str(shown))
        for serial in serials:
            status = subprocess.run([a.cli, "--tester", serial, "status"], stdin=subprocess.DEVNULL,
                                    capture_output=True, env=env, timeout=DEADLINE_S)
            expect(status.returncode == 0, f"tester {serial} stays free", status.stderr.decode(errors="replace"))
        expect(window.poll() is None, "the window still waits")
    finally:
        window.terminate()
        err = window.communicate(timeout=DEADLINE_S)[1].decode(errors="replace")
    expect("in use by another program" not in err, "the window met no tester of its own", err)


def case_restart_in_auto(expect, a, control, env, session):
    serials = demo_bench(a, control, session)
    # The first tester's program and bootloader are old too: its bootloader goes
    # first, then it restarts, away for a while as the second stays free.
    control.ask("select 0")
    control.ask(f"set bootloader {OLD_BOOTLOADER}")
    control.ask(f"set modules {OLD_PROGRAM}x16")
    control.ask(f"set restart-absence {RESTART_ABSENCE_POLLS}")
    control.ask("select 1")
    before_second = (control.ask("get bootloader"), control.ask("get modules"), control.ask("get flash"))
    window = start_window(a, env, session)
    try:
        auto_mode_until_updated(expect, control, window, serials[0], 0, "the plain window took the first tester")
        control.ask("select 0")
        expect(int(control.ask("get bootloader")) == DEMO_BOOTLOADER, "the first tester got its bootloader")
        expect(control.ask("get modules").split(",")[0] == str(DEMO_PROGRAM), "the first tester got its program")
        expect(flash_versions(control, 0)[0] == DEMO_FLASH, "the first tester got its flash module")
        control.ask("select 1")
        after_second = (control.ask("get bootloader"), control.ask("get modules"), control.ask("get flash"))
        expect(after_second == before_second, "the second tester got nothing", f"{before_second} -> {after_second}")
        history = os.path.join(session, "state", "tolvane", "history.jsonl")
        wait_until(lambda: os.path.exists(history), "the history record")
        with open(history) as lines:
            records = [json.loads(line) for line in lines if line.strip()]
        updates = [record for record in records if record.get("job") == "update"]
        expect(len(updates) >= 1 and all(str(record.get("serial")) == serials[0] for record in updates),
               f"every update record names tester {serials[0]}", json.dumps(records, indent=1))
    finally:
        window.terminate()
        window.communicate(timeout=DEADLINE_S)


def case_window_places(expect, a, control, env, session):
    # Serials the tester has not: each window waits, named by the one it waits for.
    waited_for = [str(int(control.ask("get serial")) + 100 + n) for n in range(4)]
    windows = {}

    def open_window(serial):
        windows[serial] = start_window(a, env, session, "--tester", serial)

        def found():
            return next((window for window, shown in captions().items() if shown.endswith(" " + serial)), None)

        wait_until(lambda: found() is not None or windows[serial].poll() is not None, f"a window waiting for {serial}")
        expect(found() is not None, f"a window waits for {serial}", str(captions()))
        return place_of(found()) if found() is not None else None

    try:
        first = open_window(waited_for[0])
        second = open_window(waited_for[1])
        expect(first != second, "the second window opens beside the first", f"{first} {second}")
        windows[waited_for[0]].terminate()
        windows[waited_for[0]].communicate(timeout=DEADLINE_S)
        third = open_window(waited_for[2])
        expect(third == first, "the next window takes the place of one that ended", f"{first} {third}")
        windows[waited_for[1]].kill()
        windows[waited_for[1]].communicate(timeout=DEADLINE_S)
        fourth = open_window(waited_for[3])
        expect(fourth == second, "the next window takes the place of one killed with SIGKILL", f"{second} {fourth}")
    finally:
        for window in windows.values():
            if window.poll() is None:
                window.terminate()
            window.communicate(timeout=DEADLINE_S)


def case_plain_windows(expect, a, control, env, session):
    serials = bench_serials(control)
    windows = []
    try:
        for serial in serials:
            # One after the other: the next one starts once the last holds its tester.
            windows.append(start_window(a, env, session))
            caption = f"{CAPTION} \u2013 SN {serial}"
            wait_until(lambda: window_named(caption) is not None or windows[-1].poll() is not None,
                       f"a window named {caption}")
            expect(window_named(caption) is not None, f"a plain window took tester {serial}", str(captions()))
        third = subprocess.run([a.window], stdin=subprocess.DEVNULL, capture_output=True, env=env, cwd=session,
                               timeout=DEADLINE_S)
        err = third.stderr.decode(errors="replace")
        expect(third.returncode == 0 and
               err == "tolvane: a tolvane window is already open in this session; brought it to the front\n",
               "with no tester free, a third ends, saying so", f"exit {third.returncode}\n{err}")
        expect(len(captions()) == 2, "two windows", str(captions()))
    finally:
        for window in windows:
            window.terminate()
            window.communicate(timeout=DEADLINE_S)


def holders(a, env):
    """The pids of the programs that hold a tester, by USB port (from tolvane-cli list)."""
    listing = subprocess.run([a.cli, "list", "--json"], capture_output=True, env=env, timeout=DEADLINE_S)
    held = {}
    for tester in json.loads(listing.stdout or b"{}").get("testers", []):
        if tester.get("held_by"):
            held[tester["port"]] = tester["held_by"]
    return held


def children_of(pid):
    """The pids of the running children of process pid."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid:
                found.append(int(entry))
    return found


def case_bench_panel(expect, a, control, env, session):
    serials = demo_bench(a, control, session)
    bench = start_window(a, env, session, "--bench")
    caption = f"{CAPTION} \u2013 Werkbank"
    try:
        wait_until(lambda: window_named(caption) is not None or bench.poll() is not None, "the bench window")
        # The bench has read both testers once it asked each its serial.
        wait_until(lambda: all(requests_to(control, i, READ_SERIAL_NUMBER) > 0 for i in (0, 1)) or
                   bench.poll() is not None, "the bench to read both testers")
        expect(window_named(caption) is not None, "the bench window is open", str(captions()))
        if window_named(caption) is None:
            return
        Keyboard().press(window_named(caption), "Return")
        panel = f"{CAPTION} \u2013 SN {serials[0]}"
        wait_until(lambda: window_named(panel) is not None or bench.poll() is not None, f"a window named {panel}")
        expect(window_named(panel) is not None, "Enter on the first row opened its panel", str(captions()))
        if window_named(panel) is not None:
            expect(place_of(window_named(panel)) != place_of(window_named(caption)),
                   "the panel opens beside the bench, not on it",
                   f"{place_of(window_named(panel))} {place_of(window_named(caption))}")
        panels = children_of(bench.pid)
        expect(len(panels) == 1, "one panel, a child of the bench", str(panels))
        wait_until(lambda: "1-2" in holders(a, env), "the panel to hold its tester")
        held = holders(a, env)
        expect(held.get("1-2", {}).get("pid") in panels and "1-3" not in held,
               "the panel holds the first tester, nobody the second", f"{held} {panels}")
        # "Alle aktualisieren" (Alt+A): the second tester is updated, the held one is left alone.
        Keyboard().press(window_named(caption), "Alt_L", "a")
        wait_until(lambda: flash_versions(control, 1)[0] == DEMO_FLASH or bench.poll() is not None,
                   "the update of the second tester")
        expect(flash_versions(control, 1)[0] == DEMO_FLASH, "the bench updated the free tester")
        expect(requests_to(control, 0, FLASH_DATA) == 0 and flash_versions(control, 0)[0] == OLD_FLASH,
               "the bench sent the held tester nothing")
    finally:
        # The panels first: they write to the bench's standard error too.
        panels = children_of(bench.pid)
        for child in panels:
            os.kill(child, signal.SIGTERM)
        for child in panels:
            wait_until(lambda: not os.path.exists(f"/proc/{child}/stat") or
                       open(f"/proc/{child}/stat").read().rsplit(")", 1)[1].split()[0] == "Z", "the panel to end")
        bench.terminate()
        try:
            bench.wait(timeout=DEADLINE_S)
        except subprocess.TimeoutExpired:
            expect(False, "the bench ends on SIGTERM", str(children_of(bench.pid)))
            bench.kill()
        err = bench.communicate(timeout=DEADLINE_S)[1].decode(errors="replace")
    expect(bench.returncode == 0, "the bench ends well on SIGTERM", f"exit {bench.returncode}\n{err}")


CASES = {"held_elsewhere": case_held_elsewhere, "two_windows": case_two_windows, "two_testers": case_two_testers,
         "plain_windows": case_plain_windows, "reverse_order": case_reverse_order, "second_alone": case_second_alone,
         "no_match": case_no_match, "restart_in_auto": case_restart_in_auto,
         "window_places": case_window_places, "bench_panel": case_bench_panel}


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
