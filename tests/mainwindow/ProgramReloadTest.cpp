// Opening another program in the same session: the Disassembly window and the source
// window's inline disassembly show the new program's instructions, not texts decoded
// for the previous one at the same addresses.

#include "CommandFixture.h"

#include <QFile>

#include <string>

#include "../views/ObjdumpListing.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolAddresses.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/disassembly/DisasmText.h"
#include "views/profile/CodeAnalysis.h"
#include "views/source/SourceWindow.h"

namespace {

using namespace CommandTest;

class ProgramReloadTest : public CommandFixture {
protected:
  CDisassemblyWindow* Dasm() { return CDisassemblyWindow::GetInstance(); }
  CSourceWindow* Source() { return CSourceWindow::GetInstance(); }

  // Opens the program as File.Open does, shows main in the Disassembly window and the
  // program's own source file expanded in the source window.
  void ShowProgram(const char* sName, const char* sOpt) {
    m_sElf = TestSupport::ProgramPath(sName, "cm3", sOpt, 5);
    m_pMain->OpenProgramFile(m_sElf);
    Settle();
    const ELF_SYM_HANDLE hMain = MainWindowTesting::FindFunc(QStringLiteral("main"));
    const U64 Main = hMain ? ELFWRAP_GetSymAddr(hMain, true) : ~0ull;
    ASSERT_NE(Main, ~0ull);
    m_pMain->ShowDebugWindow(Dasm(), false);
    Dasm()->GotoAddress(Main, true);
    ASSERT_TRUE(PumpUntil([&] { return !Dasm()->GetWorkTimer()->isActive() && Dasm()->FindLineByAddr(Main) >= 0; }));
    Dasm()->repaint();
    const QString sFile = ELFWRAP_GetSrcFilePath(ELFWRAP_FindSrcFileIdByName(QLatin1String(sName) + QStringLiteral(".c")));
    ASSERT_TRUE(QFile::exists(sFile)) << sFile.toStdString();
    m_pMain->ShowDebugWindow(Source(), false);
    Source()->Open(sFile);
    Source()->ExpandAll();
    ASSERT_TRUE(PumpUntil([&] { return Source()->GetEditor()->GetRowCount() > Source()->GetEditor()->GetLineCount(); }));
    Source()->GetEditor()->repaint();
  }

  // Every instruction that the two windows show: its encoding is objdump's, and its text
  // is the one decoded afresh from this program.
  void ExpectNewProgramsTexts() {
    const std::map<U64, OBJDUMP_ITEM> Ref = RunObjdump(QStringLiteral("arm-none-eabi-objdump"), m_sElf);
    ASSERT_FALSE(Ref.empty());
    int Compared = 0;
    const auto Check = [&](U64 a, const QString& sShown, const char* sWhere) {
      const auto It = Ref.find(a);
      if (It == Ref.end()) return;
      std::string Fresh;
      ANALYSIS_MakeDisasmText(a, &Fresh);
      QString sEnc = DASM_FormatInstEncoding(a).remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]"))).toUpper();
      EXPECT_EQ(sEnc.toStdString(), It->second.Encoding.toStdString()) << sWhere << std::hex << " 0x" << a;
      // The instruction without its comment, blanks as the views align them.
      const QString sWant = QString::fromLatin1(Fresh.c_str()).section(QLatin1Char(';'), 0, 0).simplified();
      EXPECT_TRUE(!sWant.isEmpty() && sShown.simplified().contains(sWant, Qt::CaseInsensitive))
          << sWhere << std::hex << " 0x" << a << ": " << sShown.toStdString() << " | " << Fresh;
      ++Compared;
    };
    const DASM_BLOCK& Store = CDisassemblyWindow::GetLineStore();
    for (size_t i = 0; i < Store.Lines.size(); ++i) {
      if (Dasm()->IsAnnotationLine(static_cast<I32>(i))) continue;
      Check(Store.Lines[i].Addr, ANALYSIS_GetDisasmText(Store.Lines[i].Addr).replace('\t', ' '), "Disassembly window");
    }
    CSourceEditor* pEditor = Source()->GetEditor();
    for (int r = 0; r < pEditor->GetRowCount(); ++r) {
      if (!pEditor->GetRow(r).IsSrcLine) Check(pEditor->GetRow(r).Addr, pEditor->GetRowText(r), "inline disassembly");
    }
    EXPECT_GT(Compared, 40);
  }

  QString m_sElf;
};

TEST_F(ProgramReloadTest, ASecondProgramShowsItsOwnInstructions) {
  ShowProgram("basic", "O0");
  ExpectNewProgramsTexts();
  ShowProgram("flow", "O2");
  ExpectNewProgramsTexts();
}

// Code read back from the target into the instruction cache is decoded anew: the
// Disassembly shows the instructions that the target holds now, not those decoded from
// the bytes that were there before (code in RAM, which the program file does not hold).
TEST_F(ProgramReloadTest, AReadBackIntoTheInstructionCacheChangesTheDisassembly) {
  ASSERT_TRUE(Connect());
  constexpr U64 Code = 0x20000000;
  Run(QStringLiteral("Target.WriteU32 0x%1 0x20012000").arg(Code, 0, 16));  // movs r0, #0; movs r0, #1
  Run(QStringLiteral("Show.Disassembly 0x%1").arg(Code, 0, 16));
  ASSERT_TRUE(PumpUntil([&] { return !Dasm()->GetWorkTimer()->isActive() && Dasm()->FindLineByAddr(Code) >= 0; }));
  ASSERT_TRUE(ANALYSIS_GetDisasmText(Code).contains(QStringLiteral("movs"), Qt::CaseInsensitive))
      << ANALYSIS_GetDisasmText(Code).toStdString();
  Run(QStringLiteral("Target.WriteU32 0x%1 0xBF00BF00").arg(Code, 0, 16));  // two NOPs
  Run(QStringLiteral("Debug.ReadIntoInstCache 0x%1 4").arg(Code, 0, 16));
  PumpUntil([&] {
    Dasm()->repaint();
    return ANALYSIS_GetDisasmText(Code).contains(QStringLiteral("nop"), Qt::CaseInsensitive);
  });
  for (const U64 Addr : {Code, Code + 2}) {
    EXPECT_TRUE(ANALYSIS_GetDisasmText(Addr).contains(QStringLiteral("nop"), Qt::CaseInsensitive))
        << ANALYSIS_GetDisasmText(Addr).toStdString();
  }
}

}  // namespace
