#pragma once
// The debug session of the main window on the demo program: a project opened by
// File.Open, the target chosen as the project's commands choose it, Debug.Start to the
// halt at main, and gdb-multiarch's recorded stops on the demo.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextStream>
#include <QTreeView>

#include "MainWindowFixture.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/DockWindow.h"
#include "gui/ModelViewWindow.h"
#include "mainwindow/DebugActionIds.h"
#include "mainwindow/WindowActionIds.h"
#include "support/GdbOnQemu.h"
#include "support/QemuServer.h"

namespace MainWindowTesting {

// The commands a session test performs.
using MainWindowIds::ID_DEBUG_CONTINUE;
using MainWindowIds::ID_DEBUG_START;
using MainWindowIds::ID_DEBUG_STOP;
using MainWindowIds::ID_FILE_OPEN;

// The hooks the session runs, in the order of a start with download and reset.
inline const QStringList kStartHooks = {"BeforeTargetConnect",  "AfterTargetConnect",  "BeforeTargetReset", "AfterTargetReset",
                                 "BeforeTargetDownload", "AfterTargetDownload", "AfterTargetHalt"};

// A project's AfterTargetDownload takes over starting the program: as the new
// project's template does, it sets SP and PC from the vector table.
inline const char* const kStartRegisters =
    "  unsigned int SP;\n"
    "  unsigned int PC;\n"
    "  SP = Target.ReadU32 (0);\n"
    "  Target.SetReg (\"SP\", SP);\n"
    "  PC = Target.ReadU32 (4);\n"
    "  Target.SetReg (\"PC\", PC);\n";

inline QString DemoProgram() { return TestSupport::BinaryDir() + QStringLiteral("/examples/demo/demo.elf"); }

// One stop of gdb in the recorded fixture.
struct GDB_STOP {
  U64 PC;
  int Line;
};

inline QList<GDB_STOP> ReadGdbStops() {
  QList<GDB_STOP> aStops;
  QFile File(TestSupport::DataDir() + QStringLiteral("/mainwindow/gdb_demo.txt"));
  if (!File.open(QIODevice::ReadOnly)) {
    return aStops;
  }
  static const QRegularExpression s_Stop(QStringLiteral("pc=0x([0-9a-f]+) line=(\\d+)"));
  QTextStream In(&File);
  while (!In.atEnd()) {
    const QRegularExpressionMatch m = s_Stop.match(In.readLine());
    if (m.hasMatch()) {
      aStops.append({m.captured(1).toULongLong(nullptr, 16), m.captured(2).toInt()});
    }
  }
  return aStops;
}

// What gdb-multiarch prints for the commands at a stop on QEMU: the program runs from
// reset to a breakpoint at Where ("*InitRecords", "basic.c:85"), then each command runs.
// The program runs on QEMU's board of the core ("cm3": lm3s6965evb; "rv32": sifive_e).
inline QString GdbAt(const QString& sProgram, const QString& sWhere, const QStringList& aCommands,
                     const QString& sCore = QStringLiteral("cm3")) {
  return TestSupport::GdbOnQemu(sCore.toStdString(), sProgram,
                                QStringList{"break " + sWhere, QStringLiteral("continue")} + aCommands);
}

// The value gdb's "output EXPR" printed between the marks "<" and ">" that end its line
// (a value may hold marks of its own: "<optimized out>", "0x2000 <g_words>").
inline QString GdbValue(const QString& sOut, const QString& sName) {
  const QString sStart = QStringLiteral("<%1=").arg(sName);
  const qsizetype At = sOut.indexOf(sStart);
  if (At < 0) return QStringLiteral("<none>");
  qsizetype End = sOut.indexOf(QLatin1Char('\n'), At);
  End = sOut.lastIndexOf(QLatin1Char('>'), End < 0 ? -1 : End);
  return sOut.mid(At + sStart.size(), End - At - sStart.size());
}

inline QStringList GdbOutputs(const QStringList& aExprs) {
  QStringList a;
  for (const QString& s : aExprs) {
    a << QStringLiteral("printf \"<%1=\"").arg(s) << QStringLiteral("output %1").arg(s) << "printf \">\\n\"";
  }
  return a;
}

inline int LineOf(U64 PC) {
  ELFWRAP_LOCK();
  const QList<CSrcLoc> aLocs = ELFWRAP_GetAddrSrcLocsNear(PC);
  return aLocs.isEmpty() ? -1 : aLocs.first().Line;
}

class SessionTest : public MainWindowTest {
protected:
  void TearDown() override {
    CDevice* pDevice = CDevice::GetInstance();
    if (pDevice->IsConnected()) {
      ACTION_Perform(ID_DEBUG_STOP);
      PumpUntil([pDevice] { return !pDevice->IsConnected(); });
    }
    // Later tests connect to the emulated probe again.
    pDevice->SetConfigParamAsync(DCP_HOST_IF, 1);
    pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, "");
    PumpUntil([pDevice] { return pDevice->FindQueuedJob(JT_ANY, nullptr) < 0; });
    m_Qemu.Kill();
    MainWindowTest::TearDown();
  }

