// Shows a main window with a toolbar, a source view, the tooltip and the
// status bar, then runs every message box of the system once, and saves all
// of it as one picture:  tavro_gallery <output.png>
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "base/SysVars.h"
#include "gui/GuiUtil.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "gui/ToolBar.h"
#include "gui/ToolTip.h"

namespace {

// Keeps events flowing while it waits, which the windows need in order to appear and paint.
void Wait(int Ms) {
  QEventLoop Loop;
  QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
  Loop.exec();
}

// Prefers a picture taken from the screen. Without a screen, with an empty result, or with one
// that has nothing but shades of grey, as an all-black capture has, the widget is rendered
// directly instead.
QPixmap GrabScreenArea(QWidget* w) {
  QScreen* pScreen = QGuiApplication::primaryScreen();
  QPixmap Pix = pScreen ? pScreen->grabWindow(0, w->x(), w->y(), w->width(), w->height()) : QPixmap();
  return Pix.isNull() || Pix.toImage().allGray() ? w->grab() : Pix;
}

// Runs one message box and grabs it while it is shown; the box is answered
// with its first button.
QPixmap RunAndGrab(const std::function<int()>& Ask) {
  QPixmap Shot;
  // The timer has to be armed before Ask is called, because Ask blocks in the box's own event loop
  // and the timer fires inside that loop. The lambda writes to the local Shot, so Ask must still
  // be running at that moment.
  QTimer::singleShot(150, [&Shot] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Grabbed before the click, which closes the box and lets Ask return.
      Shot = w->grab();
      if (auto* pBox = w->findChild<QDialogButtonBox*>()) {
        QList<QAbstractButton*> Buttons = pBox->buttons();
        if (!Buttons.isEmpty()) Buttons.first()->click();
      }
    }
  });
  Ask();
  return Shot;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  const QString sOut = argc > 1 ? argv[1] : "gallery.png";
  SYSVAR_Init();
  GUI_ApplyFonts(FONT_APP, GUI_GetDefaultAppFont(), false);
  GUI_Init();

  QMainWindow Main;
  Main.setObjectName("MainWindow");
  Main.setWindowTitle("board - Tavro");
  for (const char* s : {"&File", "&Edit", "&View", "&Debug", "&Tools", "&Window", "&Help"}) Main.menuBar()->addMenu(s);

  auto* pBar = new CToolBar(&Main);
  pBar->setWindowTitle("Debug");
  const struct {
    const char* Icon;
    const char* Text;
  } Tools[] = {
      {"folder-open-document-text.png", "Open"}, {"disk-black.png", "Save"},   {"plug-connect.png", "Connect"},
      {"control.png", "Continue"},              {"control-pause.png", "Halt"}, {"arrow-step-over.png", "Step Over"},
      {"arrow-step.png", "Step Into"},          {"arrow-step-out.png", "Step Out"}, {"reset.png", "Reset"},
      {"breakpoint-16.png", "Breakpoint"},
  };
  for (const auto& t : Tools) pBar->addAction(GUI_GetIcon(t.Icon), t.Text);
  Main.addToolBar(pBar);
  GUI_SetupToolBar(pBar);

  auto* pSource = new QPlainTextEdit(&Main);
  pSource->setFont(GUI_GetFont(FONT_SRC_CODE));
  pSource->setPlainText(
      "volatile unsigned g_Counter;\n\n"
      "static unsigned Add(unsigned a, unsigned b) {\n"
      "  return a + b;\n"
      "}\n\n"
      "int main(void) {\n"
      "  for (;;) {\n"
      "    g_Counter = Add(g_Counter, 1);\n"
      "  }\n"
      "}\n");
  Main.setCentralWidget(pSource);

  CStatusBar* pStatus = CStatusBar::GetInstance(&Main);
  Main.setStatusBar(pStatus);
  pStatus->setSizeGripEnabled(false);
  pStatus->SetConnectionInfo("Connected (Cortex-M4, SWD 4 MHz)");
  pStatus->SetActiveWindowStatus("Ln 9  Ch 5");
  // With a range of 0 to 100, the value 60 set below shows a download a little past its middle.
  pStatus->StartProgress(0, 100, false);
  pStatus->SetProgressMessage("Downloading program...");
  pStatus->SetProgressValue(60);

  Main.setGeometry(40, 40, 760, 420);
  Main.show();
  // The window must be on screen and laid out before the tooltip is placed against it and the
  // picture is taken.
  Wait(200);

  CToolTip* pTip = CToolTip::GetInstance();
  pTip->Clear();
  pTip->Title = "g_Counter";
  pTip->SetText("Global variable. Counts the turns of the main loop.");
  pTip->SetLines({"Value", "Type", "Address"}, {"0x0000002A (42)", "volatile unsigned int", "0x20000010"});
  // The editor's geometry is relative to the main window, so that window does the mapping to
  // screen coordinates. The tooltip is asked to appear 150 pixels right of and 130 below the
  // editor's top left corner.
  const QPoint TipAt = Main.mapToGlobal(pSource->geometry().topLeft()) + QPoint(150, 130);
  pTip->ShowAt(TipAt, 0);
  Wait(150);
  const QPixmap MainShot = GrabScreenArea(&Main);
  // The tooltip is a picture of its own, as the main window's picture lacks it when that one was
  // rendered directly instead of taken from the screen.
  const QPixmap TipShot = pTip->grab();
  // Kept relative to the main window, so the tooltip can be drawn at the same spot once the window
  // has moved to the canvas margin. A tooltip at (200, 210) over a window at (40, 40) gives (160,
  // 170) and lands at (176, 186).
  const QPoint TipOffset = pTip->pos() - Main.pos();

  QList<QPixmap> Boxes;
  // The lambdas give calls with different arguments one signature and delay them, so that no box
  // opens before the loop below reaches it.
  const std::function<int()> Asks[] = {
      [] { return MSGBOX_AskSaveProject(); },
      [] { return MSGBOX_AskSaveDocument("main.c"); },
      [] { return MSGBOX_AskSaveDocuments({"main.c", "startup.c"}); },
      [] { return MSGBOX_AskOverwrite("/home/user/trace.csv"); },
      [] { return MSGBOX_AskCloseSession(); },
      [] { return MSGBOX_AskAbortOnConnectionLost(); },
      [] { return MSGBOX_AskDownloadProgram(); },
      [] { return MSGBOX_AskReloadProgram(); },
      [] { return MSGBOX_AskResetCodeProfile(); },
      [] { return MSGBOX_AskClearDataGraph(); },
      [] { return MSGBOX_AskClearPowerGraph(); },
      [] { return MSGBOX_AskChangeSamplingFrequency(); },
      [] { return MSGBOX_ConfirmClear(nullptr); },
      [] { return MSGBOX_InfoNotEditableWhileDebugging("Target Interface"); },
      [] { return MSGBOX_InfoSourceChanged(); },
      [] { return MSGBOX_WarnProjectNotSaved("the file is write-protected"); },
      [] { return MSGBOX_AskOpenFileAs("/home/user/firmware.img"); },
      [] { return MSGBOX_AskStartWithModifiedSources(); },
      [] { return MSGBOX_AskEditDocument(); },
      [] { return MSGBOX_WarnInstCacheUninitialized(); },
  };
  for (const auto& Ask : Asks) Boxes << RunAndGrab(Ask);

  // One picture: the main window with its tooltip on top, then the boxes.
  const int Margin = 16;
  const int Width = 1700;
  int x = Margin;
  // The boxes start below the main picture with a margin above and below it: a height of 420 gives
  // 420 + 32 = 452.
  int y = MainShot.height() + 2 * Margin;
  int RowHeight = 0;
  QList<QRect> Places;
  for (const QPixmap& b : Boxes) {
    // Places the boxes from left to right and starts a new row when the next one would cross the
    // right margin. With boxes 500 wide, x runs 16, 532, 1048; the fourth would need 1564 + 500 +
    // 16 = 2080, more than 1700, so it wraps.
    if (x + b.width() + Margin > Width) {
      x = Margin;
      y += RowHeight + Margin;
      RowHeight = 0;
    }
    Places << QRect(QPoint(x, y), b.size());
    x += b.width() + Margin;
    // The tallest box of a row decides where the next row starts.
    RowHeight = qMax(RowHeight, b.height());
  }
  // Created after the places are known, since the height depends on the number of rows; the last
  // row's height is still to be added to y.
  QImage Canvas(Width, y + RowHeight + Margin, QImage::Format_RGB32);
  Canvas.fill(QColor(0x4a, 0x5a, 0x6e));
  {
    // The block ends the painter before the canvas is saved.
    QPainter p(&Canvas);
    p.drawPixmap(Margin, Margin, MainShot);
    p.drawPixmap(QPoint(Margin, Margin) + TipOffset, TipShot);
    for (int i = 0; i < Boxes.size(); ++i) {
      p.drawPixmap(Places[i].topLeft(), Boxes[i]);
      p.setPen(QColor(0x2a, 0x33, 0x3e));
      // Puts the frame just outside the box so that it covers none of its pixels: a 300 x 100 box
      // at (16, 452) gets lines at x 15 and 316 and at y 451 and 552.
      p.drawRect(Places[i].adjusted(-1, -1, 0, 0));
    }
  }
  // The exit code tells a calling script whether the picture was written.
  return Canvas.save(sOut) ? 0 : 1;
}
