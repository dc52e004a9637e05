// The debug window base in its dock: updates on device events (current PC, update modes,
// tabs behind other tabs), activation and deactivation, the common actions performed as
// commands, the empty-window panel, former names and the dock's own behaviour.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "GuiTestUtil.h"
#include "CommandRecorder.h"
#include "gui/DockWindow.h"
#include "gui/MessageBox.h"
#include "gui/Window.h"
#include "gui/WindowDevice.h"

namespace {

// Command ids for CCommandRecorder; a test names the ids whose runs it wants to record instead of
// having the real command carried out.
constexpr int ID_WINDOW_CLOSE = 103;
constexpr int ID_WINDOW_SET_DISPLAY_FORMAT = 107;
constexpr int ID_WINDOW_CLEAR = 111;

// Stands for the target. The fields are public so that a test can change the state between two
// events; the defaults describe a connected core halted at 0x1000 with instructions aligned to 2
// bytes.
class CFakeDevice : public IWindowDevice {
public:
  bool IsConnected() const override { return Connected; }
  bool IsHalted() const override { return Halted; }
  U64 GetPC() const override { return PC; }
  U8 GetPCStatus() const override { return PCStatus; }
  U32 GetInstAlignment() const override { return Alignment; }
  bool Connected = true;
  bool Halted = true;
  U64 PC = 0x1000;
  U8 PCStatus = 0;
  U32 Alignment = 2;
};

// Records what the base class passes to its virtual methods. Empty is the answer to IsEmpty, by
// which a test switches the panel for empty windows on and off.
class CTestWindow : public CWindow {
public:
  CTestWindow(QWidget* pParent, const QString& sName) : CWindow(pParent, sName) {}
  void Update(U64 NewPC, U8 StatusPC) override {
    Updates << NewPC;
    LastStatus = StatusPC;
  }
  bool IsEmpty() override { return Empty; }
  void OnSrcLocSelected(CSrcLoc Loc, int Type) override { SelectedLocs << qMakePair(Loc, Type); }
  QList<QPair<CSrcLoc, int>> SelectedLocs;
  QList<U64> Updates;
  // Starts at a value the fake device does not report by default, so a later 0 proves that Update
  // was called with the device's status.
  U8 LastStatus = 0xFF;
  bool Empty = false;
};

// Collects the debug lines of the Qt message sink.
QStringList& DebugLines() {
  // Static because a Qt message handler is a plain function and cannot capture a test's local
  // list. The lines outlive a test, so a test clears them before it collects.
  static QStringList s_Lines;
  return s_Lines;
}

void CollectDebug(QtMsgType Type, const QMessageLogContext&, const QString& sText) {
  if (Type == QtDebugMsg) DebugLines() << sText;
}

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The device is set before a window exists and taken away after Main.reset() has destroyed the
    // windows, so no window of the fixture outlives the device it asks.
    WINDOW_SetDevice(&Device);
    CMessageBox::PurgeTimeouts();
    Main = std::make_unique<QMainWindow>();
    Main->setObjectName("MainWindow");
    Main->resize(900, 700);
    Main->setCentralWidget(new QWidget(Main.get()));
  }
  void TearDown() override {
    Main.reset();
    WINDOW_SetDevice(nullptr);
    CMessageBox::PurgeTimeouts();
  }

  // A window inside a new dock of the main window.
  CTestWindow* AddWindow(const QString& sName, Qt::DockWidgetArea Area = Qt::LeftDockWidgetArea) {
    // The main window owns the dock and the dock owns the window, so the returned pointer is valid
    // until TearDown and must not be deleted by the test.
    auto* pDock = new CDockWindow(Main.get());
    pDock->setObjectName(sName);
    pDock->setWindowTitle(sName);
    auto* pWindow = new CTestWindow(pDock, sName);
    pWindow->setCentralWidget(new QLabel("contents", pWindow));
    pDock->setWidget(pWindow);
    Main->addDockWidget(Area, pDock);
    // The main window relays the dock's visibility to its window.
    QObject::connect(pDock, &QDockWidget::visibilityChanged, pWindow, &CWindow::VisibilityChanged);
    return pWindow;
  }

  void ShowMain() {
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  }

  CFakeDevice Device;
  std::unique_ptr<QMainWindow> Main;
};

}  // namespace

