#!/usr/bin/env python3
"""Records where gdb-multiarch's "finish" stops when it is given at the first
instruction of a function, as fixtures of the step-out tests
(tests/data/target/gdb_finish.txt).

For every case the program runs on QEMU (lm3s6965evb for Cortex-M3,
sifive_e for RV32) under gdb until the first instruction of the function
("break *FUNC"), or of a function inlined into its caller (its marked line);
then "finish" runs to the caller. The pc, line and function of both stops are
written; the caller's stop lies in the middle of its line (for inlined code:
where the PC has left it).

Usage: tests/target/record_gdb_finish.py BUILD_DIR [OUTPUT]
Run it again after changing the test programs or the compilers."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import gdbqemu  # noqa: E402

# function, program, core, optimisation, DWARF version[, marked line to stop at]
CASES = [
    ("Add", "basic", "cm3", "O0", 5),
    ("Add", "basic", "cm3", "O2", 5),
    ("Add", "basic", "rv32", "O0", 5),
    ("Add", "basic", "rv32", "O2", 5),
    # Code inlined into main (always_inline at -O0): finish leaves the inlined copy.
    ("Square", "basic", "cm3", "O0", 5, "LINE:square"),
    ("Square", "basic", "rv32", "O0", 5, "LINE:square"),
]

GDB_SCRIPT = r'''
import gdb
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :%(port)d")
gdb.execute("break %(location)s")
gdb.execute("continue")
out = []
def where(kind):
    f = gdb.newest_frame()
    sal = f.find_sal()
    out.append("%%s pc=0x%%x line=%%d func=%%s" %% (kind, f.pc(), sal.line, f.name() or "??"))
where("stop")
gdb.execute("delete")
gdb.execute("finish", to_string=True)
where("finish")
with open(%(outfile)r, "w") as fh:
    fh.write("\n".join(out) + "\n")
gdb.execute("kill")
'''


def record(build_dir, case):
    func, prog, core, opt, dwarf = case[:5]
    elf = gdbqemu.program_path(build_dir, prog, core, opt, dwarf)
    location = "*" + func
    if len(case) > 5:
        src = gdbqemu.source_of(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "programs"), prog)
        location = "%s:%d" % (os.path.basename(src), gdbqemu.line_of(case[5], src))
    body = gdbqemu.run_gdb_script(
        core, elf, lambda port, outfile: GDB_SCRIPT % {"port": port, "location": location, "outfile": outfile},
        "finish.txt", 120)
    return "case %s %s %s %s %d\n" % (func, prog, core, opt, dwarf) + body + "end\n"


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "data", "target", "gdb_finish.txt")
    parts = ["# Where gdb-multiarch's \"finish\" from a function's first instruction stops on QEMU;"
             " written by tests/target/record_gdb_finish.py.\n"]
    for case in CASES:
        parts.append(record(build_dir, case))
    with open(output, "w") as fh:
        fh.write("".join(parts))


if __name__ == "__main__":
    main()
