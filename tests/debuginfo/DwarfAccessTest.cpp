// The libdwarf seam (object access and error channel), and a bounded
// randomised run of the reader over mutated test programs.

#include "ReaderTestSupport.h"
#include "support/TestSupport.h"
#include "tests/base/FuzzBudget.h"
#include "debuginfo/CallFrameInfo.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DwarfAccess.h"
#include "debuginfo/ElfReader.h"
#include "debuginfo/LocationChecks.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/TypeNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <barrier>
#include <random>
#include <thread>

using namespace ReaderTest;

TEST(DwarfAccess, ObjectAccessAnswersFromTheImage) {
  ELF_FILE* f = ELF_Open(TestSupport::ProgramPath("basic", "cm3", "O0", 5).toUtf8().constData(), false);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ELF_DwarfSectionCount(f), ELF_GetNumSections(f));
  EXPECT_EQ(ELF_DwarfByteOrder(f), DW_OBJECT_LSB);
  EXPECT_EQ(ELF_DwarfLengthSize(f), 4);
  I32 info = ELF_FindSectionByName(f, ".debug_info");
  ASSERT_GT(info, 0);
  // Only the low 16 bits of the index count.
  Dwarf_Obj_Access_Section s{};
  int err = 0;
  ASSERT_EQ(ELF_DwarfSectionInfo(f, static_cast<Dwarf_Half>(65536 + info), &s, &err), DW_DLV_OK);
  EXPECT_STREQ(s.name, ".debug_info");
  EXPECT_EQ(s.size, ELF_GetSectionSize(f, static_cast<U32>(info)));
  Dwarf_Small* data = nullptr;
  ASSERT_EQ(ELF_DwarfLoadSection(f, static_cast<Dwarf_Half>(info), &data, &err), DW_DLV_OK);
  EXPECT_EQ(data, ELF_GetSectionData(f, static_cast<U32>(info)));
  // Out of range: the object-access error.
  EXPECT_EQ(ELF_DwarfSectionInfo(f, static_cast<Dwarf_Half>(ELF_GetNumSections(f)), &s, &err), DW_DLV_ERROR);
  EXPECT_EQ(err, static_cast<int>(ELF_DW_OBJECT_ACCESS));
  EXPECT_EQ(ELF_DwarfLoadSection(f, static_cast<Dwarf_Half>(ELF_GetNumSections(f)), &data, &err), DW_DLV_ERROR);
  ELF_FILE bogus;
  EXPECT_EQ(ELF_DwarfSectionCount(&bogus), 0u);
  EXPECT_EQ(ELF_DwarfByteOrder(&bogus), DW_OBJECT_LSB);
  ELF_Close(f);
}

TEST(DwarfAccess, ErrorContextAndCodeMapping) {
  MessageCapture cap;
  ELF_SetErrorContext("DW_AT_count", "values");
  ELF_RaiseDwarfError(ELF_DW_ATTR_NOT_FOUND, "dwarf_attr_create");
  ELF_RaiseDwarfError(ELF_DW_INVALID_ARG, "dwarf_formblock");
  ASSERT_EQ(cap.Messages().size(), 2u);
  EXPECT_EQ(cap.Messages()[0].Code, U32(ELF_DW_ATTR_NOT_FOUND));
  ASSERT_EQ(cap.Messages()[0].Context.size(), 2u);
  EXPECT_EQ(cap.Messages()[0].Context[0], "DW_AT_count");
  EXPECT_EQ(cap.Messages()[0].Context[1], "values");
  EXPECT_EQ(cap.Messages()[1].Context.size(), 0u);
  struct Map {
    Dwarf_Unsigned Errno;
    U32 Code;
  };
  const Map maps[] = {{DW_DLE_ALLOC_FAIL, 1}, {DW_DLE_VERSION_STAMP_ERROR, 10}, {DW_DLE_LINE_FILE_NUM_BAD, 14},
                      {DW_DLE_DIE_NO_CU_CONTEXT, 33}, {DW_DLE_FRAME_VERSION_BAD, 21}, {99999, 24}};
  for (const Map& m : maps) EXPECT_EQ(ELF_MapDwarfErrno(m.Errno), m.Code) << m.Errno;
  // Without a callback nothing is reported and the context is dropped.
  ELF_SetMessageCallback(nullptr);
  ELF_SetErrorContext("a");
  ELF_RaiseDwarfError(ELF_DW_INVALID_ARG, "x");
  EXPECT_FALSE(ELF_HasErrorContext());
}

