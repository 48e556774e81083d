#!/usr/bin/env python3
"""End-to-end cases of the service records in the systemd journal.

Run as  journal_e2e.py CASE --tester T --cli C --demo-folder D
As root only: the case runs in namespaces of its own (mount, host name,
network with its own loopback), so the machine's own journal never sees a
record. A bench is a systemd-journald started by hand in a mount namespace of
its own (private /run/systemd, /run/log and /var/log: it makes its sockets
itself) with a host name of its own (UTS namespace); the command line runs
there under tolvane-tester through nsenter.

  bench      a bench's jobs leave entries in its journal, with the fields a
             collector matches on and the record exactly as the file holds it;
             history --journal reads this machine's journal, and says which
             of its files a user outside the journal's groups could not read;
             TOLVANE_JOURNAL=0 sends nothing
  no_socket  without a journal socket (none, or one nobody listens on) a job
             runs as before and says nothing about a journal
  stuck      a journal stopped with its queue full: a run waits a second at
             most for it, says so once and keeps its record in the file
  workshop   two benches upload with systemd-journal-upload to one
             systemd-journal-remote on 127.0.0.1; history --journal
             --directory on the collected files lists both benches' records
             in time order

Exit status 0 when every check passed, 77 (skipped, with the reason on
standard error) without root, namespaces or the journal's programs.
"""

import argparse
import fcntl
import glob
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e", "support"))
from tester_session import DEADLINE_S, Checks, private_environment, show, wait_until, write_demo_folders  # noqa: E402

SKIPPED = 77
JOURNALD = "/lib/systemd/systemd-journald"
JOURNAL_REMOTE = "/lib/systemd/systemd-journal-remote"
JOURNAL_UPLOAD = "/lib/systemd/systemd-journal-upload"
MESSAGE_ID = "9d25b0746e2d4ea5b83df53b634dea39"
REMOTE_PORT = 19532  # systemd-journal-remote's own; the case's network is its own
JOURNAL_SOCKET = "run/systemd/journal/socket"
PRIVATE_MOUNTS = ["/run/systemd", "/run/log", "/var/log"]


def run(*command, env=None):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE_S, env=env)
    return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")


def loopback_up():
    """The new network namespace's loopback is down: bring it up (SIOCSIFFLAGS)."""
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sh", b"lo", 0)
        flags = struct.unpack("16sh", fcntl.ioctl(s, siocgifflags, request))[1]
        fcntl.ioctl(s, siocsifflags, struct.pack("16sh", b"lo", flags | iff_up))


def private_mounts_script(host):
    """Shell lines that give a new mount namespace its own journal places and host name."""
    lines = [f"mkdir -p {place} && mount -t tmpfs tmpfs {place}" for place in PRIVATE_MOUNTS]
    return " && ".join(lines + ["mkdir -p /run/systemd/journal", f"hostname {host}"])


class Bench:
    """A bench: its own journald in its own mount and UTS namespaces."""

    def __init__(self, host, journal=True):
        self.host = host
        start = "exec " + JOURNALD if journal else "exec sleep infinity"
        self.process = subprocess.Popen(["unshare", "--mount", "--uts", "--propagation", "private", "--", "sh", "-c",
                                         private_mounts_script(host) + " && " + start], stdin=subprocess.DEVNULL)
        # /proc/PID/root is the bench's view of the file system.
        self.root = f"/proc/{self.process.pid}/root"
        if journal:
            wait_until(lambda: os.path.exists(os.path.join(self.root, JOURNAL_SOCKET)) or
                       self.process.poll() is not None, f"the journal socket of {host}")
        if self.process.poll() is not None:
            raise RuntimeError(f"bench {host} did not start")

    def run(self, *command, env):
        return run("nsenter", "--target", str(self.process.pid), "--mount", "--uts", "--", *command, env=env)

    def journal_folder(self):
        """Where journald keeps its files (the machine id's folder), as seen from outside."""
        folders = glob.glob(os.path.join(self.root, "run/log/journal/*"))
        return folders[0] if folders else os.path.join(self.root, "run/log/journal")

    def entries(self):
        """Our entries in the bench's journal, as journalctl -o json gives them."""
        rc, out, err = run("journalctl", "--directory", self.journal_folder(), "-o", "json", "--no-pager",
                           "MESSAGE_ID=" + MESSAGE_ID)
        if rc != 0:
            raise RuntimeError(f"journalctl on {self.host}: {err}")
        return [json.loads(line) for line in out.splitlines() if line.strip()]

    def state(self):
        """The journal's process state as /proc has it ("T": stopped), or None once it has gone."""
        try:
            with open(f"/proc/{self.process.pid}/stat", encoding="ascii", errors="replace") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=DEADLINE_S)