TEST_F(WindowTest, HaltUpdatesOnlyForTheCurrentPcAlignedToTheCore) {
  CTestWindow* w = AddWindow("Source");
  ShowMain();
  w->Updates.clear();  // showing the dock caught up with the PC
  DebugLines().clear();
  const QtMessageHandler pOld = qInstallMessageHandler(CollectDebug);

  // The address is compared with the device's PC after the bits below the alignment are dropped:
  // 0x1001 becomes 0x1000 and matches. Update still gets the address as told, 0x1001.
  w->OnDeviceHaltDone(0x1001, HALT_OTHER);  // differs only below the alignment
  w->OnDeviceHaltDone(0x1004, HALT_OTHER);  // superseded by a later halt
  w->OnDeviceStepped(0x1008);      // superseded, and silent
  Device.PCStatus = 1;             // no valid PC: -1 matches -1
  // With a PC status other than 0 the device's PC counts as -1, so the reset's ~0 matches and
  // updates, while the 0x1000 told next does not match and writes the second debug line.
  w->OnDeviceResetDone(~U64(0), RM_RESET_HALT);
  w->OnDeviceSetExecStateDone(0x1000, 0, 0, 0);
  // Put back before the checks, so that messages from here on take their usual way.
  qInstallMessageHandler(pOld);

  EXPECT_EQ(w->Updates, (QList<U64>{0x1001, ~U64(0)}));
  EXPECT_EQ(DebugLines(), (QStringList{"Not updating window Source as PC is superseeded",
                                       "Not updating window Source as PC is superseeded"}));
}

// A window is in view though its own contents cover it wholly (as a table's rows, header
// and filter row do): only hiding it, or a tab in front of it, takes it out of view.
TEST_F(WindowTest, AWindowItsContentsCoverWhollyIsVisible) {
  CTestWindow w(nullptr, "Local Data");
  auto* pContents = new QWidget(&w);
  pContents->setAutoFillBackground(true);
  w.setCentralWidget(pContents);
  w.resize(300, 200);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_TRUE(w.IsVisible());
  EXPECT_TRUE(w.IsOpen());
  w.hide();
  EXPECT_FALSE(w.IsVisible());
}

TEST_F(WindowTest, TabBehindAnotherTabUpdatesWhenItComesToTheFront) {
  CTestWindow* pBack = AddWindow("Registers 1");
  CTestWindow* pFront = AddWindow("Watched Data");
  // Both docks now share one place, and raise() decides which tab is in front. The one behind is
  // obscured but still counts as open.
  Main->tabifyDockWidget(pBack->GetDock(), pFront->GetDock());
  pFront->GetDock()->raise();
  ShowMain();
  QTRY_VERIFY(pFront->IsVisible());
  ASSERT_FALSE(pBack->IsVisible());
  EXPECT_TRUE(pBack->IsObscured());
  EXPECT_TRUE(pBack->IsOpen());

  // Showing the docks may have updated the windows already, so the lists start afresh. Both halts
  // then tell the device's own PC, which leaves the tab position as the one reason for the back
  // window to skip its update.
  pBack->Updates.clear();
  pFront->Updates.clear();
  pBack->OnDeviceHaltDone(0x1000, HALT_OTHER);
  pFront->OnDeviceHaltDone(0x1000, HALT_OTHER);
  EXPECT_TRUE(pBack->Updates.isEmpty());
  EXPECT_EQ(pFront->Updates, QList<U64>{0x1000});

  // Brought to the front, the window catches up with the current PC.
  Device.PC = 0x2000;
  // No halt is told for 0x2000, so the window can know this PC only by asking the device when it
  // becomes visible.
  pBack->GetDock()->raise();
  QTRY_VERIFY(pBack->IsVisible());
  QTRY_VERIFY(!pBack->Updates.isEmpty());
  EXPECT_EQ(pBack->Updates.last(), 0x2000u);
  EXPECT_EQ(pBack->LastStatus, 0);

  // Update-if-open updates a tab behind another one at once.
  pFront->SetUpdateMode(WIN_UPDATE_IF_OPEN);
  // Raising the other dock has put this one behind. The halt must now update it with no raise in
  // between, as the update mode asks for an open window, not a visible one.
  QTRY_VERIFY(!pFront->IsVisible());
  pFront->Updates.clear();
  pFront->OnDeviceHaltDone(0x2000, HALT_OTHER);
  EXPECT_EQ(pFront->Updates, QList<U64>{0x2000});
}

