#!/usr/bin/env python3
"""The README's command-line examples, run as written against the built programs.

Run as  readme_examples.py README --bin DIR [--bin DIR ...]
Every example of README.md that needs no display is run with bash in one fresh
folder, in the README's order, with the given folders first on PATH and HOME,
XDG_CONFIG_HOME and XDG_STATE_HOME inside that folder (so "~/.config/tolvane"
and the service history are its own):

- the blocks of the "Command line" section, in order: each "$ COMMAND" line
  runs on a terminal (a
  pseudo-terminal), and what the terminal then shows (standard output and
  standard error, a line redrawn in place as its last form) must have the
  shape of the lines below it: the same lines, where a run of digits stands
  for any number, an absolute path for any absolute path that ends in the same
  name, and a line "..." for any lines (an example that waits with "sleep"
  fails: what it shows would depend on the machine's speed);
- the "Trying it without a tester" block: each line that does not start the
  window program must end with exit status 0.

Whoever changes an output updates the README; this test follows it.
Exit status 0 when every example passed.
"""

import argparse
import errno
import os
import pty
import re
import select
import shlex
import subprocess
import sys
import tempfile
import time

COMMAND_TIMEOUT_S = 120  # a deadline for a hung command, never a measure
WINDOW_PROGRAM = re.compile(r"(^|\s)tolvane(\s|$)")
ABSOLUTE_PATH = re.compile(r"(?<![\w.~-])/[^\s;,:'\"]*")
NUMBER = re.compile(r"\d+")
TIMED = re.compile(r"(^|[\s;&|(])sleep\s")  # an example that waits a fixed time


def fenced_block(readme, heading):
    """The lines of the first fenced block after the heading."""
    lines = readme.splitlines()
    start = lines.index(heading)
    opening = next(i for i in range(start, len(lines)) if lines[i].startswith("```"))
    closing = next(i for i in range(opening + 1, len(lines)) if lines[i].startswith("```"))
    return lines[opening + 1:closing]


def section_blocks(readme, heading):
    """The lines of each fenced block between the heading and the next heading of its level."""
    lines = readme.splitlines()
    start = lines.index(heading)
    level = heading.split(" ", 1)[0] + " "
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith(level)), len(lines))
    blocks, current = [], None
    for line in lines[start + 1:end]:
        if line.startswith("```"):
            if current is None:
                current = []
            else:
                blocks.append(current)
                current = None
        elif current is not None:
            current.append(line)
    return blocks


def complete(command):
    """Whether the shell would take the command as it stands (no open quote)."""
    try:
        shlex.split(command)
        return True
    except ValueError:
        return False


def examples(block):
    """[(command, [expected lines])] of a block of "$ " lines (a command with an
    open quote goes on on the next line) and their output."""
    found = []
    for line in block:
        if line.startswith("$ "):
            found.append((line[2:], []))
        elif found and not found[-1][1] and not complete(found[-1][0]):
            found[-1] = (found[-1][0] + "\n" + line, [])
        elif found:
            found[-1][1].append(line)
    return found


def line_pattern(expected):
    """A regular expression for one README output line, by shape."""
    pattern, at = "", 0
    for match in re.finditer(f"{ABSOLUTE_PATH.pattern}|{NUMBER.pattern}", expected):
        pattern += re.escape(expected[at:match.start()])
        token = match.group()
        if token.startswith("/"):
            name = token.rstrip("/").rsplit("/", 1)[-1]
            pattern += r"/\S*" + re.escape(name) if name else r"/\S*"
        else:
            pattern += r"\d+"
        at = match.end()
    return re.compile(pattern + re.escape(expected[at:]) + "$")


def has_shape(expected, actual):
    """Whether the actual lines have the shape of the expected ones ("..." for any lines)."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(has_shape(expected[1:], actual[skip:]) for skip in range(len(actual) + 1))
    return bool(actual) and bool(line_pattern(expected[0]).match(actual[0])) and has_shape(expected[1:], actual[1:])


def run(command, work, environment):
    result = subprocess.run(["bash", "-c", command], cwd=work, env=environment, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=COMMAND_TIMEOUT_S)
    return result.returncode, result.stdout.decode(errors="replace")


def run_on_terminal(command, work, environment):
    """The lines a terminal shows after the command ran with its output on one."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen(["bash", "-c", command], cwd=work, env=environment, stdin=subprocess.DEVNULL,
                               stdout=terminal, stderr=terminal)
    os.close(terminal)
    output = b""
    deadline = time.monotonic() + COMMAND_TIMEOUT_S
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([controller], [], [], 1.0)
            if not ready:
                continue
            try:
                chunk = os.read(controller, 65536)
            except OSError as error:  # EIO: every writer has closed the terminal
                if error.errno != errno.EIO:
                    raise
                break
            if not chunk:
                break
            output += chunk
    finally:
        os.close(controller)
        if process.poll() is None:
            process.kill()
        process.wait()
    text = output.decode(errors="replace").replace("\r\n", "\n").replace("\x1b[K", "")
    lines = [line.rsplit("\r", 1)[-1] for line in text.split("\n")]
    if lines[-1] == "":
        lines.pop()  # the end of the last line
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("readme")
    parser.add_argument("--bin", action="append", required=True, help="a folder of the programs")
    a = parser.parse_args()
    with open(a.readme, encoding="utf-8") as file:
        readme = file.read()

    failures = 0
    with tempfile.TemporaryDirectory(prefix="tolvane-readme-") as work:
        environment = dict(os.environ)
        environment["PATH"] = os.pathsep.join([os.path.abspath(b) for b in a.bin] + [environment.get("PATH", "")])
        environment["HOME"] = os.path.join(work, "home")
        environment["XDG_CONFIG_HOME"] = os.path.join(work, "home", ".config")
        environment["XDG_STATE_HOME"] = os.path.join(work, "home", ".local", "state")
        environment["TOLVANE_JOURNAL"] = "0"  # the records stay out of the machine's journal
        environment.pop("DISPLAY", None)
        os.makedirs(environment["HOME"])

        shown = [example for block in section_blocks(readme, "## Command line") for example in examples(block)]
        if not shown:
            print("FAILED: no examples found under \"## Command line\"", file=sys.stderr)
            failures += 1
        for command, expected in shown:
            if TIMED.search(command):
                failures += 1
                print(f"FAILED (waits a fixed time; wait for an event instead): $ {command}", file=sys.stderr)
                continue
            actual = run_on_terminal(command, work, environment)
            if has_shape(expected, actual):
                print(f"ok: $ {command}")
            else:
                failures += 1
                print(f"FAILED: $ {command}\n--- README\n" + "\n".join(expected) + "\n--- shown\n" +
                      "\n".join(actual), file=sys.stderr)

        for line in fenced_block(readme, "## Trying it without a tester"):
            command = line.split("#", 1)[0].strip()
            if not command or WINDOW_PROGRAM.search(command.split(" -- ", 1)[-1]):
                continue  # the window needs a display
            status, output = run(command, work, environment)
            if status == 0:
                print(f"ok: {command}")
            else:
                failures += 1
                print(f"FAILED: {command} (exit status {status})\n{output}", file=sys.stderr)

    print(f"README examples: {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
