// The facts each function and inlined copy keeps from its own attributes at
// load: the queries answer from them exactly what they answer through
// libdwarf, for every function of programs of both DWARF versions (inlined
// copies with abstract origins and range lists among them), whether the
// units were walked on the loading thread or on workers.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "SymDbTestSupport.h"
#include "debuginfo/AbbrevAttrs.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/FuncFacts.h"
#include "debuginfo/LazyIndexes.h"
#include "debuginfo/LineDecoders.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "support/TestSupport.h"

namespace {

QString PlaceText(const CSrcLoc& l) { return QStringLiteral("%1:%2:%3").arg(l.File).arg(l.Line).arg(l.Column); }

// The answers about one function that the kept facts serve.
QString Answers(ELF_SYM_HANDLE h) {
  QString Text;
  QTextStream o(&Text);
  U64 Pairs[200] = {};
  const U32 n = ELF_GetSymRanges(h, 100, Pairs);
  o << QString::number(h, 16) << " ranges " << n << ':';
  for (U32 i = 0; i < n && i < 100; ++i) o << ' ' << Pairs[2 * i] << '-' << Pairs[2 * i + 1];
  U64 First[2] = {};
  o << " first " << ELF_GetSymRanges(h, 1, First) << ' ' << First[0] << '-' << First[1];
  const CAddrRange r = ELFWRAP_GetSymAddrRange(h);
  o << " range " << r.Start << '+' << r.Size << " several " << ELFWRAP_State().SeveralRangeSyms.count(h);
  o << " declared " << PlaceText(ELFWRAP_GetDieSrcLoc(h, DIE_LOC_DECLARATION)) << " function "
    << PlaceText(ELFWRAP_ComputeFuncSrcLoc(h)) << " declaration " << ELF_IsSymDeclaration(h);
  return Text;
}

// The open program's functions and inlined copies, with their answers.
std::vector<std::pair<ELF_SYM_HANDLE, QString>> AskAll() {
  ELF_FILE* f = ELFWRAP_State().ProgramFile;
  std::vector<std::pair<ELF_SYM_HANDLE, QString>> Out;
  for (U32 i = 0; i < ELF_GetNumDwarfFuncs(f); ++i) Out.emplace_back(ELF_GetDwarfFuncSym(f, i), QString());
  for (U32 i = 0; i < ELF_GetNumInlineFuncs(f); ++i) Out.emplace_back(ELF_GetInlineFuncSym(f, i), QString());
  for (auto& [h, Text] : Out) Text = Answers(h);
  return Out;
}

// Forgets what the queries worked out from the kept facts.
void ClearRangeCaches() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  s.SymRangeCache.clear();
  s.SeveralRangeSyms.clear();
  s.DeclFileIds.clear();
  s.CallLocCache.clear();
  s.DeclLocCache.clear();
  s.FuncLocCache.clear();
}

}  // namespace

TEST(FuncFacts, KeptFactsAnswerAsLibdwarfForEveryFunction) {
  SymDbTest::LogCapture Log;
  const QString Dir = TestSupport::ProgramsDir();
  const QStringList Programs = {
      Dir + "/user/inventory-cm3-O2-dwarf5.elf",      Dir + "/user/sensors-rv32-O2-dwarf5.elf",
      Dir + "/user/inventory-cm3-O0-dwarf5.elf",      TestSupport::ProgramPath("callstack", "cm3", "O2", 4),
      TestSupport::ProgramPath("symdb", "cm3", "O2", 4), TestSupport::ProgramPath("callstack", "rv32", "O0", 4),
      Dir + "/scopes-cm3-O2-dwarf5.elf",              Dir + "/dwarfinfo-cm3-O0-types-dwarf4.elf"};
  // What the programs hold between them, by DWARF version: kept ranges and
  // range lists, kept declarations, inlined copies with kept facts.
  std::map<int, std::map<QString, int>> Seen;
  for (const QString& Path : Programs) {
    const int Version = Path.contains(QStringLiteral("dwarf4")) ? 4 : 5;
    for (U32 Decoders : {1u, 3u}) {
      ELF_SetLineWorkers(Decoders);
      ASSERT_EQ(ELFWRAP_Open(Path), 0) << Path.toStdString();
      ELFWRAP_LOCK();
      ELF_FILE* f = ELFWRAP_State().ProgramFile;
      ASSERT_FALSE(f->FuncFacts.empty()) << Path.toStdString();
      for (const ELF_FUNC_FACTS& k : f->FuncFacts) {
        const bool Inlined = ELF_GetDieTagByOffset(f, k.Key & ELF_DIE_OFFSET_MASK, true) == DW_TAG_inlined_subroutine;
        if (k.Flags & FUNC_FACT_RANGE) ++Seen[Version]["range"];
        if (k.Flags & FUNC_FACT_RANGE_LIST) ++Seen[Version]["range list"];
        if (k.Flags & FUNC_FACT_DECL_FILE) ++Seen[Version]["declaration"];
        if (Inlined) ++Seen[Version]["inlined"];
      }
      ClearRangeCaches();
      const auto Kept = AskAll();
      // Without the facts every answer comes through libdwarf.
      std::vector<ELF_FUNC_FACTS> Facts;
      Facts.swap(f->FuncFacts);
      ClearRangeCaches();
      const auto Read = AskAll();
      Facts.swap(f->FuncFacts);
      ASSERT_EQ(Kept.size(), Read.size());
      for (size_t i = 0; i < Kept.size(); ++i) {
        EXPECT_EQ(Kept[i].second, Read[i].second) << Path.toStdString() << " with " << Decoders << " decoders";
      }
      ELFWRAP_Close();
    }
  }
  ELF_SetLineWorkers(0);
  for (int Version : {4, 5}) {
    for (const char* Kind : {"range", "range list", "declaration", "inlined"}) {
      EXPECT_GT(Seen[Version][Kind], 0) << "DWARF " << Version << ": " << Kind;
    }
  }
}

