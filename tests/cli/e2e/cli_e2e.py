#!/usr/bin/env python3
"""End-to-end cases of tolvane-cli under tolvane-tester.

Run as  cli_e2e.py CASE --tester T --cli C --paced P --demo-folder D
It writes the demo firmware folder and tester log into a temporary folder,
then runs itself again under tolvane-tester with the case's tester options;
that inner run starts the command line (real hidapi against the emulated
hidraw node), checks its exit status, output and files, and asks the tester
through its control socket (TOLVANE_TESTER_CONTROL) what it received.
Exit status 0 when every check of the case passed.
"""

import argparse
import fcntl
import glob
import json
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e", "support"))
from tester_session import (DEADLINE_S, Checks, Control, private_environment, show, wait_until,  # noqa: E402
                            waited_for, write_demo_folders)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import json_schema  # noqa: E402

POLL_INTERVAL = ["--poll-interval", "30"]  # tolvane_cli_paced runs pauses 10 times faster
CLI_TIMEOUT_S = 90
PROGRAM_BEGIN, FLASH_DATA, FLASH_END = 10, 14, 15
READ_HW_REVISION = 18
TRANSFER_CODES = {14, 15}
IDENTITY_CODES = {18, 1, 4, 5, 6, 27}
LOG_TRAILER_BYTES = 75
PROGRAM_NAMES = ["OBDII", "BMW", "VAG", "15", "16", "FIAT", "VOLT.", "OSZILL.", "BAT.TESTER", "BMW MR.", "OPEL",
                 "LKW", "MERCEDES", "RENAULT", "PORSCHE", "FORD"]
FLASH_EXTENSIONS = ["fls", "bmw", "bds", "fia", "blr", "mux", "opl", "mrs", "bmr", "umr", "ren", "prs", "frd"]


def tester_options(case, work):
    firmware = os.path.join(work, "fw")
    log = os.path.join(firmware, "tester-service.log.bin")
    return {
        "status": ["--serial", "0xFFFFFFFF"],
        "status_json": [],
        "absent": ["--plug-after", "600000"],
        "update": ["--catalog", firmware, "--restart-absence", "2"],
        "update_fault": ["--catalog", firmware, "--restart-absence", "2", "--fault", "14:3:no-reply"],
        "read_log": ["--log", log, "--chunk-size", "50"],
        "report": ["--log", log],
        # Revision 6 restarts by itself after BootloaderEnd; this one never
        # leaves the bus, so every poll of the wait finds it.
        "restart_queries": ["--catalog", firmware, "--restart-absence", "0"],
        "old_bootloader": ["--catalog", firmware, "--hw-revision", "4", "--bootloader", "205"],
        "unreadable_folder": [],
        # Only flash modules 0 and 12 are out of date; the first FlashEnd is
        # answered late, while the test damages module 12's image.
        "damaged_flash": ["--catalog", firmware, "--bootloader", "260", "--modules", "131x16", "--flash",
                          "100,120x11,100", "--fault", "15:late-reply", "--late-reply", "3000"],
        "no_return": ["--catalog", firmware, "--restart-absence", "1000000"],
        # Revision 6 with an old bootloader: the prompt, and the technician
        # unplugs before pressing Enter.
        "unplugged_at_prompt": ["--catalog", firmware, "--bootloader", "205"],
        "status_texts": ["--bootloader", "101", "--modules", "0,105", "--fault", "1:no-reply"],
        "progress_escapes": ["--catalog", firmware],
        "progress_every_phase": ["--testers", "2", "--catalog", firmware, "--restart-absence", "2"],
        "check": [],
        "signed": ["--catalog", firmware, "--restart-absence", "2"],
        "one_holder": ["--catalog", firmware, "--log", log],
        "holder_killed": ["--catalog", firmware],
        "history_writers": ["--testers", "2"],
        "several_list": ["--testers", "2", "--catalog", firmware],
        "several_select": ["--testers", "2"],
        "several_no_selector": ["--testers", "2", "--catalog", firmware, "--log", log],
        "several_same_serial": ["--testers", "2", "--on", "1", "--serial", "4711"],
        "several_restart": ["--testers", "2", "--catalog", firmware, "--restart-absence", "2"],
        "several_watch": ["--testers", "2", "--catalog", firmware],
        "update_all_2": ["--testers", "2", "--catalog", firmware, "--restart-absence", "2"],
        "update_all_4": ["--testers", "4", "--catalog", firmware, "--restart-absence", "2"],
        "update_all_results": ["--testers", "4", "--catalog", firmware, "--restart-absence", "2", "--on", "1",
                               "--serial", "4711", "--hw-revision", "4"],
        "update_all_prompts": ["--testers", "2", "--catalog", firmware, "--hw-revision", "4", "--bootloader", "205"],
        "update_all_prompt_stop": ["--testers", "2", "--catalog", firmware, "--hw-revision", "4", "--bootloader",
                                   "205"],
        "history_lock_held": ["--log", log],
        "stop_signals": ["--catalog", firmware],
        "write_signals": ["--catalog", firmware, "--log", log, "--restart-absence", "2"],
        "languages": ["--log", log, "--log-again"],
        "bad_catalogues": [],
        "json_documents": ["--testers", "2", "--catalog", firmware, "--log", log, "--log-again",
                           "--restart-absence", "2"],
        "hostile_names": ["--log", log, "--log-again"],
    }[case] + POLL_INTERVAL


