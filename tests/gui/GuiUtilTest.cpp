// GUI utilities, menus and toolbars.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGradient>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <QMap>

#include "GuiTestUtil.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/Theme.h"
#include "gui/ToolBar.h"

// The main window lookup must answer null while no main window exists, so this test relies on no
// earlier test leaving one alive. The lookups then climb a chain of main window, dialog and child.
TEST(GuiUtil, MainWindowAndParentLookups) {
  EXPECT_EQ(GUI_GetMainWindow(), nullptr);
  QMainWindow Main;
  Main.setObjectName("MainWindow");
  EXPECT_EQ(GUI_GetMainWindow(), &Main);
  auto* pDialog = new QDialog(&Main);
  auto* pChild = new QWidget(pDialog);
  EXPECT_EQ(GUI_FindParentDialog(pChild), pDialog);
  // The search starts at the widget itself, so a dialog counts as its own parent dialog.
  EXPECT_EQ(GUI_FindParentDialog(pDialog), pDialog);
  EXPECT_EQ(GUI_FindParentMainWindow(pChild), &Main);
  EXPECT_EQ(GUI_FindParentDialog(nullptr), nullptr);
}

TEST(GuiUtil, CenterOnParent) {
  QWidget Parent;
  Parent.setGeometry(0, 0, 800, 600);  // (0, 0) to (799, 599)
  QWidget Child(&Parent);
  Child.resize(200, 100);
  GUI_CenterOnParent(&Child);
  // The centre of 0..799 and 0..599 rounds down to (399, 299); less half the child's size, 100 and
  // 50, that gives (299, 249).
  EXPECT_EQ(Child.pos(), QPoint(299, 249));
  // A null widget is accepted, and a widget without a parent has nothing to be centred on and
  // keeps its place.
  GUI_CenterOnParent(nullptr);
  QWidget Orphan;
  Orphan.move(5, 6);
  GUI_CenterOnParent(&Orphan);
  EXPECT_EQ(Orphan.pos(), QPoint(5, 6));
}

TEST(GuiUtil, SessionSaveFlag) {
  EXPECT_FALSE(GUI_TestSessionSaveFlag(DISABLE_SAVE_OPEN_FILES, 0));
  // The second argument holds the flag bits: 0x4 contains the tested flag and 0x8 does not, so
  // unrelated bits must not turn the answer true.
  EXPECT_TRUE(GUI_TestSessionSaveFlag(DISABLE_SAVE_OPEN_FILES, 0x4));
  EXPECT_FALSE(GUI_TestSessionSaveFlag(DISABLE_SAVE_OPEN_FILES, 0x8));
  EXPECT_TRUE(GUI_TestSessionSaveFlag(DISABLE_SAVE_OPEN_FILES, 0xFFFFFFFF));
}

TEST(GuiUtil, KeyText) {
  EXPECT_EQ(GUI_GetKeyText(Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier), "Ctrl+Shift+F5");
  EXPECT_EQ(GUI_GetKeyText(Qt::Key_F10, Qt::NoModifier), "F10");
  // The modifiers come out in the fixed order Ctrl, Shift, Alt, whatever order they were combined
  // in, and Meta leaves no text.
  EXPECT_EQ(GUI_GetKeyText(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier),
            "Ctrl+Shift+Alt+A");
}

TEST(GuiUtil, InverseScaleTransform) {
  // The input scales by 2 and 4 and then moves by (10, 20). Its inverse scales by 1/2 and 1/4 and
  // moves by -10/2 and -20/4, which is -5 both ways.
  const QTransform t = GUI_GetInverseScaleTransform(QTransform(2, 0, 0, 4, 10, 20));
  EXPECT_DOUBLE_EQ(t.m11(), 0.5);
  EXPECT_DOUBLE_EQ(t.m22(), 0.25);
  EXPECT_DOUBLE_EQ(t.dx(), -5);
  EXPECT_DOUBLE_EQ(t.dy(), -5);
  // A horizontal scale of 0 has no inverse; the result is the identity rather than a division by
  // zero.
  EXPECT_TRUE(GUI_GetInverseScaleTransform(QTransform(0, 0, 0, 1, 3, 3)).isIdentity());
}

