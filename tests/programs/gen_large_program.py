#!/usr/bin/env python3
"""Generates and builds the large program of the load benchmarks: many
compile units, each with a structure type, a global array and many small
functions, linked into one Cortex-M image with full debug information.

Usage: gen_large_program.py --cc arm-none-eabi-gcc --out large.elf
       [--units 2000] [--funcs 25] [--jobs N] [--work DIR]
       [--more UNITS:OUT]...   (further programs of the first UNITS units)
       [--globals N]           (N further int globals in each unit)

Objects newer than their unchanged sources are kept from an earlier run.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys

LINKER_SCRIPT = """
MEMORY
{
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 64M
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 16M
}
ENTRY(Reset_Handler)
SECTIONS
{
  .text : { KEEP(*(.vectors)) *(.text*) *(.rodata*) } > FLASH
  .data : { *(.data*) } > RAM AT > FLASH
  .bss (NOLOAD) : { *(.bss*) *(COMMON) } > RAM
}
"""


def unit_source(u, funcs, globals_per_unit=0):
    lines = [
        "/* Generated compile unit %d of the load benchmark. */" % u,
        "struct Rec%d { int x; int y; short z[3]; struct Rec%d* next; };" % (u, u),
        "typedef struct Rec%d Rec%dT;" % (u, u),
        "int g_table%d[8] = {%d, 1, 2, 3, 4, 5, 6, 7};" % (u, u),
        "Rec%dT g_rec%d;" % (u, u),
    ]
    lines += ["int g_v%d_%d = %d;" % (u, k, k) for k in range(globals_per_unit)]
    for i in range(funcs):
        callee = "f_%d_%d(a, t)" % (u, i - 1) if i > 0 else "a"
        lines.append(
            "int f_%d_%d(int a, int b) {\n"
            "  int t = a * %d + b;\n"
            "  Rec%dT r = {t, b, {1, 2, 3}, 0};\n"
            "  for (int k = 0; k < (b & 3); ++k) t += g_table%d[k] + r.z[k %% 3];\n"
            "  return t + r.x + %s;\n"
            "}" % (u, i, i + 1, u, u, callee))
    lines.append("int unit_entry_%d(int v) { g_rec%d.x = v; return f_%d_%d(v, v + 1); }"
                 % (u, u, u, funcs - 1))
    return "\n".join(lines) + "\n"


def main_source(units):
    decls = "\n".join("int unit_entry_%d(int v);" % u for u in range(units))
    calls = "\n".join("  s += unit_entry_%d(s);" % u for u in range(units))
    return (
        "/* Generated entry of the load benchmark. */\n" + decls + "\n"
        "volatile int g_sink;\n"
        "int main(void) {\n  int s = 1;\n" + calls + "\n  g_sink = s;\n  for (;;) {}\n}\n"
        "extern unsigned long __stack_top;\n"
        "void Reset_Handler(void) { main(); }\n"
        "__attribute__((section(\".vectors\"))) void* const g_vectors[2] = "
        "{(void*)0x20100000, (void*)Reset_Handler};\n")


def compile_one(args, src, obj):
    if os.path.exists(obj) and os.path.getmtime(obj) >= os.path.getmtime(src):
        return obj
    cmd = [args.cc, "-mcpu=cortex-m3", "-mthumb", "-O0", "-g", "-gdwarf-5",
           "-ffreestanding", "-c", src, "-o", obj + ".tmp"]
    subprocess.run(cmd, check=True)
    os.replace(obj + ".tmp", obj)  # an interrupted run leaves no object behind
    return obj


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cc", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--units", type=int, default=2000)
    p.add_argument("--funcs", type=int, default=25)
    p.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    p.add_argument("--work", default=None)
    p.add_argument("--more", action="append", default=[])
    p.add_argument("--globals", type=int, default=0)
    args = p.parse_args()
    programs = [(args.units, args.out)]
    for more in args.more:
        units, out = more.split(":", 1)
        programs.append((int(units), out))
    work = args.work or (args.out + ".d")
    os.makedirs(work, exist_ok=True)
    jobs = []
    for u in range(max(n for n, _ in programs)):
        src = os.path.join(work, "unit%04d.c" % u)
        text = unit_source(u, args.funcs, args.globals)
        if not os.path.exists(src) or open(src).read() != text:
            with open(src, "w") as f:
                f.write(text)
        jobs.append((src, src[:-2] + ".o"))
    ld = os.path.join(work, "large.ld")
    with open(ld, "w") as f:
        f.write(LINKER_SCRIPT)
    for units, _ in programs:
        main_c = os.path.join(work, "main%d.c" % units)
        text = main_source(units)
        if not os.path.exists(main_c) or open(main_c).read() != text:
            with open(main_c, "w") as f:
                f.write(text)
        jobs.append((main_c, main_c[:-2] + ".o"))
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        objs = list(pool.map(lambda j: compile_one(args, j[0], j[1]), jobs))
    for units, out in programs:
        rsp = os.path.join(work, "objects%d.rsp" % units)
        with open(rsp, "w") as f:
            f.write("\n".join(objs[:units] + [os.path.join(work, "main%d.o" % units)]))
        subprocess.run([args.cc, "-mcpu=cortex-m3", "-mthumb", "-nostdlib", "-T", ld,
                        "@" + rsp, "-lgcc", "-o", out], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
