// The code views' speed: painting and paging through a 100,000-line source
// file in the source editor (the goal is under 16 ms a page), a keystroke in
// edit mode in a 50,000-line file with 100 expanded lines, and 1,000 page-ups
// in the disassembly window from the middle of a 1 MB program image. Offscreen,
// Cortex-M3 plug-in; wall-clock figures.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cstdio>

#include "base/Timer.h"
#include "debuginfo/CodeRanges.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Theme.h"
#include "support/TestSupport.h"
#include "target/CorePluginHost.h"
#include "target/CoreProgram.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/source/SourceEditor.h"

namespace {

// Counts the paint events that a widget receives.
class CPaintCounter : public QObject {
public:
  // The count is printed beside the page times, to show that the timed repaints did paint.
  int Count = 0;
  bool eventFilter(QObject*, QEvent* pEvent) override {
    Count += pEvent->type() == QEvent::Paint ? 1 : 0;
    // Returning false lets the event go on to the watched widget, so it still paints; true would
    // swallow the very work being timed.
    return false;
  }
};

QString SourceText(int Lines) {
  QString s;
  s.reserve(Lines * 40);
  for (int i = 1; i <= Lines; ++i) {
    switch (i % 5) {
      case 0: s += QStringLiteral("  /* block %1 */ if (x > %1) {\n").arg(i); break;
      case 1: s += QStringLiteral("static int f%1(int a) {\n").arg(i); break;
      case 2: s += QStringLiteral("\treturn a * %1 + g_table[a & 7]; // %1\n").arg(i); break;
      case 3: s += QStringLiteral("  printf(\"value %d\\n\", a);\n"); break;
      default: s += QStringLiteral("}\n"); break;
    }
  }
  return s;
}

// Top is declared first because the initialisers of the other members take it as their parent. Its
// destructor deletes the editor and both scroll bars, so they need no delete of their own.
struct EDITOR {
  QWidget Top;
  CSourceEditor* p = new CSourceEditor(&Top);
  QScrollBar* pV = new QScrollBar(Qt::Vertical, &Top);
  QScrollBar* pH = new QScrollBar(Qt::Horizontal, &Top);
  EDITOR() {
    p->OnFontChanged(GUI_GetFont(FONT_SRC_CODE));
    p->SetScrollBars(pV, pH);
    // The font is set before this, so that 50 rows are counted in the row height of the source
    // font.
    p->setGeometry(0, 0, 900, 50 * p->GetRowHeight());
    Top.resize(920, 50 * p->GetRowHeight() + 20);
    Top.show();
    // Showing a window can post further events, so a few rounds are run before anything is timed.
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
    }
    // A widget gets the keyboard focus only in the active window, so the window is activated
    // before the canvas asks for it.
    QApplication::setActiveWindow(&Top);
    p->GetCanvas()->setFocus();
  }
};

void PaintAndPage() {
  EDITOR e;
  const QString sText = SourceText(100000);
  QElapsedTimer t;
  t.start();
  e.p->SetDocument(sText, QStringLiteral("/tmp/bench/big.c"));
  // repaint() paints before it returns, whereas update() would only post a paint event that falls
  // outside the measured time.
  e.p->GetCanvas()->repaint();
  std::printf("%-58s %9.2f ms\n", "source: set a 100,000-line document and paint", t.nsecsElapsed() / 1e6);
  const int Pages = 1000;
  double Worst = 0;
  CPaintCounter Paints;
  // Installed after the first paint, so only paints during paging are counted. Paints is destroyed
  // before the editor, and Qt then drops the filter by itself.
  e.p->GetCanvas()->installEventFilter(&Paints);
  t.start();
  // 1,000 pages of about 50 rows pass some 50,000 of the 100,000 lines, so the paging doesn't run
  // into the end of the file, where a page down would have nothing to scroll.
  for (int i = 0; i < Pages; ++i) {
    QElapsedTimer One;
    One.start();
    e.p->SendKey(Qt::Key_PageDown, Qt::NoModifier);
    e.p->GetCanvas()->repaint();
    Worst = std::max(Worst, One.nsecsElapsed() / 1e6);
  }
  std::printf("%-58s %9.3f ms (worst %.3f ms, %d paints, top row %d; goal under 16 ms)\n",
              "source: page down and paint, per page", t.nsecsElapsed() / 1e6 / Pages, Worst, Paints.Count,
              e.pV->value());
}

