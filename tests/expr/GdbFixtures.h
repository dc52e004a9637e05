#pragma once
// The call stacks that gdb shows for our test programs stopped on QEMU
// (tests/data/expr/gdb_frames.txt, recorded by tests/expr/record_gdb_frames.py),
// and their comparison with the call stack the unwinder built.

#include <QList>
#include <QString>

#include <functional>

#include "base/Types.h"

struct GDB_FRAME {
  QString Func;
  QString File;
  int Line = 0;
  U64 PC = 0;
  U64 CFA = ~0ull;  // all ones: gdb did not tell
};

struct GDB_CASE {
  QString Name, Program, Core, Opt, Where;
  int Dwarf = 4;
  int Hits = 1;
  U64 StopPC = 0;
  U64 StopSP = 0;
  QList<GDB_FRAME> Frames;
  QString Label() const { return QStringLiteral("%1 %2-%3-%4").arg(Name, Program, Core, Opt); }
};

QList<GDB_CASE> ReadGdbFixtures();

// A function name as gdb shows it ("ns::Class<T>::Name(int) const") without
// its scope and parameters ("Name"): the name a call frame shows.
QString GdbUnqualifiedName(const QString& sName);

// Unwinds the main call stack to its end. WaitUntil (when given) delivers
// what the target answers until its condition holds (false: timed out).
// False when the unwinding did not complete.
using GDB_WAIT_FUNC = std::function<bool(const std::function<bool()>&)>;
bool UnwindWholeStack(const GDB_WAIT_FUNC& WaitUntil = {});

// Compares the unwound main call stack with gdb's frames (gtest expectations).
void ExpectFramesAgreeWithGdb(const GDB_CASE& c, U32 InstAlign);
