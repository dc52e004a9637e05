// Disassembly window over the Thumb and RV32 test programs at -O0 and -O2:
// label, source and instruction lines of main, scrolling up and down with
// the work timer filling the store, the instruction lines against the
// toolchain's objdump -d (address, encoding and length), the lookup of an
// address, and the text of a source line whose document is not loaded.
#include <ostream>
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <map>

#include "base/Timer.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "ObjdumpListing.h"
#include "support/TestSupport.h"
#include "target/CodeAnalysisHooks.h"
#include "target/CoreLayer.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/disassembly/DisasmText.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/profile/CodeAnalysis.h"

namespace {

struct PROGRAM {
  const char* sCore;
  const char* sOpt;
  I32 CoreId;
  const char* sObjdump;
};
// Readable and the same in every build (ctest names the tests by it).
inline void PrintTo(const PROGRAM& c, std::ostream* pOs) {
  *pOs << "{" << (c.sCore ? c.sCore : "-") << ", " << (c.sOpt ? c.sOpt : "-") << ", " << c.CoreId << "}";
}

// Waits until the work timer has filled the view.
void Settle(CDisassemblyWindow* w) {
  for (int i = 0; i < 200 && w->GetWorkTimer()->isActive(); ++i) {
    QTest::qWait(15);
  }
}

class DisassemblyWindowTest : public ::testing::TestWithParam<PROGRAM> {
protected:
  void SetUp() override {
    CORE_InstallProgramImageProvider();
    CORE_InstallCodeAnalysisHooks();
    COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
    sPath = TestSupport::ProgramPath("basic", GetParam().sCore, GetParam().sOpt, 5);
    ASSERT_EQ(ELFWRAP_Open(sPath), 0);
    ASSERT_EQ(COREHOST_Init(GetParam().CoreId), 0);  // its data items come from the open program
    CORE_AnalyzeProgram();
    ANALYSIS_ClearCaches();
    w = CDisassemblyWindow::GetInstance(nullptr);
    w->resize(640, 420);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->Clear();
  }
  void TearDown() override {
    delete w;
    ELFWRAP_Close();
    COREHOST_Deinit();
  }
  QString sPath;
  CDisassemblyWindow* w = nullptr;
};

}  // namespace

TEST_P(DisassemblyWindowTest, MainWithLabelsSourceAndInstructionsLikeObjdump) {
  w->ShowProgramEntryPoint();
  Settle(w);
  const DASM_BLOCK& Store = CDisassemblyWindow::GetLineStore();
  ASSERT_FALSE(Store.Lines.empty());
  U64 Main = ~0ull;
  {
    ELFWRAP_LOCK();
    Main = ELFWRAP_GetSymAddr(ELF_GetMainFunc(), true);
  }
  ASSERT_NE(Main, ~0ull);
  // main's group: its label, its source line, then the instruction line.
  const I32 Inst = w->FindLineByAddr(Main);
  ASSERT_GE(Inst, 2);
  EXPECT_FALSE(w->IsAnnotationLine(Inst));
  const I32 Head = w->GetGroupHead(Inst);
  QStringList Group;
  for (I32 i = Head; i < Inst; ++i) Group << Store.Lines[static_cast<size_t>(i)].Text;
  EXPECT_TRUE(Group.contains(QStringLiteral("main"))) << Group.join('|').toStdString();
  for (const QString& sLine : Group) EXPECT_FALSE(sLine.startsWith('$')) << sLine.toStdString();  // no mapping symbols
  // Without the source window no document is loaded: the file name and the line.
  const CSrcLoc Loc = ELFWRAP_GetAddrSrcLocs(Main).first();
  EXPECT_TRUE(Group.contains(QStringLiteral("basic.c , Line %1").arg(Loc.Line))) << Group.join('|').toStdString();
  EXPECT_GE(w->GetTopRow(), 0);
  EXPECT_LE(w->GetTopRow(), Head);
  EXPECT_GE(static_cast<I32>(Store.Lines.size()), w->GetTopRow() + w->GetVisibleRowCount());

  // Every instruction line agrees with objdump in address, encoding and length.
  const std::map<U64, OBJDUMP_ITEM> Ref = RunObjdump(QString::fromLatin1(GetParam().sObjdump), sPath);
  ASSERT_FALSE(Ref.empty());
  int Compared = 0;
  for (size_t i = 0; i + 1 < Store.Lines.size(); ++i) {
    if (w->IsAnnotationLine(static_cast<I32>(i))) continue;
    const U64 a = Store.Lines[i].Addr;
    if (a < Ref.begin()->first || a > Ref.rbegin()->first) continue;  // outside the code sections objdump lists
    auto It = Ref.find(a);
    ASSERT_NE(It, Ref.end()) << std::hex << a;
    QString sEnc = DASM_FormatInstEncoding(a).remove(QRegularExpression(QStringLiteral("[^0-9A-Fa-f]"))).toUpper();
    EXPECT_EQ(sEnc.toStdString(), It->second.Encoding.toStdString()) << std::hex << a;
    // The next line's address is where objdump's next item starts.
    const U64 Next = Store.Lines[i + 1].Addr;
    if (Next - a <= 8) {
      EXPECT_EQ(Next - a, It->second.Length) << std::hex << a;
    }
    ++Compared;
  }
  EXPECT_GT(Compared, 10);
}