// A line map by hand: every 500th line of the file has four instructions.
void KeystrokeWithExpandedLines() {
  // Fixed answers stand in for a loaded program. The table is static, so the pointer handed over
  // stays valid until it is replaced by null at the end.
  static const ELFWRAP_CODE_HOOKS s_Hooks = {[] { return true; }, [](U64) { return false; },
                                             [](U64 a) { return a % 2 == 0; }, [] { return 4u; },
                                             [](U64) { return true; }};
  ELFWRAP_Close();
  ELFWRAP_SetCodeHooks(&s_Hooks);
  const QString sPath = QStringLiteral("/tmp/bench/edit.c");
  // The number must come from the same path that SetDocument gets below, or the map's entries
  // would belong to another file.
  const U32 File = CSourceEditor::GetFileNo(sPath);
  for (U32 Line = 1; Line <= 50000; Line += 500) {
    for (U32 k = 0; k < 2; ++k) {
      ELFWRAP_LOCK();
      ELFWRAP_STATE& s = ELFWRAP_State();
      CSrcLoc l;
      l.File = File;
      l.Line = Line + k;
      const U64 a = 0x1000 + 16ull * Line + 8 * k;
      s.AddrSrcLocs.Insert(a, l);
      s.SrcLocAddrs.Insert(SRCLINE_Key(l), a);
    }
  }
  EDITOR e;
  // Connected before the expansion is requested, since a signal sent earlier would find no
  // receiver.
  QObject::connect(e.p, &CSourceEditor::LineExpansionRequested, [&] { SRCEDIT_ServeExpansionRequest(e.p); });
  e.p->SetDocument(SourceText(50000), sPath);
  QList<CSrcLoc> Lines;
  for (U32 Line = 1; Line <= 50000; Line += 500) {
    CSrcLoc l;
    l.File = File;
    l.Line = Line;
    Lines << l;
  }
  e.p->RequestLinesExpansion(Lines);
  // Halfway down the file, so expanded lines lie both above and below the place where the keys are
  // typed.
  e.p->SetCursorTextPos(QPoint(3, 25000));
  // Rows beyond the source lines are instruction rows. They are counted before typing starts, so
  // the figure describes the state at the first key.
  int InstRows = e.p->GetRowCount() - e.p->GetLineCount();
  const int Keys = 50;
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < Keys; ++i) {
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    e.p->OnKeyPressed(&Key);
    e.p->GetCanvas()->repaint();
  }
  std::printf("%-58s %9.2f ms (%d instruction rows)\n", "source: keystroke in edit mode, 50,000 lines, 100 expanded",
              t.nsecsElapsed() / 1e6 / Keys, InstRows);
  ELFWRAP_Close();
  // The disassembly measurement that follows must not run on these made-up answers.
  ELFWRAP_SetCodeHooks(nullptr);
}

// A 1 MB image of Thumb code: mostly 16-bit instructions, a 32-bit call every 16 bytes.
void DisassemblyPageUps() {
  std::vector<U8> Image(1 << 20);
  // The image size is a multiple of 16, so the last block ends exactly at the end of the image and
  // the copy stays within it.
  for (size_t i = 0; i < Image.size(); i += 16) {
    const U8 Block[16] = {0x01, 0x20, 0x40, 0x1c, 0x00, 0xf0, 0x02, 0xf8, 0x0a, 0x68, 0x13, 0x60, 0x70, 0x47, 0x00, 0xbf};
    std::copy(std::begin(Block), std::end(Block), Image.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The segment points into Image, which lives until after CORE_FreeProgramImage below.
  const CORE_IMAGE_SEGMENT Segment{0, 0, Image.size(), 40, 1, Image.data()};
  CORE_InitProgramImage(1, &Segment);
  CDisassemblyWindow* w = CDisassemblyWindow::GetInstance(nullptr);
  w->resize(800, 600);
  w->show();
  QApplication::processEvents();
  QElapsedTimer t;
  t.start();
  w->GotoAddress(Image.size() / 2, false);
  // Calls the timer's handler directly until it stops the timer, so the figures hold the work
  // itself and not the waits between timeouts.
  auto Fill = [&] {
    while (w->GetWorkTimer()->isActive()) {
      w->OnWorkTimerTimeout();
    }
  };
  Fill();
  std::printf("%-58s %9.2f ms\n", "disassembly: go to the middle of a 1 MB image", t.nsecsElapsed() / 1e6);
  const int Pages = 1000;
  t.start();
  for (int i = 0; i < Pages; ++i) {
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    w->OnPageKeyPressed(&Key);
    Fill();
    w->GetTextView()->viewport()->repaint();
  }
  // The address of the first line shows how far up the paging came; front() needs a store that is
  // not empty.
  const DASM_BLOCK& Store = CDisassemblyWindow::GetLineStore();
  std::printf("%-58s %9.2f ms (%.3f ms a page; %zu lines, from 0x%llx)\n", "disassembly: 1,000 page-ups with painting",
              t.nsecsElapsed() / 1e6, t.nsecsElapsed() / 1e6 / Pages, Store.Lines.size(),
              static_cast<unsigned long long>(Store.Lines.front().Addr));
  // The window goes before the program image that it shows.
  delete w;
  CORE_FreeProgramImage();
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plug-in while QApplication is constructed, so this has to be set before
  // that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  GUI_Init();
  COREHOST_SetPluginsDir(TestSupport::BinaryDir() + QStringLiteral("/bin/Plugins"));
  if (COREHOST_Init(0x030000FF) != 0) {
    std::printf("Cortex-M3 plug-in not loaded\n");
    return 1;
  }
  PaintAndPage();
  KeystrokeWithExpandedLines();
  DisassemblyPageUps();
  COREHOST_Deinit();
  return 0;
}