TEST_F(WindowTest, ResumeDeactivatesAfterTheDelayUnlessAHaltComesFirst) {
  CTestWindow* w = AddWindow("Call Stack");
  w->SetFlag(WF_FOLLOW_TARGET, true);
  ShowMain();
  w->OnDeviceHaltDone(0x1000, HALT_OTHER);
  ASSERT_TRUE(w->IsActive());
  // Created after the first halt, so the activation by that halt is not counted.
  QSignalSpy Spy(w, &CWindow::ActivationChanged);

  // A short run: the halt within 500 ms keeps the window active without a signal.
  w->OnDeviceResumeDone(GO_USER);
  // Well inside the delay of 500 ms, so the halt that follows finds the deactivation still
  // pending.
  QTest::qWait(50);
  w->OnDeviceHaltDone(0x1000, HALT_OTHER);
  EXPECT_TRUE(w->IsActive());
  // 50 + 600 ms lie beyond the delay counted from the resume, so a deactivation the halt had
  // failed to cancel would show up here.
  QTest::qWait(600);
  EXPECT_TRUE(w->IsActive());
  EXPECT_EQ(Spy.count(), 0);

  // A resume without a halt: inactive after the delay, not before.
  QElapsedTimer Clock;
  Clock.start();
  w->OnDeviceResumeDone(GO_USER);
  EXPECT_TRUE(w->IsActive());
  QTRY_VERIFY_WITH_TIMEOUT(!w->IsActive(), 3000);
  // The bound is a little below 500 ms because a timer may fire slightly early; it still rules out
  // an immediate deactivation.
  EXPECT_GE(Clock.elapsed(), 450);
  ASSERT_EQ(Spy.count(), 1);
  EXPECT_EQ(Spy.at(0).at(0).toBool(), false);
}

TEST_F(WindowTest, DisplayFormatActionPerformsTheCommandWithTheWindowName) {
  // Takes the command in place of the real one. The action sets no format by itself but runs the
  // command, so OnRun has to apply the format for the checks of the window's state below.
  CCommandRecorder Commands({ID_WINDOW_SET_DISPLAY_FORMAT});
  CTestWindow* w = AddWindow("Watched Data");
  Commands.OnRun = [&](int) { w->SetDisplayFormat(DISPLAY_FORMAT_HEX); };  // what the command does
  QSignalSpy Triggered(w, &CWindow::ActionTriggered);
  QSignalSpy Performed(w, &CWindow::ActionPerformed);

  w->GetDisplayFormatAction(DISPLAY_FORMAT_HEX)->trigger();

  ASSERT_EQ(Commands.Runs.size(), 1);
  EXPECT_EQ(Commands.Runs[0].Args, (QStringList{"Watched Data", "DISPLAY_FORMAT_HEX"}));
  EXPECT_EQ(Commands.Runs[0].sEcho, "Window.SetDisplayFormat (\"Watched Data\", DISPLAY_FORMAT_HEX);");
  EXPECT_EQ(w->GetDisplayFormat(), DISPLAY_FORMAT_HEX);
  // The format actions exclude one another: after the switch to hexadecimal, none of these others
  // may stay checked.
  for (int Format : {DISPLAY_FORMAT_DEFAULT, DISPLAY_FORMAT_BINARY, DISPLAY_FORMAT_CHAR, DISPLAY_FORMAT_DEC}) {
    EXPECT_FALSE(w->GetDisplayFormatAction(Format)->isChecked()) << Format;
  }
  EXPECT_TRUE(w->GetDisplayFormatAction(DISPLAY_FORMAT_HEX)->isChecked());
  EXPECT_EQ(Triggered.count(), 1);
  EXPECT_EQ(Performed.count(), 1);
}