TEST(GuiUtil, GradientBrushEdges) {
  const QBrush b = GUI_MakeGradientBrush(0, 0, 0.5f, 0xFF112233, 0xFF445566, 0xFF778899);
  const QGradientStops Stops = b.gradient()->stops();
  // QGradient keeps one stop per position, so stops that fell on the same position would merge and
  // lower this count.
  ASSERT_EQ(Stops.size(), 7);
  // With the first two arguments 0, these stops still sit at the distinct positions 0.0002 and
  // 0.0004. The tolerance of 1e-6 absorbs rounding but is far smaller than that gap.
  EXPECT_NEAR(Stops[2].first, 0.0002, 1e-6);
  EXPECT_EQ(Stops[2].second, QColor(0x11, 0x22, 0x33));
  EXPECT_NEAR(Stops[4].first, 0.0004, 1e-6);
  EXPECT_EQ(Stops[4].second, QColor(0x44, 0x55, 0x66));
  const QBrush Full = GUI_MakeGradientBrush(10, 100, 1.0f, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  ASSERT_EQ(Full.gradient()->stops().size(), 5);
  // At fraction 1.0 two stops fewer are made, and the middle one takes the theme's progress colour
  // although all three colours passed in are white.
  EXPECT_EQ(Full.gradient()->stops()[2].second, GUI_GetColor(COLOR_PROGRESS_BAR_PROGRESS));
}

TEST(GuiUtil, SetupDialogAndToolBar) {
  QDialog d;
  // The child exists before the setup call, so its font shows that the setup reaches the dialog's
  // children too.
  auto* pChild = new QWidget(&d);
  GUI_SetupTableView(&d);
  EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(pChild->font(), GUI_GetFont(FONT_APP));
  EXPECT_TRUE(d.styleSheet().startsWith("gridline-color:#"));

  QToolBar Bar;
  QAction* pMenuAction = Bar.addAction("Menu");
  // The menu is attached before the setup, which is expected to make the button of such an action
  // open its menu on a plain click.
  pMenuAction->setMenu(new QMenu(&Bar));
  GUI_SetupToolBar(&Bar);
  EXPECT_EQ(Bar.height(), 26);
  EXPECT_EQ(qobject_cast<QToolButton*>(Bar.widgetForAction(pMenuAction))->popupMode(), QToolButton::InstantPopup);
}

TEST(Menus, SeparatorsAndClipboardIcons) {
  QMenu Menu;
  QAction* pFirst = Menu.addAction("&Copy Value");
  QAction* pSmall = Menu.addAction("copy");
  QAction* pPaste = Menu.addAction("Pa&ste");
  // Mnemonic ampersands are ignored when texts are matched, but case is not: "&Copy Value" and
  // "Pa&ste" get icons while "copy" gets none.
  MENU_SetClipboardIcons(&Menu);
  EXPECT_FALSE(pFirst->icon().isNull());
  EXPECT_TRUE(pSmall->icon().isNull());
  EXPECT_FALSE(pPaste->icon().isNull());
  EXPECT_EQ(MENU_FindAction(&Menu, "Paste"), pPaste);
  EXPECT_EQ(MENU_FindAction(&Menu, "Cut"), nullptr);

  // An empty title gives a plain separator. It goes in before the given action, so it takes index
  // 1 and "copy" moves to index 2.
  GUI_AddMenuTitle(&Menu, pSmall, QString());
  EXPECT_TRUE(Menu.actions()[1]->isSeparator());
  GUI_AddMenuSeparator(&Menu, "Display");
  // Without an action to insert before, the titled separator is appended, as a widget action that
  // carries a CMenuSeparator.
  auto* pTitled = qobject_cast<QWidgetAction*>(Menu.actions().last());
  ASSERT_NE(pTitled, nullptr);
  auto* pSep = qobject_cast<CMenuSeparator*>(pTitled->defaultWidget());
  ASSERT_NE(pSep, nullptr);
  EXPECT_EQ(pSep->Title, "Display");
  EXPECT_EQ(pSep->height(), GUI_GetLineHeight(FONT_APP) + 4);
}

TEST(ToolBar, DockedRowsAndColumnsRoundTrip) {
  QMainWindow Main;
  auto* pA = new CToolBar(&Main);
  pA->setWindowTitle("Debug");
  auto* pB = new CToolBar(&Main);
  pB->setWindowTitle("File");
  auto* pC = new CToolBar(&Main);
  pC->setWindowTitle("View");
  for (CToolBar* t : {pA, pB, pC}) t->addAction("x");
  Main.addToolBar(pA);
  Main.addToolBar(pB);
  Main.addToolBarBreak();
  Main.addToolBar(pC);
  Main.resize(600, 400);
  Main.show();
  // The pending layout must run first, as WriteState is checked against where the toolbars really
  // ended up.
  QCoreApplication::processEvents();

  EXPECT_EQ(pA->WriteState(), "OpenToolbar=\"Debug\", Floating=0, x=0, y=0");
  // For a docked toolbar x is its place within the row and y the number of the row, not pixels:
  // "File" is second in the first row, so x=1, y=0.
  EXPECT_EQ(pB->WriteState(), "OpenToolbar=\"File\", Floating=0, x=1, y=0");
  EXPECT_EQ(pC->WriteState(), "OpenToolbar=\"View\", Floating=0, x=0, y=1");

  CToolBar Other;
  Other.setWindowTitle("File");
  // A line for another toolbar is refused by its name and leaves the dock state untouched.
  EXPECT_FALSE(Other.ReadState(pA->WriteState()));
  EXPECT_EQ(Other.DockState, 0);
  EXPECT_TRUE(Other.ReadState(pB->WriteState()));
  EXPECT_EQ(Other.DockState, CToolBar::DOCK_STATE_DOCKED);
  EXPECT_EQ(Other.X, 1);
  EXPECT_EQ(Other.Y, 0);
  // For a floating toolbar x and y are a screen position. A value that is no number reads as 0,
  // and text after the last field does no harm.
  EXPECT_TRUE(Other.ReadState("OpenToolbar=\"File\", Floating=1, x=300, y=abc // note"));
  EXPECT_EQ(Other.DockState, CToolBar::DOCK_STATE_FLOATING);
  EXPECT_EQ(Other.X, 300);
  EXPECT_EQ(Other.Y, 0);
  EXPECT_FALSE(Other.ReadState("OpenWindow=\"File\""));
  EXPECT_EQ(Other.X, 300);
}

TEST(ToolBar, NamesWithSeparatorsRoundTrip) {
  CToolBar Bar;
  // The name contains the same comma and blank that separate the fields, so the reader has to take
  // the quoted name whole.
  Bar.setWindowTitle("Trace, Profile");
  CToolBar Back;
  Back.setWindowTitle("Trace, Profile");
  EXPECT_TRUE(Back.ReadState(Bar.WriteState()));
  EXPECT_EQ(Back.NameHash, UTIL_HashString("Trace, Profile"));
}

TEST(ToolBar, ClosingAFloatingToolbarGoesThroughTheCommand) {
  CToolBar Bar;
  Bar.setWindowTitle("Debug");
  Bar.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // setWindowFlags() hides a widget, so show() has to come after it.
  Bar.show();
  ASSERT_TRUE(Bar.isVisible());
  Bar.close();  // no handler for Toolbar.Close here: the toolbar stays open
  EXPECT_TRUE(Bar.isVisible());
}

TEST(GuiUtil, SwatchAndMarkerPixmaps) {
  QPixmap Tinted(40, 20);
  Tinted.fill(Qt::blue);
  GUI_TintPixmap(Tinted, QColor("#ff0000"));
  const QImage Swatch = Tinted.toImage();
  // The 40x20 size and the blue fill are both replaced: the result is a 16x16 swatch with a grey
  // outline and transparent corners.
  EXPECT_EQ(Swatch.size(), QSize(16, 16));
  EXPECT_EQ(Swatch.pixelColor(7, 7), QColor("#ff0000"));
  EXPECT_EQ(Swatch.pixelColor(13, 13), QColor("#ff0000"));
  EXPECT_EQ(Swatch.pixelColor(7, 2), QColor(0x77, 0x77, 0x77));
  EXPECT_EQ(Swatch.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(Swatch.pixelColor(15, 15).alpha(), 0);
  const QImage Marker = GUI_DrawColorMarker(QColor("#00ff00")).toImage();
  EXPECT_EQ(Marker.pixelColor(6, 8), QColor("#00ff00"));
  EXPECT_EQ(Marker.pixelColor(14, 2).alpha(), 0);
  QImage Img(4, 3, QImage::Format_RGB32);
  Img.fill(Qt::black);
  GUI_PadImageLeft(Img, Qt::white);
  // Ten columns are added on the left, 4 + 10 = 14, so pixel (12, 1) is the old pixel (2, 1).
  EXPECT_EQ(Img.size(), QSize(14, 3));
  EXPECT_EQ(Img.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(Img.pixelColor(12, 1), QColor(Qt::black));
}

TEST(ToolBar, MainWindowToolbarsComeBackFromTheirLines) {
  QMainWindow Main;
  QMap<QString, CToolBar*> Bars;
  // The toolbars are added in alphabetical order, so B standing left of A later proves that the
  // lines decided the layout.
  for (const char* Name : {"A", "B", "C", "D", "E", "F"}) {
    auto* b = new CToolBar(&Main);
    b->setWindowTitle(Name);
    b->addAction(QString("Action ") + Name);
    Main.addToolBar(b);
    Bars[Name] = b;
  }
  Main.resize(700, 400);
  Main.show();
  const QStringList Lines = {
      "OpenToolbar=\"B\", Floating=0, x=0, y=0",     "OpenToolbar=\"A\", Floating=0, x=1, y=0",
      "OpenToolbar=\"C\", Floating=0, x=0, y=1",     "OpenToolbar=\"E\", Floating=0, x=0, y=12",
      "OpenToolbar=\"F\", Floating=1, x=300, y=200", "OpenToolbar=\"Nope\", Floating=0, x=0, y=0",
      "OpenWindow=\"A\", x=5",
  };
  // Reading comes before restoring: TOOLBAR_Restore gets no lines and works from the state the
  // reading left behind. Lines for an unknown toolbar or another key do not make the reading fail.
  ASSERT_TRUE(TOOLBAR_ReadLines(&Main, Lines));
  TOOLBAR_Restore(&Main);
  QCoreApplication::processEvents();

  EXPECT_TRUE(Bars["A"]->isVisible());
  EXPECT_TRUE(Bars["B"]->isVisible());
  EXPECT_EQ(Bars["A"]->y(), Bars["B"]->y());
  EXPECT_LT(Bars["B"]->x(), Bars["A"]->x());
  EXPECT_GT(Bars["C"]->y(), Bars["A"]->y());
  EXPECT_TRUE(Bars["D"]->isHidden());  // no line: kept hidden
  EXPECT_TRUE(Bars["E"]->isHidden());  // rows above 9 are not brought back
  EXPECT_TRUE(Bars["F"]->isWindow());
  EXPECT_TRUE(Bars["F"]->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(Bars["F"]->pos(), QPoint(300, 200));

  QStringList Written;
  TOOLBAR_WriteLines(&Main, Written, {});
  // Sorting makes the comparison independent of the order of writing; the hidden D and E have no
  // line.
  Written.sort();
  EXPECT_EQ(Written, (QStringList{"OpenToolbar=\"A\", Floating=0, x=1, y=0", "OpenToolbar=\"B\", Floating=0, x=0, y=0",
                                  "OpenToolbar=\"C\", Floating=0, x=0, y=1",
                                  "OpenToolbar=\"F\", Floating=1, x=300, y=200"}));

  GuiTest::SetPref(PREF_SESSION_SAVE_FLAGS, DISABLE_SAVE_WINDOW_LAYOUT);
  QStringList Kept;
  TOOLBAR_WriteLines(&Main, Kept, Lines);
  GuiTest::SetPref(PREF_SESSION_SAVE_FLAGS, 0);
  // With layout saving disabled the earlier lines are carried over instead of the current state:
  // the six OpenToolbar lines, "Nope" included, but not the OpenWindow line.
  EXPECT_EQ(Kept.size(), 6);
}

TEST(Menus, CheckableActionsGetTheCheckBoxIcon) {
  QMenu Menu;
  QAction* pPlain = Menu.addAction("Refresh");
  QAction* pOff = Menu.addAction("Show Sidebar");
  pOff->setCheckable(true);
  QAction* pOn = Menu.addAction("Filter Bar");
  pOn->setCheckable(true);
  pOn->setChecked(true);
  MENU_SetCheckIcons(&Menu);
  EXPECT_TRUE(pPlain->icon().isNull());
  ASSERT_FALSE(pOff->icon().isNull());
  // Each state's pixmap is asked for separately, since one icon holds both the empty and the
  // ticked box.
  const QImage Off = pOff->icon().pixmap(16, 16, QIcon::Normal, QIcon::Off).toImage();
  const QImage On = pOn->icon().pixmap(16, 16, QIcon::Normal, QIcon::On).toImage();
  EXPECT_EQ(Off.pixelColor(8, 8).alpha(), 0);  // hollow
  EXPECT_NE(On.pixelColor(7, 10).alpha(), 0);  // the tick
  MENU_SetCheckIcons(nullptr);
}

TEST(GuiUtil, DialogPlacement) {
  QWidget Owner;
  Owner.setGeometry(100, 100, 400, 300);
  QDialog Dialog;
  Dialog.resize(200, 100);
  GUI_PlaceBesideWidget(&Dialog, &Owner);
  EXPECT_EQ(Dialog.pos().y(), Owner.frameGeometry().top());
  // The side depends on the room on the screen: wholly right of the owner, wholly left of it, or
  // overlapping but reaching past its right edge.
  EXPECT_TRUE(Dialog.pos().x() >= Owner.frameGeometry().right() ||
              Dialog.pos().x() + Dialog.frameGeometry().width() <= Owner.frameGeometry().left() ||
              Dialog.pos().x() + Dialog.frameGeometry().width() > Owner.frameGeometry().right());
  GUI_PlaceBesideWidget(nullptr, &Owner);

  // With no window active: centred on the mouse cursor, raised by a title bar, and kept
  // inside the screen where the cursor is near its edge.
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  const int TitleHeight = Dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &Dialog);
  QCursor::setPos(Screen.center());
  // Half of the 200x100 dialog is (100, 50), and the title bar's height is taken off as well.
  EXPECT_EQ(GUI_GetDialogPosAtCursor(&Dialog), Screen.center() - QPoint(100, 50 + TitleHeight));
  for (const QPoint Corner : {Screen.topLeft(), Screen.bottomRight()}) {
    QCursor::setPos(Corner);
    // The frame's size is used, so the whole window has to fit at both extreme corners, not just
    // its top left point.
    const QRect Placed(GUI_GetDialogPosAtCursor(&Dialog), Dialog.frameGeometry().size());
    EXPECT_TRUE(Screen.contains(Placed)) << Placed.x() << "," << Placed.y();
  }
  EXPECT_EQ(GUI_GetDialogPosAtCursor(nullptr), QPoint());
}
