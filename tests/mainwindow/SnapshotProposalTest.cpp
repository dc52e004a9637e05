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
  // The Output File that Debug > Save Snapshot proposes; the dialog is cancelled.
  QString ProposedFile() {
    QString sFile;
    bool IsDone = false;
    GuiTest::OnModal<CSnapshotDialog>([&](CSnapshotDialog* p) {
      sFile = p->findChild<QLineEdit*>(QStringLiteral("editBoxFile"))->text();
      p->GetButtonBox()->button(QDialogButtonBox::Cancel)->click();
      IsDone = true;
    });
    Action("actionDebugSaveSnapshot")->trigger();
    EXPECT_TRUE(PumpUntil([&] { return IsDone; }));
    return sFile;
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

}  // namespace
}  // namespace MainWindowTesting
