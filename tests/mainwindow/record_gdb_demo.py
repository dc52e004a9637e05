#!/usr/bin/env python3
"""Records where gdb-multiarch stops in Tavro's demo program on QEMU's
lm3s6965evb, as the fixture of the main window's session tests
(tests/data/mainwindow/gdb_demo.txt): the address of "break *main" and the
source lines that 24 "next"s from there reach.

Usage: tests/mainwindow/record_gdb_demo.py BUILD_DIR [OUTPUT]
Run it again after changing the demo program or the compiler."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import gdbqemu  # noqa: E402

NEXT_COUNT = 24

GDB_SCRIPT = r'''
import gdb
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :%(port)d")
gdb.execute("break *main")
gdb.execute("continue")
out = []
def where(kind):
    f = gdb.newest_frame()
    sal = f.find_sal()
    out.append("%%s pc=0x%%x line=%%d func=%%s" %% (kind, f.pc(), sal.line, f.name() or "??"))
where("break")
for _ in range(%(count)d):
    gdb.execute("next", to_string=True)
    where("next")
with open(%(outfile)r, "w") as fh:
    fh.write("\n".join(out) + "\n")
gdb.execute("kill")
'''


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "data", "mainwindow", "gdb_demo.txt")
    elf = os.path.join(build_dir, "examples", "demo", "demo.elf")
    body = gdbqemu.run_gdb_script(
        "cm3", elf, lambda port, outfile: GDB_SCRIPT % {"port": port, "count": NEXT_COUNT, "outfile": outfile},
        "demo.txt", 120)
    with open(output, "w") as fh:
        fh.write("# Where gdb-multiarch stops in the demo on QEMU; written by tests/mainwindow/record_gdb_demo.py.\n")
        fh.write(body)


if __name__ == "__main__":
    main()
