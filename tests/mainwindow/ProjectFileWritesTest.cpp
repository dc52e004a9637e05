// The project file on disk changes only when the user saves the project: settings chosen
// for the session (Trace Settings OK, console commands, the adjustments they bring) leave
// it byte for byte as it was, and a save keeps its line ends and every line it was not
// asked to change, also those that another editor added since the project was read.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>

#include "../gui/GuiTestUtil.h"
#include "SessionFixture.h"
#include "commands/ScriptHost.h"
#include "gui/MessageBox.h"
#include "project/Project.h"
#include "views/trace/TraceSettingsDialog.h"

namespace MainWindowTesting {
namespace {

// A project as the wizard writes it, with both sections; %1 is the line end.
const char* const kProjectLines[] = {
    "/* Project file */",
    "void OnProjectLoad (void) {",
    "  //",
    "  // Dialog-generated settings",
    "  //",
    "  Project.SetTargetIF (\"SWD\");",
    "",
    "  //",
    "  // User settings",
    "  //",
    "  Util.Log (\"loaded\");",
    "}",
};

enum LINE_ENDS_KIND { ENDS_LF, ENDS_CRLF, ENDS_MIXED };

QByteArray ProjectBytes(LINE_ENDS_KIND Kind) {
  QByteArray Bytes;
  int i = 0;
  for (const char* sLine : kProjectLines) {
    const bool IsCrLf = Kind == ENDS_CRLF || (Kind == ENDS_MIXED && i++ % 3 == 0);
    Bytes += QByteArray(sLine) + (IsCrLf ? "\r\n" : "\n");
  }
  return Bytes;
}

class ProjectFileWritesTest : public SessionTest {
 protected:
  void TearDown() override {
    for (int i : {VAR_TRACE_SOURCE, PREF_TIMESTAMP_FORMAT, VAR_TRACE_TIMESTAMPS_ENABLED}) {
      SYSVAR_ResetToDefault(i);
    }
    SessionTest::TearDown();
  }
  QString OpenWith(const QByteArray& Bytes) {
    const QString sPath = m_Dir.filePath(QStringLiteral("Kept.tdebug"));
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate) && File.write(Bytes) == Bytes.size());
    File.close();
    EXPECT_TRUE(OpenProject(sPath));
    return sPath;
  }
  static QByteArray FileBytes(const QString& sPath) {
    QFile File(sPath);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }
  // The bytes without the lines (and their ends) that hold one of the texts.
  static QByteArray Without(const QByteArray& Bytes, const QList<QByteArray>& aTexts) {
    QByteArray Rest;
    for (const QByteArray& Line : Bytes.split('\n')) {
      const bool IsNew = std::any_of(aTexts.begin(), aTexts.end(), [&](const QByteArray& s) { return Line.contains(s); });
      if (!IsNew) Rest += Line + '\n';
    }
    Rest.chop(1);
    return Rest;
  }
  // Trace Settings from the Tools menu: picks the source and presses the button.
  void RunTraceSettings(int Source, QDialogButtonBox::StandardButton Button) {
    bool IsDone = false;
    GuiTest::OnModal<CTraceSettingsDialog>([&](CTraceSettingsDialog* p) {
      p->findChild<QComboBox*>(QStringLiteral("comboBoxTraceSource"))->setCurrentIndex(Source);
      p->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(Button)->click();
      IsDone = true;
    });
    Action("actionToolsTraceSettings")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return IsDone; }));
  }
  bool IsModifiedShown() { return CProject::GetInstance()->IsModified() && m_pMain->windowTitle().contains('*'); }
};

// Trace Buffer, by the dialog's OK or typed, replaces the timestamp format Time for the
// session: the project and its file stay as they were, whatever their line ends.
TEST_F(ProjectFileWritesTest, ChoosingATraceSourceLeavesTheProjectFileAsItWas) {
  for (LINE_ENDS_KIND Kind : {ENDS_LF, ENDS_CRLF}) {
    for (bool IsDialog : {true, false}) {
      SCOPED_TRACE(QStringLiteral("%1, %2").arg(Kind == ENDS_LF ? "LF" : "CR LF", IsDialog ? "OK" : "console").toStdString());
      Type(QStringLiteral("Project.SetTraceSource (\"None\");"));
      Type(QStringLiteral("Edit.Preference (PREF_TIMESTAMP_FORMAT, Time);"));
      const QByteArray Before = ProjectBytes(Kind);
      const QString sPath = OpenWith(Before);
      if (IsDialog) {
        RunTraceSettings(2, QDialogButtonBox::Ok);
      } else {
        Type(QStringLiteral("Project.SetTraceSource (\"Trace Buffer\");"));
      }
      EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[VAR_TRACE_SOURCE]), 2u);
      EXPECT_EQ(SYSVAR_GetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT]), 1u);  // Instruction Count
      EXPECT_EQ(FileBytes(sPath), Before);
      EXPECT_FALSE(CProject::GetInstance()->IsModified()) << m_pMain->windowTitle().toStdString();
    }
  }
}

