#!/usr/bin/env python3
"""Records the values that gdb prints for a table of expressions over the
globals of the values test program, as fixtures of the expression tests
(tests/data/expr/gdb_values.txt).

Each program runs on QEMU (lm3s6965evb for Cortex-M, sifive_e for RV32)
under gdb-multiarch until it reaches main; then every expression is printed
with "print/d", so that both sides compare as decimal numbers. The tests read
the same globals from the program image (main does not change them).

Usage: tests/expr/record_gdb_values.py BUILD_DIR [OUTPUT]
Run it again after changing values.c or the compilers."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import gdbqemu  # noqa: E402

PROGRAMS = [("values", "cm3", "O0", 4), ("values", "cm0", "O2", 5), ("values", "rv32", "O0", 4)]

EXPRESSIONS = [
    "v_char", "v_schar", "v_uchar", "v_short", "v_ushort", "v_int", "v_uint", "v_long", "v_ulong",
    "v_llong", "v_ullong", "v_bool", "v_shade", "v_bytes[3]", "v_table[1][2]", "v_table[0][1]",
    "v_pair.first", "v_pair.second", "v_pairs[2].first", "v_pairs[1].second", "v_bits.flag",
    "v_bits.kind", "v_bits.delta", "v_bits.wide", "v_cell.word", "v_cell.halves[1]", "v_cell.bytes[0]",
    "*v_pint", "v_pint[0]", "*v_text", "v_text[1]", "v_head->pair.first", "v_head->next->pair.second",
    "v_head->next->next->shade", "v_nodes[1].bits.delta", "v_nodes[0].tag[1]", "v_nodes[1].cell.bytes[3]",
    "sizeof(v_pair)", "sizeof(v_table)", "sizeof(v_nodes)", "sizeof v_int",
    "v_int + 5", "v_int * 2", "v_int / 7", "v_int % 7", "v_uint >> 4", "v_uint & 0xFF00", "v_short | 1",
    "v_int < 0", "v_uint > v_int", "v_ullong == v_ullong2", "v_ullong < v_ullong2", "-v_short",
    "~v_uchar", "!v_bool", "(char)v_int", "v_pair.first + v_pair.second",
    "v_table[1][0] * v_table[0][2]", "&v_int == v_pint", "*(v_pint + 0)", "*(v_bytes + 2)",
    "v_bytes[v_bytes[5]]", "(v_head + 1)->pair.first", "v_limit", "v_int ^ v_uint",
    "v_schar << 3", "v_uchar & v_schar",
    # Pointer differences count elements.
    "&v_table[1][2] - &v_table[0][0]", "&v_pairs[2] - &v_pairs[0]", "&v_nodes[0] - &v_nodes[1]",
    # Division and remainder of unsigned 64-bit operands.
    "v_ullong / 2", "v_ullong % 1000", "v_ullong / v_uint", "v_ullong2 % v_ullong", "v_uint / 7",
    # Casts convert the value, whatever the object's size.
    "(int)v_short", "(long)v_schar", "(short)v_schar", "(uint32_t)v_ushort", "(int)v_float", "(long)v_double",
    "(int)v_bits.delta", "(uint8_t)v_ushort",
    # Parenthesised variables whose names end like type words are no casts.
    "(v_int) + 1", "(v_uchar) & 15", "*(v_pint)", "(v_pint)[0]", "sizeof(v_int)", "sizeof(v_uchar)",
]


GDB_SCRIPT = """
import gdb
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :%(port)d")
gdb.execute("break main")
gdb.execute("continue")
out = []
for e in %(exprs)r:
    try:
        v = gdb.execute("print/d " + e, to_string=True).split("=", 1)[1].strip()
        out.append(e + "\\t" + v)
    except gdb.error as err:
        pass
with open(%(outfile)r, "w") as fh:
    fh.write("\\n".join(out) + "\\n")
gdb.execute("kill")
"""


def record(elf, core):
    body = gdbqemu.run_gdb_script(
        core, elf,
        lambda port, outfile: GDB_SCRIPT % {"port": port, "exprs": EXPRESSIONS, "outfile": outfile},
        "values.txt", 120)
    return [l.split("\t", 1) for l in body.splitlines() if "\t" in l]


def main():
    build = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(__file__), "..", "data", "expr", "gdb_values.txt")
    lines = ["# program<TAB>expression<TAB>value printed by gdb (print/d) at main on QEMU"]
    for name, core, opt, dwarf in PROGRAMS:
        prog = f"{name}-{core}-{opt}-dwarf{dwarf}"
        for e, v in record(os.path.join(build, "programs", prog + ".elf"), core):
            lines.append(f"{prog}\t{e}\t{v}")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
