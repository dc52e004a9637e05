#!/usr/bin/env python3
"""Records the source lines that gdb's "next" and "step" reach in a test
function, as fixtures of the step tests (tests/data/target/gdb_steps.txt).

For every case the program runs on QEMU (lm3s6965evb for Cortex-M3,
sifive_e for RV32) under gdb-multiarch, stops at the function (after its
prologue) or at the line of a start marker, and steps with "next" until the
function is left, the count is reached or the line of the stop marker is
reached (gdb's "next" never ends on a one-line endless loop), or with "step"
the given count of times, into the functions called and back; each stop's pc,
line and function are written.

Usage: tests/target/record_gdb_steps.py BUILD_DIR [OUTPUT]
Run it again after changing the test programs or the compilers."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import gdbqemu  # noqa: E402

# function, program, core, optimisation, DWARF version, number of steps, stop
# marker, and for "step" cases the command and the start marker
CASES = [
    ("main", "basic", "cm3", "O0", 5, 20, "LINE:main_loop"),
    ("main", "basic", "cm3", "O2", 5, 20, "LINE:main_loop"),
    ("main", "basic", "rv32", "O0", 5, 20, "LINE:main_loop"),
    ("main", "basic", "rv32", "O2", 5, 20, "LINE:main_loop"),
    ("SumArray", "basic", "cm3", "O0", 5, 20, None),
    ("SumArray", "basic", "rv32", "O0", 5, 20, None),
    # A user-like C++ program: std::sort with a comparator, a call through std::function.
    ("main", "user/inventory", "cm3", "O0", 5, 20, "user:end"),
    ("main", "user/inventory", "cm3", "O2", 5, 20, "user:end"),
    # Step into functions: past the prologue, on the first line of the body.
    # At -O2 only up to the first step into an inlined call (gdb's next step
    # stops at the same address inside the inlined function).
    ("main", "scopes", "cm3", "O0", 5, 12, None, "step", None),
    ("main", "user/inventory", "cm3", "O0", 5, 6, None, "step", "user:checksum"),
    ("main", "user/inventory", "cm3", "O2", 5, 2, None, "step", "user:checksum"),
    ("main", "basic", "rv32", "O0", 5, 6, None, "step", "LINE:main_add"),
    ("main", "basic", "rv32", "O2", 5, 2, None, "step", "LINE:main_add"),
    # A C++ program on RV32 (templates, a lambda, header inline functions, a tail call; at
    # -O0: at -O2 gdb's "next" stops where inlined copies interleaved with the loop begin).
    ("main", "inlining/filterapp", "rv32", "O0", 5, 20, "user:end"),
    ("main", "inlining/filterapp", "rv32", "O0", 5, 10, None, "step", None),
]

GDB_SCRIPT = r'''
import gdb
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :%(port)d")
gdb.execute("break %(start)s")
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
    gdb.execute("%(cmd)s", to_string=True)
    if where("%(cmd)s") != %(func)r and "%(cmd)s" == "next":
        break
with open(%(outfile)r, "w") as fh:
    fh.write("\n".join(out) + "\n")
gdb.execute("kill")
'''


def record(build_dir, src_dir, case):
    func, prog, core, opt, dwarf, count, stop = case[:7]
    cmd, start_marker = case[7:] if len(case) > 7 else ("next", None)
    stopline = gdbqemu.line_of(stop, gdbqemu.source_of(src_dir, prog)) if stop else -1
    start = func
    if start_marker:
        source = gdbqemu.source_of(src_dir, prog)
        start = "%s:%d" % (os.path.basename(source), gdbqemu.line_of(start_marker, source))
    elf = gdbqemu.program_path(build_dir, prog, core, opt, dwarf)
    body = gdbqemu.run_gdb_script(
        core, elf,
        lambda port, outfile: GDB_SCRIPT % {"port": port, "func": func, "count": count, "stopline": stopline,
                                            "start": start, "cmd": cmd, "outfile": outfile},
        "steps.txt", 120)
    return ("case %s %s %s %s %d %s%s\n" % (func, prog, core, opt, dwarf, stop or "-", " step" if cmd == "step" else "") +
            body + "end\n")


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