  // Runs a console line as a user types it.
  void Type(const QString& sLine) {
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    PumpUntil([] { return false; }, 30);
  }
  // A console line typed once the window has enabled its command for the state it shows
  // (the commands of a halt, say, as the halt is shown): true when the command ran.
  bool Enter(const QString& sLine) {
    const int Id = ACTION_FindIdByCommandName(sLine.section(QLatin1Char('('), 0, 0).trimmed());
    return PumpUntil([&] { return Id >= 0 && ACTION_IsEnabled(Id); }) &&
           m_pMain->GetConsoleWindow()->ExecuteCommand(sLine) == 1;
  }
  // The debug window of that name, shown as the View menu shows it.
  template <class T>
  T* Window(const char* sName) {
    CWindow* pWindow = m_pMain->FindWindowByName(QLatin1String(sName), false);
    m_pMain->ShowDebugWindow(pWindow, false);
    PumpUntil([] { return false; }, 30);
    return qobject_cast<T*>(pWindow);
  }
  // A data window reads only the rows on screen: gives each window's docked view room for
  // Rows rows (the main window is made large enough and the docks resized) and waits until
  // the layout has given it (a layout runs, and may move docks, after the events of its
  // request). A failure names what each window has.
  ::testing::AssertionResult GiveRoom(const QList<CModelViewWindow*>& aWindows, int Rows) {
    if (m_pMain->height() < 1200 || m_pMain->width() < 1400) {
      m_pMain->resize(qMax(m_pMain->width(), 1400), qMax(m_pMain->height(), 1200));
    }
    const int Needed = RoomNeeded(aWindows, Rows);
    PumpUntil([&] {
      QList<QDockWidget*> aDocks;
      QList<int> aHeights;
      for (CModelViewWindow* w : aWindows) {
        // Room also for a horizontal scroll bar, which columns widened to the values read
        // later may bring.
        const QScrollBar* pBar = w->GetView()->horizontalScrollBar();
        aDocks << w->GetDock();
        aHeights << w->GetDock()->height() - w->GetView()->viewport()->height() + Needed + 4 +
                        (pBar->isVisible() ? 0 : pBar->sizeHint().height());
      }
      m_pMain->resizeDocks(aDocks, aHeights, Qt::Vertical);
      QCoreApplication::processEvents();
      return bool(HasRoom(aWindows, Rows));
    }, 5000);
    return HasRoom(aWindows, Rows);
  }
  // Whether each window's view has room for Rows rows; when not, what each has.
  ::testing::AssertionResult HasRoom(const QList<CModelViewWindow*>& aWindows, int Rows) {
    const int Needed = RoomNeeded(aWindows, Rows);
    const bool IsGiven = std::all_of(aWindows.cbegin(), aWindows.cend(),
                                     [&](CModelViewWindow* w) { return w->GetView()->viewport()->height() >= Needed; });
    if (IsGiven) {
      return ::testing::AssertionSuccess();
    }
    QString s = QStringLiteral("main window %1x%2; %3 rows need %4 px:")
                    .arg(m_pMain->width())
                    .arg(m_pMain->height())
                    .arg(Rows)
                    .arg(Needed);
    for (CModelViewWindow* w : aWindows) {
      s += QStringLiteral(" %1 view %2 px;").arg(w->GetWindowTitle()).arg(w->GetView()->viewport()->height());
    }
    for (QDockWidget* pDock : m_pMain->findChildren<QDockWidget*>()) {
      if (pDock->isVisible() && !pDock->isFloating()) {
        s += QStringLiteral(" [dock %1 area %2: %3 px]")
                 .arg(pDock->windowTitle())
                 .arg(static_cast<int>(m_pMain->dockWidgetArea(pDock)))
                 .arg(pDock->height());
      }
    }
    return ::testing::AssertionFailure() << s.toStdString();
  }
  // The height of Rows rows in the windows' views (one and a half lines of their font each,
  // more than a row takes; the same before and after the rows come).
  static int RoomNeeded(const QList<CModelViewWindow*>& aWindows, int Rows) {
    int RowHeight = 0;
    for (CModelViewWindow* w : aWindows) {
      RowHeight = qMax(RowHeight, w->GetView()->fontMetrics().height() * 3 / 2);
    }
    return Rows * RowHeight;
  }

  // A picture of the main window or of one widget, where TAVRO_SCREENSHOT_DIR names a folder.
  void Shot(const char* sName, QWidget* pWidget = nullptr) {
    const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
    if (!sDir.isEmpty()) {
      QTest::qWait(300);
      (pWidget ? pWidget : m_pMain)->grab().save(sDir + QLatin1Char('/') + QLatin1String(sName) + QStringLiteral(".png"));
    }
  }

