#!/usr/bin/env python3
"""Records the call stacks that gdb shows for the test programs on QEMU, as
fixtures of the call-stack unwinder tests (tests/data/expr/gdb_frames.txt).

For every case the program runs on QEMU (lm3s6965evb for Cortex-M3,
sifive_e for RV32) under gdb-multiarch, stops at a source line or function
after a number of hits (and, for a location "LINE+N", N machine instructions
further on), and gdb's frames are written: function, file, line,
pc, and the frame address of "info frame" (the canonical frame address).

Usage: tests/expr/record_gdb_frames.py BUILD_DIR [OUTPUT]
Run it again after changing the test programs or the compilers."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import gdbqemu  # noqa: E402

# name, program, core, optimisation, DWARF version, break location, hits
CASES = [
    ("recursion", "callstack", "cm3", "O0", 4, "LINE:leaf", 1),
    ("recursion", "callstack", "cm3", "O2", 4, "LINE:leaf", 1),
    ("recursion", "callstack", "cm0", "O2", 5, "LINE:leaf", 1),
    ("recursion", "callstack", "rv32", "O0", 4, "LINE:leaf", 1),
    ("recursion", "callstack", "rv32", "O2", 5, "LINE:leaf", 1),
    ("pointer", "callstack", "cm3", "O0", 5, "LINE:leaf", 2),
    ("pointer", "callstack", "cm3", "O2", 4, "LINE:leaf", 2),
    ("pointer", "callstack", "rv32", "O0", 5, "LINE:leaf", 2),
    ("pointer", "callstack", "rv32", "O2", 4, "LINE:leaf", 2),
    ("interrupt", "callstack", "cm3", "O0", 4, "LINE:tick", 1),
    ("interrupt", "callstack", "cm3", "O2", 5, "LINE:tick", 1),
    # A user-like C++ program: a callback through std::function, std::sort's comparator.
    ("function", "user/inventory", "cm3", "O0", 5, "user:scale", 1),
    ("function", "user/inventory", "cm3", "O2", 5, "user:scale", 1),
    ("comparator", "user/inventory", "cm3", "O0", 5, "user:compare", 3),
    ("comparator", "user/inventory", "cm3", "O2", 5, "user:compare", 3),
    # Inlined copies in inlined copies (-O2): a lambda inlined into a function template
    # inlined into main, at the template's call of the lambda, in the lambda's code and
    # in the template's own code after it ("+N": that many instructions on from the line).
    ("inlined", "inlining/filterapp", "cm3", "O2", 5, "user:lambda_body", 1),
    ("nested", "inlining/filterapp", "cm3", "O2", 5, "user:lambda_body+1", 1),
    ("nested", "inlining/filterapp", "cm3", "O2", 4, "user:lambda_body+1", 1),
    ("template", "inlining/filterapp", "cm3", "O2", 4, "user:lambda_body+2", 1),
    # The same C++ program on RV32: the inlined copies at -O2, the calls at -O0.
    ("nested", "inlining/filterapp", "rv32", "O2", 5, "user:lambda_body+1", 1),
    ("lambda", "inlining/filterapp", "rv32", "O0", 5, "user:lambda_body", 1),
    ("lambda", "inlining/filterapp", "cm3", "O0", 5, "user:lambda_body", 1),
]

GDB_SCRIPT = r'''
import gdb
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :%(port)d")
gdb.execute("break %(location)s")
for _ in range(%(hits)d):
    gdb.execute("continue")
for _ in range(%(steps)d):
    gdb.execute("stepi")
out = []
regs = gdb.newest_frame()
out.append("stop pc=0x%%x sp=0x%%x" %% (int(regs.read_register("pc")), int(regs.read_register("sp"))))
f = gdb.newest_frame()
level = 0
while f is not None and level < 50:
    gdb.execute("frame %%d" %% level, to_string=True)
    try:
        info = gdb.execute("info frame", to_string=True)
        m = re.search(r"frame at (0x[0-9a-f]+)", info)
        cfa = m.group(1) if m else "?"
    except gdb.error:
        # Some targets refuse registers that "info frame" asks for; the frame
        # address is the caller's stack pointer.
        older = f.older()
        cfa = "0x%%x" %% int(older.read_register("sp")) if older is not None else "?"
    sal = f.find_sal()
    name = f.name() or "??"
    if f.type() == gdb.SIGTRAMP_FRAME:
        name = "<signal handler called>"
    fname = os.path.basename(sal.symtab.filename) if sal.symtab else "?"
    out.append("frame %%d func=%%s file=%%s line=%%d pc=0x%%x cfa=%%s" %% (level, name, fname, sal.line, f.pc(), cfa))
    f = f.older()
    level += 1
bt = gdb.execute("bt", to_string=True)
for line in bt.splitlines():
    out.append("bt " + line)
with open(%(outfile)r, "w") as fh:
    fh.write("\n".join(out) + "\n")
gdb.execute("kill")
'''


def record(build_dir, src_dir, case):
    name, prog, core, opt, dwarf, where, hits = case
    elf = gdbqemu.program_path(build_dir, prog, core, opt, dwarf)
    location, _, steps = where.partition("+")
    if where.startswith("LINE:") or where.startswith("user:"):
        source = gdbqemu.source_of(src_dir, prog)
        location = "%s:%d" % (os.path.basename(source), gdbqemu.line_of(location, source))
    body = gdbqemu.run_gdb_script(
        core, elf,
        lambda port, outfile: "import os, re\n" + GDB_SCRIPT % {"port": port, "location": location, "hits": hits,
                                                                "steps": int(steps or 0), "outfile": outfile},
        "frames.txt", 60)
    head = "case %s %s %s %s %d %s %d\n" % (name, prog, core, opt, dwarf, where, hits)
    return head + body + "end\n"


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    src_dir = os.path.join(here, "..", "programs")
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "data", "expr", "gdb_frames.txt")
    parts = ["# Call stacks shown by gdb-multiarch on QEMU; written by tests/expr/record_gdb_frames.py.\n"]
    for case in CASES:
        parts.append(record(build_dir, src_dir, case))
    with open(output, "w") as fh:
        fh.write("".join(parts))


if __name__ == "__main__":
    main()
