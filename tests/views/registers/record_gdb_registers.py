#!/usr/bin/env python3
"""Records the registers that gdb shows ("info registers") for test programs
stopped at the first instruction of main on QEMU, and those of the caller's
frame ("frame 1") when stopped at the first instruction of Multiply and after
its prologue, as fixtures of the register model and window tests
(tests/data/registers/gdb_registers.txt; the caller's lines name the program
with "@frame1" appended, and "@frame1body" for the stop after the prologue).

In frame 1 gdb shows the return address as pc, the stack pointer of the
caller, the registers the callee saved from their save slots, and every other
register (the link register among them) with the value it has in frame 0:
"same value", never "<not saved>", on both cores.

Each program runs on QEMU (lm3s6965evb for Cortex-M, sifive_e for RV32) under
gdb-multiarch until it reaches the address of main; then every register line
of "info registers" is written with its value in hexadecimal.

Usage: tests/views/registers/record_gdb_registers.py BUILD_DIR [OUTPUT]
Run it again after changing basic.c or the compilers."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import gdbqemu  # noqa: E402

PROGRAMS = [("basic", "cm3", "O0", 5), ("basic", "rv32", "O0", 5)]

GDB_SCRIPT = """
import gdb
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :%(port)d")
gdb.execute("break %(stop)s")
gdb.execute("continue")
gdb.execute("frame %(frame)d")
out = []
for line in gdb.execute("info registers", to_string=True).splitlines():
    parts = line.split()
    if len(parts) >= 2 and parts[1].startswith("0x"):
        out.append(parts[0] + "\\t" + parts[1])
with open(%(outfile)r, "w") as fh:
    fh.write("\\n".join(out) + "\\n")
gdb.execute("kill")
"""


def record(elf, core, stop="*main", frame=0):
    body = gdbqemu.run_gdb_script(
        core, elf,
        lambda port, outfile: GDB_SCRIPT % {"port": port, "outfile": outfile, "stop": stop, "frame": frame},
        "regs.txt", 120)
    return [l.split("\t", 1) for l in body.splitlines() if "\t" in l]


def main():
    build = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(__file__), "..", "..", "data", "registers", "gdb_registers.txt")
    lines = ["# program<TAB>register<TAB>value shown by gdb (info registers) at the first instruction of main on QEMU;",
             "# program@frame1: in frame 1 (the caller) at the first instruction of Multiply;",
             "# program@frame1body: in frame 1 at gdb's breakpoint on Multiply (after its prologue)"]
    for name, core, opt, dwarf in PROGRAMS:
        prog = f"{name}-{core}-{opt}-dwarf{dwarf}"
        elf = gdbqemu.program_path(build, name, core, opt, dwarf)
        for reg, value in record(elf, core):
            lines.append(f"{prog}\t{reg}\t{value}")
        for reg, value in record(elf, core, "*Multiply", 1):
            lines.append(f"{prog}@frame1\t{reg}\t{value}")
        for reg, value in record(elf, core, "Multiply", 1):
            lines.append(f"{prog}@frame1body\t{reg}\t{value}")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