  // A project that opens the program (and then runs the lines sOnLoad, each ending in a line
  // end) and logs "hook <name>" from each hook of a start; unless told otherwise, its
  // download hook starts the program from a Cortex-M vector table.
  QString WriteProject(const QString& sProgram, bool HasVectorTable = true, const QString& sOnLoad = QString()) {
    QString sText = QStringLiteral("void OnProjectLoad (void) {\n  File.Open (\"%1\");\n%2}\n").arg(sProgram, sOnLoad);
    for (const QString& sHook : kStartHooks) {
      const QString sBody = sHook == QLatin1String("AfterTargetDownload") && HasVectorTable ? QLatin1String(kStartRegisters)
                                                                                            : QString();
      sText += QStringLiteral("void %1 (void) {\n%2  Util.Log (\"hook %1\");\n}\n").arg(sHook, sBody);
    }
    const QString sPath = m_Dir.filePath(QStringLiteral("Session.tdebug"));
    QFile File(sPath);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(sText.toUtf8());
    return sPath;
  }

  // Opens the project as File.Open does and waits for its script to have run.
  bool OpenProject(const QString& sPath) {
    QSignalSpy Opened(CProject::GetInstance(), &CProject::Opened);
    ACTION_Perform(ID_FILE_OPEN, sPath);
    return Opened.wait(10000);
  }

  // The target of the project: what Project.SetDevice, SetHostIF and SetTargetIF hand
  // the device. The device's change of target loads the core plug-in.
  // The core is "cm3" (the LM3S6965 over SWD) or "rv32" (the FE310 over JTAG).
  bool SelectTarget(bool IsQemu, const char* sCore = "cm3") {
    CDevice* pDevice = CDevice::GetInstance();
    const bool IsRiscV = QLatin1String(sCore) == QLatin1String("rv32");
    if (IsQemu) {
      std::string sError;
      if (!m_Qemu.Start(sCore, sError)) {
        ADD_FAILURE() << sError;
        return false;
      }
    }
    pDevice->SetConfigParamAsync(DCP_HOST_IF, IsQemu ? 2 : 1);
    pDevice->SetConfigParamStrAsync(DCP_HOST_NAME, IsQemu ? m_Qemu.Address().c_str() : "");
    pDevice->SetConfigParamAsync(DCP_TARGET_IF, IsRiscV ? VEZOVUZE_TIF_JTAG : VEZOVUZE_TIF_SWD);
    pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, IsRiscV ? "FE310-G000" : "LM3S6965");
    return PumpUntil([] { return COREHOST_IsLoaded() && ACTION_IsEnabled(ID_DEBUG_START); });
  }

  // Debug.Start as the console runs it; true once the target has halted after the start
  // and the start's AfterTargetHalt hook has run (a line of the hook written before, by
  // the halt of an earlier session, does not count).
  bool StartSession() {
    const auto NumHaltHooks = [this] { return ConsoleText().count(QStringLiteral("ook AfterTargetHalt")); };
    const qsizetype Before = NumHaltHooks();
    ACTION_Perform(ID_DEBUG_START);
    CDevice* pDevice = CDevice::GetInstance();
    return PumpUntil([&] { return pDevice->IsSessionStarted() && pDevice->IsHaltedPublished() && NumHaltHooks() > Before; },
                     60000);
  }

  // The demo's session started, halted at main, with the source viewer shown and the main
  // window active, so that the step keys go to the main window's shortcuts.
  bool StartDemoForStepKeys() {
    if (!OpenProject(WriteProject(DemoProgram())) || !SelectTarget(false) || !StartSession()) return false;
    Settle();
    m_pMain->ShowDebugWindow(m_pMain->GetSourceWindow(), true);
    m_pMain->activateWindow();
    return QTest::qWaitForWindowActive(m_pMain);
  }

  // The console's text with every line posted so far shown (the console shows posted lines
  // only once its update delay has passed without a further post).
  QString ConsoleText() {
    m_pMain->GetConsoleWindow()->ShowPostedLines();
    return m_pMain->GetConsoleWindow()->GetText();
  }

  // A line typed into the console; its echo and error line, waited for up to WaitMs (the
  // console is cleared first).
  QString TypeInConsole(const QString& sLine, int WaitMs = 3000) {
    m_pMain->GetConsoleWindow()->Clear();
    m_pMain->GetConsoleWindow()->ExecuteCommand(sLine);
    PumpUntil([&] { return ConsoleText().contains(QStringLiteral("): ")); }, WaitMs);
    return ConsoleText().trimmed();
  }

  // The hooks in the order their log lines came.
  QStringList HooksRun() {
    QStringList aHooks;
    static const QRegularExpression s_Hook(QStringLiteral("[Hh]ook (\\w+)"));
    QRegularExpressionMatchIterator it = s_Hook.globalMatch(ConsoleText());
    while (it.hasNext()) {
      aHooks << it.next().captured(1);
    }
    return aHooks;
  }

  TestSupport::CQemuServer m_Qemu;
};

}  // namespace MainWindowTesting