TEST_F(WindowTest, ClearAsksFirstAndAnswerNoPerformsNothing) {
  CCommandRecorder Commands({ID_WINDOW_CLEAR});
  CTestWindow* w = AddWindow("Terminal");
  ASSERT_TRUE(w->TestFlag(WF_CONFIRM_CLEAR));

  // Must be arranged before the trigger, because the question is modal and blocks trigger() until
  // a button is clicked.
  GuiTest::ClickOnNextModal(QDialogButtonBox::No);
  w->GetActionClear()->trigger();
  EXPECT_TRUE(Commands.Runs.isEmpty());

  GuiTest::ClickOnNextModal(QDialogButtonBox::Yes);
  w->GetActionClear()->trigger();
  ASSERT_EQ(Commands.Runs.size(), 1);
  EXPECT_EQ(Commands.Runs[0].Args, QStringList{"Terminal"});

  // Without the flag no question is asked.
  w->SetFlag(WF_CONFIRM_CLEAR, false);
  // No click is arranged here, as no question may appear; the count goes from 1 to 2 directly.
  w->GetActionClear()->trigger();
  EXPECT_EQ(Commands.Runs.size(), 2);
}

TEST_F(WindowTest, EmptyWindowShowsThePanelForTheDeviceState) {
  CTestWindow* w = AddWindow("Local Data");
  ShowMain();
  w->Empty = true;
  // Asks IsEmpty again, then hides the contents and disables the clear action. Changing Empty
  // alone has no effect until this call.
  w->UpdateContent();
  EXPECT_TRUE(w->centralWidget()->isHidden());
  EXPECT_FALSE(w->GetActionClear()->isEnabled());

  // The panel's text follows the device when the window is painted, so repaint(), which paints at
  // once, comes before the check.
  Device.Halted = false;
  w->repaint();
  EXPECT_TRUE(w->GetEmptyWindowPanel()->isVisible());
  EXPECT_EQ(w->GetEmptyWindowLabel()->text(), "Program running");
  // Halted is still false here, so the text shows that a missing connection takes precedence over
  // a running program.
  Device.Connected = false;
  w->repaint();
  EXPECT_EQ(w->GetEmptyWindowLabel()->text(), "No target connection");

  w->Empty = false;
  w->UpdateContent();
  w->repaint();
  EXPECT_FALSE(w->centralWidget()->isHidden());
  EXPECT_FALSE(w->GetEmptyWindowPanel()->isVisible());
  EXPECT_TRUE(w->GetActionClear()->isEnabled());
}

TEST_F(WindowTest, HidingClearsOnlyWithTheFlagAndDisconnectClears) {
  CTestWindow* w = AddWindow("Memory 1");
  ShowMain();
  // A clear shows itself by ContentChanged, so the count tells how many times the window was
  // cleared.
  QSignalSpy Spy(w, &CWindow::ContentChanged);
  w->SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  w->GetDock()->hide();
  QTRY_VERIFY(!w->IsVisible());
  EXPECT_EQ(Spy.count(), 0);
  w->GetDock()->show();
  // Set while the dock is shown again, so that the next hide is the first one to which the flag
  // applies.
  w->SetFlag(WF_CLEAR_WHEN_HIDDEN, true);
  w->GetDock()->hide();
  QTRY_COMPARE(Spy.count(), 1);
  // The disconnect clears the window although it is hidden at this point, which brings the count
  // to 2.
  w->OnDeviceDisconnectDone();
  EXPECT_EQ(Spy.count(), 2);
}

