// The name that Debug > Save Snapshot proposes belongs to the project open now, also after
// another project was opened first in the program's life.

#include <gtest/gtest.h>

#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>

#include "../gui/GuiTestUtil.h"
#include "SessionFixture.h"
#include "base/TextUtils.h"
#include "dialogs/SnapshotDialog.h"

namespace MainWindowTesting {
namespace {

class SnapshotProposalTest : public SessionTest {
 protected:
  // The Output File that Debug > Save Snapshot proposes; the dialog is cancelled, or
  // accepted with OK, after sPath where given has replaced the proposal.
  QString ProposedFile(bool IsAccepted = false, const QString& sPath = QString()) {
    QString sFile;
    bool IsDone = false;
    GuiTest::OnModal<CSnapshotDialog>([&](CSnapshotDialog* p) {
      auto* pEdit = p->findChild<QLineEdit*>(QStringLiteral("editBoxFile"));
      sFile = pEdit->text();
      if (!sPath.isEmpty()) pEdit->setText(sPath);
      p->GetButtonBox()->button(IsAccepted ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
      IsDone = true;
    });
    Action("actionDebugSaveSnapshot")->trigger();
    EXPECT_TRUE(PumpUntil([&] { return IsDone; }));
    return sFile;
  }
  // A copy of the session test's project under another name.
  QString ProjectNamed(const QString& sName) {
    const QString sPath = m_Dir.filePath(sName + QStringLiteral(".tdebug"));
    EXPECT_TRUE(QFile::copy(WriteProject(DemoProgram()), sPath));
    return sPath;
  }
  void StopSession() {
    ACTION_Perform(ID_DEBUG_STOP);
    ASSERT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsConnected(); }));
  }
  QString Proposal(const QString& sProject) {
    return m_Dir.filePath(sProject + QLatin1Char('_') + TEXT_FormatDateYYMMDD(QDate::currentDate()) +
                          QStringLiteral(".tsnap"));
  }
};

TEST_F(SnapshotProposalTest, TheProposedFileNamesTheProjectOpenNow) {
  const QString sFirst = WriteProject(DemoProgram());
  const QString sSecond = m_Dir.filePath(QStringLiteral("Other.tdebug"));
  ASSERT_TRUE(QFile::copy(sFirst, sSecond));
  ASSERT_TRUE(OpenProject(sFirst));
  ASSERT_TRUE(OpenProject(sSecond));
  ASSERT_TRUE(SelectTarget(false) && StartSession());
  EXPECT_EQ(ProposedFile().toStdString(), Proposal(QStringLiteral("Other")).toStdString());
  // Back in the first project, its own name again.
  ACTION_Perform(ID_DEBUG_STOP);
  ASSERT_TRUE(PumpUntil([] { return !CDevice::GetInstance()->IsConnected(); }));
  ASSERT_TRUE(OpenProject(sFirst));
  ASSERT_TRUE(SelectTarget(false) && StartSession());
  EXPECT_EQ(ProposedFile().toStdString(), Proposal(QStringLiteral("Session")).toStdString());
}

// The path that the last run stored belongs to the project open then: a run that starts
// with another project proposes that project's own name, and OK writes the snapshot
// there, not under the other project's name; a run of the same project proposes the path
// the user accepted last. Both runs start and end as the program does.
TEST_F(SnapshotProposalTest, TheFirstProjectOfARunProposesItsOwnName) {
  const QString sRtos = ProjectNamed(QStringLiteral("Rtos"));
  const QString sQemu = ProjectNamed(QStringLiteral("Qemu"));
  const QString sMine = m_Dir.filePath(QStringLiteral("mine.tsnap"));
  const struct {
    QString sFirst;     // the project the first run ends with
    QString sAccepted;  // the path accepted with OK in the first run, if any
    QString sSecond;    // the project the second run starts with
    QString sProposal;
  } aCases[] = {
      {sRtos, QString(), sQemu, Proposal(QStringLiteral("Qemu"))},
      {sQemu, sMine, sQemu, sMine},
  };
  for (const auto& c : aCases) {
    ASSERT_TRUE(ExitAndStart({c.sFirst}));
    ASSERT_TRUE(PumpUntil([&] { return PROJECT_GetFilePath() == c.sFirst && CSnapshotDialog::Exists(); }));
    if (!c.sAccepted.isEmpty()) {
      ASSERT_TRUE(SelectTarget(false) && StartSession());
      ProposedFile(true, c.sAccepted);
      ASSERT_TRUE(QFile::remove(c.sAccepted));
      StopSession();
    }
    ASSERT_TRUE(ExitAndStart({c.sSecond}));
    ASSERT_TRUE(PumpUntil([&] { return PROJECT_GetFilePath() == c.sSecond && CSnapshotDialog::Exists(); }));
    ASSERT_TRUE(SelectTarget(false) && StartSession());
    EXPECT_EQ(ProposedFile(true).toStdString(), c.sProposal.toStdString());
    EXPECT_TRUE(QFile::exists(c.sProposal)) << ConsoleText().toStdString();
    EXPECT_FALSE(QFile::exists(Proposal(QStringLiteral("Rtos"))));
    QFile::remove(c.sProposal);
    StopSession();
  }
}

}  // namespace
}  // namespace MainWindowTesting
