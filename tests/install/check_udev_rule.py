#!/usr/bin/env python3
"""Syntax check of udev rule files, for systems whose udevadm has no `verify`.

Each rule is one line of comma-separated KEY[{attr}]OP"value" pairs. Match keys
take == or !=; assignment keys take =, += , -= or :=. Unknown keys, a missing
quote, a stray comma or a match operator on an assignment key are errors, as
they are for udev, which drops such a line with only a log message.

Usage: check_udev_rule.py FILE...    exit 0 when every file is sound.
       check_udev_rule.py --self-test
"""

import re
import sys

MATCH_KEYS = {
    "ACTION", "DEVPATH", "KERNEL", "KERNELS", "NAME", "SYMLINK", "SUBSYSTEM",
    "SUBSYSTEMS", "DRIVER", "DRIVERS", "ATTR", "ATTRS", "SYSCTL", "ENV", "CONST",
    "TAG", "TAGS", "TEST", "PROGRAM", "RESULT",
}
ASSIGN_KEYS = {
    "NAME", "SYMLINK", "OWNER", "GROUP", "MODE", "SECLABEL", "ATTR", "SYSCTL",
    "ENV", "TAG", "RUN", "LABEL", "GOTO", "IMPORT", "OPTIONS",
}
KEYS_WITH_ATTRIBUTE = {"ATTR", "ATTRS", "SYSCTL", "ENV", "CONST", "TEST", "SECLABEL", "RUN", "IMPORT"}
# Run a program and match its outcome, written with "=" as well.
RUN_BY_ASSIGNMENT = {"PROGRAM", "RESULT"}
MATCH_OPS = {"==", "!="}
ASSIGN_OPS = {"=", "+=", "-=", ":="}

PAIR = re.compile(r'\s*([A-Z_]+)(?:\{([^}]+)\})?\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*')


def line_errors(line):
    """The faults of one rule line, empty when it is sound."""
    errors = []
    pos = 0
    pairs = 0
    while pos < len(line):
        m = PAIR.match(line, pos)
        if not m:
            return [f"cannot read a KEY OP \"value\" pair at column {pos + 1}"]
        key, attribute, op, _ = m.groups()
        pairs += 1
        if key not in MATCH_KEYS | ASSIGN_KEYS:
            errors.append(f"unknown key {key}")
        elif op in MATCH_OPS and key not in MATCH_KEYS:
            errors.append(f"{key} cannot be matched")
        elif op in ASSIGN_OPS and key not in ASSIGN_KEYS and not (op == "=" and key in RUN_BY_ASSIGNMENT):
            errors.append(f"{key} cannot be assigned")
        if attribute is None and key in KEYS_WITH_ATTRIBUTE - {"RUN", "IMPORT", "TEST", "SECLABEL"}:
            errors.append(f"{key} needs an {{attribute}}")
        pos = m.end()
        if pos < len(line):
            if line[pos] != ",":
                return errors + [f"expected a comma at column {pos + 1}"]
            pos += 1
            if not line[pos:].strip():
                return errors + ["a comma ends the line"]
    if pairs == 0:
        errors.append("empty rule")
    return errors


def file_errors(text):
    """The faults of a rule file; a line ending in a backslash goes on in the next."""
    errors = []
    rule, first = "", 0
    for number, raw in enumerate(text.splitlines(), start=1):
        if not rule:
            first = number
            if not raw.strip() or raw.strip().startswith("#"):
                continue
        if raw.endswith("\\"):
            rule += raw[:-1]
            continue
        rule += raw
        errors += [f"line {first}: {e}" for e in line_errors(rule.strip())]
        rule = ""
    if rule:
        errors.append(f"line {first}: the last line is continued into nothing")
    return errors


def self_test():
    sound = [
        'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="eb03", TAG+="uaccess"',
        'KERNEL=="hidraw*", MODE="0660", GROUP="plugdev"',
    ]
    broken = [
        'SUBSYSTEM=="hidraw" ATTRS{idVendor}=="eb03"',      # no comma
        'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="eb03",',    # trailing comma
        'SUBSYSTEM=="hidraw", TAG+=uaccess',                # unquoted value
        'SUBSYSTM=="hidraw"',                               # unknown key
        'ATTRS{idVendor}="eb03"',                           # ATTRS is match only
        'MODE=="0660"',                                     # MODE is assignment only
        'ATTRS=="eb03"',                                    # no attribute name
    ]
    failures = [r for r in sound if line_errors(r)] + [r for r in broken if not line_errors(r)]
    # A rule continued over two lines is read as one; a fault on its second line counts.
    if file_errors('# c\nSUBSYSTEM=="hidraw", \\\n  TAG+="uaccess"\n'):
        failures.append("a sound continued rule")
    if not file_errors('SUBSYSTEM=="hidraw", \\\n  TAG+=uaccess\n'):
        failures.append("a continued rule with an unquoted value")
    for rule in failures:
        print(f"self-test: misjudged {rule!r}", file=sys.stderr)
    return 1 if failures else 0


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    status = 0
    for path in argv:
        with open(path, encoding="utf-8") as f:
            for error in file_errors(f.read()):
                print(f"{path}: {error}", file=sys.stderr)
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
