// The memory window around its hex editor: names the console finds, the address
// texts it hands the other windows, a halt that reads the shown bytes again.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include <memory>
#include <vector>

#include "HexEditorFixture.h"
#include "TargetSession.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/ElfFile.h"
#include "target/DeviceDataManager.h"
#include "views/memory/MemWinServices.h"
#include "views/memory/MemoryWindow.h"

using namespace DeviceTest;

namespace {

// Records the arguments of Show.Disassembly.
struct CShowRecorder {
  CShowRecorder() {
    m_Id = ACTION_FindIdByCommandName(QStringLiteral("Show.Disassembly"));
    QObject::connect(&m_Action, &QAction::triggered, [this] {
      aArgs.append(ACTION_GetArgs(m_Id).join(QLatin1Char(' ')));
      ACTION_SetResult(m_Id, 0);
    });
    ACTION_BindQAction(m_Id, &m_Action);
    ACTION_SetEnabled(m_Id, true);
  }
  int m_Id = -1;
  QAction m_Action;
  QStringList aArgs;
};

// "Memory" alone finds the window whose number is the count of memory windows, and no
// other whose number holds that digit; every other name finds its window only.
TEST(MemoryWindow, ConsoleNamesMatchExactly) {
  std::vector<std::unique_ptr<CMemoryWindow>> aWindows;
  for (const char* s : {"Memory 1", "Memory 13", "Memory 3"}) {
    aWindows.push_back(std::make_unique<CMemoryWindow>(nullptr, QLatin1String(s)));
  }
  EXPECT_EQ(CMemoryWindow::GetInstanceCount(), 3);
  const struct {
    const char* sInput;
    std::vector<bool> Matched;
  } aCases[] = {{"Memory", {false, false, true}},
                {"Memory 1", {true, false, false}},
                {"Memory 13", {false, true, false}},
                {"Memory 2", {false, false, false}},
                {"memory", {false, false, false}}};
  for (const auto& c : aCases) {
    for (size_t i = 0; i < aWindows.size(); ++i) {
      EXPECT_EQ(aWindows[i]->IsMatched(QLatin1String(c.sInput)), c.Matched[i]) << c.sInput << " / " << i;
    }
  }
  aWindows.pop_back();
  EXPECT_EQ(CMemoryWindow::GetInstanceCount(), 2);
  EXPECT_FALSE(aWindows[0]->IsMatched(QStringLiteral("Memory")));
  aWindows.pop_back();
  EXPECT_TRUE(aWindows[0]->IsMatched(QStringLiteral("Memory")));
}

// Without a program the address has its own digits.
TEST(MemoryWindow, ShowDisassemblyWithoutProgram) {
  if (ELF_GetLastOpenedFile()) {
    GTEST_SKIP() << "a program is open in this process";
  }
  CShowRecorder Rec;
  MEMWIN_ShowDisassembly(4096);
  EXPECT_EQ(Rec.aArgs, QStringList{QStringLiteral("0x1000")});
}

class MemoryWindowTarget : public ::testing::Test {
protected:
  void SetUp() override {
    DEVEVT_SetDataManager(CDeviceDataManager::GetInstance());
    ASSERT_TRUE(m_S.Open("basic", kArmTarget));
    ASSERT_TRUE(m_S.ConnectDownloadReset());
    m_pWindow = std::make_unique<CMemoryWindow>(nullptr, QStringLiteral("Memory"));
    m_pWindow->resize(700, 400);
    m_pWindow->show();
    (void)QTest::qWaitForWindowExposed(m_pWindow.get(), 1000);
    E()->SetItemSize(1);
    HexTest::ShowAt(*E(), 80, 20);
    E()->EnableView(true);
  }
  void TearDown() override {
    m_pWindow.reset();
    m_S.Close();
  }
  CHexEditor* E() const { return m_pWindow->GetEditor(); }
  CTargetSession m_S;
  std::unique_ptr<CMemoryWindow> m_pWindow;
};

// On a 4-byte target the address goes out with eight digits.
TEST_F(MemoryWindowTarget, ShowDisassemblyUsesTheAddressSize) {
  CShowRecorder Rec;
  MEMWIN_ShowDisassembly(4096);
  EXPECT_EQ(Rec.aArgs, QStringList{QStringLiteral("0x00001000")});
}

// A halt reads the shown bytes again: a value the running program wrote appears.
TEST_F(MemoryWindowTarget, HaltReadsTheShownBytes) {
  const U64 Counter = CTargetSession::Sym("g_counter");
  ASSERT_NE(Counter, ~0ull);
  const U64 Row = Counter & ~0xFull;
  E()->GoToAddress(Row, true, false);
  ASSERT_TRUE(PumpUntil([&] { return E()->GetViewData().Extra.size() && E()->GetViewData().Extra[0] == 0; }));
  auto Shown = [&] {
    U32 v = 0;
    std::memcpy(&v, E()->GetViewData().Data.constData() + (Counter - Row), 4);
    return v;
  };
  const U32 Before = Shown();
  m_S.Rec.Clear();
  m_S.pDevice->ContinueAsync(GO_USER);
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("ResumeDone") > 0; }));
  QTest::qWait(50);
  m_S.pDevice->HaltAsync();
  ASSERT_TRUE(PumpUntil([&] { return m_S.Rec.Count("HaltDone") > 0; }));
  ASSERT_TRUE(PumpUntil([&] { return Shown() != Before; }, 3000));
  EXPECT_TRUE(m_pWindow->GetDisplayName().startsWith(QStringLiteral("Memory @ "))) << m_pWindow->GetDisplayName().toStdString();
}

}  // namespace
