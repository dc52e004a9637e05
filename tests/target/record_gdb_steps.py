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
import socket
import subprocess
import sys
import tempfile

# function, program, core, optimisation, DWARF version, number of "next"s, stop marker
CASES = [
    ("main", "basic", "cm3", "O0", 5, 20, "LINE:main_loop"),
    ("main", "basic", "cm3", "O2", 5, 20, "LINE:main_loop"),
    ("main", "basic", "rv32", "O0", 5, 20, "LINE:main_loop"),
    ("main", "basic", "rv32", "O2", 5, 20, "LINE:main_loop"),
    ("SumArray", "basic", "cm3", "O0", 5, 20, None),
    ("SumArray", "basic", "rv32", "O0", 5, 20, None),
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


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def line_of(marker, source):
    with open(source) as fh:
        for n, text in enumerate(fh, 1):
            if marker in text:
                return n
    raise SystemExit("marker %s not found in %s" % (marker, source))


def record(build_dir, src_dir, case):
    func, prog, core, opt, dwarf, count, stop = case
    stopline = line_of(stop, os.path.join(src_dir, prog + ".c")) if stop else -1
    elf = os.path.join(build_dir, "programs", "%s-%s-%s-dwarf%d.elf" % (prog, core, opt, dwarf))
    port = free_port()
    if core == "rv32":
        qemu = ["qemu-system-riscv32", "-M", "sifive_e"]
    else:
        qemu = ["qemu-system-arm", "-M", "lm3s6965evb"]
    qemu += ["-nographic", "-monitor", "none", "-serial", "none", "-kernel", elf, "-S", "-gdb", "tcp::%d" % port]
    proc = subprocess.Popen(qemu, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with tempfile.TemporaryDirectory() as tmp:
            outfile = os.path.join(tmp, "steps.txt")
            script = os.path.join(tmp, "record.py")
            with open(script, "w") as fh:
                fh.write(GDB_SCRIPT % {"port": port, "func": func, "count": count, "stopline": stopline,
                                        "outfile": outfile})
            run = subprocess.run(["gdb-multiarch", "-batch", "-nx", "-x", script, elf], timeout=120,
                                 capture_output=True, text=True)
            if not os.path.exists(outfile):
                raise SystemExit("gdb failed for %s:\n%s%s" % (elf, run.stdout, run.stderr))
            with open(outfile) as fh:
                body = fh.read()
    finally:
        proc.kill()
        proc.wait()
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
