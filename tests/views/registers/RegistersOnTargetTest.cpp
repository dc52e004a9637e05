// The register model on a connected target stopped at the first instruction
// of main: the window's lazy read asks once per CPU group, the rows go from
// stale to requested to current, and on QEMU the values equal those gdb
// shows at the same stop (tests/data/registers/gdb_registers.txt, recorded
// by tests/views/registers/record_gdb_registers.py).

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "RegisterTestSupport.h"
#include "RegisterTestWindow.h"
#include "SvdTestFiles.h"
#include "base/FilesAndPaths.h"
#include "gui/WindowDevice.h"
#include "support/TestSupport.h"
#include "target/CoreLayer.h"
#include "target/TargetSession.h"

using namespace DeviceTest;
using namespace RegTest;

namespace {

// A group whose first register has a read side effect: it is never read.
const char* const SIDE_EFFECT_FILE = R"(<?xml version="1.0"?><cpu><groups><group><name>Extra</name><registers>
  <register><name>R0_CLEARS</name><size>32</size><index>0</index><readAction>clear</readAction></register>
  <register><name>R1_AGAIN</name><size>32</size><index>1</index></register>
</registers></group></groups></cpu>)";

class RegistersOnTargetTest : public ::testing::TestWithParam<CoreTarget> {
protected:
  void SetUp() override {
    MODELVIEW_SetRunControlQuery(&NoJobQueued);
    if (GetParam().Qemu && !TestSupport::CQemuServer::IsAvailable(GetParam().Core)) {
      GTEST_SKIP() << "QEMU for " << GetParam().Core << " is not installed";
    }
  }
  void TearDown() override {
    S.Close();
    MODELVIEW_SetRunControlQuery(nullptr);
  }
  CTargetSession S;
};

TEST_P(RegistersOnTargetTest, CpuGroupsAreReadOncePerGroupAndAgreeWithGdb) {
  const CoreTarget& t = GetParam();
  ASSERT_TRUE(S.Open("basic", t, "O0", 5));
  ASSERT_TRUE(S.ConnectDownloadReset());
  ASSERT_TRUE(S.RunTo(CTargetSession::Sym("main")));

  CShownRegWindow Shown;
  ASSERT_TRUE(Shown.Exposed);
  CRegWindow* w = Shown.Window;
  w->SetRefreshScope(RS_SHOWN_ROWS);
  QTemporaryDir Dir;
  const QString sExtra = SVDTEST_WriteFile(Dir, QStringLiteral("extra.svd"), SIDE_EFFECT_FILE);
  const QString sCpu = CpuSvdFile();
  ASSERT_FALSE(sCpu.isEmpty());
  w->Model->SetCoreRegBits(CORE_GetStaticInfo().RegSize * 8);
  w->Model->SetSvdFiles({sCpu, sExtra});

  // Every CPU group with core registers, and its rows.
  const REG_ITEM* pCpu = w->Model->FindItem(QStringLiteral("CPU"), Qt::CaseSensitive);
  ASSERT_NE(pCpu, nullptr);
  int NumGroups = 0;
  QModelIndexList Regs;
  for (const auto& g : pCpu->Children) {
    bool HasCore = false;
    for (const auto& r : g->Children) {
      if (r->Kind == RIT_REGISTER && r->Id().isEmpty() && r->Index >= 0) {
        Regs << w->Model->IndexOf(r.get());
        HasCore |= r->ReadAction == RA_NONE;
      }
    }
    NumGroups += HasCore;
  }
  ASSERT_GT(Regs.size(), 0);
  for (const QModelIndex& i : Regs) {
    EXPECT_EQ(w->Model->data(i, ITEM_ROLE_READ_STATE).toInt(), 0) << w->Model->GetFullName(
                                                                         static_cast<REG_ITEM*>(i.internalPointer()))
                                                                         .toStdString();
  }

  // The window reads its stale rows once they are shown: one register read per group.
  w->Reads.clear();
  w->ShowAll();
  w->RefreshStaleItems();
  std::vector<int> States;
  for (const QModelIndex& i : Regs) {
    States.push_back(w->Model->data(i, ITEM_ROLE_READ_STATE).toInt());
  }
  EXPECT_TRUE(std::all_of(States.begin(), States.end(), [](int s) { return s == 2 || s == 1; }));
  ASSERT_TRUE(PumpUntil([&] {
    return std::all_of(Regs.begin(), Regs.end(),
                       [&](const QModelIndex& i) { return w->Model->data(i, ITEM_ROLE_READ_STATE).toInt() == 1; });
  }));
  EXPECT_EQ(static_cast<int>(w->Reads.size()), NumGroups);
  for (const REGS_READ& r : w->Reads) {
    EXPECT_LE(r.Idx.size(), 999);
    // Requested until the answer came, current after it.
    EXPECT_EQ(r.States, QList<int>(r.States.size(), 2));
    EXPECT_FALSE(r.States.isEmpty());
  }
  // The register with the read side effect (index 0 in the extra group) was not asked for there.
  const REG_ITEM* pAgain = w->Model->FindRegister(QStringLiteral("R1_AGAIN"), Qt::CaseSensitive);
  ASSERT_NE(pAgain, nullptr);
  EXPECT_TRUE(std::any_of(w->Reads.begin(), w->Reads.end(),
                          [](const REGS_READ& r) { return r.Idx == QList<U32>({1}); }));
  EXPECT_EQ(w->Model->data(w->Model->IndexOf(pAgain->pParent->Children[0].get(), 2)).toString(), "--------");

  if (!t.Qemu) {
    return;
  }
  // The values equal gdb's at the same stop.
  const QString sProgram = QStringLiteral("basic-%1-O0-dwarf5").arg(QString::fromLatin1(t.Core));
  const QHash<QString, U64> Gdb = GdbRegisters(sProgram);
  ASSERT_FALSE(Gdb.isEmpty()) << "no fixture for " << sProgram.toStdString();
  int NumCompared = 0;
  for (auto it = Gdb.cbegin(); it != Gdb.cend(); ++it) {
    const QString sName = it.key() == QLatin1String("fp") ? QStringLiteral("s0") : it.key();
    const REG_ITEM* pReg = w->Model->FindRegister(sName, Qt::CaseInsensitive);
    ASSERT_NE(pReg, nullptr) << sName.toStdString();
    bool IsValid = false;
    const U64 v = w->Model->ReadItemValue(pReg, &IsValid);
    EXPECT_TRUE(IsValid) << sName.toStdString();
    EXPECT_EQ(v, it.value()) << sName.toStdString();
    NumCompared++;
  }
  EXPECT_GE(NumCompared, 17);
}

INSTANTIATE_TEST_SUITE_P(Targets, RegistersOnTargetTest,
                         ::testing::Values(kArmTarget, kRiscvTarget, kArmQemuTarget, kRiscvQemuTarget),
                         [](const ::testing::TestParamInfo<CoreTarget>& i) {
                           return std::string(i.param.Core) + (i.param.Qemu ? "Qemu" : "Emulated");
                         });

}  // namespace