// The walks note the own names of the functions and global variables; the
// loader finds the program's main function and the symbols' names from those
// notes, and libdwarf must agree with each.
TEST(FuncFacts, WalkedOwnNameNotesAnswerAsLibdwarf) {
  SymDbTest::LogCapture Log;
  const QString Dir = TestSupport::ProgramsDir();
  const QStringList Programs = {Dir + "/user/inventory-cm3-O2-dwarf5.elf", Dir + "/user/sensors-rv32-O2-dwarf5.elf",
                                TestSupport::ProgramPath("callstack", "rv32", "O0", 4)};
  for (const QString& Path : Programs) {
    for (U32 Decoders : {1u, 3u}) {
      ELF_SetLineWorkers(Decoders);
      ASSERT_EQ(ELFWRAP_Open(Path), 0) << Path.toStdString();
      ELFWRAP_LOCK();
      ELF_FILE* f = ELFWRAP_State().ProgramFile;
      for (const auto& [pKeys, pNames] :
           {std::pair{&f->Funcs, &f->FuncNames}, std::pair{&f->GlobalVars, &f->GlobalVarNames}}) {
        ASSERT_EQ(pNames->size(), pKeys->size());
        size_t Noted = 0;
        for (size_t i = 0; i < pKeys->size(); ++i) {
          Dwarf_Die d = ELF_GetCachedDie(f, (*pKeys)[i]);
          const std::string Read = ELF_GetDieName(f, d) ? ELF_GetDieName(f, d) : "(none)";
          const char* s = ELF_GetSymName(ELF_GetDieHandle(f, d));
          EXPECT_EQ(s ? s : "(none)", Read) << Path.toStdString() << " entry " << i;
          const U32 Name = (*pNames)[i];
          if (!Name) continue;
          ++Noted;
          const char* Own = ELF_GetOwnName(d);
          EXPECT_STREQ(Name == ELF_NO_OWN_NAME ? nullptr : reinterpret_cast<const char*>(f->Image + Name), Own)
              << Path.toStdString() << " entry " << i;
        }
        if (Decoders > 1) {
          EXPECT_EQ(Noted, pKeys->size()) << Path.toStdString();
        }
      }
      // The functions noted with their own DW_AT_main_subprogram.
      for (size_t i = 0; i < f->Funcs.size(); ++i) {
        if (!f->FuncNames[i]) continue;
        const bool Marked = std::binary_search(f->MainMarkedFuncs.begin(), f->MainMarkedFuncs.end(), U32(i));
        EXPECT_EQ(Marked, ELF_HasOwnAttr(f, ELF_GetCachedDie(f, f->Funcs[i]), DW_AT_main_subprogram))
            << Path.toStdString() << " function " << i;
      }
      EXPECT_STREQ(ELF_GetSymName(ELF_GetMainFunc()), "main") << Path.toStdString();
      ELFWRAP_Close();
    }
  }
  ELF_SetLineWorkers(0);
}