namespace {

// Runs the reader over one (possibly corrupt) file and asks it a few
// questions; everything must answer without crashing.
void Exercise(const QString& Path) {
  ELF_FILE* f = ELF_Open(Path.toUtf8().constData(), true);
  if (!f) return;
  ELF_SetProgramFile(f);
  for (U32 i = 0; i < ELF_GetNumDwarfFuncs(f) && i < 50; ++i) {
    ELF_SYM_HANDLE h = ELF_GetDwarfFuncSym(f, i);
    ELF_GetSymName(h);
    U64 r[20];
    U32 n = ELF_GetSymRanges(h, 10, r);
    U64 pc = n ? r[0] : 0;
    ELF_GetSymDataLoc(h, pc);
    ELF_SYM_LOC rules[20];
    ELF_GetCfiRegRules(f, pc, 20, rules);
    ELF_GetCfaRule(f, pc);
    ELF_GetMaxCfaOffset(f, pc);
    for (U32 j = 0; j < ELF_GetNumLocalSyms(h) && j < 10; ++j) {
      ELF_SYM_HANDLE l = ELF_GetRelatedSym(ELF_NavLocal, h, j);
      ELF_GetSymDataLoc(l, pc);
      ELF_GetDieTypeName(f, ELF_GetSymDie(l));
    }
  }
  for (U32 i = 0; i < ELF_GetNumGlobalVars(f) && i < 50; ++i) {
    ELF_SYM_HANDLE h = ELF_GetGlobalVarSym(f, i);
    ELF_GetDieTypeName(f, ELF_GetSymDie(h));
    ELF_GetSymSize(h);
    ELF_GetDieFileName(f, ELF_GetSymDie(h), DW_AT_decl_file);
  }
  for (U32 i = 0; i < ELF_GetNumLineRecords() && i < 200; ++i) {
    ELF_LINE_RECORD rec;
    ELF_GetLineRecord(f, i, &rec);
  }
  for (U32 i = 0; i < ELF_GetNumElfSyms(f); ++i) ELF_GetSymName(ELF_GetElfSymHandle(f, i));
  ELF_Close(f);
}

}  // namespace

TEST(ReaderFuzz, MutatedProgramsNeverCrashAndLeaveNothingOpen) {
  // Bounded and repeatable: fixed seed, a few hundred mutated files (longer
  // with TAVRO_FUZZ_MS).
  std::mt19937 rng(qEnvironmentVariableIsSet("TAVRO_FUZZ_SEED") ? qEnvironmentVariableIntValue("TAVRO_FUZZ_SEED") : 20261213);
  const char* programs[][3] = {{"dwarfinfo", "cm3", "O2"}, {"basic", "rv32", "O0"}, {"dwarfinfo", "cm0", "O0"}};
  struct SEED {
    QByteArray bytes;
    std::vector<std::pair<U64, U64>> dwarf;  // where the DWARF sections lie, to aim edits at them
    std::string name;
  };
  std::vector<SEED> seeds;
  for (const auto& p : programs) {
    for (int v : {4, 5}) {
      QString source = TestSupport::ProgramPath(p[0], p[1], p[2], v);
      SEED seed{ReadFile(source), {}, source.toStdString()};
      ASSERT_FALSE(seed.bytes.isEmpty());
      ELF_FILE* plain = ELF_Open(source.toUtf8().constData(), false);
      ASSERT_NE(plain, nullptr);
      for (U32 i = 0; i < ELF_GetNumSections(plain); ++i) {
        const char* n = ELF_GetSectionName(plain, i);
        if (n && std::strncmp(n, ".debug_", 7) == 0 && plain->Sections[i].sh_size > 0) {
          seed.dwarf.emplace_back(plain->Sections[i].sh_offset, plain->Sections[i].sh_size);
        }
      }
      ELF_Close(plain);
      ASSERT_FALSE(seed.dwarf.empty());
      seeds.push_back(std::move(seed));
    }
  }
  MessageCapture cap;
  int opened = 0;
  CFuzzBudget budget(120000, 360);
  while (budget.Next()) {
    const SEED& seed = seeds[static_cast<size_t>(budget.Runs() - 1) % seeds.size()];
    QByteArray b = seed.bytes;
    int edits = 1 + static_cast<int>(rng() % 16);
    for (int e = 0; e < edits; ++e) {
      // A third of the edits hit the headers, a third the DWARF sections,
      // the rest anywhere.
      U64 at = 0;
      switch (rng() % 3) {
        case 0: at = rng() % std::min<U64>(b.size(), 0x200); break;
        case 1: {
          const auto& s = seed.dwarf[rng() % seed.dwarf.size()];
          at = s.first + rng() % s.second;
          break;
        }
        default: at = rng() % static_cast<U64>(b.size()); break;
      }
      b[static_cast<int>(at)] = static_cast<char>(rng() & 0xFF);
    }
    if (rng() % 8 == 0) b.truncate(static_cast<int>(rng() % static_cast<unsigned>(b.size())));
    QString path = WriteTempFile(b, "fuzz.elf");
    if (qEnvironmentVariableIsSet("TAVRO_FUZZ_TRACE")) std::fprintf(stderr, "%s %d\n", seed.name.c_str(), budget.Runs());
    Exercise(path);
    opened += cap.HasText("Total init time") ? 1 : 0;
    cap.Clear();
    ASSERT_EQ(ELF_GetSlotFile(0), nullptr);
    ASSERT_EQ(ELF_GetSlotFile(1), nullptr);
    ASSERT_FALSE(ELF_IsLoading());
    ASSERT_FALSE(ELF_IsClosing());
  }
  EXPECT_GT(opened, 0);  // some mutants still load and are queried
}

