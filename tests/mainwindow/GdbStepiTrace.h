#pragma once
// gdb-multiarch's stepi traces recorded on QEMU (tests/data/mainwindow), and the call
// records they imply next to those the call-trace engine rebuilt for the Timeline.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../views/ObjdumpListing.h"
#include "support/TestSupport.h"
#include "views/trace/CallTrace.h"

namespace MainWindowTesting {

// The passes of one recorded run, oldest first, and the PC it stopped at (not passed).
struct GDB_PASSES {
  std::vector<U64> aPCs;
  U64 End = 0;
};

// The run of a fixture file in tests/data/mainwindow: its lines "end <pc>" and "<pc> [mark]";
// with sProgram (as "flow cm3 O0"), those after the line "program <sProgram>" up to the next
// such line only.
inline GDB_PASSES ReadGdbPasses(const QString& sFileName, const QString& sProgram = QString()) {
  GDB_PASSES Passes;
  QFile File(TestSupport::DataDir() + QStringLiteral("/mainwindow/") + sFileName);
  if (!File.open(QIODevice::ReadOnly)) return Passes;
  QTextStream In(&File);
  bool IsOurs = sProgram.isEmpty();
  while (!In.atEnd()) {
    const QString sLine = In.readLine();
    const QStringList a = sLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (a.isEmpty() || a[0].startsWith(QLatin1Char('#'))) continue;
    if (a[0] == QLatin1String("program")) {
      IsOurs = sLine.mid(sLine.indexOf(QLatin1Char(' ')) + 1).trimmed() == sProgram;
    } else if (IsOurs && a.size() == 2 && a[0] == QLatin1String("end")) {
      Passes.End = a[1].toULongLong(nullptr, 16);
    } else if (IsOurs) {
      Passes.aPCs.push_back(a[0].toULongLong(nullptr, 16));
    }
  }
  return Passes;
}

// A call record: level (0 the outermost), start address of the function, first position
// and end position (exclusive), positions counted from the oldest PC.
using CALL_RECORD = std::tuple<int, U64, U64, U64>;

// The call records that a trace (oldest PC first) implies, by the instructions objdump
// lists: a move into another function after a call instruction (bl, blx) opens a record one
// level up; a move into a function that a lower level runs is a return, which ends the
// records above it; any other move into another function (a tail call) ends the record on
// its level and opens one for the new function there.
inline std::vector<CALL_RECORD> CallRecordsOf(const std::vector<U64>& aPCs, const OBJDUMP_LISTING& Listing) {
  const auto FuncOf = [&](U64 PC) {
    auto it = Listing.Labels.upper_bound(PC);
    return it == Listing.Labels.begin() ? ~0ull : std::prev(it)->first;
  };
  struct OPEN {
    U64 Func;
    U64 Start;
  };
  std::vector<OPEN> aStack{{FuncOf(aPCs.front()), 0}};
  std::vector<CALL_RECORD> aRecords;
  const auto Close = [&](U64 End) {
    aRecords.emplace_back(static_cast<int>(aStack.size()) - 1, aStack.back().Func, aStack.back().Start, End);
    aStack.pop_back();
  };
  for (U64 i = 1; i < aPCs.size(); i++) {
    const U64 Func = FuncOf(aPCs[i]);
    if (Func == aStack.back().Func) continue;
    const auto Inst = Listing.Items.find(aPCs[i - 1]);
    if (Inst != Listing.Items.end() && Inst->second.Mnemonic.startsWith(QLatin1String("bl"))) {
      aStack.push_back({Func, i});
      continue;
    }
    const auto Caller = std::find_if(aStack.rbegin() + 1, aStack.rend(), [Func](const OPEN& o) { return o.Func == Func; });
    const size_t Keep = Caller == aStack.rend() ? aStack.size() - 1 : static_cast<size_t>(aStack.rend() - Caller);
    while (aStack.size() > Keep) Close(i);
    if (Caller == aStack.rend()) aStack.push_back({Func, i});
  }
  while (!aStack.empty()) Close(aPCs.size());
  std::sort(aRecords.begin(), aRecords.end());
  return aRecords;
}

// The engine's call records as the timeline draws them.
inline std::vector<CALL_RECORD> TimelineCallRecords() {
  std::vector<CALL_RECORD> aRecords;
  for (int l = 0; l <= CALLTRACE_Results.HighestLevel - CALLTRACE_Results.LowestLevel; l++) {
    for (U64 i = 0; i < CALLTRACE_GetRecordCount(l); i++) {
      CALLTRACE_FRAME r{};
      EXPECT_EQ(CALLTRACE_GetRecord(l, i, &r), 0);
      const U64 Func = r.FuncIdx >= 0 ? CALLTRACE_Results.aFuncs[static_cast<size_t>(r.FuncIdx)].Start & ~1ull : ~0ull;
      aRecords.emplace_back(l, Func, r.Start, r.End);
    }
  }
  std::sort(aRecords.begin(), aRecords.end());
  return aRecords;
}

}  // namespace MainWindowTesting