def run(program, *arguments, env=None, prefix=()):
    result = subprocess.run([*prefix, program, *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=CLI_TIMEOUT_S, env=env)
    out = result.stdout.decode(errors="replace")
    err = result.stderr.decode(errors="replace")
    return result.returncode, out, err


def with_env(**variables):
    env = dict(os.environ)
    env.update(variables)
    return env


class Running:
    """A command line run in the background, its standard error read line by line."""

    def __init__(self, program, *arguments, env=None, keyboard=False):
        """keyboard: standard input is a terminal, typed on with type()."""
        self.keyboard = None
        stdin = subprocess.DEVNULL
        if keyboard:
            self.keyboard, stdin = pty.openpty()
        self.process = subprocess.Popen([program, *arguments], stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        if keyboard:
            os.close(stdin)
        self.err = ""

    def type(self, text):
        os.write(self.keyboard, text.encode())

    def wait_for(self, part):
        """Reads standard error until a line holds part; False when it ends first."""
        for raw in self.process.stderr:
            line = raw.decode(errors="replace")
            self.err += line
            if part in line:
                return True
        return False

    def finish(self):
        out, err = self.process.communicate(timeout=CLI_TIMEOUT_S)
        if self.keyboard is not None:
            os.close(self.keyboard)
        return self.process.returncode, out.decode(errors="replace"), self.err + err.decode(errors="replace")


def run_on_terminal(program, *arguments, env):
    """Runs with standard error on a pseudo-terminal; returns exit status and its bytes."""
    leader, follower = pty.openpty()
    process = subprocess.Popen([program, *arguments], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=follower, env=env)
    os.close(follower)
    data = b""
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:  # EIO once the last writer has gone
            break
        if not chunk:
            break
        data += chunk
    os.close(leader)
    return process.wait(timeout=CLI_TIMEOUT_S), data


def without_file_permissions():
    """As root, a command still reads files of mode 000; this takes that power away from it."""
    if os.geteuid() != 0:
        return ()
    return ("setpriv", "--bounding-set", "-dac_override,-dac_read_search")


def start_held_update(control, a, firmware):
    """Starts an update of flash.bmw whose FlashEnd reply the tester keeps back:
    the update holds the tester, inside its flash transfer, until released."""
    control.ask("reset")
    control.ask(f"fault {FLASH_END} 1 held-reply")
    first = Running(a.cli, "--folder", firmware, "update", "--flash", "bmw")
    wait_until(lambda: control.ask("held") == "1" or first.process.poll() is not None, "the update's FlashEnd")
    return first


def image(firmware, extension):
    names = glob.glob(os.path.join(firmware, "*." + extension))
    with open(names[0], "rb") as file:
        return file.read()


def payload(data, kind):
    word = lambda at: int.from_bytes(data[at:at + 4], "little")
    if kind == "bootloader":
        return data[:-12]
    if kind == "program":
        count = word(len(data) - 8)
        return data[:len(data) - 8 - 4 * (2 if count > 100 else count)]
    return data[:-8]


def history_path():
    return os.path.join(os.environ["XDG_STATE_HOME"], "tolvane", "history.jsonl")


F_GETPIPE_SZ = 1032  # fcntl's, for a pipe's capacity


def held_in_pipe(stream):
    """How many bytes wait in a pipe for its reader."""
    return struct.unpack("i", fcntl.ioctl(stream.fileno(), termios.FIONREAD, b"\0\0\0\0"))[0]


def history_records():
    if not os.path.exists(history_path()):
        return []
    with open(history_path(), encoding="utf-8") as file:
        return [json.loads(line) for line in file.read().splitlines()]


def new_record(c, before, what, **fields):
    """The one record a job added after `before` records, with the fields every record has and the given ones."""
    records = history_records()[before:]
    c.expect(len(records) == 1, f"{what}: one history record", json.dumps(records, indent=1))
    record = records[-1] if records else {}
    c.expect(not json_schema.check(record, "history-record"), f"{what}: the record fits its schema",
             "\n".join(json_schema.check(record, "history-record")))
    c.expect(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", record.get("time", "")) is not None and
             record.get("program") == "command line" and record.get("serial") == 4711 and
             record.get("hw_revision") == 6, f"{what}: time, program and tester", json.dumps(record))
    for side in ("before", "after"):
        versions = record.get(side, {})
        c.expect(list(versions) == ["bootloader", "modules", "flash"] and len(versions["modules"]) == 16 and
                 len(versions["flash"]) == 13, f"{what}: versions {side}", json.dumps(versions))
    for name, value in fields.items():
        c.expect(record.get(name) == value, f"{what}: {name}", f"{record.get(name)!r} != {value!r}")
    return record


def sent_files(firmware, extensions):
    """The history's entries for the image files of the demo folder, in the order a pass sends them."""
    files = []
    for target, extension in extensions:
        name = glob.glob(os.path.join(firmware, "*." + extension))[0]
        with open(name, "rb") as file:
            data = file.read()
        files.append({"target": target, "name": name, "size": len(data),
                      "checksum": int.from_bytes(data[-4:], "little")})
    return files


ALL_IMAGES = [("bootloader", "bos"), ("program", "nos")] + [("flash." + e, e) for e in FLASH_EXTENSIONS]


def case_status(c, a, control, firmware):
    rc, out, err = run(a.cli, "--folder", firmware, "status")
    c.expect(rc == 0, "status exits 0", show(rc, out, err))
    c.expect("Status:     Verbindung hergestellt\n" in out, "status line", out)
    c.expect("SN:         -1\n" in out, "serial read as a signed number", out)
    c.expect("BOOTLDR      2.50        2.60        older\n" in out, "bootloader row", out)
    c.expect("flash.frd    1.00        1.20        older\n" in out, "flash row", out)
    codes = control.codes()
    c.expect(codes and set(codes) <= IDENTITY_CODES, "status sends identity queries only", str(codes))


def case_status_json(c, a, control, firmware):
    rc, out, err = run(a.cli, "status", "--json", "--folder", firmware)
    c.expect(rc == 0, "status --json exits 0", show(rc, out, err))
    status = json.loads(out)
    c.expect(list(status) == ["format_version", "connected", "status_text", "folder", "hw_revision", "serial",
                              "bootloader", "program_modules", "flash_modules"], "members in order", str(list(status)))
    c.expect(not json_schema.check(status, "status"), "fits its schema", "\n".join(json_schema.check(status, "status")))
    c.expect(status["status_text"] == "Verbindung hergestellt" and status["folder"] == firmware,
             "the status text and the folder", out)
    c.expect(status["connected"] is True and status["hw_revision"] == 6 and status["serial"] == 4711,
             "identity", out)
    c.expect(status["bootloader"] == {"name": "BOOTLDR", "device": 250, "file": 260, "device_text": "2.50",
                                      "file_text": "2.60", "out_of_date": True}, "bootloader", out)
    c.expect([m["name"] for m in status["program_modules"]] == PROGRAM_NAMES, "program module names", out)
    c.expect(all(m["device"] == 100 and m["file"] == 131 and m["out_of_date"] for m in status["program_modules"]),
             "program module versions", out)
    c.expect([m["name"] for m in status["flash_modules"]] == ["flash." + e for e in FLASH_EXTENSIONS],
             "flash module names", out)
    c.expect(all(m["device_text"] == "1.00" and m["file_text"] == "1.20" for m in status["flash_modules"]),
             "flash module texts", out)


def case_damaged_flash(c, a, control, firmware):
    cli = Running(a.paced, "--folder", firmware, "update", env=with_env(TOLVANE_CLI_FLASH_END_REPLY_MS="60000"))
    waited_for(lambda: control.ask("count 15") != "0")
    c.expect(control.ask("count 15") == "1", "flash.fls's FlashEnd sent")
    # flash.frd's image changes while FlashEnd waits for its reply: its new
    # last byte fails the checksum.
    path = os.path.join(firmware, "demo.frd")
    with open(path, "r+b") as image:
        image.seek(-1, os.SEEK_END)
        last = image.read(1)
        image.seek(-1, os.SEEK_END)
        image.write(bytes([last[0] ^ 0xFF]))
    rc, out, err = cli.finish()
    c.expect(rc == 1, "a damaged image: exit 1", show(rc, out, err))
    c.expect(out == "flash.fls: sent; tester now 1.20, was 1.00\n", "the module that went over", out)
    last = err.splitlines()[-1]
    c.expect(last.startswith("tolvane-cli: update failed: ") and "flash.frd" in last and "damaged" in last,
             "the failure names the module and the reason", err)
    codes = control.codes()
    c.expect(codes.count(13) == 2 and codes[codes.index(13, codes.index(13) + 1):].count(14) == 0,
             "flash.frd selected, nothing of it sent", str(codes))


def case_no_return(c, a, control, firmware):
    rc, out, err = run(a.paced, "--folder", firmware, "update")
    c.expect(rc == 1, "a tester that does not come back: exit 1", show(rc, out, err))
    c.expect(out == "bootloader: sent; the tester's version could not be read afterwards\n",
             "sent, with no version claimed", out)
    last = err.splitlines()[-1]
    c.expect(last.startswith("tolvane-cli: update failed: ProgramBegin") and
             "the tester did not come back after its restart" in last, "the failure names the step and the reason",
             err)

    # A stop while the tester restarts: the bootloader went over in full and
    # nothing was cut short, as the line and the record say.
    control.ask("reset")
    before = len(history_records())
    cli = Running(a.paced, "--folder", firmware, "update")
    c.expect(cli.wait_for("bootloader: 100%"), "the bootloader went over", cli.err)
    wait_until(lambda: control.ask("get present") == "0" or cli.process.poll() is not None, "the tester restarting")
    cli.process.send_signal(signal.SIGINT)
    rc, out, err = cli.finish()
    c.expect(rc == 130 and "update interrupted while the tester restarted: the bootloader went over in full" in err
             and "chunk in flight" not in err, "a stop in the restart wait, said as one", show(rc, out, err))
    new_record(c, before, "stopped in the restart wait", job="update", outcome="stopped", step="restart wait",
               completed=["bootloader"])


def case_unplugged_at_prompt(c, a, control, firmware):
    cli = Running(a.paced, "--folder", firmware, "update", "--bootloader", "--program", keyboard=True)
    c.expect(cli.wait_for("then press Enter"), "asked to confirm", cli.err)
    control.ask("unplug")
    cli.type("\n")
    rc, out, err = cli.finish()
    c.expect(rc == 1, "the program was due and not sent: exit 1", show(rc, out, err))
    last = err.splitlines()[-1]
    c.expect(last.startswith("tolvane-cli: update failed: ProgramBegin") and "the tester left" in last,
             "the failure names the step and the reason", err)
    c.expect("*.fir" not in err, "no pattern of another revision", err)


def case_status_texts(c, a, control, firmware):
    # Below bootloader 1.02 two program words are read; the serial query gets no reply.
    rc, out, err = run(a.paced, "--folder", firmware, "status")
    c.expect(rc == 0, "status exits 0", show(rc, out, err))
    c.expect("SN:         Unbekannt\n" in out, "the serial not read", out)
    c.expect("OBDII        0.00        1.31        older\nBMW          1.05        1.31        older\n"
             "VAG          Unbekannt   1.31        older\n" in out, "0.00 where the panel shows it, Unbekannt where not read", out)
    control.ask("fault 1 1 no-reply")
    rc, out, err = run(a.paced, "--folder", firmware, "status", "--json")
    status = json.loads(out)
    c.expect(rc == 0 and list(status) == ["format_version", "connected", "status_text", "folder", "hw_revision",
                                          "serial", "bootloader", "program_modules", "flash_modules"],
             "the same members", out)
    c.expect(status["hw_revision"] == 6 and status["serial"] is None, "null for the serial not read", out)
    modules = status["program_modules"]
    c.expect(modules[0]["device"] == 0 and modules[0]["device_text"] == "0.00" and modules[1]["device"] == 105,
             "the words read", out)
    c.expect(all(m["device"] is None and m["device_text"] == "Unbekannt" for m in modules[2:]),
             "null for the words not read", out)


def case_absent(c, a, control, firmware):
    rc, out, err = run(a.cli, "status", "--json")
    c.expect(rc == 3, "no tester: exit 3", show(rc, out, err))
    c.expect(json.loads(out)["connected"] is False, "status still printed, not connected", out)
    c.expect("no tester found" in err, "said on standard error", err)
    log = os.path.join(os.path.dirname(firmware), "absent.log")
    rc, out, err = run(a.cli, "read-log", log)
    c.expect(rc == 3 and not os.path.exists(log), "read-log without a tester: exit 3, no file", show(rc, out, err))
    rc, out, err = run(a.cli, "update", "--flash", "13")
    c.expect(rc == 2 and "unknown flash module" in err, "bad usage: exit 2", show(rc, out, err))


def case_update(c, a, control, firmware):
    rc, out, err = run(a.paced, "--folder", firmware, "update")
    c.expect(rc == 0, "update exits 0", show(rc, out, err))
    record = new_record(c, 0, "update", job="update", files=sent_files(firmware, ALL_IMAGES),
                        completed=[target for target, _ in ALL_IMAGES], outcome="done", step=None, reason=None)
    c.expect(record.get("before", {}).get("bootloader") == 250 and record.get("after", {}).get("bootloader") == 260 and
             record["before"]["modules"] == [100] * 16 and record["after"]["modules"] == [131] * 16 and
             record["before"]["flash"] == [100] * 13 and record["after"]["flash"] == [120] * 13,
             "update: versions before and after", json.dumps(record))
    lines = out.splitlines()
    c.expect(lines[0] == "bootloader: sent; tester now 2.60, was 2.50", "bootloader line", out)
    c.expect(lines[1].startswith("program: sent; OBDII 1.00 -> 1.31, BMW 1.00 -> 1.31"), "program line", out)
    c.expect(lines[2:] == [f"flash.{e}: sent; tester now 1.20, was 1.00" for e in FLASH_EXTENSIONS],
             "one line per flash module", out)
    c.expect("bootloader: 100%" in err and "program: 100%" in err, "progress lines on standard error", err)
    c.expect(control.ask("received bootloader") == payload(image(firmware, "bos"), "bootloader").hex(),
             "bootloader payload received")
    c.expect(control.ask("received program") == payload(image(firmware, "nos"), "program").hex(),
             "program payload received")
    for j, extension in enumerate(FLASH_EXTENSIONS):
        c.expect(control.ask(f"received flash {j}") == payload(image(firmware, extension), "flash").hex(),
                 f"flash module {extension} payload received")
    c.expect(control.ask("bad-checksums") == "0", "every request closed by its checksum")

    rc, out, err = run(a.cli, "--folder", firmware, "status", "--json")
    status = json.loads(out)
    rows = [status["bootloader"], *status["program_modules"], *status["flash_modules"]]
    c.expect(rc == 0 and not any(row["out_of_date"] for row in rows), "up to date afterwards", out)
    # Nothing due: no phase started, no record.
    rc, out, err = run(a.paced, "--folder", firmware, "update")
    c.expect(rc == 0 and out.startswith("nothing to update") and len(history_records()) == 1,
             "a pass with nothing due leaves no record", show(rc, out, err))
    # With --json the result is a record on standard output (not kept: nothing was due).
    rc, out, err = run(a.paced, "--folder", firmware, "--quiet", "update", "--json")
    result = json.loads(out) if rc == 0 else {}
    c.expect(rc == 0 and result.get("outcome") == "done" and result.get("files") == [] and
             not json_schema.check(result, "history-record") and "%" not in err,
             "update --json --quiet: one record fitting its schema, no progress", show(rc, out, err))

    rc, out, err = run(a.cli, "history")
    lines = out.splitlines()
    c.expect(rc == 0 and len(lines) == 2 and lines[0].startswith("TIME (UTC)") and
             re.match(r"\S+Z +command line +4711 +6 +update +done +sent bootloader 2\.50 -> 2\.60, program, ", lines[1])
             is not None, "history shows the update", show(rc, out, err))


def case_update_fault(c, a, control, firmware):
    rc, out, err = run(a.paced, "--folder", firmware, "update")
    c.expect(rc == 1, "a fault mid-update: exit 1", show(rc, out, err))
    c.expect(err.splitlines()[-1] == "tolvane-cli: update failed: FlashData for flash.fls got no reply in time; "
                                     "the pass was ended and its progress cleared", "the failure in one line", err)
    c.expect("bootloader: sent" in out and "program: sent" in out and "flash." not in out,
             "the phases before the fault are reported, the failed one is not", out)
    c.expect(control.ask("count 15") == "0" and control.ask("transfers flash") == "0",
             "no FlashEnd after the fault")
    new_record(c, 0, "failed update", job="update", files=sent_files(firmware, ALL_IMAGES[:3]),
               completed=["bootloader", "program"], outcome="failed", step="FlashData for flash.fls",
               reason="no reply in time")
    # Nothing is left half-done on our side: the next pass sends the modules.
    # A history that cannot be written is said and changes nothing else.
    blocked = os.path.join(os.path.dirname(firmware), "not-a-folder")
    open(blocked, "w").close()
    rc, out, err = run(a.paced, "--folder", firmware, "update", env=with_env(XDG_STATE_HOME=blocked))
    c.expect(rc == 0 and out.count("flash.") == 13 and "bootloader" not in out, "a second pass completes",
             show(rc, out, err))
    c.expect(err.splitlines()[-1].startswith("tolvane-cli: the service history was not written: ") and
             blocked in err.splitlines()[-1], "the unwritable history is said on standard error", err)
    c.expect(len(history_records()) == 1, "nothing written elsewhere")


def case_read_log(c, a, control, firmware):
    with open(os.path.join(firmware, "tester-service.log.bin"), "rb") as file:
        log = file.read()
    target = os.path.join(os.path.dirname(firmware), "service.log")
    rc, out, err = run(a.paced, "read-log", target)
    c.expect(rc == 0, "read-log exits 0", show(rc, out, err))
    with open(target, "rb") as file:
        written = file.read()
    n = len(log)
    c.expect(len(written) == n + LOG_TRAILER_BYTES and written[:n] == log, "the log then its trailer",
             f"{len(written)} bytes for a log of {n}")
    c.expect(written[n:n + 3] == bytes([3, 75, 0]), "trailer record header")
    c.expect(control.ask("log-clears") == "1", "the log was cleared after the download")
    c.expect(f"{n} bytes" in out, "the download is reported", out)
    c.expect(not {7, 10, 13} & set(control.codes()), "no update command sent")
    new_record(c, 0, "log download", job="log download", log_file=target, bytes=n, outcome="done")

    rc, out, err = run(a.paced, "read-log", target)
    c.expect(rc == 0 and "The tester's log is empty" in out, "an empty log is done, with a line saying so",
             show(rc, out, err))
    new_record(c, 1, "empty log", job="log download", log_file=target, bytes=0, outcome="done")
    c.expect(os.path.getsize(target) == n + LOG_TRAILER_BYTES, "the file is not touched for an empty log")

    # A log file that cannot be opened: the message as the window shows it,
    # then the path and the system's reason.
    control.ask("log " + log.hex())
    folder = os.path.join(os.path.dirname(firmware), "a-folder.log")
    os.makedirs(folder)
    rc, out, err = run(a.paced, "read-log", folder)
    c.expect(rc == 1 and err.count("Can't open file") == 1 and "tolvane-cli: Can't open file *.log|*.bin\n"
             f"  {folder}: Is a directory\n" in err, "the message once, then the path and the reason",
             show(rc, out, err))
    c.expect(control.ask("log-clears") == "1", "the tester keeps its log")
    new_record(c, 2, "failed download", job="log download", log_file=folder, bytes=n, outcome="failed",
               step="open file", reason=f"Can't open file *.log|*.bin; {folder}: Is a directory")

    # "-": the log's bytes on standard output (a pipe here), the lines that
    # tell of them on standard error; no file named "-".
    result = subprocess.run([a.paced, "read-log", "-"], stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=CLI_TIMEOUT_S, cwd=os.path.dirname(firmware))
    c.expect(result.returncode == 0 and result.stdout[:n] == log and len(result.stdout) == n + LOG_TRAILER_BYTES,
             "read-log - writes the log and its trailer to standard output",
             show(result.returncode, f"{len(result.stdout)} bytes", result.stderr.decode(errors="replace")))
    c.expect("to standard output" in result.stderr.decode(errors="replace"), "its line goes to standard error")
    c.expect(not os.path.exists(os.path.join(os.path.dirname(firmware), "-")), "no file named '-'")
    c.expect(control.ask("log-clears") == "2", "the log was cleared once it went out")
    new_record(c, 3, "download to standard output", job="log download", log_file="-", bytes=n, outcome="done")

    # A reader that takes nothing holds no job: a stop ends it at once, and a
    # reader that stays stuck is given up (tolvane_cli_paced gives it 2 s);
    # the tester keeps its log either way.
    big = bytes((i * 7) & 0xFF for i in range(150_000))  # more than a pipe holds
    control.ask("log " + big.hex())
    stuck = subprocess.Popen([a.paced, "read-log", "-"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=os.path.dirname(firmware))
    capacity = fcntl.fcntl(stuck.stdout.fileno(), F_GETPIPE_SZ)
    c.expect(waited_for(lambda: held_in_pipe(stuck.stdout) >= capacity or stuck.poll() is not None),
             "the pipe fills up", str(stuck.poll()))
    stuck.send_signal(signal.SIGTERM)
    rc = stuck.wait(timeout=CLI_TIMEOUT_S)
    err = stuck.stderr.read().decode(errors="replace")
    c.expect(rc == 128 + signal.SIGTERM and "tolvane-cli: read-log interrupted while the log went to standard output; "
             "the tester keeps its log\n" in err, "SIGTERM while the pipe is full: a stop, said", show(rc, "", err))
    c.expect(control.ask("log-clears") == "2", "the tester keeps its log after the stop")
    new_record(c, 4, "download stopped on a full pipe", job="log download", log_file="-", bytes=len(big),
               outcome="stopped")
    stuck.stdout.close()

    stuck = subprocess.Popen([a.paced, "read-log", "-"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=os.path.dirname(firmware))
    rc = stuck.wait(timeout=CLI_TIMEOUT_S)
    err = stuck.stderr.read().decode(errors="replace")
    c.expect(rc == 1 and "  -: Resource temporarily unavailable\n" in err, "a reader that takes nothing is given up",
             show(rc, "", err))
    c.expect(control.ask("log-clears") == "2", "the tester keeps its log after it")
    new_record(c, 5, "download to a stuck reader", job="log download", log_file="-", bytes=len(big),
               outcome="failed", step="write file")
    stuck.stdout.close()

    rc, out, err = run(a.cli, "history", "--json", "--since", "2000-01-01")
    c.expect(rc == 0 and json.loads(out)["records"] == history_records(), "history --json gives the records", out)
    c.expect(not json_schema.check(json.loads(out), "history"), "history --json fits its schema",
             "\n".join(json_schema.check(json.loads(out), "history")))
    rc, out, err = run(a.cli, "history", "--serial", "4712")
    c.expect(rc == 0 and out == "No records in the service history.\n", "another tester's: none", out)


def case_report(c, a, control, firmware):
    # The data folders are the last place a template is looked for: private
    # and empty here, so a package installed on this machine (its example
    # template in /usr/share/tolvane) cannot turn "no template" into one.
    os.makedirs("share")
    os.environ["XDG_DATA_DIRS"] = os.path.abspath("share")
    rc, out, err = run(a.paced, "--folder", firmware, "report")
    c.expect(rc == 0, "report exits 0", show(rc, out, err))
    path = os.path.join(firmware, "Druckbericht00.txt")
    c.expect(out == path + "\n", "the report's path on standard output", out)
    with open(path, "rb") as file:
        report = file.read()
    c.expect(report.count(b"\r") == report.count(b"\r\n") and len(report) > 30, "CR LF line ends, text present",
             repr(report[:200]))
    c.expect(report[2:3] == b"." and report[5:6] == b".", "date line first", repr(report[:30]))
    c.expect("Template4Druckbericht.txt" in err, "the missing template is said, the report goes on", err)
    looked = [line for line in err.splitlines() if line.startswith("tolvane-cli: looked for it as ")]
    config = os.path.join(os.environ["XDG_CONFIG_HOME"], "tolvane", "Template4Druckbericht.txt")
    c.expect(len(looked) == 1 and config in looked[0] and "/etc/tolvane/Template4Druckbericht.txt" in looked[0] and
             looked[0].endswith("/tolvane/Template4Druckbericht.txt") and
             looked[0].index("/etc/tolvane/") < looked[0].rindex(" or "),
             "where the template was looked for, the user's folder among them, the data folders last", err)
    c.expect(control.ask("log-clears") == "1", "the log was cleared after the report")
    new_record(c, 0, "report", job="report", report=path, outcome="done")
    rc, out, err = run(a.paced, "--folder", firmware, "report")
    c.expect(rc == 0 and "no report was written" in out and not os.path.exists(
        os.path.join(firmware, "Druckbericht01.txt")), "an empty log gives no report", show(rc, out, err))
    new_record(c, 1, "empty log", job="report", report=None, outcome="done")

    # --open, from a folder whose name looks like an option: the viewer is
    # handed an absolute path.
    os.symlink(firmware, "-x")
    os.makedirs("bin")
    with open("bin/xdg-open", "w") as viewer:
        viewer.write('#!/bin/sh\nprintf "%s\\n" "$@" > viewer.tmp && mv viewer.tmp viewer-arguments\n')
    os.chmod("bin/xdg-open", 0o755)
    with open(os.path.join(firmware, "tester-service.log.bin"), "rb") as file:
        log_bytes = file.read()
    control.ask("log " + log_bytes.hex())
    rc, out, err = run(a.paced, "--folder", "-x", "report", "--open",
                       env=with_env(PATH=os.path.abspath("bin") + os.pathsep + os.environ["PATH"]))
    c.expect(rc == 0 and out == "-x/Druckbericht01.txt\n", "report --open exits 0", show(rc, out, err))
    new_record(c, 2, "report in a relative folder", report=os.path.join(os.getcwd(), "-x", "Druckbericht01.txt"))
    waited_for(lambda: os.path.exists("viewer-arguments"))
    arguments = open("viewer-arguments").read() if os.path.exists("viewer-arguments") else "(not started)"
    c.expect(arguments == os.path.join(os.getcwd(), "-x", "Druckbericht01.txt") + "\n",
             "the viewer got one absolute path", arguments)

    # A folder that takes no report: the message as the window shows it, then
    # the folder and the system's reason; the tester keeps its log.
    clears = control.ask("log-clears")
    control.ask("log " + log_bytes.hex())
    missing = os.path.join(firmware, "no-such-folder")
    rc, out, err = run(a.paced, "--folder", missing, "report")
    c.expect(rc == 1 and "tolvane-cli: report failed: Can't open Druckbericht - file\n"
             f"  {missing}: No such file or directory\n" in err, "the message, then the folder and the reason",
             show(rc, out, err))
    c.expect(control.ask("log-clears") == clears, "the tester keeps its log")
    new_record(c, 3, "report to a missing folder", job="report", report=None, outcome="failed", step="report name",
               reason=f"Can't open Druckbericht - file; {missing}: No such file or directory")


def case_restart_queries(c, a, control, firmware):
    rc, out, err = run(a.paced, "--folder", firmware, "update", "--bootloader")
    c.expect(rc == 0 and out == "bootloader: sent; tester now 2.60, was 2.50\n", "the bootloader goes over",
             show(rc, out, err))
    codes = control.codes()
    c.expect(codes[:codes.index(7)].count(18) == 1 if 7 in codes else False, "one identity read before the pass",
             str(codes))
    # Until it has left and come back a restarting tester is asked nothing; the
    # one refresh after the wait is the engine's own.
    c.expect(codes[codes.index(9):].count(18) == 1 if 9 in codes else False,
             "no identity queries while the tester restarts", str(codes))


def case_old_bootloader(c, a, control, firmware):
    for later, earlier in (("bos", "boo"), ("nos", "fir")):  # the patterns of revision 4
        os.rename(os.path.join(firmware, "demo." + later), os.path.join(firmware, "demo." + earlier))

    # --yes, and the tester is never unplugged: nothing after the bootloader.
    rc, out, err = run(a.paced, "--yes", "--folder", firmware, "update", env=with_env(TOLVANE_CLI_UNPLUG_WAIT_MS="3000"))
    c.expect(rc == 1, "not power cycled: exit 1", show(rc, out, err))
    c.expect("Achtung: Trennen Sie jetzt die USB Verbindung und mit OK best\u00e4tigen.\n" in err, "the prompt", err)
    c.expect(err.splitlines()[-1] == "tolvane-cli: update failed: the tester was not unplugged within 3 s after its "
             "bootloader update; nothing more was sent. Unplug it, plug it in again and run 'tolvane-cli update' again",
             "the advice in the last line", err)
    c.expect(control.ask("count 9") == "1" and control.ask("count 10") == "0" and control.ask("count 13") == "0",
             "the bootloader went over, the program and flash modules did not")

    # --yes, and the tester is unplugged and plugged in again when asked.
    waiting = with_env(TOLVANE_CLI_UNPLUG_WAIT_MS="600000")  # the test waits for the events, not the time
    control.ask("set bootloader 205")
    control.ask("clear-transcript")
    cli = Running(a.paced, "--yes", "--folder", firmware, "update", env=waiting)
    c.expect(cli.wait_for("Unplug the tester's USB cable now and plug it in again"), "asked to unplug", cli.err)
    c.expect(10 not in control.codes(), "nothing more sent before the power cycle", str(control.codes()))
    control.ask("unplug")
    c.expect(cli.wait_for("the tester has left the bus"), "saw it leave", cli.err)
    control.ask("replug")
    rc, out, err = cli.finish()
    c.expect(rc == 0, "power cycled: exit 0", show(rc, out, err))
    c.expect(out.startswith("bootloader: sent; tester now 2.60, was 2.05\nprogram: sent; OBDII 1.00 -> 1.31"),
             "the bootloader, then the program", out)
    c.expect(control.ask("transfers program") == "1", "the program went over after the power cycle")

    # Ctrl-C while waiting, delivered twice as under a terminal: one stop, said, exit 130.
    control.ask("set bootloader 205")
    control.ask("clear-transcript")
    cli = Running(a.paced, "--yes", "--folder", firmware, "update", env=waiting)
    c.expect(cli.wait_for("Unplug the tester's USB cable now"), "asked to unplug again", cli.err)
    cli.process.send_signal(signal.SIGINT)
    cli.process.send_signal(signal.SIGINT)
    rc, out, err = cli.finish()
    c.expect(rc == 130, "Ctrl-C: exit 130, the second one did not kill it", show(rc, out, err))
    c.expect("tolvane-cli: update failed: interrupted while waiting for the tester" in err, "the stop is said", err)
    c.expect("chunk in flight" not in err, "no chunk was in flight", err)
    c.expect(10 not in control.codes(), "nothing sent after the stop", str(control.codes()))


def case_unreadable_folder(c, a, control, firmware):
    locked = without_file_permissions()
    os.chmod(firmware, 0)
    rc, out, err = run(a.cli, "--folder", firmware, "update", prefix=locked)
    c.expect(rc == 1 and f"tolvane-cli: update refused: the firmware folder '{firmware}' cannot be listed: "
             "Permission denied\n" in err, "a folder that cannot be listed: update fails, says why",
             show(rc, out, err))
    c.expect(not {7, 10, 13} & set(control.codes()), "nothing sent")
    rc, out, err = run(a.cli, "--folder", firmware, "status", prefix=locked)
    c.expect(rc == 0 and "warning: the firmware folder" in err and "Permission denied" in err,
             "status shows, with a warning", show(rc, out, err))
    os.chmod(firmware, 0o755)
    program = os.path.join(firmware, "demo.nos")
    os.chmod(program, 0)
    rc, out, err = run(a.cli, "--folder", firmware, "status", prefix=locked)
    c.expect(rc == 0 and f"tolvane-cli: warning: cannot read the image file '{program}': Permission denied\n" in err,
             "the file that cannot be read, and why", show(rc, out, err))
    c.expect("OBDII        1.00        Unbekannt\n" in out, "its versions unknown", out)
    os.chmod(program, 0o644)


def case_progress_escapes(c, a, control, firmware):
    plain = {key: value for key, value in os.environ.items() if key != "NO_COLOR"}
    for name, env, escapes in (("a terminal", dict(plain, TERM="xterm"), True),
                               ("NO_COLOR", dict(plain, TERM="xterm", NO_COLOR="1"), False),
                               ("TERM=dumb", dict(plain, TERM="dumb"), False)):
        # A row sends even when the versions are equal, so each run has a bar.
        rc, data = run_on_terminal(a.paced, "--folder", firmware, "update", "--flash", "bmw", env=env)
        c.expect(rc == 0 and b"flash.bmw  [" in data and b"] 100%" in data, f"{name}: a bar", repr(data))
        c.expect((b"\x1b" in data) == escapes, f"{name}: escape sequences {'' if escapes else 'not '}written",
                 repr(data))
        c.expect(b"\r" in data, f"{name}: redrawn in place", repr(data))


def case_progress_every_phase(c, a, control, firmware):
    """Every phase of a pass shows each of its tenths, in the order the phases
    ran, however short they are: a flash module of the demo goes over in far
    less time than the window's timer ticks."""
    phases = [target for target, _ in ALL_IMAGES]
    tenths = list(range(10, 101, 10))

    def progress_of(lines, prefix=""):
        """[(phase, [percents])] in the order the lines came."""
        seen = []
        for line in lines:
            m = re.fullmatch(re.escape(prefix) + r"(bootloader|program|flash\.\w+): (\d+)%", line)
            if m:
                if not seen or seen[-1][0] != m.group(1):
                    seen.append((m.group(1), []))
                seen[-1][1].append(int(m.group(2)))
        return seen

    every = [(phase, tenths) for phase in phases]
    rc, out, err = run(a.paced, "--folder", firmware, "--tester", "4711", "update")
    c.expect(rc == 0, "update: exit 0", show(rc, out, err))
    c.expect(progress_of(err.splitlines()) == every, "update: every phase by tenths, in order",
             str(progress_of(err.splitlines())))

    control.ask("reset")
    rc, out, err = run(a.paced, "--folder", firmware, "update", "--all")
    c.expect(rc == 0, "update --all: exit 0", show(rc, out, err))
    for serial in (4711, 4712):
        seen = progress_of(err.splitlines(), f"{serial}: ")
        c.expect(seen == every, f"update --all: {serial}'s every phase by tenths, in order", str(seen))

    control.ask("reset")
    rc, out, err = run(a.paced, "--folder", firmware, "--json", "update", "--all")
    lines = [json.loads(line) for line in out.splitlines()] if rc == 0 else []
    faults = [f for line in lines for f in json_schema.check(line, "update-lines")]
    c.expect(rc == 0 and lines and not faults, "--json: every line fits its schema", show(rc, out, "\n".join(faults)))
    for serial in (4711, 4712):
        seen = progress_of([f"{line['phase']}: {line['percent']}%" for line in lines
                            if line["event"] == "progress" and line["serial"] == serial])
        c.expect(seen == every, f"--json: {serial}'s every phase by tenths, in order", str(seen))


def case_check(c, a, control, firmware):
    rc, out, err = run(a.cli, "--folder", firmware, "check", "--json")
    c.expect(rc == 0, "a folder of valid images: exit 0", show(rc, out, err))
    check = json.loads(out)
    c.expect(not json_schema.check(check, "check"), "fits its schema", "\n".join(json_schema.check(check, "check")))
    c.expect(check["passes"] is True and check["unmatched"] == ["tester-service.log.bin"], "passes", out)
    c.expect([(s["pattern"], s["file"] and s["file"]["name"]) for s in check["slots"]] ==
             [("*.boo", None), ("*.bos", "demo.bos"), ("*.fir", None), ("*.nos", "demo.nos")] +
             [("*." + e, "demo." + e) for e in FLASH_EXTENSIONS], "the scan's choice per slot and pattern", out)
    c.expect([v["text"] for v in check["slots"][3]["file"]["versions"]] == ["1.31"] * 16, "program versions", out)

    # A damaged copy that sorts before the valid file hides it from the scan.
    damaged = bytearray(image(firmware, "fls"))
    damaged[0] ^= 1
    with open(os.path.join(firmware, "a.fls"), "wb") as file:
        file.write(damaged)
    rc, out, err = run(a.cli, "--folder", firmware, "check")
    c.expect(rc == 1, "a damaged file the scan would take: exit 1", show(rc, out, err))
    c.expect("flash.fls (*.fls): a.fls, 6152 bytes, checksum fails\n"
             "    not taken: demo.fls, 6152 bytes, valid; version 1.20 -- shadowed by a.fls\n" in out,
             "the shadowed file is named", out)
    c.expect(control.codes() == [], "no tester was asked anything")

    # What the scan passes over is named, with what it is; a folder is not.
    os.remove(os.path.join(firmware, "a.fls"))
    os.mkfifo(os.path.join(firmware, "b.bmw"))
    os.symlink("/dev/null", os.path.join(firmware, "c.fia"))
    os.makedirs(os.path.join(firmware, "old"))
    rc, out, err = run(a.cli, "--folder", firmware, "check")
    c.expect(rc == 0 and "Skipped, not regular files: b.bmw (a FIFO), c.fia (a link to a device)\n" in out,
             "FIFOs and links to devices named, not passed over in silence", show(rc, out, err))
    rc, out, err = run(a.cli, "--folder", firmware, "check", "--json")
    check = json.loads(out) if rc == 0 else {}
    c.expect(check.get("skipped") == [{"name": "b.bmw", "kind": "a FIFO"}, {"name": "c.fia", "kind": "a link to a device"}]
             and not json_schema.check(check, "check"), "--json: the skipped entries, fitting the schema", out)


def make_certificate(folder, name, organisation):
    """A vendor's self-signed code-signing certificate and key, made with certtool."""
    template = os.path.join(folder, name + ".template")
    with open(template, "w", encoding="utf-8") as file:
        file.write(f'organization = "{organisation}"\ncn = "{organisation} Firmware"\nexpiration_days = 30\n'
                   "signing_key\ncode_signing_key\n")
    key, certificate = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    subprocess.run(["certtool", "--generate-privkey", "--outfile", key], check=True, capture_output=True)
    subprocess.run(["certtool", "--generate-self-signed", "--load-privkey", key, "--template", template,
                    "--outfile", certificate], check=True, capture_output=True)
    return certificate, key


def sign_images(folder, certificate, key):
    """firmware.jcat as a vendor writes it with jcat-tool: a signature and a checksum per image file."""
    for name in sorted(os.listdir(folder)):
        if name.startswith("demo."):
            subprocess.run(["jcat-tool", "sign", "firmware.jcat", name, certificate, key], cwd=folder, check=True,
                           capture_output=True)
            subprocess.run(["jcat-tool", "--kind", "sha256", "self-sign", "firmware.jcat", name], cwd=folder,
                           check=True, capture_output=True)


def checked_file(check, pattern):
    return next(s["file"] for s in check["slots"] if s["pattern"] == pattern)


def case_signed(c, a, control, firmware):
    work = os.path.dirname(firmware)
    unsigned = os.path.join(work, "unsigned")
    shutil.copytree(firmware, unsigned)
    trust, strangers = os.path.join(work, "pki"), os.path.join(work, "strangers")
    os.makedirs(trust)
    os.makedirs(strangers)
    vendor = make_certificate(work, "vendor", "Workshop Vendor")
    stranger = make_certificate(work, "stranger", "Someone Else")
    shutil.copy(vendor[0], trust)
    shutil.copy(stranger[0], strangers)
    sign_images(firmware, *vendor)
    signer = "CN=Workshop Vendor Firmware,O=Workshop Vendor"
    settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "tolvane", "tolvane.INI")

    def replace_fls(folder):
        shutil.copy(os.path.join(folder, "demo.bmw"), os.path.join(folder, "demo.fls"))  # valid, not what was signed

    def unlisted(folder):
        shutil.copy(os.path.join(folder, "demo.fls"), os.path.join(folder, "a.fls"))  # sorts first: the scan's choice

    def truncated(folder):
        path = os.path.join(folder, "firmware.jcat")
        with open(path, "rb") as file:
            data = file.read()
        with open(path, "wb") as file:
            file.write(data[:len(data) // 2])

    def not_gzip(folder):
        path = os.path.join(folder, "firmware.jcat")
        with open(path, "wb") as file:
            file.write(subprocess.run(["zcat", path + ".orig"], capture_output=True, check=True).stdout)

    def fifo(folder):
        os.remove(os.path.join(folder, "firmware.jcat"))
        os.mkfifo(os.path.join(folder, "firmware.jcat"))

    def link(folder):
        os.rename(os.path.join(folder, "firmware.jcat"), os.path.join(folder, "real.jcat"))
        os.symlink("real.jcat", os.path.join(folder, "firmware.jcat"))

    def required_by_settings(folder):
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w", encoding="utf-8") as file:
            file.write(f"[paths]\nFirmFileFolder={folder}\n[firmware]\nRequireSignedFirmware=1\n")

    # what, the folder it starts from, its change, trust folder, options, the verdict on the *.fls file the scan
    # takes (its name), or None: a folder that asks for no signatures.
    rows = [
        ("trusted", firmware, None, trust, [], "signed", "demo.fls"),
        ("replaced after signing", firmware, replace_fls, trust, [], "changed", "demo.fls"),
        ("not listed", firmware, unlisted, trust, [], "not_listed", "a.fls"),
        ("untrusted signer", firmware, None, strangers, [], "untrusted", "demo.fls"),
        ("truncated catalogue", firmware, truncated, trust, [], "catalogue_unreadable", "demo.fls"),
        ("catalogue not gzipped", firmware, not_gzip, trust, [], "catalogue_unreadable", "demo.fls"),
        ("catalogue a FIFO", firmware, fifo, trust, [], "catalogue_unreadable", "demo.fls"),
        ("catalogue a link", firmware, link, trust, [], "catalogue_unreadable", "demo.fls"),
        ("--require-signed, no catalogue", unsigned, None, trust, ["--require-signed"], "unsigned", "demo.fls"),
        ("settings, no catalogue", unsigned, required_by_settings, trust, [], "unsigned", "demo.fls"),
        ("no catalogue, no policy", unsigned, None, trust, [], None, "demo.fls"),
    ]
    for what, start, change, trusted, options, verdict, name in rows:
        folder = os.path.join(work, "row-" + re.sub(r"\W+", "-", what))
        shutil.copytree(start, folder)
        if os.path.exists(os.path.join(folder, "firmware.jcat")):
            shutil.copy(os.path.join(folder, "firmware.jcat"), os.path.join(folder, "firmware.jcat.orig"))
        if change:
            change(folder)
        env = with_env(TOLVANE_PKI_DIR=trusted)
        rc, out, err = run(a.cli, "--folder", folder, *options, "check", "--json", env=env)
        check = json.loads(out) if out else {}
        file = checked_file(check, "*.fls") if check else {}
        c.expect(not json_schema.check(check, "check"), f"{what}: check fits its schema",
                 "\n".join(json_schema.check(check, "check")))
        c.expect(file.get("name") == name and file.get("verdict") == "valid" and file.get("signature") == verdict,
                 f"{what}: check's verdict on {name}", out)
        c.expect(rc == (0 if verdict in ("signed", None) else 1) and check.get("passes") == (rc == 0),
                 f"{what}: check's exit status", show(rc, out, err))
        c.expect(("signatures" in check) == (verdict is not None), f"{what}: the folder's signatures said", out)
        if verdict == "signed":
            c.expect(file.get("signer") == signer, f"{what}: the signer named", out)
        rc, out, err = run(a.cli, "--folder", folder, *options, "status", "--json", env=env)
        status = json.loads(out) if rc == 0 else {}
        row = status.get("flash_modules", [{}])[0]
        refused = verdict not in ("signed", None)
        c.expect(not json_schema.check(status, "status"), f"{what}: status fits its schema",
                 "\n".join(json_schema.check(status, "status")))
        c.expect((row.get("file") is None and row.get("file_text") == "Unbekannt") == refused,
                 f"{what}: flash.fls's file version {'Unbekannt' if refused else 'shown'}", out)
        if refused:
            c.expect({"name": name, "signature": verdict} in status.get("signatures", {}).get("refused", []),
                     f"{what}: status names the refused image", out)
            control.ask("clear-transcript")
            rc, out, err = run(a.paced, "--folder", folder, *options, "update", "--flash", "fls", env=env)
            c.expect(rc == 1 and f"not sent: flash.fls ({name}: " in err, f"{what}: the explicit row is refused, "
                     "the image named", show(rc, out, err))
            c.expect(FLASH_DATA not in control.codes(), f"{what}: not a byte of it sent")
        if os.path.exists(settings):
            os.remove(settings)

    # The signed folder updates as before, and the record names who signed what went.
    env = with_env(TOLVANE_PKI_DIR=trust)
    before = len(history_records())
    rc, out, err = run(a.paced, "--folder", firmware, "update", env=env)
    c.expect(rc == 0 and out.splitlines()[-1] == "flash.frd: sent; tester now 1.20, was 1.00",
             "a signed folder updates every module", show(rc, out, err))
    record = new_record(c, before, "signed update", job="update", completed=[t for t, _ in ALL_IMAGES],
                        outcome="done", step=None, reason=None)
    c.expect([f.get("signer") for f in record.get("files", [])] == [signer] * len(ALL_IMAGES),
             "the record names each image's signer", json.dumps(record))
    c.expect(control.ask("received flash 0") == payload(image(firmware, "fls"), "flash").hex(),
             "the signed bytes arrived")
    rc, out, err = run(a.cli, "--folder", firmware, "status", env=env)
    c.expect(f"signed by {signer}" in out, "status names the signer", out)

    # The demo's own signed folder checks with the certificate it made.
    demo = os.path.join(work, "demo-signed")
    subprocess.run([a.demo_folder, "--sign", os.path.join(demo, "pki"), os.path.join(demo, "fw"),
                    os.path.join(demo, "program")], check=True, capture_output=True)
    rc, out, err = run(a.cli, "--folder", os.path.join(demo, "fw"), "check",
                       env=with_env(TOLVANE_PKI_DIR=os.path.join(demo, "pki")))
    c.expect(rc == 0 and "signed by CN=Tolvane Demo Vendor Firmware,O=Tolvane Demo Vendor" in out,
             "tolvane-demo-folder --sign: a folder signed for its certificate", show(rc, out, err))


def case_one_holder(c, a, control, firmware):
    second_log = os.path.join(os.path.dirname(firmware), "second.log")
    # What the second program runs, and whether it waits its turn.
    rows = [
        ("status", ["--folder", firmware, "status"], False),
        ("read-log", ["read-log", second_log], False),
        ("update", ["--folder", firmware, "update", "--auto"], False),
        ("status --wait", ["--folder", firmware, "--wait", "60", "status", "--json"], True),
        ("read-log --wait", ["read-log", "--wait=60", second_log], True),
    ]
    for what, arguments, waits in rows:
        first = start_held_update(control, a, firmware)
        c.expect(first.process.poll() is None, f"{what}: the first update is held in its transfer")
        second_out = ""
        holder_line = f"tolvane-cli: the tester is in use by another program (pid {first.process.pid}, tolvane-cli)"
        if waits:
            second = Running(a.cli, *arguments)
            c.expect(second.wait_for("waiting up to 60 s") and holder_line + "; waiting up to 60 s" in second.err,
                     f"{what}: the holder is named", second.err)
            control.ask("release")
            rc, out, err = second.finish()
            c.expect(rc == 0, f"{what}: runs once the first is done", show(rc, out, err))
            second_out = out
        else:
            rc, out, err = run(a.cli, *arguments)
            control.ask("release")
            c.expect(rc == 1 and err.splitlines() == [holder_line], f"{what}: ends with the holder's line",
                     show(rc, out, err))
            c.expect(out == "" and not os.path.exists(second_log), f"{what}: nothing done", show(rc, out, err))
        rc, out, err = first.finish()
        c.expect(rc == 0 and "flash.bmw: sent; tester now 1.20" in out, f"{what}: the first update completes",
                 show(rc, out, err))
        c.expect(control.ask("received flash 1") == payload(image(firmware, "bmw"), "flash").hex(),
                 f"{what}: the image arrived whole")
        codes = control.codes()
        begin = codes.index(FLASH_DATA)
        end = codes.index(FLASH_END, begin)
        c.expect(set(codes[begin:end + 1]) <= TRANSFER_CODES, f"{what}: no other request inside the transfer",
                 str(codes[begin:end + 1]))
        if what == "status --wait":
            c.expect(json.loads(second_out)["flash_modules"][1]["device_text"] == "1.20",
                     f"{what}: reads the tester after the first's update", second_out)
        if what == "read-log --wait":
            c.expect(os.path.getsize(second_log) > LOG_TRAILER_BYTES, f"{what}: the log was written")


def case_holder_killed(c, a, control, firmware):
    first = start_held_update(control, a, firmware)
    c.expect(first.process.poll() is None, "the first update is held in its transfer")
    first.process.send_signal(signal.SIGKILL)
    first.process.wait(timeout=CLI_TIMEOUT_S)
    # One poll, no --wait: the tester is free at the second program's first discovery.
    rc, out, err = run(a.cli, "--folder", firmware, "status", "--json")
    c.expect(rc == 0 and json.loads(out)["connected"] is True, "the next program gets the tester at once",
             show(rc, out, err))


def case_history_writers(c, a, control, firmware):
    # Two command lines at once, each on a tester of its own, each adding a
    # record longer than a pipe writes whole (the long name of the log file
    # that the empty log leaves untouched).
    target = os.path.join(*["l" * 200] * 20, "service.log")
    rounds = 8
    for _ in range(rounds):
        pair = [subprocess.Popen([a.paced, "--tester", serial, "read-log", target], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE) for serial in ("4711", "4712")]
        for process in pair:
            out, err = process.communicate(timeout=CLI_TIMEOUT_S)
            c.expect(process.returncode == 0, "each read-log exits 0", show(process.returncode, out.decode(),
                                                                               err.decode()))
    with open(history_path(), "rb") as file:
        text = file.read()
    lines = text.split(b"\n")
    c.expect(lines[-1] == b"" and len(lines) == 2 * rounds + 1, "one line per run, each ended", f"{len(lines)} lines")
    records = [json.loads(line) for line in lines[:-1]]  # a torn or mixed line fails to parse
    c.expect(all(len(line) > 4096 and r["log_file"] == os.path.abspath(target) for line, r in zip(lines, records)),
             "every record whole")

    # A crash mid-write leaves a torn last line: history skips it and says so.
    with open(history_path(), "ab") as file:
        file.write(lines[0][:100])
    rc, out, err = run(a.cli, "history", "--json")
    c.expect(rc == 0 and json.loads(out)["records"] == records, "the whole records are read", show(rc, out, err))
    c.expect("incomplete" in err and "skipped" in err, "the torn line is said", err)


def case_stop_signals(c, a, control, firmware):
    # A signal while a FlashData reply is held back: the wait goes on until
    # the reply, then the pass stops without its end command; said, recorded
    # as stopped, exit 128 + the signal. A closed terminal (SIGHUP) the same.
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        control.ask("reset")
        control.ask(f"fault {FLASH_DATA} 2 held-reply")
        control.ask("clear-transcript")
        before = len(history_records())
        cli = Running(a.paced, "--folder", firmware, "update", "--flash", "bmw")
        wait_until(lambda: control.ask("held") == "1" or cli.process.poll() is not None, "the held FlashData")
        cli.process.send_signal(number)
        control.ask("release")
        rc, out, err = cli.finish()
        what = signal.Signals(number).name
        c.expect(rc == 128 + number, f"{what}: exit {128 + number}", show(rc, out, err))
        c.expect("update interrupted" in err and "the tester left" not in err, f"{what}: a stop, said as one", err)
        c.expect(FLASH_END not in control.codes(), f"{what}: no end command after the stop", str(control.codes()))
        records = history_records()[before:]
        c.expect(len(records) == 1 and records[0]["outcome"] == "stopped", f"{what}: recorded as stopped",
                 json.dumps(records))


SIGNAL_BITS = {"SIGPIPE": 1 << (signal.SIGPIPE - 1), "SIGXFSZ": 1 << (signal.SIGXFSZ - 1)}
OUTPUT_LOST = "tolvane-cli: the results could not be written to standard output: "


def ignored_signals(line):
    """The names of SIGNAL_BITS set in a /proc status line "SigIgn:\t<hex>"."""
    mask = int(line.split()[1], 16) if line.startswith("SigIgn:") else 0
    return sorted(name for name, bit in SIGNAL_BITS.items() if mask & bit)


def size_limited(limit):
    """For preexec_fn: the file-size limit of `ulimit -f`, SIGXFSZ at its default (as a shell leaves it)."""
    import resource
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))


def closed_pipe_run(program, *arguments):
    """Runs with standard output on a pipe whose reader has gone; SIGPIPE at its default."""
    reader, writer = os.pipe()
    os.close(reader)
    try:
        result = subprocess.run([program, *arguments], stdin=subprocess.DEVNULL, stdout=writer,
                                stderr=subprocess.PIPE, timeout=CLI_TIMEOUT_S)
    finally:
        os.close(writer)
    return result.returncode, "", result.stderr.decode(errors="replace")


def up_to_date(a, firmware):
    rc, out, _ = run(a.cli, "--folder", firmware, "status", "--json")
    status = json.loads(out) if rc == 0 else {}
    rows = [status.get("bootloader", {}), *status.get("program_modules", []), *status.get("flash_modules", [])]
    return rc == 0 and len(rows) == 30 and not any(row.get("out_of_date", True) for row in rows)


def case_write_signals(c, a, control, firmware):
    # A terminal's programs start with SIGPIPE and SIGXFSZ at their defaults;
    # a closed pipe or the file-size limit fails that write, never a transfer.
    for given, restore in (("default", True), ("ignored", False)):
        result = subprocess.run([a.tester, "--testers", "1", "--", "grep", "SigIgn", "/proc/self/status"],
                                capture_output=True, timeout=CLI_TIMEOUT_S, restore_signals=restore)
        expected = [] if restore else sorted(SIGNAL_BITS)
        got = ignored_signals(result.stdout.decode())
        c.expect(got == expected, f"tolvane-tester starts its command with the signals {given}",
                 f"{got} != {expected}")

    all_targets = [target for target, _ in ALL_IMAGES]

    def reader_gone_mid_update():
        # The reader goes while a FlashEnd reply is held, in the middle of
        # the pass: its lines then meet a closed pipe.
        control.ask(f"fault {FLASH_END} 5 held-reply")
        cli = subprocess.Popen([a.paced, "--folder", firmware, "update", "--auto"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=with_env(TOLVANE_CLI_FLASH_END_REPLY_MS=str(CLI_TIMEOUT_S * 1000)))
        wait_until(lambda: control.ask("held") == "1" or cli.poll() is not None, "the held FlashEnd")
        cli.stdout.close()
        control.ask("release")
        err = cli.stderr.read().decode(errors="replace")
        cli.wait(timeout=CLI_TIMEOUT_S)
        return cli.returncode, "", err

    def json_into_closed_pipe():
        return closed_pipe_run(a.paced, "--folder", firmware, "--json", "update", "--auto")

    def json_into_closed_stdout():
        result = subprocess.run(["bash", "-c", '"$@" >&-', "-", a.paced, "--folder", firmware, "--json", "update",
                                 "--auto"], stdin=subprocess.DEVNULL, capture_output=True, timeout=CLI_TIMEOUT_S)
        return result.returncode, "", result.stderr.decode(errors="replace")

    rows = [
        # (what, run, completed outcome)
        ("a reader gone mid-update", reader_gone_mid_update),
        ("--json into a pipe without a reader", json_into_closed_pipe),
        ("--json into a closed standard output", json_into_closed_stdout),
    ]
    for what, how in rows:
        control.ask("reset")
        before = len(history_records())
        rc, out, err = how()
        lost = [line for line in err.splitlines() if line.startswith(OUTPUT_LOST)]
        c.expect(rc == 1 and len(lost) == 1, f"{what}: exit 1 and one line says the results were lost",
                 show(rc, out, err))
        new_record(c, before, what, job="update", completed=all_targets, outcome="done")
        c.expect(up_to_date(a, firmware), f"{what}: the tester is up to date")

    # The watch ends once nobody reads its events, rather than forever.
    rc, out, err = closed_pipe_run(a.paced, "list", "--watch")
    c.expect(rc == 1 and OUTPUT_LOST in err, "list --watch without a reader ends, exit 1", show(rc, out, err))

    # ulimit -f: a download onto a .log at the limit fails with the reason and
    # leaves the file as it was; the tester keeps its log; the record says so.
    limit = 20480
    target = os.path.join(os.path.dirname(firmware), "limited.log")
    with open(target, "wb") as file:
        file.write(b"\x55" * 20400)
    control.ask("reset")
    before = len(history_records())
    result = subprocess.run([a.paced, "read-log", target], stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=CLI_TIMEOUT_S, preexec_fn=size_limited(limit))
    err = result.stderr.decode(errors="replace")
    c.expect(result.returncode == 1 and "File too large" in err, "read-log at the size limit: exit 1, the reason",
             show(result.returncode, "", err))
    with open(target, "rb") as file:
        c.expect(file.read() == b"\x55" * 20400, "the .log is rolled back")
    c.expect(control.ask("log-clears") == "0", "the tester keeps its log")
    new_record(c, before, "download at the size limit", job="log download", outcome="failed")

    # A history at the limit: the update is done and said, the record that
    # does not fit is said in one line and the history keeps its bytes.
    with open(history_path(), "rb") as file:
        kept = file.read()
    lines = sorted(kept.splitlines(keepends=True), key=len)
    with open(history_path(), "ab") as file:
        size = len(kept)
        for line in (lines[-1], lines[0]):  # the longest, then the shortest, up to the limit
            while size + len(line) < limit:
                file.write(line)
                size += len(line)
    with open(history_path(), "rb") as file:
        kept = file.read()
    control.ask("reset")
    result = subprocess.run([a.paced, "--folder", firmware, "update", "--auto"], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=CLI_TIMEOUT_S, preexec_fn=size_limited(limit))
    err = result.stderr.decode(errors="replace")
    said = [line for line in err.splitlines() if "service history was not written" in line]
    c.expect(result.returncode == 0 and len(said) == 1 and "File too large" in said[0],
             "an update whose record crosses the size limit: done, the lost record said", show(result.returncode,
                                                                                                "", err))
    with open(history_path(), "rb") as file:
        c.expect(file.read() == kept, "the history keeps its bytes")
    c.expect(up_to_date(a, firmware), "the tester was updated")


def case_history_lock_held(c, a, control, firmware):
    # Another program holds the history's lock (stopped in the middle of a
    # move, say): the job ends as it would have, with its own output and
    # status; its record is skipped and said in one line. history fails.
    target = os.path.join(os.path.dirname(firmware), "service.log")
    folder = os.path.dirname(history_path())
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "history.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        rc, out, err = run(a.paced, "read-log", target)
        c.expect(rc == 0 and "bytes" in out and control.ask("log-clears") == "1", "the download is done",
                 show(rc, out, err))
        said = [line for line in err.splitlines() if "service history" in line]  # beside progress lines
        c.expect(len(said) == 1 and said[0].startswith("tolvane-cli: the service history was not written: ")
                 and "history.lock is held by another program" in said[0], "one line says so", err)
        rc, out, err = run(a.paced, "history")
        c.expect(rc == 1 and out == "" and "history.lock is held by another program" in err,
                 "history cannot read it meanwhile", show(rc, out, err))
    c.expect(not os.path.exists(history_path()), "no record went in")
    # -q: progress lines would come or not by the speed of the machine.
    rc, out, err = run(a.paced, "-q", "read-log", target)
    c.expect(rc == 0 and err == "" and len(history_records()) == 1, "with the lock free, the next record goes in",
             show(rc, out, err))


IDENTITY_LISTING_CODES = {18, 1, 4}  # what a listing asks each tester: revision, serial, bootloader


def where(control, index):
    """The node and USB port path of tester index (tolvane-tester's view)."""
    control.ask(f"select {index}")
    node, port = control.ask("get node"), control.ask("get port")
    control.ask("select 0")
    return node, port


def codes_of(control, index):
    control.ask(f"select {index}")
    codes = control.codes()
    control.ask("select 0")
    return codes


def clear_transcripts(control, count=2):
    for index in range(count):
        control.ask(f"select {index}")
        control.ask("clear-transcript")
    control.ask("select 0")


def case_several_list(c, a, control, firmware):
    nodes = [where(control, i) for i in range(2)]
    # Both free, then the first held by an update of another program.
    rc, out, err = run(a.cli, "list")
    expected = [f"{4711 + i}  hw 6  bootloader 2.50  {node}  port {port}" for i, (node, port) in enumerate(nodes)]
    c.expect(rc == 0 and out.splitlines() == expected and err == "", "list: one line per tester",
             show(rc, out, err))
    clear_transcripts(control)
    rc, out, err = run(a.cli, "list", "--json")
    listing = json.loads(out) if rc == 0 else {}
    c.expect(not json_schema.check(listing, "list"), "list --json fits its schema",
             "\n".join(json_schema.check(listing, "list")))
    c.expect(listing == {"format_version": 1, "testers": [{"serial": 4711 + i, "hw_revision": 6, "bootloader": 250,
                                      "bootloader_text": "2.50", "node": node, "port": port, "held_by": None}
                                     for i, (node, port) in enumerate(nodes)]}, "list --json", show(rc, out, err))
    c.expect(all(set(codes_of(control, i)) == IDENTITY_LISTING_CODES for i in range(2)),
             "list asks identity queries only", str([codes_of(control, i) for i in range(2)]))

    control.ask(f"fault {FLASH_END} 1 held-reply")
    first = Running(a.cli, "--tester", "4711", "--folder", firmware, "update", "--flash", "bmw")
    wait_until(lambda: control.ask("held") == "1" or first.process.poll() is not None, "the update's FlashEnd")
    c.expect(first.process.poll() is None, "the first tester is held by an update")
    before = codes_of(control, 0)
    holder = f"in use by pid {first.process.pid} (tolvane-cli)"
    for arguments in (["list"], ["list", "--json"]):
        rc, out, err = run(a.cli, *arguments)
        if "--json" in arguments:
            testers = json.loads(out)["testers"] if rc == 0 else []
            c.expect(len(testers) == 2 and testers[0]["held_by"] == {"pid": first.process.pid, "name": "tolvane-cli"}
                     and testers[0]["serial"] is None and testers[0]["bootloader"] is None
                     and testers[0]["node"] == nodes[0][0] and testers[0]["port"] == nodes[0][1]
                     and testers[1]["serial"] == 4712 and testers[1]["held_by"] is None,
                     "list --json: the held tester's holder", show(rc, out, err))
        else:
            c.expect(rc == 0 and out.splitlines() == [f"{holder}  {nodes[0][0]}  port {nodes[0][1]}", expected[1]],
                     "list: the held tester's holder instead of its identity", show(rc, out, err))
    c.expect(codes_of(control, 0) == before, "nothing reached the held tester", str(codes_of(control, 0)))
    control.ask("release")
    rc, out, err = first.finish()
    c.expect(rc == 0 and "flash.bmw: sent; tester now 1.20" in out, "the held update completes", show(rc, out, err))


def case_several_select(c, a, control, firmware):
    nodes = [where(control, i) for i in range(2)]
    rows = [  # selector, the tester it names, whether the other one is asked its identity
        ("4712", 1, True),
        ("-1", None, True),
        (f"@{nodes[0][1]}", 0, False),
        (nodes[1][0], 1, False),
        ("9999", None, True),
        ("@9-9", None, False),
        ("/dev/hidraw99", None, False),
    ]
    for selector, index, asks in rows:
        clear_transcripts(control)
        rc, out, err = run(a.cli, "--tester", selector, "status", "--json")
        if index is None:
            c.expect(rc == 3 and json.loads(out or "{}").get("meaning") == "no tester" and
                     err == f"tolvane-cli: no tester matches --tester {selector}\n",
                     f"{selector}: exit 3 naming the selector", show(rc, out, err))
            for i in range(2):
                codes = codes_of(control, i)
                c.expect(set(codes) <= (IDENTITY_LISTING_CODES if asks else set()),
                         f"{selector}: tester {i} asked nothing but its identity", str(codes))
            continue
        status = json.loads(out) if rc == 0 else {}
        c.expect(rc == 0 and status.get("serial") == 4711 + index, f"{selector}: the tester named", show(rc, out, err))
        other = codes_of(control, 1 - index)
        c.expect(set(other) <= (IDENTITY_LISTING_CODES if asks else set()),
                 f"{selector}: the other tester asked nothing else", str(other))
        c.expect(set(codes_of(control, index)) <= IDENTITY_CODES, f"{selector}: the named tester polled")


def case_several_no_selector(c, a, control, firmware):
    nodes = [where(control, i) for i in range(2)]
    target = os.path.join(os.path.dirname(firmware), "service.log")
    for arguments in (["status"], ["update", "--auto"], ["read-log", target], ["report"]):
        clear_transcripts(control)
        rc, out, err = run(a.cli, "--folder", firmware, *arguments)
        lines = err.splitlines()
        c.expect(rc == 2 and out == "" and lines[:1] == [
            "tolvane-cli: several testers are attached; choose one with --tester SERIAL, --tester @PORT or "
            "--tester NODE:"] and lines[1:] == [f"  {4711 + i}  hw 6  bootloader 2.50  {node}  port {port}"
                                                for i, (node, port) in enumerate(nodes)],
                 f"{arguments[0]}: exit 2, the testers listed", show(rc, out, err))
        for i in range(2):
            codes = codes_of(control, i)
            c.expect(set(codes) <= IDENTITY_LISTING_CODES, f"{arguments[0]}: tester {i} asked its identity only",
                     str(codes))
        c.expect(not os.path.exists(target), f"{arguments[0]}: no log written")
    rc, out, err = run(a.cli, "--tester", "4712", "--folder", firmware, "update", "--flash", "bmw")
    c.expect(rc == 0 and "flash.bmw: sent; tester now 1.20" in out, "with --tester the update runs",
             show(rc, out, err))
    c.expect(FLASH_DATA not in codes_of(control, 0) and FLASH_DATA in codes_of(control, 1),
             "only the named tester updated")


def case_several_same_serial(c, a, control, firmware):
    # Two testers with one serial number: that serial chooses neither.
    rc, out, err = run(a.cli, "--tester", "4711", "--folder", firmware, "status")
    c.expect(rc == 2 and out == "" and err.startswith("tolvane-cli: several testers match --tester 4711")
             and len(err.splitlines()) == 3, "exit 2, both listed", show(rc, out, err))
    c.expect(all(set(codes_of(control, i)) <= IDENTITY_LISTING_CODES for i in range(2)), "identity queries only")
    rc, out, err = run(a.cli, "--tester", "@1-3", "--folder", firmware, "status", "--json")
    c.expect(rc == 0 and json.loads(out)["serial"] == 4711, "the port still chooses", show(rc, out, err))


def case_several_restart(c, a, control, firmware):
    # The chosen tester restarts after its bootloader update and comes back
    # under another node name on the same port: followed there, whatever the
    # selector named; the other tester is never touched.
    for selector in ("4712", "@1-3", None):
        control.ask("reset")
        node_before, port = where(control, 1)
        selector = selector or node_before
        clear_transcripts(control)
        rc, out, err = run(a.paced, "--tester", selector, "--folder", firmware, "update", "--bootloader")
        node_after, port_after = where(control, 1)
        c.expect(rc == 0 and "bootloader: sent; tester now 2.60" in out, f"{selector}: updated through the restart",
                 show(rc, out, err))
        c.expect(node_after != node_before and port_after == port, f"{selector}: back under another node",
                 f"{node_before} -> {node_after}")
        c.expect(codes_of(control, 0) == [], f"{selector}: the other tester untouched", str(codes_of(control, 0)))


class Watching:
    """tolvane-cli list --watch in the background, its standard output read line by line."""

    def __init__(self, program, *arguments):
        self.process = subprocess.Popen([program, "list", "--watch", *arguments], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pending = b""
        self.lines = []

    def next_line(self):
        """The next line of standard output; None when it ends or DEADLINE_S passes first."""
        deadline = time.monotonic() + DEADLINE_S
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        self.lines.append(line.decode(errors="replace"))
        return self.lines[-1]

    def stop(self, number):
        self.process.send_signal(number)
        out, err = self.process.communicate(timeout=CLI_TIMEOUT_S)
        return self.process.returncode, self.pending.decode(errors="replace") + out.decode(errors="replace"), \
            err.decode(errors="replace")


def case_several_watch(c, a, control, firmware):
    nodes = [where(control, i) for i in range(2)]
    # With --json: every event a line of its own that fits its schema.
    watch = Watching(a.paced, "--json")
    events = []

    def next_event(what):
        line = watch.next_line()
        event = json.loads(line) if line else {}
        c.expect(line is not None and not json_schema.check(event, "list-watch"), f"{what}: a line fitting its schema",
                 f"{line!r}\n" + "\n".join(json_schema.check(event, "list-watch")) if line else "no line")
        events.append(event)
        return event.get("event"), event.get("tester", {})

    for i, (node, port) in enumerate(nodes):
        kind, tester = next_event(f"tester {i} at the start")
        c.expect(kind == "added" and tester == {"serial": 4711 + i, "hw_revision": 6, "bootloader": 250,
                                                "bootloader_text": "2.50", "node": node, "port": port,
                                                "held_by": None}, f"tester {i} added at the start", str(events[-1]))
    control.ask("select 1")
    control.ask("unplug")
    kind, tester = next_event("pulled")
    c.expect(kind == "removed" and tester.get("serial") == 4712 and tester.get("node") == nodes[1][0],
             "the pulled tester removed, as last seen", str(events[-1]))
    control.ask("replug")
    kind, tester = next_event("plugged in")
    c.expect(kind == "added" and tester.get("serial") == 4712 and tester.get("port") == nodes[1][1],
             "the tester plugged in again added at its port", str(events[-1]))
    # A tester whose reply is held back does not hold up the view: it is
    # shown unread, and read at the next look.
    control.ask("unplug")
    kind, tester = next_event("pulled again")
    control.ask(f"fault {READ_HW_REVISION} 1 held-reply")
    control.ask("replug")
    kind, tester = next_event("plugged in, its reply held")
    c.expect(kind == "added" and tester.get("serial") is None and tester.get("port") == nodes[1][1],
             "shown unread, not held up by its reply", str(events[-1]))
    control.ask("release")
    kind, tester = next_event("its reply released")
    c.expect(kind == "changed" and tester.get("serial") == 4712, "read at the next look", str(events[-1]))
    # A tester that leaves while it is asked is never shown as an unknown one.
    control.ask("unplug")
    kind, tester = next_event("pulled a third time")
    asked = int(control.ask(f"count {READ_HW_REVISION}"))
    control.ask(f"fault {READ_HW_REVISION} 1 unplug")
    control.ask("replug")
    wait_until(lambda: int(control.ask(f"count {READ_HW_REVISION}")) > asked and control.ask("get present") == "0",
               "the tester gone while asked")
    control.ask("replug")
    kind, tester = next_event("back after leaving while asked")
    c.expect(kind == "added" and tester.get("serial") == 4712, "left while asked: no event until it is back",
             str(events[-2:]))
    control.ask("select 0")

    # Another program takes the first tester and lets it go again: changed twice.
    control.ask(f"fault {FLASH_END} 1 held-reply")
    first = Running(a.cli, "--tester", "4711", "--folder", firmware, "update", "--flash", "bmw")
    wait_until(lambda: control.ask("held") == "1" or first.process.poll() is not None, "the update's FlashEnd")
    kind, tester = next_event("taken")
    c.expect(kind == "changed" and tester.get("held_by") == {"pid": first.process.pid, "name": "tolvane-cli"}
             and tester.get("serial") is None and tester.get("node") == nodes[0][0], "taken: changed, its holder",
             str(events[-1]))
    control.ask("release")
    rc, out, err = first.finish()
    c.expect(rc == 0, "the other program's update completes beside the watch", show(rc, out, err))
    kind, tester = next_event("let go")
    c.expect(kind == "changed" and tester.get("held_by") is None and tester.get("serial") == 4711,
             "let go: changed, its identity again", str(events[-1]))
    rc, out, err = watch.stop(signal.SIGINT)
    c.expect(rc == 130 and out == "", "Ctrl-C: exit 130, nothing more printed", show(rc, out, err))

    # As text, ended by SIGTERM and SIGHUP as every command.
    for number in (signal.SIGTERM, signal.SIGHUP):
        watch = Watching(a.paced)
        lines = [watch.next_line(), watch.next_line()]
        c.expect(lines == [f"added    {4711 + i}  hw 6  bootloader 2.50  {node}  port {port}"
                           for i, (node, port) in enumerate(where(control, i) for i in range(2))],
                 "text: a line per tester added", str(lines))
        rc, out, err = watch.stop(number)
        c.expect(rc == 128 + number, f"{signal.Signals(number).name}: exit {128 + number}", show(rc, out, err))


BOOTLOADER_BEGIN = 7


def update_all_table(c, a, control, firmware, count):
    """update --all on every tester of the bench, one row per way it can go."""
    serials = [4711 + i for i in range(count)]

    def on(index, *requests):
        control.ask(f"select {index}")
        answers = [control.ask(request) for request in requests]
        control.ask("select 0")
        return answers

    def summary(err_or_out):
        lines = err_or_out.splitlines()
        return lines[lines.index("Summary:") + 1:] if "Summary:" in lines else []

    def received_whole(index):
        images = [("bootloader", "bos", "bootloader"), ("program", "nos", "program")] + \
                 [(f"flash {j}", e, "flash") for j, e in enumerate(FLASH_EXTENSIONS)]
        return all(on(index, f"received {target}")[0] == payload(image(firmware, extension), kind).hex()
                   for target, extension, kind in images)

    updated = "updated: bootloader, program, " + ", ".join("flash." + e for e in FLASH_EXTENSIONS)
    rows = [  # what, how the bench is set before, the failing tester (or None)
        ("every tester out of date", [], None),
        ("the last one failing mid-transfer", [(count - 1, f"fault {FLASH_DATA} 3 no-reply")], count - 1),
    ]
    for what, setup, failing in rows:
        control.ask("reset")
        clear_transcripts(control, count)
        for index, request in setup:
            on(index, request)
        before = len(history_records())
        rc, out, err = run(a.paced, "--folder", firmware, "update", "--all")
        c.expect(rc == (0 if failing is None else 1), f"{what}: exit status", show(rc, out, err))
        expected = [f"  {serial}  " + ("failed at FlashData for flash.fls: no reply in time" if i == failing
                                        else updated) for i, serial in enumerate(serials)]
        c.expect(summary(out) == expected, f"{what}: a summary line per tester", show(rc, out, err))
        for i, serial in enumerate(serials):
            mine = [line for line in out.splitlines() if line.startswith(f"{serial}: ")]
            c.expect((f"{serial}: bootloader: sent; tester now 2.60, was 2.50" in mine) and
                     (i == failing or f"{serial}: flash.frd: sent; tester now 1.20, was 1.00" in mine),
                     f"{what}: {serial}'s lines carry its serial", out)
            c.expect(any(line.startswith(f"{serial}: bootloader: ") and line.endswith("%")
                         for line in err.splitlines()), f"{what}: {serial}'s progress carries its serial", err)
            if i != failing:
                c.expect(received_whole(i), f"{what}: {serial} received every image whole")
        if failing is not None:
            c.expect(f"{serials[failing]}: tolvane-cli: update failed: FlashData for flash.fls got no reply in time"
                     in err, f"{what}: the failure said on the failing tester's line", err)
            c.expect(on(failing, f"count {FLASH_END}")[0] == "0", f"{what}: no FlashEnd to the failed tester")
        records = history_records()[before:]
        c.expect(sorted(r["serial"] for r in records) == serials and
                 all(r["outcome"] == ("failed" if r["serial"] == 4711 + (failing if failing is not None else -1)
                                      else "done") for r in records) and
                 all(not json_schema.check(r, "history-record") for r in records),
                 f"{what}: one record per tester, each with its outcome", json.dumps(records))

    # With --json: progress and results as JSON lines, nothing else on standard output.
    control.ask("reset")
    rc, out, err = run(a.paced, "--folder", firmware, "--json", "update", "--all")
    lines = [json.loads(line) for line in out.splitlines()] if rc == 0 else []
    faults = [f for line in lines for f in json_schema.check(line, "update-lines")]
    c.expect(rc == 0 and lines and not faults, "--json: every line fits its schema", show(rc, out, "\n".join(faults)))
    results = [line for line in lines if line["event"] == "result"]
    c.expect(sorted(r["serial"] for r in results) == serials and all(
        not json_schema.check({k: v for k, v in r.items() if k != "event"}, "history-record") for r in results),
             "--json: one result per tester, a history record's members", out)
    for serial in serials:
        # Every tenth of every phase: case progress_every_phase.
        percents = [line["percent"] for line in lines if line["event"] == "progress" and line["serial"] == serial]
        c.expect(percents and all(p % 10 == 0 for p in percents), f"--json: {serial}'s progress by tenths",
                 str(percents))
    c.expect("Summary:" in err, "--json: the summary on standard error", err)

    # One tester restarts after its bootloader, the others are at 2.60 already:
    # it comes back under another node on its port and is followed there.
    control.ask("reset")
    for index in range(1, count):
        on(index, "set bootloader 260")
    node_before, port = where(control, 0)
    rc, out, err = run(a.paced, "--folder", firmware, "update", "--all")
    node_after, port_after = where(control, 0)
    c.expect(rc == 0 and "4711: bootloader: sent; tester now 2.60, was 2.50" in out, "restart: updated through it",
             show(rc, out, err))
    c.expect(node_after != node_before and port_after == port, "restart: back under another node on its port",
             f"{node_before} -> {node_after}")
    c.expect(all(on(i, f"count {BOOTLOADER_BEGIN}")[0] == "0" for i in range(1, count)),
             "restart: the others got no bootloader")
    c.expect(summary(out)[0] == f"  4711  {updated}" and all(
        line.endswith("updated: program, " + ", ".join("flash." + e for e in FLASH_EXTENSIONS))
        for line in summary(out)[1:]), "restart: every tester updated", out)

    # A tester another program holds is skipped and said; the others go on.
    control.ask("reset")
    control.ask(f"fault {FLASH_END} 1 held-reply")
    first = Running(a.cli, "--tester", "4711", "--folder", firmware, "update", "--flash", "bmw")
    wait_until(lambda: control.ask("held") == "1" or first.process.poll() is not None, "the update's FlashEnd")
    rc, out, err = run(a.paced, "--folder", firmware, "update", "--all")
    control.ask("release")
    first.finish()
    # Held, it could not be asked its serial: named by its port.
    skipped = (f"  @{where(control, 0)[1]}  skipped: the tester is in use by another program "
               f"(pid {first.process.pid}, tolvane-cli)")
    c.expect(rc == 1 and summary(out)[:1] == [skipped] and all(
        line.endswith(updated) for line in summary(out)[1:]), "held elsewhere: skipped, exit 1, the others updated",
             show(rc, out, err))

    # With --wait the run waits for it to be let go, then updates every tester.
    control.ask("reset")
    control.ask(f"fault {FLASH_END} 1 held-reply")
    first = Running(a.cli, "--tester", "4711", "--folder", firmware, "update", "--flash", "bmw")
    wait_until(lambda: control.ask("held") == "1" or first.process.poll() is not None, "the update's FlashEnd")
    waiting = Running(a.paced, "--folder", firmware, "--wait", "60", "update", "--all")
    c.expect(waiting.wait_for("; waiting up to 60 s"), "--wait: says it waits for the held tester", waiting.err)
    control.ask("release")
    first.finish()
    rc, out, err = waiting.finish()
    c.expect(rc == 0 and len(summary(out)) == count and all(line.split("  ")[2].startswith("updated")
                                                            for line in summary(out)),
             "--wait: every tester updated once it was free", show(rc, out, err))

    # Ctrl-C while every tester waits for the reply to its first module's
    # FlashEnd (a reply that may wait long: the testers reach it one after
    # another): each stops at its next chunk, with no end command for that
    # module, says so, and its record says stopped.
    control.ask("reset")
    for index in range(count):
        on(index, f"fault {FLASH_END} 1 held-reply")
    clear_transcripts(control, count)
    before = len(history_records())
    cli = Running(a.paced, "--folder", firmware, "update", "--all",
                  env=with_env(TOLVANE_CLI_FLASH_END_REPLY_MS="600000"))  # the test waits for the events
    wait_until(lambda: control.ask("held") == str(count) or cli.process.poll() is not None, "every held FlashEnd")
    cli.process.send_signal(signal.SIGINT)
    control.ask("release")
    rc, out, err = cli.finish()
    c.expect(rc == 130, "SIGINT: exit 130", show(rc, out, err))
    c.expect(all(f"{serial}: tolvane-cli: update interrupted" in err for serial in serials),
             "SIGINT: every tester says it stopped", err)
    after_end = [codes[codes.index(FLASH_END):] if FLASH_END in codes else [] for codes in
                 (codes_of(control, i) for i in range(count))]
    c.expect(all(codes.count(FLASH_END) == 1 and codes.count(FLASH_DATA) <= 1 for codes in after_end),
             "SIGINT: one chunk at most after the step in flight, no end command", str(after_end))
    records = history_records()[before:]
    c.expect(sorted(r["serial"] for r in records) == serials and all(r["outcome"] == "stopped" for r in records),
             "SIGINT: every record says stopped", json.dumps(records))
    c.expect(all(line.split("  ")[2].startswith("stopped: ") for line in summary(out)), "SIGINT: the summary",
             out)


def case_update_all_results(c, a, control, firmware):
    # Every tester update --all chose has one result line and one record:
    # done, refused (another hardware revision than the first, with the
    # reason), failed (not answering), skipped (another program holds it).
    # The second shares the first one's serial: the summary adds their ports.
    ports = [where(control, i)[1] for i in range(4)]
    control.ask("select 2")
    for occurrence in range(1, 4):  # its revision query gets no reply: the listing's, the lane's
        control.ask(f"fault {READ_HW_REVISION} {occurrence} no-reply")
    control.ask("select 3")
    control.ask(f"fault {FLASH_END} 1 held-reply")
    control.ask("select 0")
    holder = Running(a.cli, "--tester", f"@{ports[3]}", "--folder", firmware, "update", "--flash", "bmw")
    wait_until(lambda: control.ask("held") == "1" or holder.process.poll() is not None, "the other program's FlashEnd")
    before = len(history_records())
    rc, out, err = run(a.paced, "--folder", firmware, "--json", "update", "--all")
    control.ask("release")
    holder.finish()
    mine = history_records()[before:]
    lines = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
    results = [line for line in lines if line.get("event") == "result"]
    faults = [f for line in lines for f in json_schema.check(line, "update-lines")]
    c.expect(rc == 1 and len(results) == 4 and not faults, "exit 1, one result line per tester, each fitting its schema",
             show(rc, out, "\n".join(faults) + err))
    held_by = f"the tester is in use by another program (pid {holder.process.pid}, tolvane-cli)"
    expected = [
        # (serial, hardware revision, outcome, step, reason)
        (4711, 6, "done", None, None),
        (4711, 4, "refused", "hardware revision",
         "its hardware revision 4 takes other image files (*.boo, *.fir) than revision 6 of the first tester "
         "(*.bos, *.nos); update it on its own with --tester"),
        (4713, None, "failed", "identity", "the tester was found but does not answer"),
        (None, None, "skipped", None, held_by),
    ]
    def facts(r):
        return r.get("serial") or 0, r.get("hw_revision") or 0, r.get("outcome"), r.get("step"), r.get("reason")

    got = sorted(facts(r) for r in results)
    want = sorted((serial or 0, revision or 0, *rest) for serial, revision, *rest in expected)
    c.expect(got == want, "the result lines", json.dumps(results, indent=1))
    ours = [r for r in mine if r.get("serial") != 4714]  # the other program's own record aside
    c.expect(sorted(facts(r) for r in ours) == want and all(not json_schema.check(r, "history-record") for r in ours),
             "one record per tester, as the result lines", json.dumps(mine, indent=1))
    summary = err.splitlines()[err.splitlines().index("Summary:") + 1:] if "Summary:" in err else []
    c.expect(len(summary) == 4 and summary[0].startswith(f"  4711 @{ports[0]}  updated: ") and
             summary[1].startswith(f"  4711 @{ports[1]}  update refused: its hardware revision 4") and
             summary[2] == "  4713  failed: the tester was found but does not answer" and
             summary[3] == f"  @{ports[3]}  skipped: {held_by}", "the summary names each tester, by port where "
                                                                 "two share a serial", err)


def case_update_all_prompts(c, a, control, firmware):
    # Old bootloaders: after its bootloader each tester asks to be power
    # cycled, its prompt named; with --yes each one's own cycle answers its own.
    for later, earlier in (("bos", "boo"), ("nos", "fir")):  # the patterns of revision 4
        os.rename(os.path.join(firmware, "demo." + later), os.path.join(firmware, "demo." + earlier))
    cli = Running(a.paced, "--yes", "--folder", firmware, "update", "--all",
                  env=with_env(TOLVANE_CLI_UNPLUG_WAIT_MS="600000"))  # the test waits for the events
    asked = [f"{serial}: (--yes) Unplug the tester's USB cable now" for serial in (4711, 4712)]
    for line in asked:
        c.expect(line in cli.err or cli.wait_for(line), f"{line[:4]} asks to be unplugged", cli.err)
    c.expect(all(f"{serial}: Achtung: Trennen Sie jetzt die USB Verbindung" in cli.err for serial in (4711, 4712)),
             "each prompt says which tester", cli.err)
    control.ask("select 1")
    control.ask("unplug")
    c.expect(cli.wait_for("4712: the tester has left the bus"), "4712 saw its own tester leave", cli.err)
    control.ask("replug")
    control.ask("select 0")
    c.expect(cli.wait_for("4712: program: 100%"), "4712 goes on after its own power cycle", cli.err)
    c.expect("4711: the tester has left" not in cli.err and control.ask("count 10") == "0",
             "4711 still waits for its own", cli.err)
    control.ask("unplug")
    c.expect(cli.wait_for("4711: the tester has left the bus"), "4711 saw its own tester leave", cli.err)
    control.ask("replug")
    rc, out, err = cli.finish()
    c.expect(rc == 0 and all(f"{serial}: program: sent" in out for serial in (4711, 4712)),
             "both updated after their own power cycles", show(rc, out, err))


def case_update_all_prompt_stop(c, a, control, firmware):
    # Old bootloaders on a terminal, without --yes: one tester's prompt waits
    # for Enter, the other's for its turn at the keyboard. A stop ends both
    # prompts at once, unconfirmed: nothing more is sent, exit 128 + the signal.
    for later, earlier in (("bos", "boo"), ("nos", "fir")):  # the patterns of revision 4
        os.rename(os.path.join(firmware, "demo." + later), os.path.join(firmware, "demo." + earlier))
    cli = Running(a.paced, "--folder", firmware, "update", "--all", keyboard=True)
    for serial in (4711, 4712):
        line = f"{serial}: Unplug the tester's USB cable, plug it in again, then press Enter to confirm."
        c.expect(line in cli.err or cli.wait_for(line), f"{serial} asks to be power cycled", cli.err)
    c.expect("press Enter for this tester" in cli.err or cli.wait_for("press Enter for this tester"),
             "one prompt has the keyboard", cli.err)
    cli.process.send_signal(signal.SIGINT)
    rc, out, err = cli.finish()
    c.expect(rc == 130, "SIGINT: exit 130", show(rc, out, err))
    c.expect(all(f"{serial}: tolvane-cli: update failed: interrupted" in err or
                 f"{serial}: tolvane-cli: update failed: the USB cable prompt" in err for serial in (4711, 4712)),
             "each prompt ends unconfirmed", err)
    lines = out.splitlines()
    summary = lines[lines.index("Summary:") + 1:] if "Summary:" in lines else []
    c.expect(len(summary) == 2 and all(line.split("  ")[2].startswith("stopped: ") for line in summary),
             "the summary: both stopped", out)
    c.expect(all(PROGRAM_BEGIN not in codes_of(control, i) for i in range(2)), "no program sent after the stop")


def case_update_all_2(c, a, control, firmware):
    update_all_table(c, a, control, firmware, 2)


def case_update_all_4(c, a, control, firmware):
    update_all_table(c, a, control, firmware, 4)


LOCALE_VARIABLES = ("LC_ALL", "LC_MESSAGES", "LANGUAGE", "LANG")


def in_locale(name, catalogues=None):
    """This process's environment with LANG=name and no other locale variable;
    catalogues: the folder of the message catalogues (TOLVANE_LOCALEDIR)."""
    env = {key: value for key, value in os.environ.items() if key not in LOCALE_VARIABLES}
    env["LANG"] = name
    if catalogues:
        env["TOLVANE_LOCALEDIR"] = catalogues
    return env


# What each locale shows for the same runs: lines of the status table, a
# usage error, a refused update and the help's first line; "foreign" are
# words of the other language that must not show.
LANGUAGES = {
    "C": {
        "status": ["Status:     Verbindung hergestellt\n", "Folder:     ", "             Tester      File\n",
                   "BOOTLDR      2.50        2.60        older\n"],
        "usage": "tolvane-cli: unknown option '--bogus'\nTry 'tolvane-cli --help'.\n",
        "refused": "tolvane-cli: update refused: the firmware folder '{folder}' is not a folder\n",
        "help": "Usage: tolvane-cli [-q | -v] [--json] [OPTION...] COMMAND [ARGS]",
        "foreign": [],
    },
    "en_US.UTF-8": {
        "status": ["Status:     Connected\n", "Folder:     ", "             Tester      File\n",
                   "BOOTLDR      2.50        2.60        older\n"],
        "usage": "tolvane-cli: unknown option '--bogus'\nTry 'tolvane-cli --help'.\n",
        "refused": "tolvane-cli: update refused: the firmware folder '{folder}' is not a folder\n",
        "help": "Usage: tolvane-cli [-q | -v] [--json] [OPTION...] COMMAND [ARGS]",
        "foreign": ["Verbindung", "Unbekannt", "Ordner", "Datei", "\u00e4lter", "Aufruf", "abgelehnt", "unbekannt"],
    },
    "de_DE.UTF-8": {
        "status": ["Status:     Verbindung hergestellt\n", "Ordner:     ", "             Tester      Datei\n",
                   "BOOTLDR      2.50        2.60        \u00e4lter\n"],
        "usage": "tolvane-cli: unbekannte Option '--bogus'\nMehr mit 'tolvane-cli --help'.\n",
        "refused": "tolvane-cli: Update abgelehnt: der Firmware-Ordner '{folder}' ist kein Ordner\n",
        "help": "Aufruf: tolvane-cli [-q | -v] [--json] [OPTION...] BEFEHL [ARGUMENTE]",
        "foreign": ["Connected", "Unknown", "Folder:", "File\n", " older", "Usage", "refused", "unknown", "Try "],
    },
}


def case_languages(c, a, control, firmware):
    missing = os.path.join(firmware, "missing")
    documents = {}
    # A record for the history's table: its program, job and outcome are
    # words for the reader, said in the locale's language; the log file's
    # name is data and stays.
    log_file = os.path.join(os.path.dirname(firmware), "service.log")
    rc, out, err = run(a.cli, "read-log", log_file)
    c.expect(rc == 0, "a log download for the history", show(rc, out, err))
    table_words = {"C": ["command line", "log download", "done"], "en_US.UTF-8": ["command line", "log download", "done"],
                   "de_DE.UTF-8": ["Kommandozeile", "Log lesen", "erledigt"]}
    for locale, expected in LANGUAGES.items():
        env = in_locale(locale)
        shown = ""
        rc, out, err = run(a.cli, "history", env=env)
        row = out.splitlines()[-1] if out else ""
        c.expect(rc == 0 and all(word in row for word in table_words[locale]) and log_file in row,
                 f"{locale}: the history's table in one language", show(rc, out, err))
        if locale.startswith("de"):
            c.expect(not any(word in row for word in table_words["C"]), f"{locale}: no English word in the row", out)
        rc, out, err = run(a.cli, "--folder", firmware, "status", env=env)
        shown += out + err
        c.expect(rc == 0 and all(line in out for line in expected["status"]), f"{locale}: the status table",
                 show(rc, out, err))
        rc, out, err = run(a.cli, "--bogus", env=env)
        shown += out + err
        c.expect(rc == 2 and err == expected["usage"], f"{locale}: a usage error", show(rc, out, err))
        rc, out, err = run(a.cli, "--folder", missing, "update", env=env)
        shown += out + err
        c.expect(rc == 1 and err == expected["refused"].format(folder=missing), f"{locale}: a refused update",
                 show(rc, out, err))
        rc, out, err = run(a.cli, "--help", env=env)
        head = out.split("\n\n")[0]
        shown += head
        c.expect(rc == 0 and out.startswith(expected["help"] + "\n"), f"{locale}: the help", out[:300])
        found = [word for word in expected["foreign"] if word in shown]
        c.expect(not found, f"{locale}: one language", f"{found} in\n{shown}")
        # What scripts read is the same in every locale.
        runs = {"status": ["--folder", firmware, "status", "--json"], "check": ["--folder", firmware, "check", "--json"],
                "refused": ["--folder", missing, "update", "--json"]}
        for name, arguments in runs.items():
            rc, out, err = run(a.cli, *arguments, env=env)
            # An error object's message is standard error's, in the locale's
            # language; its exit status and meaning are what scripts read.
            if name == "refused" and out:
                error = json.loads(out)
                c.expect(error.pop("error", "") in err, f"{locale}: the error object says standard error's message", out)
                out = json.dumps(error)
            documents.setdefault(name, {})[locale] = (rc, out)
    for name, by_locale in documents.items():
        c.expect(len(set(by_locale.values())) == 1, f"{name} --json: the same exit status and bytes in every locale",
                 "\n".join(f"{locale}: {value}" for locale, value in by_locale.items()))

    # The files written for the tester's service keep their bytes in every
    # locale: the .log, and the report but for the time in its date line,
    # which keeps the C locale's form (24-hour clock). The paced program
    # reads the build's catalogues through TOLVANE_LOCALEDIR.
    catalogues = os.path.join(os.path.dirname(a.cli), "locale")
    date_line = re.compile(rb"\d\d\.\d\d\.\d{4}    \d\d:\d\d:\d\d(?:\r\n){3}")  # its CRs written as CR LF
    logs, reports = {}, {}
    for locale, expected in LANGUAGES.items():
        env = in_locale(locale, catalogues)
        target = os.path.join(os.getcwd(), f"service-{len(logs)}.log")
        rc, out, err = run(a.paced, "read-log", target, env=env)
        c.expect(rc == 0 and os.path.exists(target), f"{locale}: read-log", show(rc, out, err))
        logs[locale] = open(target, "rb").read() if os.path.exists(target) else b""
        rc, out, err = run(a.paced, "--folder", firmware, "report", env=env)
        path = out.strip()
        c.expect(rc == 0 and os.path.isfile(path), f"{locale}: report", show(rc, out, err))
        c.expect(not any(word in err for word in expected["foreign"]), f"{locale}: the report's notices in one language",
                 err)
        report = open(path, "rb").read() if os.path.isfile(path) else b""
        c.expect(date_line.match(report) is not None, f"{locale}: the report's date line in the C locale's form",
                 repr(report[:40]))
        reports[locale] = date_line.sub(b"", report, count=1)
    c.expect(len(set(logs.values())) == 1 and logs["C"], "the .log's bytes in every locale",
             "\n".join(f"{locale}: {len(data)} bytes" for locale, data in logs.items()))
    c.expect(len(set(reports.values())) == 1 and reports["C"], "the report's bytes in every locale",
             "\n".join(f"{locale}: {data[:60]!r}" for locale, data in reports.items()))


HOSTILE = b"x\x1b]0;owned\x07\x1b[2J\nline\xff\xc3"  # an escape sequence, a line feed, bytes that are not UTF-8


def clean_lines(data):
    """Problems with a program's output bytes: a control byte but the line ends, or bytes that are not UTF-8."""
    problems = [f"control byte {b:#04x}" for b in set(data) if (b < 0x20 and b != 0x0a) or b == 0x7f]
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append(str(error))
    return problems


def case_hostile_names(c, a, control, firmware):
    # Names from outside (arguments, the paths of written files) reach the
    # terminal escaped on every line: no control byte, nothing but UTF-8, and
    # a line feed in a name never makes a line of its own.
    work = os.fsencode(os.getcwd())
    hostile_folder = os.path.join(work, b"fw-" + HOSTILE)
    shutil.copytree(os.fsencode(firmware), hostile_folder)
    rows = [
        # (what, arguments, exit status, lines on stdout, lines on stderr; None: any number)
        ("read-log onto a hostile name", [b"-q", b"read-log", os.path.join(work, HOSTILE + b".log")], 0, 1, 0),
        ("read-log into a hostile folder that is not there",
         [b"-q", b"read-log", os.path.join(work, HOSTILE, b"x.log")], 1, 0, 2),
        # Its notices (no template here) are the job's own.
        ("the report's path in a hostile folder", [b"-q", b"--folder", hostile_folder, b"report"], 0, 1, None),
        ("update in a hostile folder that is not there", [b"--folder", os.path.join(work, HOSTILE), b"update"], 1,
         0, 1),
        ("a hostile --tester", [b"--tester", b"@" + HOSTILE, b"status"], 3, 0, 1),
    ]
    for what, arguments, status, out_lines, err_lines in rows:
        control.ask("reset")
        result = subprocess.run([a.paced, *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=CLI_TIMEOUT_S)
        shown = show(result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace"))
        c.expect(result.returncode == status, f"{what}: exit {status}", shown)
        for stream, data, lines in (("stdout", result.stdout, out_lines), ("stderr", result.stderr, err_lines)):
            problems = clean_lines(data)
            c.expect(not problems, f"{what}: {stream} escaped", "\n".join(problems) + "\n" + shown)
            c.expect(lines is None or data.count(b"\n") == lines, f"{what}: {lines} lines on {stream}", shown)


def case_bad_catalogues(c, a, control, firmware):
    # A German catalogue that is cut, oversized, forged, a FIFO or a link is
    # checked before the C library (or the window) would load it: skipped
    # with one line, the texts as written, no crash and no wait.
    with open(os.path.join(os.path.dirname(a.cli), "locale", "de", "LC_MESSAGES", "tolvane.mo"), "rb") as file:
        sound = file.read()
    originals = int.from_bytes(sound[12:16], sys.byteorder)
    forged = sound[:originals + 4] + (0xfffffff0).to_bytes(4, sys.byteorder) + sound[originals + 8:]

    def write(data):
        return lambda path: open(path, "wb").write(data)

    rows = [
        # (what, how the file is planted, the reason said)
        ("cut to 100 bytes", write(sound[:100]), "its table of original strings lies outside the file"),
        ("oversized", write(sound + bytes(5 << 20)), "larger than 4194304 bytes"),
        ("a bogus offset", write(forged), "one of its original strings lies outside the file"),
        ("a FIFO", lambda path: os.mkfifo(path), "not a regular file"),
        ("a link", lambda path: os.symlink(os.path.join(os.path.dirname(a.cli), "locale", "de", "LC_MESSAGES",
                                                        "tolvane.mo"), path), "a symbolic link"),
    ]
    programs = [(a.cli, "tolvane-cli")] + ([(a.window, "tolvane")] if a.window else [])
    for number, (what, plant, reason) in enumerate(rows):
        folder = os.path.join(os.getcwd(), f"catalogues-{number}")
        os.makedirs(os.path.join(folder, "de", "LC_MESSAGES"))
        path = os.path.join(folder, "de", "LC_MESSAGES", "tolvane.mo")
        plant(path)
        env = in_locale("de_DE.UTF-8", folder)
        for program, name in programs:
            rc, out, err = run(program, "--bogus", env=env)  # a wait on the FIFO would end in run's time limit
            lines = err.splitlines()
            c.expect(rc == 2 and lines[:1] == [f"{name}: the message catalogue '{path}' is skipped: {reason}"] and
                     "unknown option" in err and "unbekannt" not in err,
                     f"{what}: {name} skips it in one line and goes on in the texts as written", show(rc, out, err))
        rc, out, err = run(a.cli, "--folder", firmware, "status", env=env)
        c.expect(rc == 0 and "Status:     Verbindung hergestellt\n" in out and err.count("is skipped") == 1,
                 f"{what}: status runs", show(rc, out, err))


def case_json_documents(c, a, control, firmware):
    """Every command's --json output, success and failure, against its schema.

    Standard output holds exactly one document (the lines of an update of
    several testers: one each); a command that ends before its document
    prints the error object, whose message is standard error's last one and
    whose meaning says its exit status."""
    work = os.path.dirname(firmware)
    log_file = os.path.join(work, "service.log")
    meanings = {1: "failed", 2: "usage", 3: "no tester"}
    table = [
        # what, arguments, schema, exit status
        ("list", ["list", "--json"], "list", 0),
        ("status", ["--tester", "4711", "status", "--json", "--folder", firmware], "status", 0),
        ("check", ["check", "--json", "--folder", firmware], "check", 0),
        ("check of no folder", ["check", "--json", "--folder", os.path.join(work, "none")], "check", 1),
        ("read-log", ["--tester", "4712", "read-log", log_file, "--json"], "history-record", 0),
        ("read-log into no folder", ["--tester", "4712", "read-log", os.path.join(work, "none", "x.log"), "--json"],
         "history-record", 1),
        ("report", ["--tester", "4711", "report", "--json", "--folder", firmware], "history-record", 0),
        ("update", ["--tester", "@1-2", "update", "--flash", "bmw", "--json", "--folder", firmware],
         "history-record", 0),
        ("update of several", ["update", "--all", "--flash", "fls", "--json", "--folder", firmware],
         "update-lines", 0),
        ("history", ["history", "--json"], "history", 0),
        ("history of the journal", ["history", "--journal", "--file", os.path.join(work, "none.journal"), "--json"],
         "error", 1),
        ("a tester that is none", ["--tester", "9999", "status", "--json"], "error", 3),
        ("no selector among two", ["status", "--json"], "error", 2),
        ("update refused", ["--tester", "4711", "update", "--json", "--folder", os.path.join(work, "none")],
         "error", 1),
        ("unknown command", ["--json", "frobnicate"], "error", 2),
        ("-q with -v", ["-qv", "status", "--js"], "error", 2),
        ("a hostile word", ["--json", "--tester", "\x1b[2J\xff", "status"], "error", 2),
    ]
    for what, arguments, schema, status in table:
        rc, out, err = run(a.cli, *arguments)
        c.expect(rc == status, f"{what}: exit status {status}", show(rc, out, err))
        lines = out.splitlines() if schema == "update-lines" else [out]
        try:
            documents = [json.loads(line) for line in lines]
        except json.JSONDecodeError as error:
            c.expect(False, f"{what}: standard output is JSON", f"{error}: {out!r}")
            continue
        c.expect(bool(documents), f"{what}: a document", out)
        for document in documents:
            faults = json_schema.check(document, schema)
            c.expect(not faults, f"{what}: fits {schema}.schema.json", "\n".join(faults) + "\n" + out)
        if schema == "error" and documents:
            error = documents[0]
            last = [line[len("tolvane-cli: "):] for line in err.splitlines() if line.startswith("tolvane-cli: ")]
            c.expect(error.get("exit_status") == status and error.get("meaning") == meanings[status],
                     f"{what}: the exit status and its meaning", out)
            c.expect(bool(last) and error.get("error", "").split("\n")[0] == last[-1],
                     f"{what}: the error is standard error's last message", show(rc, out, err))


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def inner(a):
    checks = Checks()
    control = Control()
    control.ask("clear-transcript")
    CASES[a.case](checks, a, control, os.path.join(a.work, "fw"))
    print(f"{a.case}: {checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


def outer(a):
    with tempfile.TemporaryDirectory(prefix="tolvane-cli-e2e-") as work:
        write_demo_folders(a.demo_folder, work)
        command = [a.tester, *tester_options(a.case, work), "--", sys.executable, os.path.abspath(__file__), a.case,
                   "--inner", "--work", work, "--tester", a.tester, "--cli", a.cli, "--paced", a.paced,
                   "--demo-folder", a.demo_folder] + (["--window", a.window] if a.window else [])
        rc = subprocess.run(command, cwd=work, env=private_environment(work), timeout=CLI_TIMEOUT_S * 3).returncode
        if rc < 0:
            print(f"{a.case}: tolvane-tester ended by signal {-rc}", file=sys.stderr)
        return rc if rc >= 0 else 128 - rc


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--tester", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--paced", required=True)
    parser.add_argument("--demo-folder", required=True)
    parser.add_argument("--inner", action="store_true")
    parser.add_argument("--work")
    parser.add_argument("--window", help="the window program, for the cases that run it as well")
    a = parser.parse_args()
    for name in ("tester", "cli", "paced", "demo_folder"):
        setattr(a, name, os.path.abspath(getattr(a, name)))
    a.window = os.path.abspath(a.window) if a.window else None
    return inner(a) if a.inner else outer(a)


if __name__ == "__main__":
    sys.exit(main())
