// The line an empty window shows says why it is empty and what would fill it: the
// recording windows of a project that connects to a GDB server, which records nothing,
// offer no trace configuration; the Power Graph without samples and the RTOS window
// without a plug-in.

#include <gtest/gtest.h>

#include <QDockWidget>

#include "MainWindowFixture.h"
#include "gui/DockWindow.h"
#include "script/windows/RTOSWindow.h"
#include "terminal/TerminalWindow.h"
#include "views/graphs/PowerGraphWindow.h"
#include "views/graphs/PowerStore.h"
#include "views/profile/CodeProfileWindow.h"
#include "views/trace/InstrTraceWindow.h"
#include "views/trace/TimelineWindow.h"

using namespace MainWindowTesting;

namespace {

class EmptyWindowTextsTest : public MainWindowTest {
protected:
  void TearDown() override {
    SelectHostIF(1);
    MainWindowTest::TearDown();
  }
  // The project's host interface as Project.SetHostIF gives it to the device: 1 USB (the
  // emulated probe), 2 IP (a GDB server).
  static void SelectHostIF(int HostIF) {
    CDevice* pDevice = CDevice::GetInstance();
    pDevice->SetConfigParamAsync(DCP_HOST_IF, HostIF);
    ASSERT_TRUE(PumpUntil([&] { return pDevice->GetConfig().HostIF == HostIF; }));
  }
  CWindow* Named(const char* sName) { return m_pMain->FindWindowByName(QLatin1String(sName), false); }
};

TEST_F(EmptyWindowTextsTest, RecordingWindowsOnAGdbServerSayItRecordsNothing) {
  const QString sTrace = QLatin1String(DEVICE_GDB_SERVER_TRACE_TEXT);
  struct WINDOW_CASE {
    const char* sName;
    DEBUG_STATES State;
    QString sUsbButton;  // with the trace source None, on the emulated probe
  } aCases[] = {
      {"Instruction Trace", DEBUG_STATE_NOT_CONNECTED, QStringLiteral("Configure Trace")},
      {"Timeline", DEBUG_STATE_NOT_CONNECTED, QStringLiteral("Configure Trace")},
      {"Code Profile", DEBUG_STATE_HALTED, QStringLiteral("Configure Trace")},
  };
  for (const WINDOW_CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    CWindow* w = Named(c.sName);
    ASSERT_NE(w, nullptr);
    SelectHostIF(1);
    EXPECT_EQ(w->GetEmptyWindowButtonText(c.State), c.sUsbButton);
    SelectHostIF(2);
    EXPECT_EQ(w->GetEmptyWindowText(c.State), sTrace);
    EXPECT_EQ(w->GetEmptyWindowButtonText(c.State), QString());
  }
  CWindow* pPower = Named("Power Graph");
  ASSERT_NE(pPower, nullptr);
  EXPECT_TRUE(pPower->GetEmptyWindowText(DEBUG_STATE_HALTED).startsWith(QStringLiteral("A GDB server measures no power")));
  SelectHostIF(1);
  EXPECT_TRUE(pPower->GetEmptyWindowText(DEBUG_STATE_HALTED).startsWith(QStringLiteral("No samples:")));
  EXPECT_EQ(pPower->GetEmptyWindowText(DEBUG_STATE_NOT_CONNECTED), QStringLiteral("No target connection"));
}

// Without an RTOS plug-in the RTOS window is empty and says how a project loads one.
TEST_F(EmptyWindowTextsTest, TheRtosWindowWithoutAPluginSaysHowToLoadOne) {
  ASSERT_NE(RTOS_Window, nullptr);
  EXPECT_TRUE(RTOS_Window->IsEmpty());
  EXPECT_TRUE(RTOS_Window->GetEmptyWindowText(DEBUG_STATE_HALTED).contains(QStringLiteral("Project.SetOSScript")));
  RTOS_Window->CreateTable(QStringLiteral("Tasks"), true);
  EXPECT_FALSE(RTOS_Window->IsEmpty());
  RTOS_Window->RemoveAllTables();
  EXPECT_TRUE(RTOS_Window->IsEmpty());
}

// An empty window's line wraps at its blanks to a narrow side dock, stays centred, and
// wraps again as the dock is made wider and narrower: every word lies inside the label,
// the label inside its frame and the frame inside the window, and the dock still becomes
// as narrow as asked. The windows are opened from the View menu on a project that
// connects to a GDB server.
TEST_F(EmptyWindowTextsTest, TheLineWrapsToTheWidthOfANarrowDock) {
  SelectHostIF(2);
  const struct {
    const char* sAction;
    bool IsInMenu;  // the View menu lists the RTOS window only with a plug-in; a saved layout shows it
  } aCases[] = {{"actionWindowShowPowerGraph", true}, {"actionWindowShowOS", false}, {"actionWindowShowInstTrace", true}};
  const QString sDir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
  for (const auto& c : aCases) {
    const char* sAction = c.sAction;
    SCOPED_TRACE(sAction);
    QAction* pAction = Action(sAction);
    ASSERT_NE(pAction, nullptr);
    CWindow* w = m_pMain->GetWindowActions().value(pAction);
    ASSERT_NE(w, nullptr);
    QDockWidget* pDock = w->GetDock();
    ASSERT_NE(pDock, nullptr);
    if (c.IsInMenu) {
      ASSERT_TRUE(pAction->isEnabled());
      pAction->trigger();
    } else {
      pDock->show();
    }
    m_pMain->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    pDock->show();
    pDock->raise();
    for (int Width : {260, 520, 200, 300}) {
      SCOPED_TRACE(Width);
      m_pMain->resizeDocks({pDock}, {Width}, Qt::Horizontal);
      QTest::qWait(100);
      EXPECT_LE(pDock->width(), Width + 8);
      ASSERT_TRUE(w->IsEmpty());
      QLabel* pLabel = w->GetEmptyWindowLabel();
      ASSERT_TRUE(pLabel->isVisible());
      const QString sText = pLabel->text();
      EXPECT_GT(pLabel->fontMetrics().horizontalAdvance(sText), 200) << sText.toStdString();
      // The words, wrapped at the label's width, fit its height and width.
      const QRect Inside = pLabel->contentsRect();
      const QRect Need = pLabel->fontMetrics().boundingRect(Inside, Qt::AlignCenter | Qt::TextWordWrap, sText);
      EXPECT_TRUE(Inside.contains(Need)) << sText.toStdString();
      QWidget* pFrame = pLabel->parentWidget();
      EXPECT_TRUE(pFrame->rect().adjusted(1, 1, -1, -1).contains(pLabel->geometry()));
      const QRect FrameInWindow(pFrame->mapTo(w, QPoint(0, 0)), pFrame->size());
      EXPECT_TRUE(w->rect().contains(FrameInWindow));
      EXPECT_LE(std::abs(FrameInWindow.center().x() - w->rect().center().x()), 1);
      if (!sDir.isEmpty()) {
        pDock->grab().save(sDir + QStringLiteral("/empty-%1-%2.png").arg(QLatin1String(sAction)).arg(Width));
      }
    }
    pDock->hide();
  }
}

// A window painted empty and then filled shows its contents without the empty-window
// panel over them, before it paints again: where the contents cover the whole window,
// the window itself is not painted again to take the panel away. The windows are shown
// and painted empty; then a program is opened (Functions, Source Files, Call Graph),
// the target's text reaches the Terminal and power samples reach the Power Graph. The
// windows paint nothing meanwhile.
TEST_F(EmptyWindowTextsTest, AWindowFilledAfterItWasPaintedEmptyShowsNoPanel) {
  const auto PaintEmpty = [this](const char* sName) -> CWindow* {
    CWindow* w = Named(sName);
    if (w == nullptr) return nullptr;
    m_pMain->ShowDebugWindow(w, false);
    EXPECT_TRUE(PumpUntil([w] { return w->IsVisible(); })) << sName;
    EXPECT_TRUE(w->IsEmpty()) << sName;
    w->repaint();
    EXPECT_TRUE(w->GetEmptyWindowPanel()->isVisible()) << sName;
    w->setUpdatesEnabled(false);
    return w;
  };
  const auto ExpectFilled = [](CWindow* w) {
    SCOPED_TRACE(w->GetName().toStdString());
    ASSERT_FALSE(w->IsEmpty());
    EXPECT_TRUE(w->centralWidget()->isVisible());
    EXPECT_FALSE(w->GetEmptyWindowPanel()->isVisible());
    w->setUpdatesEnabled(true);
  };
  QList<CWindow*> aProgramWindows;
  for (const char* sName : {"Functions", "Source Files", "Call Graph"}) {
    aProgramWindows << PaintEmpty(sName);
    ASSERT_NE(aProgramWindows.last(), nullptr);
  }
  m_pMain->OpenProgramFile(TestSupport::ProgramPath("basic", "cm3", "O0", 5));
  for (CWindow* w : aProgramWindows) ExpectFilled(w);

  CWindow* pTerminal = PaintEmpty("Terminal");
  ASSERT_NE(pTerminal, nullptr);
  CTerminalWindow::GetInstance()->AddText(QStringLiteral("hello\n"));
  ExpectFilled(pTerminal);

  CPowerGraphWindow* pPower = CPowerGraphWindow::FindInstance();
  ASSERT_EQ(PaintEmpty("Power Graph"), pPower);
  const U64 aSamples[3] = {(1500ull << 32) | 1000, (2500ull << 32) | 1100, (12345ull << 32) | 1250};
  POWERDATA_AddSamples(3, aSamples, true);
  pPower->Update(0, 1);  // as after a halt: the window plots what is new
  ASSERT_TRUE(PumpUntil([pPower] { return pPower->GetRawProgress() == 3; }));
  ExpectFilled(pPower);
  POWERDATA_Reset();
}

}  // namespace
