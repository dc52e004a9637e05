#!/usr/bin/env python3
"""Records the bytes of the .data section that gdb-multiarch's "dump binary
memory" writes for test programs stopped at the first instruction of main on
QEMU, as the fixture of the memory window's save test
(tests/data/memory/gdb_data_dump.txt).

The range is the one gdb's "info files" gives for .data. Each line of the
fixture: program, start, size and the bytes in hexadecimal.

Usage: tests/views/memory/record_gdb_data_dump.py BUILD_DIR [OUTPUT]
Run it again after changing values.c or the compilers."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import gdbqemu  # noqa: E402

PROGRAMS = [("values", "cm3", "O0", 5)]

GDB_SCRIPT = """
import gdb, os
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :%(port)d")
gdb.execute("break *main")
gdb.execute("continue")
start = end = None
for line in gdb.execute("info files", to_string=True).splitlines():
    parts = line.split()
    if len(parts) >= 5 and parts[1] == "-" and parts[4] == ".data":
        start, end = int(parts[0], 16), int(parts[2], 16)
dump = %(outfile)r + ".bin"
gdb.execute("dump binary memory %%s 0x%%x 0x%%x" %% (dump, start, end))
with open(dump, "rb") as fh:
    data = fh.read()
with open(%(outfile)r, "w") as fh:
    fh.write("0x%%x\\t0x%%x\\t%%s\\n" %% (start, end - start, data.hex()))
gdb.execute("kill")
"""


def main():
    build = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "memory", "gdb_data_dump.txt")
    lines = ["# program<TAB>start<TAB>size<TAB>bytes of .data written by gdb's dump binary memory at main on QEMU"]
    for name, core, opt, dwarf in PROGRAMS:
        elf = gdbqemu.program_path(build, name, core, opt, dwarf)
        body = gdbqemu.run_gdb_script(
            core, elf, lambda port, outfile: GDB_SCRIPT % {"port": port, "outfile": outfile}, "dump.txt", 120)
        lines.append("%s-%s-%s-dwarf%d\t%s" % (name, core, opt, dwarf, body.strip()))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
