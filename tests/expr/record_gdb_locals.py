#!/usr/bin/env python3
"""Records the values that gdb prints for the parameters and locals of
v_locals in the values test program, and a table of expressions over them,
as fixtures of the expression tests on the emulated target
(tests/data/expr/gdb_locals.txt).

Each program runs on QEMU (lm3s6965evb for Cortex-M, sifive_e for RV32)
under gdb-multiarch to the line marked LINE:locals; the stop's pc and sp are
written, then every expression of frame 0 (v_locals) and frame 1 (main) is
printed with "print/d", so that both sides compare as decimal numbers.

Usage: tests/expr/record_gdb_locals.py BUILD_DIR [OUTPUT]
Run it again after changing values.c or the compilers."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import gdbqemu  # noqa: E402

PROGRAMS = [("values", "cm3", "O0", 5), ("values", "rv32", "O0", 5), ("values", "cm3", "O2", 5), ("values", "rv32", "O2", 5)]

# The optimised programs: the names alone (gdb itself fails on some
# expressions over their optimised-out locals).
OPTIMISED = [(0, ["count", "scale", "mark", "src->first", "src->second", "total", "big", "local.first",
                  "local.second", "shade", "word[3]"]), (1, ["v_limit"])]

# frame number, expressions
EXPRESSIONS = [
    (0, ["count", "scale", "mark", "*src", "src->first", "src->second", "total", "big", "word[0]", "word[3]",
         "local.first", "local.second", "shade", "ptr->first", "(*ptr).second", "ptr == &local",
         "sizeof(word)", "sizeof local", "sizeof big", "count * scale + mark", "big >> 32", "big & 0xFFFF",
         "(char)mark", "-scale", "~count", "word[1] - word[0]", "*(word + 2)", "src->first + local.first",
         "shade == 9", "shade == SHADE_LIGHT", "SHADE_MID + count", "(int)SHADE_DARK", "count > 2 && mark > 100", "v_int + count", "&local.first == &ptr->first"]),
    (1, ["spin", "v_limit"]),
]

GDB_SCRIPT = """
import gdb
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :%(port)d")
gdb.execute("break values.c:%(line)d")
gdb.execute("continue")
f = gdb.newest_frame()
out = ["stop\\t0x%%x\\t0x%%x" %% (int(f.read_register("pc")), int(f.read_register("sp")))]
for frame, exprs in %(exprs)r:
    gdb.execute("frame %%d" %% frame, to_string=True)
    for e in exprs:
        try:
            v = gdb.execute("print/d " + e, to_string=True).split("=", 1)[1].strip()
            out.append("%%d\\t%%s\\t%%s" %% (frame, e, v))
        except gdb.error:
            pass
with open(%(outfile)r, "w") as fh:
    fh.write("\\n".join(out) + "\\n")
gdb.execute("kill")
"""


def record(elf, core, line, exprs):
    body = gdbqemu.run_gdb_script(
        core, elf,
        lambda port, outfile: GDB_SCRIPT % {"port": port, "line": line, "exprs": exprs, "outfile": outfile},
        "locals.txt", 120)
    return [l.split("\t") for l in body.splitlines() if "\t" in l]


def main():
    build = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "data", "expr", "gdb_locals.txt")
    line = gdbqemu.line_of("LINE:locals", os.path.join(here, "..", "programs", "values.c"))
    lines = ["# program<TAB>stop<TAB>pc<TAB>sp, then program<TAB>frame<TAB>expression<TAB>value printed by gdb "
             "(print/d) at LINE:locals of values.c on QEMU"]
    for name, core, opt, dwarf in PROGRAMS:
        prog = f"{name}-{core}-{opt}-dwarf{dwarf}"
        for fields in record(gdbqemu.program_path(build, name, core, opt, dwarf), core, line,
                             EXPRESSIONS if opt == "O0" else OPTIMISED):
            lines.append("\t".join([prog] + fields))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
