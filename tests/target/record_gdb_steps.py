#!/usr/bin/env python3
"""Records the source lines that gdb's "next" reaches in a test function, as
fixtures of the step-over tests (tests/data/target/gdb_steps.txt).

For every case the program runs on QEMU (lm3s6965evb for Cortex-M3,
sifive_e for RV32) under gdb-multiarch, stops at the function (after its
prologue) and steps with "next" until the function is left, the count is
reached or the line of the stop marker is reached (gdb's "next" never ends on
a one-line endless loop); each stop's pc and line are written.

Usage: tests/target/record_gdb_steps.py BUILD_DIR [OUTPUT]
Run it again after changing the test programs or the compilers."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import gdbqemu  # noqa: E402

# function, program, core, optimisation, DWARF version, number of "next"s, stop marker
CASES = [
    ("main", "basic", "cm3", "O0", 5, 20, "LINE:main_loop"),
    ("main", "basic", "cm3", "O2", 5, 20, "LINE:main_loop"),
    ("main", "basic", "rv32", "O0", 5, 20, "LINE:main_loop"),
    ("main", "basic", "rv32", "O2", 5, 20, "LINE:main_loop"),
    ("SumArray", "basic", "cm3", "O0", 5, 20, None),
    ("SumArray", "basic", "rv32", "O0", 5, 20, None),
    # A user-like C++ program: std::sort with a comparator, a call through std::function.
    ("main", "user/inventory", "cm3", "O0", 5, 20, "user:end"),
    ("main", "user/inventory", "cm3", "O2", 5, 11, "user:end"),
]

GDB_SCRIPT = r'''
import gdb
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :%(port)d")
gdb.execute("break %(func)s")
gdb.execute("continue")
out = []
def where(kind):
    f = gdb.newest_frame()
    sal = f.find_sal()
    out.append("%%s pc=0x%%x line=%%d func=%%s" %% (kind, f.pc(), sal.line, f.name() or "??"))
    return f.name()
where("start")
for _ in range(%(count)d):
    if gdb.newest_frame().find_sal().line == %(stopline)d:
        break
    gdb.execute("next", to_string=True)
    if where("next") != %(func)r:
        break
with open(%(outfile)r, "w") as fh:
    fh.write("\n".join(out) + "\n")
gdb.execute("kill")
'''


def record(build_dir, src_dir, case):
    func, prog, core, opt, dwarf, count, stop = case
    stopline = gdbqemu.line_of(stop, gdbqemu.source_of(src_dir, prog)) if stop else -1
    elf = gdbqemu.program_path(build_dir, prog, core, opt, dwarf)
    body = gdbqemu.run_gdb_script(
        core, elf,
        lambda port, outfile: GDB_SCRIPT % {"port": port, "func": func, "count": count, "stopline": stopline,
                                            "outfile": outfile},
        "steps.txt", 120)
    return "case %s %s %s %s %d %s\n" % (func, prog, core, opt, dwarf, stop or "-") + body + "end\n"


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    src_dir = os.path.join(here, "..", "programs")
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "data", "target", "gdb_steps.txt")
    parts = ["# Lines reached by gdb-multiarch's \"next\" on QEMU; written by tests/target/record_gdb_steps.py.\n"]
    for case in CASES:
        parts.append(record(build_dir, src_dir, case))
    with open(output, "w") as fh:
        fh.write("".join(parts))


if __name__ == "__main__":
    main()
