#!/usr/bin/env python3
"""Records where gdb-multiarch stops in Tavro's demo program on QEMU's
lm3s6965evb, as the fixtures of the main window's session tests:
tests/data/mainwindow/gdb_demo.txt, the address of "break *main" and the
source lines that 24 "next"s from there reach; and
tests/data/mainwindow/gdb_demo_trace.txt, the passes of "stepi" from the stop
at main until the first instruction of main.c's line that calls Stats_Add,
which is written as the end and not passed (one address a line, oldest first).

Usage: tests/mainwindow/record_gdb_demo.py BUILD_DIR [OUTPUT [TRACE_OUTPUT]]
Run it again after changing the demo program or the compiler."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import gdbqemu  # noqa: E402

NEXT_COUNT = 24
MAX_PASSES = 10000

# gdb connected to QEMU and stopped on main's first instruction.
AT_MAIN = r'''
import gdb
gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :%(port)d")
gdb.execute("break *main")
gdb.execute("continue")
out = []
'''

STOPS_SCRIPT = AT_MAIN + r'''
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

TRACE_SCRIPT = AT_MAIN + r'''
def pc():
    return int(gdb.parse_and_eval("$pc")) & 0xFFFFFFFF
def at_end(sal):
    return sal.line == %(endline)d and sal.symtab is not None and sal.symtab.filename.endswith("main.c")
while len(out) < %(max)d and not at_end(gdb.find_pc_line(pc())):
    out.append("%%x" %% pc())
    gdb.execute("stepi", to_string=True)
if len(out) == %(max)d:
    raise SystemExit("the line was not reached")
with open(%(outfile)r, "w") as fh:
    fh.write("end %%x\n%%s\n" %% (pc(), "\n".join(out)))
gdb.execute("kill")
'''


def record(elf, script, values, output, what, timeout):
    """Runs the script on the demo and writes what it found to output under a header line."""
    body = gdbqemu.run_gdb_script(
        "cm3", elf, lambda port, outfile: script % dict(values, port=port, outfile=outfile), "found.txt", timeout)
    with open(output, "w") as fh:
        fh.write("# %s; written by tests/mainwindow/record_gdb_demo.py.\n" % what)
        fh.write(body)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    data = os.path.join(here, "..", "data", "mainwindow")
    elf = os.path.join(build_dir, "examples", "demo", "demo.elf")
    record(elf, STOPS_SCRIPT, {"count": NEXT_COUNT}, sys.argv[2] if len(sys.argv) > 2 else os.path.join(data, "gdb_demo.txt"),
           "Where gdb-multiarch stops in the demo on QEMU", 120)
    endline = gdbqemu.line_of("Stats_Add(&g_SpeedStats", os.path.join(here, "..", "..", "examples", "demo", "src", "main.c"))
    record(elf, TRACE_SCRIPT, {"endline": endline, "max": MAX_PASSES},
           sys.argv[3] if len(sys.argv) > 3 else os.path.join(data, "gdb_demo_trace.txt"),
           "Passes of gdb-multiarch's stepi through the demo on QEMU from the stop at main", 300)


if __name__ == "__main__":
    main()