TEST_F(WindowTest, FlagsAndStatesSignalAsDocumented) {
  CTestWindow* w = AddWindow("Console");
  QSignalSpy Flags(w, &CWindow::FlagChanged);
  QSignalSpy State(w, &CWindow::StateChanged);
  QSignalSpy Active(w, &CWindow::ActivationChanged);
  // SetFlag signals even when the flag already has the value, unlike SetEnabled and SetActive,
  // which stay silent when the state does not change.
  w->SetFlag(WF_LIVE_ACCESS, false);  // changes nothing, still signals
  w->SetEnabled(true);
  w->SetActive(false);
  EXPECT_EQ(Flags.count(), 1);
  EXPECT_EQ(State.count(), 0);
  EXPECT_EQ(Active.count(), 0);
  // The flags a new window starts with; clearing a flag that was not set leaves them as they were.
  EXPECT_EQ(w->GetFlags(), WF_CLEAR_WHEN_HIDDEN | WF_CLEAR_ON_DISCONNECT | WF_CONFIRM_CLEAR);
}

TEST_F(WindowTest, FormerNamesMatchTheRenamedWindow) {
  CTestWindow* pTasks = AddWindow("Tasks");
  CTestWindow* pBreak = AddWindow("Break & Tracepoints");
  EXPECT_TRUE(pTasks->IsMatched("Threads"));
  EXPECT_TRUE(pTasks->IsMatched("Tasks"));
  // Names are compared with regard to case, both for the current name and, as above, for a former
  // one like "Threads".
  EXPECT_FALSE(pTasks->IsMatched("tasks"));
  EXPECT_EQ(pBreak->GetAliasNames(), (QStringList{"Data Breakpoints", "Breakpoints", "Breakpoints on Data",
                                                  "Tracepoints", "Breakpoints/Tracepoints"}));
  // The name is the dock's; renaming renames both.
  pTasks->SetName("Threads 2");
  EXPECT_EQ(pTasks->GetDock()->objectName(), "Threads 2");
  EXPECT_EQ(pTasks->GetName(), "Threads 2");
}

TEST_F(WindowTest, ScrollingNeedsOneOrTwoScrollBars) {
  CTestWindow* w = AddWindow("Disassembly");
  // Being a child of the window is enough for the bar to be found by the scroll methods.
  auto* pBar = new QScrollBar(Qt::Vertical, w);
  pBar->setRange(0, 100);
  pBar->setValue(50);
  w->ScrollToBottom();
  EXPECT_EQ(pBar->value(), 100);
  // The second argument is the vertical distance and is added to the value: 100 - 30 = 70.
  w->ScrollBy(0, -30);
  EXPECT_EQ(pBar->value(), 70);
  // With these two the window has three scroll bars. It is then unclear which ones to move, so
  // ScrollToTop does nothing and the value stays at 70.
  new QScrollBar(Qt::Horizontal, w);
  new QScrollBar(Qt::Horizontal, w);
  w->ScrollToTop();
  EXPECT_EQ(pBar->value(), 70);
}

TEST_F(WindowTest, DockCloseAndKeysGoThroughTheWindowsCommands) {
  CCommandRecorder Commands({ID_WINDOW_CLOSE});
  CTestWindow* w = AddWindow("Call Stack");
  ShowMain();
  CDockWindow* pDock = w->GetDock();

  // Closing does not hide the dock but runs the close command with the window's name. The recorder
  // has no OnRun here, so nothing closes the dock.
  pDock->close();
  ASSERT_EQ(Commands.Runs.size(), 1);
  EXPECT_EQ(Commands.Runs[0].Args, QStringList{"Call Stack"});
  EXPECT_TRUE(pDock->isVisible());  // the command decides; the dock stays

  QSignalSpy Cleared(w->GetActionClear(), &QAction::triggered);
  // The dock looks for a key's action among those added to its window, so the clear action has to
  // be added before Alt+Delete can reach it.
  w->addAction(w->GetActionClear());
  // Otherwise the key would open the modal question and the test would wait for an answer.
  w->SetFlag(WF_CONFIRM_CLEAR, false);
  QTest::keyClick(pDock, Qt::Key_Delete, Qt::AltModifier);
  EXPECT_EQ(Cleared.count(), 1);
  // A key combination that belongs to none of the window's actions triggers nothing, so the count
  // stays at 1.
  QTest::keyClick(pDock, Qt::Key_F9, Qt::AltModifier);
  EXPECT_EQ(Cleared.count(), 1);
}