// A setting the project keeps is written by the save alone; the save, and Save to Project,
// change only the lines they were asked to change and keep each line's end.
TEST_F(ProjectFileWritesTest, ASaveKeepsTheLineEndsAndTheOtherLines) {
  for (LINE_ENDS_KIND Kind : {ENDS_LF, ENDS_CRLF, ENDS_MIXED}) {
    for (bool IsSaveToProject : {false, true}) {
      SCOPED_TRACE(QStringLiteral("kind %1, %2").arg(Kind).arg(IsSaveToProject ? "Save to Project" : "Save all").toStdString());
      Type(QStringLiteral("Project.SetTraceSource (\"None\");"));
      const QByteArray Before = ProjectBytes(Kind);
      const QString sPath = OpenWith(Before);
      if (IsSaveToProject) {
        RunTraceSettings(1, QDialogButtonBox::Save);
      } else {
        Type(QStringLiteral("Edit.Preference (PREF_TIMESTAMP_FORMAT, Cycles);"));
        EXPECT_EQ(FileBytes(sPath), Before);
        EXPECT_TRUE(IsModifiedShown()) << m_pMain->windowTitle().toStdString();
        // The user goes to the File menu: the program has the focus again, and the file on
        // disk has not changed.
        m_pMain->OnFocusChanged(true);
        Action("actionFileSaveAll")->trigger();
        PumpUntil([] { return false; }, 30);
      }
      const QByteArray After = FileBytes(sPath);
      const QByteArray sNew = IsSaveToProject ? "Project.SetTraceSource (\"Trace Pins\");" : "PREF_TIMESTAMP_FORMAT";
      ASSERT_TRUE(After.contains(sNew)) << After.toStdString();
      EXPECT_EQ(Without(After, {sNew}), Before) << After.toStdString();
      // A new line takes the end that most lines have.
      const qsizetype End = After.indexOf('\n', After.indexOf(sNew));
      EXPECT_EQ(End > 0 && After.at(End - 1) == '\r', Kind == ENDS_CRLF) << After.toStdString();
      EXPECT_FALSE(CProject::GetInstance()->IsModified());
    }
  }
}

// A setting typed in the console waits for the save while another editor appends to the
// file without the program losing the focus: the save writes the setting into the file as
// it stands now and the project takes up the added function. A text that no longer parses
// is not overwritten: the save says why and the project stays modified.
TEST_F(ProjectFileWritesTest, ASaveKeepsWhatAnotherEditorAddedToTheFile) {
  struct CASE {
    const char* sAdded;
    bool IsSaved;
  };
  const CASE aCases[] = {
      {"\nint Added (int x) {\n  return x + 7;\n}\n", true},
      {"\nint Added (int x) {\n  return x + 7;\n", false},
  };
  for (const CASE& Case : aCases) {
    SCOPED_TRACE(Case.IsSaved ? "function added" : "text broken");
    const QByteArray Before = ProjectBytes(ENDS_LF);
    const QString sPath = OpenWith(Before);
    Type(QStringLiteral("Edit.Preference (PREF_TIMESTAMP_FORMAT, 1);"));
    ASSERT_TRUE(IsModifiedShown()) << m_pMain->windowTitle().toStdString();
    const QByteArray Edited = Before + Case.sAdded;
    {
      QFile File(sPath);
      ASSERT_TRUE(File.open(QIODevice::Append) && File.write(Case.sAdded) > 0);
    }
    QString sBox;
    if (!Case.IsSaved) {
      GuiTest::OnModal<CMessageBox>([&](CMessageBox* p) {
        sBox = p->windowTitle().trimmed();
        p->reject();
      });
    }
    Action("actionFileSaveAll")->trigger();
    const QByteArray After = FileBytes(sPath);
    if (Case.IsSaved) {
      ASSERT_TRUE(After.contains("PREF_TIMESTAMP_FORMAT")) << After.toStdString();
      EXPECT_EQ(Without(After, {"PREF_TIMESTAMP_FORMAT"}), Edited) << After.toStdString();
      EXPECT_FALSE(CProject::GetInstance()->IsModified());
      const I64 Args[] = {5};
      I64 Result = 0;
      EXPECT_EQ(SCRIPT_CallFunction(QStringLiteral("Added"), 100, 1, Args, &Result), 0)
          << SCRIPT_GetLastErrorText().toStdString();
      EXPECT_EQ(Result, 12) << SCRIPT_GetScriptText().toStdString();
    } else {
      ASSERT_TRUE(PumpUntil([&] { return !sBox.isEmpty(); }));
      EXPECT_EQ(sBox, QStringLiteral("Project Warning"));
      EXPECT_EQ(After, Edited);
      EXPECT_TRUE(IsModifiedShown()) << m_pMain->windowTitle().toStdString();
    }
  }
}

}  // namespace
}  // namespace MainWindowTesting
