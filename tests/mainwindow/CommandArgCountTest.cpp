// Every script command typed into the console of the main window with one argument too
// many, and with one too few where it has required arguments: the console reports the
// wrong count and the command changes nothing (no job, no dialog, no window, no setting).

#include "CommandFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QTimer>

#include "base/SysVars.h"
#include "views/source/SourceWindow.h"

namespace {

using namespace CommandTest;

// The argument counts a command accepts where they differ from its prototype's: fewer
// where a dialog, the selection or a default stands in for a missing argument, more
// where the slot reads arguments beyond the prototype (an echo flag, a size, a zone).
struct ARG_RANGE {
  const char* sCommand;
  int Min;
  int Max;
};

const ARG_RANGE kRanges[] = {
    {"File.Open", 0, 1},           {"File.Load", 0, 2},         {"File.Close", 0, 1},
    {"File.Locate", 0, 1},         {"File.Save", 0, 1},         {"File.SaveProjectAs", 0, 1},
    {"File.ExportDisassembly", 0, 3}, {"File.ExportDataGraphs", 0, 1}, {"File.ExportPowerGraphs", 0, 1},
    {"Edit.Copy", 0, 1},           {"Edit.Preference", 2, 4},   {"Edit.SysVar", 2, 3},
    {"Edit.DisplayFormat", 0, 2},  {"Edit.RefreshRate", 1, 2},  {"Edit.MemZone", 1, 2},
    {"Find.Text", 0, 1},           {"Find.TextInFiles", 0, 1},  {"Find.SourceFile", 0, 1},
    {"Find.Function", 0, 1},       {"Find.GlobalData", 0, 1},   {"Debug.LoadSnapshot", 0, 1},
    {"Debug.SaveSnapshot", 0, 2},  {"Window.Show", 1, 2},       {"Window.Close", 0, 1},
    {"Window.ShowFullScreen", 0, 1}, {"Project.SetDevice", 0, 1}, {"Project.SetTriloScript", 0, 1},
    {"Project.SetTriloLogFile", 0, 1}, {"Project.SetHostIF", 1, 2}, {"Show.Data", 0, 2},
    {"Show.MemoryMap", 0, 2},      {"Show.Source", 0, 1},       {"Show.Definition", 0, 1},
    {"Show.Declaration", 0, 1},    {"Show.Memory", 1, 2},       {"Break.SetOnData", 1, 6},
    {"Break.ClearOnData", 1, 6},   {"Break.EnableOnData", 1, 6}, {"Break.DisableOnData", 1, 6},
    {"Break.EditOnData", 1, 6},    {"Break.SetOnSymbol", 1, 5}, {"Break.ClearOnSymbol", 1, 5},
    {"Break.EnableOnSymbol", 1, 5}, {"Break.DisableOnSymbol", 1, 5}, {"Break.EditOnSymbol", 1, 5},
    {"Target.ReadU64", 1, 2},      {"Target.ReadU32", 1, 2},    {"Target.ReadU16", 1, 2},
    {"Target.ReadU8", 1, 2},       {"Target.ReadMemory", 2, 3}, {"Target.FillMemory", 3, 4},
    {"Target.SaveMemory", 3, 4},   {"Target.LoadMemory", 0, 3}, {"Exec.Download", 0, 1},
    {"Profile.Export", 2, 3},      {"Profile.ExportCSV", 3, 4}, {"Profile.Exclude", 0, 1},
    {"Profile.Include", 0, 1},     {"Coverage.Exclude", 0, 1},  {"Coverage.Include", 0, 1},
    {"Break.OnChange", 0, 1},      {"Source.OpenIncludeFile", 0, 1}, {"DataGraph.SetOffset", 0, 1},
    {"PowerGraph.SetOffset", 0, 1}, {"Trace.ExportCSV", 0, 2},
};

// Script.Exec passes any number of arguments on to the script function.
const char* const kNotCounted[] = {"Script.Exec"};

// What a refused command must leave as it was; read at once around the typed line, so
// that the work of earlier commands and of timers does not count.
struct WORLD {
  U64 Jobs = 0;
  QList<QWidget*> Shown;
  QByteArray Layout;
  bool IsFullScreen = false;
  QList<U64> Variables;
  bool IsProjectModified = false;
  int Documents = 0;
  QString Clipboard;

  bool operator==(const WORLD& o) const {
    return Jobs == o.Jobs && Shown == o.Shown && Layout == o.Layout && IsFullScreen == o.IsFullScreen &&
           Variables == o.Variables && IsProjectModified == o.IsProjectModified && Documents == o.Documents &&
           Clipboard == o.Clipboard;
  }
};

class CommandArgCountTest : public CommandFixture {
protected:
  void SetUp() override {
    CommandFixture::SetUp();
    ASSERT_TRUE(OpenTestProgram());
    ASSERT_TRUE(Connect()) << m_Log.m_aTexts.join('|').toStdString();
  }

