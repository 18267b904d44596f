#!/usr/bin/env python3
"""Prints the dependencies Ninja recorded from the compiler's dependency files (its .ninja_deps
log) in the form of `ninja -t deps`: each output, then one indented line per file it was built
from. Reads the log only: unlike `ninja -t deps`, it may run while Ninja is building (a record
still being written at the end of the log is left out) and never rewrites the log.

    ninja-deps.py <build folder>/.ninja_deps
"""
import struct
import sys


def read_log(path):
    with open(path, "rb") as f:
        data = f.read()
    header = b"# ninjadeps\n"
    if not data.startswith(header) or len(data) < len(header) + 4:
        raise SystemExit(f"{path}: not a Ninja deps log")
    (version,) = struct.unpack_from("<i", data, len(header))
    if version not in (3, 4):
        raise SystemExit(f"{path}: deps log version {version} is not known")
    mtime_words = 2 if version == 4 else 1
    paths = []
    deps = {}
    offset = len(header) + 4
    while offset + 4 <= len(data):
        (size,) = struct.unpack_from("<I", data, offset)
        is_deps = bool(size & 0x80000000)
        size &= 0x7FFFFFFF
        start = offset + 4
        if start + size > len(data):
            break  # still being written
        record = data[start:start + size]
        offset = start + size
        if is_deps:
            words = struct.unpack_from(f"<{size // 4}i", record)
            out = words[0]
            ids = words[1 + mtime_words:]
            if all(0 <= i < len(paths) for i in ids + (out,)):
                deps[out] = ids  # a later record of an output replaces the earlier one
        else:
            name = record[:-4].rstrip(b"\0")
            (checksum,) = struct.unpack_from("<I", record, size - 4)
            if checksum != (~len(paths)) & 0xFFFFFFFF:
                break  # a damaged record: nothing after it can be trusted
            paths.append(name.decode("utf-8", "surrogateescape"))
    return paths, deps


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    paths, deps = read_log(sys.argv[1])
    out = sys.stdout
    for target in sorted(deps, key=lambda i: paths[i]):
        ids = deps[target]
        out.write(f"{paths[target]}: #deps {len(ids)}\n")
        for i in ids:
            out.write(f"    {paths[i]}\n")
        out.write("\n")


if __name__ == "__main__":
    main()
