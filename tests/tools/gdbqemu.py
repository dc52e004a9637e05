"""Runs a test program on QEMU under gdb-multiarch for the fixture recorders
(tests/expr/record_gdb_frames.py, tests/target/record_gdb_steps.py).

QEMU starts halted with its gdb stub on a free local port (lm3s6965evb for the
Cortex-M cores, sifive_e for RV32); gdb runs a Python script in batch mode that
writes its findings to a file, whose text is returned."""

import os
import socket
import subprocess
import tempfile


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def line_of(marker, source):
    """Number of the first line of source that holds marker."""
    with open(source) as fh:
        for n, text in enumerate(fh, 1):
            if marker in text:
                return n
    raise SystemExit("marker %s not found in %s" % (marker, source))


def source_of(src_dir, prog):
    """The C or C++ source of a test program (prog may name a subfolder, as user/inventory;
    the programs built into a folder of their own, as inlining/filterapp, are in user/)."""
    for base in (prog, os.path.join("user", os.path.basename(prog))):
        for ext in (".c", ".cpp"):
            path = os.path.join(src_dir, base + ext)
            if os.path.exists(path):
                return path
    raise SystemExit("no source for %s in %s" % (prog, src_dir))


def program_path(build_dir, prog, core, opt, dwarf):
    return os.path.join(build_dir, "programs", "%s-%s-%s-dwarf%d.elf" % (prog, core, opt, dwarf))


def qemu_command(core, elf, port):
    if core == "rv32":
        qemu = ["qemu-system-riscv32", "-M", "sifive_e"]
    else:
        qemu = ["qemu-system-arm", "-M", "lm3s6965evb"]
    return qemu + ["-nographic", "-monitor", "none", "-serial", "none", "-kernel", elf, "-S", "-gdb",
                   "tcp::%d" % port]


def run_gdb_script(core, elf, make_script, outname, timeout):
    """Starts QEMU with elf, runs the gdb script make_script(port, outfile)
    returns, and returns what the script wrote to outfile."""
    port = free_port()
    proc = subprocess.Popen(qemu_command(core, elf, port), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        with tempfile.TemporaryDirectory() as tmp:
            outfile = os.path.join(tmp, outname)
            script = os.path.join(tmp, "record.py")
            with open(script, "w") as fh:
                fh.write(make_script(port, outfile))
            run = subprocess.run(["gdb-multiarch", "-batch", "-nx", "-x", script, elf], timeout=timeout,
                                 capture_output=True, text=True)
            if not os.path.exists(outfile):
                raise SystemExit("gdb failed for %s:\n%s%s" % (elf, run.stdout, run.stderr))
            with open(outfile) as fh:
                return fh.read()
    finally:
        proc.kill()
        proc.wait()