TEST(ReaderFuzz, KeptFixturesOpenOrAreRefused) {
  // Files that once made the reader misbehave.
  QDir dir(TestSupport::DataDir() + "/debuginfo");
  QStringList files = dir.entryList({"*.elf"}, QDir::Files);
  for (const QString& name : files) {
    MessageCapture cap;
    Exercise(dir.filePath(name));
    EXPECT_EQ(ELF_GetSlotFile(0), nullptr) << name.toStdString();
  }
}

// Once the file is loaded its table of entry records no longer grows, since threads
// read it without the symbol lock. Kept input: a sibling reference that points back cuts
// a unit's walk short, and a variable's type lies among the entries the walk missed;
// asking the variables' type names, as the symbol layer does, leaves the table as it is.
TEST(ReaderFuzz, EntryRecordsDoNotGrowAfterTheLoad) {
  MessageCapture cap;
  ELF_FILE* f = ELF_Open((TestSupport::DataDir() + "/debuginfo/sibling-points-back.elf").toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  ELF_SetProgramFile(f);
  const size_t Records = f->DieInfos.Size();
  U32 Asked = 0;
  for (U32 i = 0; i < ELF_GetNumDwarfFuncs(f); ++i) {
    const ELF_SYM_HANDLE h = ELF_GetDwarfFuncSym(f, i);
    for (U32 j = 0; j < ELF_GetNumLocalSyms(h); ++j, ++Asked) {
      ELF_GetDieTypeName(f, ELF_GetSymDie(ELF_GetRelatedSym(ELF_NavLocal, h, j)));
    }
  }
  for (U32 i = 0; i < ELF_GetNumGlobalVars(f); ++i, ++Asked) {
    ELF_GetDieTypeName(f, ELF_GetSymDie(ELF_GetGlobalVarSym(f, i)));
  }
  EXPECT_GT(Asked, 0u);
  EXPECT_EQ(f->DieInfos.Size(), Records);
  ELF_Close(f);
}

// An entry loaded on demand by two threads at once (the device thread under the symbol
// lock, the GUI thread without it): both get the entry, and the same one. Every entry
// the load walked but did not keep, in a few fresh loads.
TEST(DwarfAccess, AnEntryLoadedByTwoThreadsAtOnceAnswersBoth) {
  MessageCapture cap;
  for (int Round = 0; Round < 5; ++Round) {
    ELF_FILE* f = ELF_Open(TestSupport::ProgramPath("dwarfinfo", "cm3", "O2", 5).toUtf8().constData(), true);
    ASSERT_NE(f, nullptr);
    ELF_SetProgramFile(f);
    std::vector<U64> aOffsets;
    f->DieInfos.ForEach([&](U64 c, const ELF_DIE_INFO* i) {
      if (c < f->DebugInfoSize && i->Tag != 0 && !i->DieIndex && !i->LoadOnUse) aOffsets.push_back(c);
    });
    ASSERT_GT(aOffsets.size(), 20u);
    std::barrier Start(2);
    std::vector<Dwarf_Die> aLocked(aOffsets.size()), aUnlocked(aOffsets.size());
    std::thread Device([&] {
      for (size_t k = 0; k < aOffsets.size(); ++k) {
        Start.arrive_and_wait();
        ELFWRAP_LOCK();
        aLocked[k] = ELF_FindDie(f, aOffsets[k], true);
      }
    });
    for (size_t k = 0; k < aOffsets.size(); ++k) {
      Start.arrive_and_wait();
      aUnlocked[k] = ELF_FindDie(f, aOffsets[k], true);
    }
    Device.join();
    int Missing = 0;
    for (size_t k = 0; k < aOffsets.size(); ++k) {
      Missing += !aLocked[k] || !aUnlocked[k];
      if (aLocked[k] && aUnlocked[k]) {
        EXPECT_EQ(aLocked[k], aUnlocked[k]) << std::hex << aOffsets[k];
      }
    }
    EXPECT_EQ(Missing, 0) << "of " << aOffsets.size() << " in round " << Round;
    ELF_Close(f);
  }
}

TEST(ReaderFuzz, LocationListRunningPastItsSectionIsRefused) {
  // Kept input: a DWARF 5 location list entry whose expression length runs
  // 512 MiB past the end of .debug_loclists; the variable at 0x938 uses it.
  MessageCapture cap;
  ELF_FILE* f = ELF_Open((TestSupport::DataDir() + "/debuginfo/loclist-expression-past-end.elf").toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  Dwarf_Die var = ELF_FindDie(f, 0x938, true);
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(ELF_GetAttrLoc(f, var, 0x1c, DW_AT_location).NumPieces, 0u);
  int warnings = 0;
  for (const CapturedMsg& m : cap.Messages()) {
    for (const std::string& c : m.Context) {
      warnings += c.find("location list at 0x22b of .debug_loclists runs past the section's end") != std::string::npos;
    }
  }
  EXPECT_EQ(warnings, 1);  // once per list
  // A variable whose list is whole still has its location (r0 here).
  Dwarf_Die whole = ELF_FindDie(f, 0x922, true);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(ELF_GetAttrLoc(f, whole, 0x12, DW_AT_location).NumPieces, 1u);
  ELF_Close(f);
}

TEST(ReaderFuzz, CorruptDwarf4LocationListsAreRefusedBeforeLibdwarfReadsThem) {
  // Kept inputs: basic.c -O2 (DWARF 4), list 0x6 of .debug_loc (`src` of
  // CopyRecords, DIE 0x12a). libdwarf keeps the operators it decoded when an
  // expression fails partway through and never frees them; the reader checks
  // the list first and does not ask libdwarf about a corrupt one.
  struct CASE {
    const char* sFile;
    const char* sWarning;
  };
  const CASE Cases[] = {
      // The second entry's DW_OP_stack_value made the unknown operator 0x01.
      {"loc-expression-bad-operator-dwarf4.elf",
       "location list at 0x6 of .debug_loc is ignored: its expression at 0x1b has an unknown operator 0x01 at its "
       "byte 2"},
      // The first entry's expression length raised to 0xffff, past the section's end.
      {"loc-expression-past-end-dwarf4.elf", "location list at 0x6 of .debug_loc runs past the section's end and is ignored"},
  };
  for (const CASE& c : Cases) {
    SCOPED_TRACE(c.sFile);
    MessageCapture cap;
    ELF_FILE* f = ELF_Open((TestSupport::DataDir() + "/debuginfo/" + c.sFile).toUtf8().constData(), true);
    ASSERT_NE(f, nullptr);
    Dwarf_Die src = ELF_FindDie(f, 0x12a, true);
    ASSERT_NE(src, nullptr);
    // Asked again and again (as each halt and redraw asks), the list is
    // refused each time, reported once, and the heap does not grow.
    EXPECT_EQ(ELF_GetAttrLoc(f, src, 0x5e, DW_AT_location).NumPieces, 0u);
    const size_t HeapBefore = mallinfo2().uordblks;
    for (int i = 0; i < 2000; ++i) {
      EXPECT_EQ(ELF_GetAttrLoc(f, src, i % 2 ? 0x5e : 0x64, DW_AT_location).NumPieces, 0u);
    }
    EXPECT_LT(mallinfo2().uordblks, HeapBefore + 16 * 1024);
    int Warnings = 0;
    for (const CapturedMsg& m : cap.Messages()) {
      for (const std::string& s : m.Context) Warnings += s == c.sWarning;
    }
    EXPECT_EQ(Warnings, 1);
    // `dst` of the same function has its own, whole list: r3 at 0x82.
    Dwarf_Die dst = ELF_FindDie(f, 0x161, true);
    ASSERT_NE(dst, nullptr);
    const ELF_SYM_LOC Loc = ELF_GetAttrLoc(f, dst, 0x82, DW_AT_location);
    ASSERT_EQ(Loc.NumPieces, 1u);
    EXPECT_EQ(Loc.Pieces[0].Kind, static_cast<U32>(LK_REGISTER));
    EXPECT_EQ(Loc.Pieces[0].Reg, 3u);
    ELF_Close(f);
  }
}

TEST(ReaderFuzz, LocationExpressionChecksFollowTheOperandSizes) {
  const ELF_EXPR_FORMAT Arm{4, 4, 4};
  struct CASE {
    std::vector<U8> Expr;
    bool Fits;
  };
  const CASE Cases[] = {
      {{DW_OP_breg3, 0x04, DW_OP_stack_value}, true},
      {{DW_OP_addr, 1, 2, 3, 4}, true},
      {{DW_OP_addr, 1, 2, 3}, false},                                // address cut short
      {{DW_OP_fbreg, 0x80, 0x80}, false},                            // LEB128 runs past the end
      {{DW_OP_bregx, 0x83, 0x01, 0x7c, DW_OP_deref}, true},
      {{DW_OP_implicit_value, 2, 0xaa, 0xbb}, true},
      {{DW_OP_implicit_value, 3, 0xaa, 0xbb}, false},                // value block past the end
      {{DW_OP_implicit_value, 0xff, 0xff, 0xff, 0xff, 0x0f}, false},  // huge length
      {{DW_OP_GNU_entry_value, 1, DW_OP_reg0, DW_OP_stack_value}, true},
      {{DW_OP_const_type, 0x30, 4, 0, 0, 0x80, 0x3f}, true},
      {{DW_OP_const_type, 0x30, 8, 0, 0}, false},
      {{DW_OP_GNU_implicit_pointer, 0x10, 0, 0, 0, 0}, true},
      {{DW_OP_lit1, 0x01}, false},                                   // unknown operator
      {{DW_OP_GNU_variable_value, 0, 0, 0, 0}, false},               // not taken
      {{DW_OP_piece, 0x04, DW_OP_reg1, DW_OP_piece, 0x04}, true},
  };
  for (const CASE& c : Cases) {
    std::string sWhy;
    EXPECT_EQ(ELF_LocExprFits(c.Expr.data(), c.Expr.size(), Arm, &sWhy), c.Fits) << int(c.Expr[0]) << " " << sWhy;
    EXPECT_EQ(sWhy.empty(), c.Fits);
  }
  // An 8-byte DWARF call reference needs 8 bytes.
  const U8 CallRef[] = {DW_OP_call_ref, 1, 2, 3, 4};
  EXPECT_TRUE(ELF_LocExprFits(CallRef, sizeof(CallRef), Arm, nullptr));
  EXPECT_FALSE(ELF_LocExprFits(CallRef, sizeof(CallRef), ELF_EXPR_FORMAT{4, 8, 4}, nullptr));
}

// The entries' lists lie in one array: a list that grows while another one
// ends the array moves to its end with its keys, and every other list stays
// as it was.
TEST(DwarfAccess, ListsGrowingInTurnsKeepEveryKey) {
  ELF_FILE* f = ELF_Open(TestSupport::ProgramPath("dwarfinfo", "cm3", "O0", 5).toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  auto Keys = [f](U64 Owner, int Kind) {
    const ELF_DIE_LIST l = ELF_GetDieList(f, Owner, Kind);
    return std::vector<U64>(l.Keys, l.Keys + l.Count);
  };
  std::vector<std::vector<U64>> Expected;
  std::vector<U64> Owners;
  for (U64 k : f->Funcs) {
    Expected.push_back(Keys(k, DIE_LIST_LOCALS));
    if (Owners.size() < 2 && Expected.back().size() > 1) Owners.push_back(k);
  }
  ASSERT_EQ(Owners.size(), 2u);
  for (U64 Key : {11, 22, 33, 44}) {
    const U64 Owner = Owners[Key % 2];
    ELF_AppendToDieList(f, Owner, DIE_LIST_LOCALS, Key);
    Expected[static_cast<size_t>(std::find(f->Funcs.begin(), f->Funcs.end(), Owner) - f->Funcs.begin())].push_back(Key);
  }
  ELF_AppendToDieList(f, Owners[0], DIE_LIST_MEMBERS, 678);
  for (size_t i = 0; i < f->Funcs.size(); ++i) EXPECT_EQ(Keys(f->Funcs[i], DIE_LIST_LOCALS), Expected[i]) << i;
  EXPECT_EQ(Keys(Owners[0], DIE_LIST_MEMBERS), std::vector<U64>{678});
  EXPECT_EQ(ELF_GetNumLocals(f, Owners[1]), Expected[static_cast<size_t>(std::find(f->Funcs.begin(), f->Funcs.end(), Owners[1]) - f->Funcs.begin())].size());
  ELF_Close(f);
}

namespace {

// The CFA rule of each call frame entry's first address, as text.
QStringList CfaRules(ELF_FILE* f) {
  QStringList Out;
  for (const ELF_FRAME_FDE& Fde : f->Frames.Fdes) {
    const ELF_SYM_LOC Loc = ELF_GetCfaRule(f, Fde.Start);
    Out << (Loc.NumPieces == 0 ? QStringLiteral("none")
                               : QStringLiteral("%1 %2 %3").arg(Loc.Pieces[0].Kind).arg(Loc.Pieces[0].Reg).arg(Loc.Pieces[0].Offset));
  }
  return Out;
}

}  // namespace

// The load hands the bytes of the call frame entries back and reads them again from the
// file it read when an unwind asks: also after a build has put a new file under its path.
// A file changed in place gives them no more: the rules in those bytes are not had, and
// nothing crashes.
TEST(DwarfAccess, HandedBackBytesAreReadAgainFromTheFileThatWasRead) {
  QTemporaryDir Dir;
  // A program whose call frame entries take several pages.
  const QString Original = TestSupport::ProgramsDir() + QStringLiteral("/user/inventory-cm3-O0-dwarf5.elf");
  ELF_FILE* Plain = ELF_Open(Original.toUtf8().constData(), true);
  ASSERT_NE(Plain, nullptr);
  const QStringList Rules = CfaRules(Plain);
  ELF_Close(Plain);
  ASSERT_GT(Rules.size(), 20);
  ASSERT_FALSE(Rules.contains(QStringLiteral("none")));

  const QString Path = Dir.filePath(QStringLiteral("prog.elf"));
  ASSERT_TRUE(QFile::copy(Original, Path));
  ELF_FILE* f = ELF_Open(Path.toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  const QString Rebuilt = Dir.filePath(QStringLiteral("rebuilt.elf"));
  ASSERT_TRUE(QFile::copy(TestSupport::ProgramPath("flow", "cm3", "O2", 5), Rebuilt));
  ASSERT_EQ(std::rename(Rebuilt.toUtf8().constData(), Path.toUtf8().constData()), 0);
  EXPECT_EQ(CfaRules(f), Rules);
  ELF_Close(f);

  ASSERT_TRUE(QFile::remove(Path));
  ASSERT_TRUE(QFile::copy(Original, Path));
  f = ELF_Open(Path.toUtf8().constData(), true);
  ASSERT_NE(f, nullptr);
  {
    QFile InPlace(Path);
    ASSERT_TRUE(InPlace.open(QIODevice::ReadWrite));
    InPlace.write(QByteArray(static_cast<int>(InPlace.size()), '\xAA'));
  }
  struct timespec Times[2] = {{0, UTIME_NOW}, {time(nullptr) + 5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.toUtf8().constData(), Times, 0), 0);
  const QStringList After = CfaRules(f);
  ASSERT_EQ(After.size(), Rules.size());
  int Lost = 0;
  for (qsizetype i = 0; i < After.size(); ++i) {
    if (After[i] == QStringLiteral("none")) {
      ++Lost;
    } else {
      EXPECT_EQ(After[i], Rules[i]);
    }
  }
  EXPECT_GT(Lost, 0);
  ELF_Close(f);
}