TEST_P(DisassemblyWindowTest, ScrollsUpAndDownFillingTheStore) {
  w->ShowProgramEntryPoint();
  Settle(w);
  const DASM_BLOCK& Store = CDisassemblyWindow::GetLineStore();
  const U64 First = Store.Lines.front().Addr;
  const I32 Top = w->GetTopRow();
  const U64 TopAddr = Store.Lines[static_cast<size_t>(Top)].Addr;
  // Up beyond the first stored line: the prepends keep the top row on its line.
  w->ScrollRows(-(Top + 30));
  Settle(w);
  ASSERT_GE(w->GetTopRow(), 0);
  EXPECT_LT(Store.Lines.front().Addr, First);
  EXPECT_EQ(w->GetGroupHead(w->FindLineByAddr(TopAddr)) - w->GetTopRow(), Top + 30);  // the old top line, 30 + Top rows down
  // Down beyond the last stored line: appends until the view is full.
  const size_t Count = Store.Lines.size();
  const U64 Last = Store.Lines.back().Addr;
  w->ScrollRows(static_cast<I32>(Count));
  Settle(w);
  EXPECT_GT(Store.Lines.back().Addr, Last);
  EXPECT_GE(static_cast<I32>(Store.Lines.size()), w->GetTopRow() + w->GetVisibleRowCount());
  // Page up by keys walks back the same way.
  const U64 Before = Store.Lines.front().Addr;
  for (int i = 0; i < 40; ++i) QTest::keyClick(w->GetTextView(), Qt::Key_PageUp);
  Settle(w);
  EXPECT_LE(Store.Lines.front().Addr, Before);
  EXPECT_GE(w->GetTopRow(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, DisassemblyWindowTest,
                         ::testing::Values(PROGRAM{"cm3", "O0", 0x030000FF, "arm-none-eabi-objdump"},
                                           PROGRAM{"cm3", "O2", 0x030000FF, "arm-none-eabi-objdump"},
                                           PROGRAM{"rv32", "O0", 0x130000FF, "riscv64-unknown-elf-objdump"},
                                           PROGRAM{"rv32", "O2", 0x130000FF, "riscv64-unknown-elf-objdump"}),
                         [](const auto& Info) {
                           return std::string(Info.param.sCore) + "_" + Info.param.sOpt;
                         });

TEST(DisasmText, AddressEncodingAndCommentTexts) {
  EXPECT_EQ(DASM_FormatAddress(~0ull, 8, QChar()), QStringLiteral("FFFFFFFF"));
  EXPECT_EQ(DASM_FormatAddress(0x8000100, 8, QLatin1Char('_')), QStringLiteral("0800_0100"));
  EXPECT_EQ(DASM_FormatAddress(0x1234, 16, QLatin1Char(' ')), QStringLiteral("0000 0000 0000 1234"));
  const QString sShort = QStringLiteral("LDR      R3, [PC, #0x78]");
  EXPECT_EQ(DASM_AlignComment(sShort + QStringLiteral(" ; x")).indexOf(';'), 45);
  const QString sLong = QString(50, 'a') + QStringLiteral("; x");
  EXPECT_EQ(DASM_AlignComment(sLong), QString(50, 'a') + QStringLiteral(" ; x"));
  EXPECT_EQ(DASM_AlignComment(QStringLiteral("B  x // y ; z")).indexOf(QStringLiteral("//")), 45);
  EXPECT_EQ(DASM_AlignComment(sShort), sShort);
}