  void TearDown() override {
    m_pMain->UpdateActions();
    CommandFixture::TearDown();
    CloseTestProgram();
  }

  WORLD Now() const {
    WORLD w;
    w.Jobs = CDevice::GetInstance()->GetNumJobsPosted();
    for (QWidget* p : QApplication::topLevelWidgets()) {
      if (p->isVisible()) w.Shown << p;
    }
    std::sort(w.Shown.begin(), w.Shown.end());
    w.Layout = m_pMain->saveState();
    w.IsFullScreen = m_pMain->isFullScreen();
    for (int i = 0; i < SYSVAR_COUNT; ++i) w.Variables << SYSVAR_GetValue(&SysVarTable[i]);
    w.IsProjectModified = CProject::GetInstance()->IsModified();
    auto* pSource = qobject_cast<CSourceWindow*>(m_pMain->GetSourceWindow());
    w.Documents = pSource != nullptr ? static_cast<int>(pSource->GetFilePaths().size()) : 0;
    w.Clipboard = QApplication::clipboard()->text();
    return w;
  }

  // Types the command with Count arguments, the command allowed whatever the state, and
  // checks that it is refused for its count alone. Dialogs that open are closed and named.
  void ExpectRefused(int Id, int Count) {
    const QString sName = ACTION_GetCommandName(Id);
    QStringList aArgs;
    for (int i = 0; i < Count; ++i) aArgs << QStringLiteral("1");
    const QString sLine = sName + QStringLiteral(" (") + aArgs.join(QStringLiteral(", ")) + QStringLiteral(");");
    SCOPED_TRACE(sLine.toStdString());
    m_aDialogs.clear();
    m_pMain->GetConsoleWindow()->Clear();
    ACTION_SetEnabled(Id, true);
    const WORLD Before = Now();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    const WORLD After = Now();
    const QStringList aLines = ConsoleLines();
    EXPECT_EQ(aLines.join('\n').count(QStringLiteral("Wrong parameter count")), 1) << aLines.join('|').toStdString();
    for (const QString& sShown : aLines) {  // the echo and the error line, nothing else
      EXPECT_TRUE(sShown.startsWith(sName)) << sShown.toStdString();
    }
    EXPECT_EQ(ACTION_GetResult(Id), -1);
    EXPECT_TRUE(m_aDialogs.isEmpty()) << m_aDialogs.join('|').toStdString();
    EXPECT_TRUE(After == Before) << "jobs " << After.Jobs - Before.Jobs << ", windows " << Before.Shown.size()
                                 << " -> " << After.Shown.size() << ", layout "
                                 << (After.Layout == Before.Layout ? "kept" : "changed");
    for (QWidget* p : After.Shown) {
      if (!Before.Shown.contains(p)) p->close();
    }
  }

  QStringList m_aDialogs;
};

TEST_F(CommandArgCountTest, EveryCommandRefusesAWrongCountAndChangesNothing) {
  QTimer Watch;
  QObject::connect(&Watch, &QTimer::timeout, [this] {
    if (QWidget* pBox = QApplication::activeModalWidget()) {
      m_aDialogs << pBox->windowTitle();
      if (auto* pDialog = qobject_cast<QDialog*>(pBox)) {
        pDialog->reject();
      } else {
        pBox->close();
      }
    }
  });
  Watch.start(20);
  int Checked = 0;
  for (int Id = 0; Id < ACTION_COUNT; ++Id) {
    const QString sName = ACTION_GetCommandName(Id);
    if (ACTION_GetDescRef(Id).Prototype[0] == 0 || sName.isEmpty() || ACTION_GetQAction(Id) == nullptr) continue;
    if (std::any_of(std::begin(kNotCounted), std::end(kNotCounted),
                    [&](const char* s) { return sName == QLatin1String(s); })) {
      continue;
    }
    int Min = ACTION_GetMaxArgCount(Id);
    int Max = Min;
    for (const ARG_RANGE& r : kRanges) {
      if (sName == QLatin1String(r.sCommand)) {
        Min = r.Min;
        Max = r.Max;
      }
    }
    ExpectRefused(Id, Max + 1);
    if (Min > 0) ExpectRefused(Id, Min - 1);
    ++Checked;
  }
  Watch.stop();
  EXPECT_EQ(Checked, 209);  // the 210 commands but the one above
}

}  // namespace