TEST_F(WindowTest, DockSizeHintAndMinimumFollowTheWindow) {
  CTestWindow* w = AddWindow("Call Stack");
  CDockWindow* pDock = w->GetDock();
  // The size used while the user settings "w" and "h" are not both given; one alone is ignored, as
  // the next step shows.
  EXPECT_EQ(pDock->sizeHint(), QSize(300, 300));
  w->SetUserSetting("w", "500");
  EXPECT_EQ(pDock->sizeHint(), QSize(300, 300));  // both are needed
  w->SetUserSetting("h", "200");
  EXPECT_EQ(pDock->sizeHint(), QSize(500, 200));
  EXPECT_EQ(w->sizeHint(), QSize(500, 200));
  ShowMain();
  QFont Bold = pDock->font();
  Bold.setBold(true);
  // The minimum width leaves room for the title in bold with four more characters, so it depends
  // on the name and the font and is measured here instead of being written as a number.
  EXPECT_EQ(pDock->minimumSize(), QSize(QFontMetrics(Bold).horizontalAdvance("Call Stack----"), 38));
}

TEST_F(WindowTest, FocusHighlightsTheDockTitle) {
  CTestWindow* w = AddWindow("Source");
  CTestWindow* pOther = AddWindow("Disassembly");
  ShowMain();
  // Qt gives the keyboard focus to a widget of the active window, so the main window is activated
  // before setFocus() is called.
  QApplication::setActiveWindow(Main.get());
  w->centralWidget()->setFocusPolicy(Qt::StrongFocus);
  pOther->centralWidget()->setFocusPolicy(Qt::StrongFocus);
  w->centralWidget()->setFocus();
  QTRY_VERIFY(w->HasFocus());
  EXPECT_EQ(w->GetDock()->styleSheet(), QLatin1String(CDockWindow::HighlightedStyleSheet));
  // Moving the focus to the other window has to take the highlight off the first dock as well, so
  // both style sheets are checked in turn.
  pOther->centralWidget()->setFocus();
  QTRY_VERIFY(!w->HasFocus());
  EXPECT_TRUE(pOther->HasFocus());
  EXPECT_EQ(w->GetDock()->styleSheet(), QLatin1String(CDockWindow::NormalStyleSheet));
}

TEST(DockableWidgetTest, SnapsToTheParentsEdgesAndStaysThere) {
  QWidget Parent;
  Parent.resize(400, 300);
  CDockableWidget Panel(&Parent);
  Parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Parent));
  Panel.resize(100, 50);
  // 10 pixels from the left edge is near enough to snap; the panel then stands 3 pixels inside.
  // The height of 100 is kept, as snapping sideways changes x alone.
  Panel.MoveInsideParent(QPoint(10, 100));
  EXPECT_EQ(Panel.pos(), QPoint(3, 100));
  EXPECT_EQ(Panel.GetEdge(), DOCK_EDGE_LEFT);
  // The panel's right side is at 295 + 100 = 395, 5 pixels from the edge. Snapped, it leaves 2
  // pixels: 400 - 100 - 2 = 298.
  Panel.MoveInsideParent(QPoint(295, 100));
  EXPECT_EQ(Panel.pos(), QPoint(298, 100));
  EXPECT_EQ(Panel.GetEdge(), DOCK_EDGE_RIGHT);
  // A snapped panel moves with its edge: 600 - 100 - 2 = 498.
  Parent.resize(600, 300);
  EXPECT_EQ(Panel.pos(), QPoint(498, 100));
  // 200 pixels from the left and 300 from the right edge is too far to snap, so the panel is
  // released from its edge.
  Panel.MoveInsideParent(QPoint(200, 100));
  EXPECT_EQ(Panel.GetEdge(), DOCK_EDGE_NONE);
}

