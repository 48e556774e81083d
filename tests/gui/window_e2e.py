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
"""

import argparse
import ctypes
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "support"))
from tester_session import DEADLINE_S, Control, private_environment, wait_until, write_demo_folders  # noqa: E402

READ_HW_REVISION = 18
FLASH_END = 15
CAPTION = "Varkel Service Software  v 1.31"
DEMO_BOOTLOADER = 260
DEMO_PROGRAM = 131
DEMO_FLASH = 120
OLD_FLASH = 100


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


def case_two_testers(expect, a, control, env, session):
    firmware = write_demo_folders(a.demo_folder, session)
    os.makedirs(os.path.join(session, "config", "tolvane"))
    with open(os.path.join(session, "config", "tolvane", "tolvane.INI"), "w") as settings:
        settings.write(f"[paths]\nFirmFileFolder={firmware}\n")
    serials = []
    for index in (0, 1):
        # Up to date but for the first flash module, so Auto mode sends that one.
        control.ask(f"select {index}")
        control.ask(f"set catalog {firmware}")
        control.ask(f"set bootloader {DEMO_BOOTLOADER}")
        control.ask(f"set modules {DEMO_PROGRAM}x16")
        control.ask(f"set flash {OLD_FLASH}," + ",".join([str(DEMO_FLASH)] * 12))
        serials.append(control.ask("get serial"))
    windows = [start_window(a, env, session, "--tester", serial) for serial in serials]
    keyboard = Keyboard()
    try:
        named = {}
        for serial in serials:
            caption = f"{CAPTION} \u2013 SN {serial}"
            wait_until(lambda: window_named(caption) is not None or any(w.poll() is not None for w in windows),
                       f"a window named {caption}")
            named[serial] = window_named(caption)
            expect(named[serial] is not None, f"a window shows serial {serial} in its caption", str(captions()))
        expect(len(captions()) == 2, "two windows, one per tester", str(captions()))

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
        for window in windows:
            window.terminate()
        errs = [window.communicate(timeout=DEADLINE_S)[1].decode(errors="replace") for window in windows]
    expect(all("in use by another program" not in err for err in errs), "neither window met the other's tester",
           "\n".join(errs))


def case_plain_windows(expect, a, control, env, session):
    serials = []
    for index in (0, 1):
        control.ask(f"select {index}")
        serials.append(control.ask("get serial"))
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


CASES = {"held_elsewhere": case_held_elsewhere, "two_windows": case_two_windows, "two_testers": case_two_testers,
         "plain_windows": case_plain_windows}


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
