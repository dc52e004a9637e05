#!/usr/bin/env python3
"""Records the instruction trace of the flow test program on QEMU (lm3s6965evb
for the Cortex-M3, sifive_e for RV32) with gdb-multiarch's "stepi", as the
fixture of the trace and code profile tests
(tests/data/mainwindow/gdb_trace.txt).

For each build (both cores, -O0 and -O2) the core is stepped from the
program's entry point (QEMU's boot code before it is not recorded) until it
reaches the first instruction of main's endless loop, which is written as the
end and not passed. Each pass is
written as its address and a mark: "-" for an instruction without a
condition, "x" for a conditional instruction that executed and "s" for one
that was fetched and not executed. Conditional are the instructions of an IT
block (their condition comes from the IT state in xPSR and is tested against
the flags there) and the conditional branches, CBZ and CBNZ and the RISC-V
branches (not executed when the next instruction is the one behind them).

Usage: tests/mainwindow/record_gdb_trace.py BUILD_DIR [OUTPUT]
Run it again after changing the flow program or the compiler."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import gdbqemu  # noqa: E402

BUILDS = [("cm3", "O0"), ("cm3", "O2"), ("rv32", "O0"), ("rv32", "O2")]
MAX_PASSES = 20000

GDB_SCRIPT = r'''
import gdb
import re
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :%(port)d")
arch = gdb.selected_frame().architecture()
if %(thumb)s:
    branch = re.compile(r"^(b(eq|ne|cs|cc|hs|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)(\.[nw])?|cbn?z)$")
else:
    branch = re.compile(r"^(c\.)?b(eq|ne|lt|ge|ltu|geu|gt|le|gtu|leu)z?$")

def holds(cond, psr):
    n, z, c, v = (psr >> 31) & 1, (psr >> 30) & 1, (psr >> 29) & 1, (psr >> 28) & 1
    r = [z == 1, c == 1, n == 1, v == 1, c == 1 and z == 0, n == v, n == v and z == 0, True][cond >> 1]
    return r if (cond & 1) == 0 or cond == 15 else not r

def reg(name):
    return int(gdb.parse_and_eval("$" + name)) & 0xFFFFFFFF

out = []
pc = reg("pc")
while pc != %(entry)d:
    gdb.execute("stepi", to_string=True)
    pc = reg("pc")
for _ in range(%(max)d):
    sal = gdb.find_pc_line(pc)
    if sal.line == %(endline)d and sal.symtab and sal.symtab.filename.endswith("flow.c"):
        break
    psr = reg("xpsr") if %(thumb)s else 0
    it = ((psr >> 8) & 0xFC) | ((psr >> 25) & 3)
    insn = arch.disassemble(pc)[0]
    gdb.execute("stepi", to_string=True)
    nxt = reg("pc")
    mnemonic = insn["asm"].split()[0]
    if it & 0xF:
        mark = "x" if holds(it >> 4, psr) else "s"
    elif branch.match(mnemonic):
        mark = "s" if nxt == pc + insn["length"] else "x"
    else:
        mark = "-"
    out.append("%%x %%s" %% (pc, mark))
    pc = nxt
else:
    raise SystemExit("the endless loop was not reached")
with open(%(outfile)r, "w") as fh:
    fh.write("end %%x\n" %% pc)
    fh.write("\n".join(out) + "\n")
gdb.execute("kill")
'''


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "data", "mainwindow", "gdb_trace.txt")
    text = ["# Passes of gdb-multiarch's stepi through the flow program on QEMU; written by "
            "tests/mainwindow/record_gdb_trace.py.\n"]
    endline = gdbqemu.line_of("for (;;) {", os.path.join(here, "..", "programs", "flow.c"))
    for core, opt in BUILDS:
        elf = gdbqemu.program_path(build_dir, "flow", core, opt, 4)
        with open(elf, "rb") as fh:
            entry = struct.unpack_from("<I", fh.read(0x1C), 0x18)[0] & ~1
        values = {"max": MAX_PASSES, "endline": endline, "thumb": core == "cm3", "entry": entry}
        body = gdbqemu.run_gdb_script(
            core, elf, lambda port, outfile: GDB_SCRIPT % dict(values, port=port, outfile=outfile), "trace.txt", 600)
        text.append("program flow %s %s\n" % (core, opt))
        text.append(body)
    with open(output, "w") as fh:
        fh.write("".join(text))


if __name__ == "__main__":
    main()