class Work:
    """The case's folder: the demo firmware folder and an environment that
    keeps configuration and history there, with the journal switched on."""

    def __init__(self, a, root):
        self.a = a
        self.root = root
        self.firmware = write_demo_folders(a.demo_folder, root)
        self.env = private_environment(root)
        del self.env["TOLVANE_JOURNAL"]

    def history_lines(self):
        path = os.path.join(self.root, "state", "tolvane", "history.jsonl")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as file:
            return file.read().splitlines()

    def update(self, bench, serial, *tester_options, env=None):
        """An update of flash.bmw on a tester with this serial number, on the bench."""
        return bench.run(self.a.tester, "--catalog", self.firmware, "--serial", str(serial), *tester_options, "--",
                         self.a.cli, "--folder", self.firmware, "update", "--flash", "bmw", env=env or self.env)


def case_bench(c, work):
    bench = Bench("bench-a")
    try:
        rc, out, err = work.update(bench, 4711)
        c.expect(rc == 0 and "journal" not in err, "an update on the bench", show(rc, out, err))
        rc, out, err = work.update(bench, 4711, "--fault", "14:3:no-reply")
        c.expect(rc == 1 and "journal" not in err, "a failed update on the bench", show(rc, out, err))
        lines = work.history_lines()
        wait_until(lambda: len(bench.entries()) >= 2, "two entries in the bench's journal")
        entries = bench.entries()
        c.expect(len(lines) == 2 and len(entries) == 2, "one entry per record", json.dumps(entries, indent=1))
        for entry, line, result, priority in zip(entries, lines, ["done", "failed"], ["6", "4"]):
            c.expect(entry.get("TOLVANE_RECORD") == line, f"{result}: the record exactly as the file holds it",
                     f"{entry.get('TOLVANE_RECORD')!r}\n{line!r}")
            expected = {"MESSAGE_ID": MESSAGE_ID, "PRIORITY": priority, "SYSLOG_IDENTIFIER": "tolvane-cli",
                        "TOLVANE_FORMAT_VERSION": "1", "TOLVANE_JOB": "update", "TOLVANE_RESULT": result,
                        "TOLVANE_SERIAL": "4711", "TOLVANE_HW_REVISION": "6", "TOLVANE_BOOTLOADER_BEFORE": "2.50",
                        "_HOSTNAME": "bench-a", "_TRANSPORT": "journal"}
            for name, value in expected.items():
                c.expect(entry.get(name) == value, f"{result}: {name}", f"{entry.get(name)!r} != {value!r}")
            c.expect(entry.get("TOLVANE_FLASH_BEFORE", "").split()[:2] == ["1.00", "1.00"] and
                     len(entry.get("TOLVANE_PROGRAM_AFTER", "").split()) == 16, f"{result}: versions",
                     json.dumps(entry))
        c.expect(entries[0].get("MESSAGE") == "update done for tester 4711 (HW 6), sent flash.bmw" and
                 entries[1].get("MESSAGE") == "update failed for tester 4711 (HW 6): FlashData for flash.bmw: "
                                              "no reply in time", "one line a person can read",
                 json.dumps([e.get("MESSAGE") for e in entries]))

        # history --journal reads this machine's journal by default.
        rc, out, err = bench.run(work.a.cli, "history", "--journal", env=work.env)
        rows = out.splitlines()
        c.expect(rc == 0 and len(rows) == 3 and rows[0].split()[:4] == ["TIME", "(UTC)", "BENCH", "PROGRAM"] and
                 all(row.split()[1:3] == ["bench-a", "command"] for row in rows[1:]),
                 "history --journal lists the bench's records", show(rc, out, err))
        rc, out, err = bench.run(work.a.cli, "history", "--journal", "--json", env=work.env)
        c.expect(rc == 0 and [r.get("bench") for r in json.loads(out)["records"]] == ["bench-a", "bench-a"] and
                 [r.get("outcome") for r in json.loads(out)["records"]] == ["done", "failed"], "history --journal --json",
                 show(rc, out, err))
        # A user outside the journal's groups: libsystemd leaves out what it
        # may not read without an error; the command says so once and succeeds.
        rc, out, err = bench.run("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                 work.a.cli, "history", "--journal", env=work.env)
        notes = [line for line in err.splitlines() if "of this machine could not be read (Permission denied)" in line]
        c.expect(rc == 0 and out == "No records in the service history.\n" and len(notes) == 1 and
                 "members of the group systemd-journal may read" in notes[0] and len(err.splitlines()) == 1,
                 "history --journal as a user who may not read the journal: said once", show(rc, out, err))

        # Switched off: the file keeps its record, the journal gets none.
        rc, out, err = work.update(bench, 4711, env=dict(work.env, TOLVANE_JOURNAL="0"))
        c.expect(rc == 0 and len(work.history_lines()) == 3, "TOLVANE_JOURNAL=0: the file has its record",
                 show(rc, out, err))
        c.expect(len(bench.entries()) == 2, "TOLVANE_JOURNAL=0: no entry")
    finally:
        bench.stop()


def case_no_socket(c, work):
    bench = Bench("bench-none", journal=False)
    try:
        rc, out, err = work.update(bench, 4711)
        c.expect(rc == 0 and out.startswith("flash.bmw: sent") and err.rstrip().endswith("100%"),
                 "no journal: the update runs as before and says nothing more", show(rc, out, err))
        c.expect(len(work.history_lines()) == 1, "no journal: the file has its record")
        # A socket left behind by a journal that is gone: nobody listens.
        stale = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        stale.bind(os.path.join(bench.root, JOURNAL_SOCKET))
        stale.close()
        rc, out, err = work.update(bench, 4711)
        c.expect(rc == 0 and "journal" not in err, "a socket nobody listens on: nothing said", show(rc, out, err))
        c.expect(len(work.history_lines()) == 2, "a socket nobody listens on: the file has its record")
    finally:
        bench.stop()


def case_stuck(c, work):
    # A journal stopped (SIGSTOP) with its queue full reads nothing: each run
    # gives its record up after a short wait, says so once, and ends as the
    # job did; the file keeps every record.
    bench = Bench("bench-stuck")
    try:
        os.kill(bench.process.pid, signal.SIGSTOP)
        wait_until(lambda: bench.state() in ("T", None), "the journal stopped")  # kill returns before it stops
        filler = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        filler.connect(os.path.join(bench.root, JOURNAL_SOCKET))
        filler.setblocking(False)
        try:
            while True:
                filler.send(b"MESSAGE=filler\n")
        except BlockingIOError:
            pass
        for turn in range(2):
            c.expect(bench.state() == "T", f"run {turn}: the journal is stopped", str(bench.state()))
            rc, out, err = work.update(bench, 4711)
            said = [line for line in err.splitlines() if "journal" in line]
            c.expect(rc == 0 and out.startswith("flash.bmw: sent"), f"run {turn}: the update ends as it did",
                     show(rc, out, err))
            c.expect(said == ["tolvane-cli: the service record was not sent to the journal: Connection timed out"],
                     f"run {turn}: the journal's silence said once", err)
            c.expect(len(work.history_lines()) == turn + 1, f"run {turn}: the file has its record")
        filler.close()
    finally:
        os.kill(bench.process.pid, signal.SIGCONT)
        bench.stop()


def case_workshop(c, work):
    loopback_up()
    collected = os.path.join(work.root, "collected")
    os.makedirs(collected)
    remote = subprocess.Popen([JOURNAL_REMOTE, f"--listen-http=127.0.0.1:{REMOTE_PORT}", f"--output={collected}/",
                               "--split-mode=host"], stdin=subprocess.DEVNULL)
    benches = []
    try:
        def listening():
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", REMOTE_PORT)) == 0 or remote.poll() is not None
        wait_until(listening, "systemd-journal-remote listening")
        benches = [Bench("bench-a"), Bench("bench-b")]
        # Turn about, so the records interleave across the benches.
        for turn, (bench, serial) in enumerate([(benches[0], 4711), (benches[1], 4712)] * 2):
            rc, out, err = work.update(bench, serial)
            c.expect(rc == 0, f"update {turn} on {bench.host}", show(rc, out, err))
        for bench in benches:
            wait_until(lambda: len(bench.entries()) == 2, f"the entries in {bench.host}'s journal")
            rc, out, err = bench.run(JOURNAL_UPLOAD, f"--url=http://127.0.0.1:{REMOTE_PORT}", "--follow=no",
                                     "--directory", "/run/log/journal/" + os.path.basename(bench.journal_folder()),
                                     env=work.env)
            c.expect(rc == 0, f"{bench.host} uploads its journal", show(rc, out, err))
    finally:
        for bench in benches:
            bench.stop()
        if remote.poll() is None:
            remote.send_signal(signal.SIGTERM)  # closes its files
        remote.wait(timeout=DEADLINE_S)

    rc, out, err = run(work.a.cli, "history", "--journal", "--directory", collected, env=work.env)
    print(f"$ tolvane-cli history --journal --directory collected\n{out}{err}", end="")
    rows = out.splitlines()
    c.expect(rc == 0 and err == "" and len(rows) == 5 and
             [row.split()[1:3] for row in rows[1:]] == [["bench-a", "command"], ["bench-b", "command"]] * 2 and
             [row.split()[4] for row in rows[1:]] == ["4711", "4712"] * 2,
             "both benches' records, in time order", show(rc, out, err))
    times = [row.split()[0] for row in rows[1:]]
    c.expect(times == sorted(times), "times in order", out)
    rc, out, err = run(work.a.cli, "history", "--journal", "--directory", collected, "--json", "--serial", "4712",
                       env=work.env)
    records = json.loads(out)["records"] if rc == 0 else []
    c.expect([(r.get("bench"), r.get("serial")) for r in records] == [("bench-b", 4712)] * 2,
             "--serial keeps one tester's, with its bench", show(rc, out, err))
    lines = work.history_lines()
    c.expect([json.dumps({k: v for k, v in r.items() if k != "bench"}, separators=(",", ":")) for r in records] ==
             [line for line in lines if '"serial":4712' in line], "the records as the benches' files hold them",
             out)


CASES = {name[len("case_"):]: function for name, function in globals().items() if name.startswith("case_")}


def skip_reason():
    if os.geteuid() != 0:
        return "needs root: the benches are namespaces with journals of their own"
    for program in (JOURNALD, JOURNAL_REMOTE, JOURNAL_UPLOAD):
        if not os.access(program, os.X_OK):
            return f"{program} is missing (scripts/setup.sh installs systemd-journal-remote)"
    for program in ("unshare", "nsenter", "journalctl"):
        if shutil.which(program) is None:
            return f"{program} is missing"
    rc, out, err = run("unshare", "--mount", "--uts", "--net", "--", "true")
    if rc != 0:
        return f"cannot make namespaces here (unshare --mount --uts --net: {err.strip()})"
    return None


def inner(a):
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="tolvane-journal-e2e-") as root:
        CASES[a.case](checks, Work(a, root))
    print(f"{a.case}: {checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--tester", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--demo-folder", required=True)
    parser.add_argument("--inner", action="store_true")
    a = parser.parse_args()
    for name in ("tester", "cli", "demo_folder"):
        setattr(a, name, os.path.abspath(getattr(a, name)))
    if a.inner:
        return inner(a)
    reason = skip_reason()
    if reason:
        print(f"SKIPPED: {reason}", file=sys.stderr)
        return SKIPPED
    # The case's own network (a loopback of its own) and mounts.
    command = ["unshare", "--mount", "--uts", "--net", "--propagation", "private", "--", sys.executable,
               os.path.abspath(__file__), a.case, "--inner", "--tester", a.tester, "--cli", a.cli,
               "--demo-folder", a.demo_folder]
    return subprocess.run(command, stdin=subprocess.DEVNULL, timeout=DEADLINE_S * 5).returncode


if __name__ == "__main__":
    sys.exit(main())
