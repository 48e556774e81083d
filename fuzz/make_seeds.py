#!/usr/bin/env python3
"""Writes the small seed corpora in corpus/<target>/ (run from anywhere).

Seeds sit on the boundaries the parsers care about: trailer sizes one below,
at and one above each layout, program module counts 0/16/17/100/101/huge,
records that just fit or just overrun, every bootloader layout class."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def word(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def checksum(data):
    # FrameChecksum: sum of data[i] XOR (i mod 256), 32-bit.
    return sum(b ^ (i & 0xFF) for i, b in enumerate(data)) & 0xFFFFFFFF


def image(payload, trailer_words):
    body = payload + b"".join(word(w) for w in trailer_words)
    return body + word(checksum(body))


def images():
    seeds = {}
    payload = bytes(range(20))
    seeds["boot_ok"] = image(payload, [131, 0])
    seeds["flash_ok"] = image(payload, [205])
    for count in (0, 1, 16, 17, 100, 101, 0xFFFFFFFF):
        shown = count if count <= 100 else 2
        seeds["prog_%d" % count] = image(payload, [100 + i for i in reversed(range(shown))] + [count])
        # Exactly the trailer, and one byte short of it.
        bare = b"".join(word(100 + i) for i in reversed(range(shown))) + word(count) + word(0)
        seeds["prog_%d_bare" % count] = bare
        seeds["prog_%d_short" % count] = bare[1:]
    for size in (0, 3, 4, 7, 8, 9, 11, 12, 13):
        seeds["size_%d" % size] = bytes(range(size))
    return seeds


def records():
    def record(header, kind, sub, body):
        head = bytes([header]) + struct.pack("<H", header + len(body)) + bytes([kind, sub]) + bytes(header - 5)
        return head + body

    text = record(6, 4, 7, b"Bremsen |a gepr\xF5ft\r~")
    other = record(8, 3, 1, b"\x00\x01\x02")
    return {
        "one_text": text,
        "mixed": other + text + other + text,
        "zero_length": text + b"\x06\x00\x00\x04\x07\x00",
        "overrun": text + b"\x06\xff\x00\x04\x07\x00abc",
        "header_past_length": b"\x20\x08\x00\x04\x07\x00\x00\x00",
        "two_bytes": b"\x06\x01",
    }


def prefixed(prefix, seeds):
    return {name: bytes(prefix) + data for name, data in seeds.items()}


def replies():
    seeds = {}
    for klass in range(4):
        for count in (0, 2, 8, 9, 13, 14, 16, 17, 255):
            reply = bytes([0, 5, count, 0, 0, 0]) + b"".join(word(100 + i) for i in range(14)) + bytes(2)
            seeds["class%d_count%d" % (klass, count)] = bytes([klass]) + word(150) + reply + reply
    return seeds


def tester():
    seeds = {}
    log = records()["mixed"]
    for klass in range(5):
        for modules, flash in ((2, 1), (16, 13), (17, 14), (40, 40)):
            ident = bytes([klass, 6]) + word(4711) + bytes([modules]) + word(123) * modules
            ident += bytes([flash]) + word(200) * flash
            body = ident + struct.pack("<H", len(log)) + log + bytes([61, 0]) + struct.pack("<H", 1024)
            seeds["class%d_%d_%d_model" % (klass, modules, flash)] = body
            # Then replies: keep echo with a huge chunk count, short read, time-out.
            seeds["class%d_%d_%d_hostile" % (klass, modules, flash)] = body + bytes([1, 200]) + bytes(63) + bytes([3, 5, 4])
    return seeds


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def main():
    write("image_trailer_fuzz", images())
    file_seeds = {}
    few = {n: d for n, d in images().items() if n in ("boot_ok", "flash_ok", "prog_16", "prog_101", "prog_17_short", "size_8")}
    for kind in range(3):
        for offset in (3, 4, 5):  # capacity one below, at, one above the file size
            file_seeds.update(prefixed([kind, offset, 0], {"k%d_o%d_%s" % (kind, offset, n): d for n, d in few.items()}))
    file_seeds.update(prefixed([1, 4, 3], {"unchanged_" + n: d for n, d in few.items()}))
    write("image_file_fuzz", file_seeds)
    write("log_records_fuzz", prefixed([0], records()) | prefixed([1], {"stop_" + n: d for n, d in records().items()}))
    write("replace_all_fuzz", {
        "umlaut": bytes([2, 2]) + b"|aae" + b"Gr|u\xE1e |a|a\r\r~",
        "empty_pattern": bytes([0, 3]) + b"xyzabc",
        "zero_bytes": bytes([1, 1]) + b"\x00\x01a\x00b\x00",
        "overlap": bytes([2, 1]) + b"aaXaaaaa",
        "grow": bytes([1, 16]) + b"\r" + b"0123456789abcdef" + b"\r" * 40,
    })
    write("identity_replies_fuzz", replies())
    write("tester_replies_fuzz", tester())
    versions = (b'{"bootloader":250,"modules":[' + b",".join([b"100"] * 16) + b'],"flash":[' +
                b",".join([b"100"] * 13) + b"]}")
    head = b'"time":"2026-12-16T11:52:24Z","program":"command line","serial":4711,"hw_revision":6,'
    write("history_record_fuzz", {
        "update": b'{"format_version":1,' + head + b'"job":"update","before":' + versions + b',"after":' + versions +
                  b',"files":[{"target":"flash.bmw","name":"/fw/demo.bmw","size":6152,"checksum":819838}],'
                  b'"completed":[],"outcome":"failed","step":"FlashData","reason":"no reply in time"}',
        "log_unversioned": b"{" + head + b'"job":"log download","log_file":"/tmp/s.log","bytes":368,'
                           b'"outcome":"done","step":null,"reason":null}',
        "report_escapes": b'{"format_version":1,' + head + b'"job":"report","report":"/fw/\\u00e4\\"x\\n",'
                          b'"outcome":"done","step":null,"reason":null}',
        "later_layout": b'{"format_version":2,' + head + b'"job":"report","outcome":"done"}',
    })


if __name__ == "__main__":
    main()