TEST_F(WindowTest, FloatingDockOffTheScreenIsCentredAgain) {
  CTestWindow* w = AddWindow("Terminal");
  ShowMain();
  CDockWindow* pDock = w->GetDock();
  pDock->setFloating(true);
  pDock->resize(200, 100);
  const QRect Available = QGuiApplication::primaryScreen()->availableGeometry();
  pDock->move(Available.right() - 20, Available.top() + 10);  // 20 pixels left on the screen
  // Called directly in place of a real change of screens. Too little of the dock is left on the
  // screen to grab it, so it is moved to the centre of the available area.
  pDock->OnScreenCountChanged();
  const QRect Frame = pDock->frameGeometry();
  // The dock is centred by its frame, which includes the window decoration, not by the 200 x 100
  // pixels of its contents.
  EXPECT_EQ(Frame.left(), (Available.left() + Available.right()) / 2 - Frame.width() / 2);
  EXPECT_EQ(Frame.top(), (Available.top() + Available.bottom()) / 2 - Frame.height() / 2);

  pDock->move(Available.right() - 40, Available.top() + 10);  // 40 x 100 still visible
  const QPoint Kept = pDock->pos();
  pDock->OnScreenCountChanged();
  EXPECT_EQ(pDock->pos(), Kept);
  // A floating dock lies in none of the main window's areas, so the window reports the floating
  // value as its dock area setting.
  EXPECT_EQ(w->GetUserSettingValue(USER_SETTING_DOCK_AREA, false), DOCK_AREA_FLOATING);
}

TEST(DockablePopupTest, SnapsToTheOwnersTopRightCorner) {
  QWidget Owner;
  Owner.resize(400, 300);
  Owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Owner));
  CDockablePopup Popup;
  // The popup is placed in screen coordinates, unlike the panel above. Mapping to and from the
  // owner keeps the expected numbers free of where the owner stands on the screen.
  Popup.SetOwner(&Owner);
  Popup.resize(100, 30);
  Popup.MoveInsideParent(Owner.mapToGlobal(QPoint(290, 5)));  // right edge at 389, 10 from the corner
  EXPECT_EQ(Popup.GetEdge(), DOCK_EDGE_RIGHT);
  // Snapped, the popup ends 5 pixels from the owner's right side, 400 - 100 - 5 = 295, and 2
  // pixels below its top.
  EXPECT_EQ(Owner.mapFromGlobal(Popup.pos()), QPoint(295, 2));
  Popup.MoveInsideParent(Owner.mapToGlobal(QPoint(100, 100)));
  EXPECT_EQ(Popup.GetEdge(), DOCK_EDGE_NONE);
  EXPECT_EQ(Owner.mapFromGlobal(Popup.pos()), QPoint(100, 100));
}

TEST_F(WindowTest, SourceLocationSelectionReachesAnotherWindowByName) {
  CTestWindow* pFrom = AddWindow("From");
  CTestWindow* pTo = AddWindow("To");
  // The main window wires the selection signals to the other windows' slots by name.
  ASSERT_TRUE(QObject::connect(pFrom, SIGNAL(SrcLocSelected(CSrcLoc,int)), pTo, SLOT(OnSrcLocSelected(CSrcLoc,int))));
  // Sent without a type, so the slot gets the default 0; the next one passes 2. Both arrive before
  // emit returns, as sender and receiver live in the same thread.
  emit pFrom->SrcLocSelected(CSrcLoc{7, 25, 3, 0});
  emit pFrom->SrcLocSelected(CSrcLoc{7, 26, 0, 0}, 2);
  ASSERT_EQ(pTo->SelectedLocs.size(), 2);
  EXPECT_EQ(pTo->SelectedLocs[0].first.Line, 25u);
  EXPECT_EQ(pTo->SelectedLocs[0].first.Column, 3u);
  EXPECT_EQ(pTo->SelectedLocs[0].second, 0);
  EXPECT_EQ(pTo->SelectedLocs[1].first.Line, 26u);
  EXPECT_EQ(pTo->SelectedLocs[1].second, 2);
  // The connection runs one way: the sending window does not receive its own selection.
  EXPECT_TRUE(pFrom->SelectedLocs.isEmpty());
}
