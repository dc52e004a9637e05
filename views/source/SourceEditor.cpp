// Source editor: documents, rows, layout arithmetic, scroll bars, colours and painting.
#include "views/source/SourceEditor.h"
#include "views/source/SourceDocument.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cmath>

#include "base/FilesAndPaths.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "base/Timer.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SourceFiles.h"
#include "gui/SyntaxTokenizer.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"
#include "gui/ToolTip.h"
#include "target/CoreLayer.h"

namespace {

// Row handed out for indexes outside the document. Its lazily computed fields are set to 0 so that
// they look settled: elsewhere a negative Indent or TabCount, or an address of all ones, means
// "not computed yet".
const EDITOR_ROW& EmptyRow() {
  static const EDITOR_ROW s_Empty = [] {
    EDITOR_ROW r;
    r.IsAscii = 0;
    r.HasOwnCode = 0;
    r.Indent = 0;
    r.TabCount = 0;
    r.Addr = 0;
    r.EndAddr = 0;
    return r;
  }();
  return s_Empty;
}

constexpr int kTextFlags = Qt::AlignLeft | Qt::TextSingleLine | Qt::TextExpandTabs;  // 0x501

// Chooses between two layouts: ASCII rows place column n at n character widths, others are
// measured with the font. An empty text counts as ASCII.
bool IsAsciiText(QStringView s) {
  for (QChar c : s) {
    if (c.unicode() >= 128) {
      return false;
    }
  }
  return true;
}

// The tokenizer's language of a file extension.
int LanguageOf(const QString& sExt) {
  const QString e = sExt.toLower();
  // The comparison expects the extension without its dot. Extensions not listed here, such as
  // "cc", are shown as plain text.
  if (e == QLatin1String("cpp") || e == QLatin1String("hpp")) return CTOK_LANG_CPP;
  if (e == QLatin1String("c") || e == QLatin1String("h")) return CTOK_LANG_C;
  if (e == QLatin1String("asm")) return CTOK_LANG_DISASM;
  if (e == QLatin1String("s")) return CTOK_LANG_ASM;
  return CTOK_LANG_TEXT;
}

QRgb RoleRgb(int Role) { return GUI_GetColor(Role).rgb(); }

}  // namespace

CSourceEditor::CSourceEditor(QWidget* pParent) : QFrame(pParent) {
  // Registering the type lets queued signal connections carry an EDIT_EVENT.
  qRegisterMetaType<EDIT_EVENT>("EDIT_EVENT");
  if (objectName().isEmpty()) {
    setObjectName(QStringLiteral("SourceEditor"));
  }
  setWindowTitle(QStringLiteral("SourceEditor"));
  resize(615, 720);
  m_pGridLayout = new QGridLayout(this);
  m_pGridLayout->setObjectName(QStringLiteral("gridLayout"));
  m_pGridLayout->setSpacing(0);
  m_pGridLayout->setContentsMargins(0, 0, 0, 0);
  m_pCanvas = new QWidget(this);
  m_pCanvas->setObjectName(QStringLiteral("CanvasWidget"));
  m_pCanvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_pGridLayout->addWidget(m_pCanvas, 0, 0, 2, 1);
  m_pCanvas->setCursor(Qt::IBeamCursor);
  m_pCanvas->setMouseTracking(true);
  m_pCanvas->setFocusPolicy(Qt::StrongFocus);
  m_pCanvas->setAutoFillBackground(false);
  // With this attribute Qt does not clear the canvas before a paint event, so Paint must cover all
  // of it and starts by filling the whole rectangle.
  m_pCanvas->setAttribute(Qt::WA_OpaquePaintEvent);
  // Focus given to the editor goes on to the canvas.
  setFocusProxy(m_pCanvas);
  setAttribute(Qt::WA_AcceptTouchEvents);

  m_pCursorBlinkTimer = new CTimer(this);
  m_pCursorBlinkTimer->setInterval(500);
  m_TabWidth = static_cast<I32>(GUI_Pref(PREF_TAB_SPACING));
  m_ShowLineNumbers = GUI_Pref(PREF_LINE_NUMBER_FREQ) != 0;
  connect(this, &CSourceEditor::DocumentEdited, this, &CSourceEditor::OnDocumentEdited);
  connect(m_pCursorBlinkTimer, &QTimer::timeout, this, &CSourceEditor::OnCursorBlinkTimerTimeout);
  // The canvas is a plain QWidget without handlers of its own, so the editor has to see its events
  // through a filter.
  m_pCanvas->installEventFilter(this);
  installEventFilter(this);
  // Must come last, since Clear stops the blink timer and works on the canvas, which have to exist
  // by then.
  Clear();
}

CSourceEditor::~CSourceEditor() = default;

// ---------------------------------------------------------------------------
// Documents

U32 CSourceEditor::GetFileNo(const QString& sFilePath) { return SRC_DOCUMENT::GetDocumentNo(sFilePath); }

void CSourceEditor::SetDocument(const QString& sText, const QString& sFilePath) {
  const U32 FileNo = GetFileNo(sFilePath);
  // Unsaved edits win over the text passed in: a file that has an edit buffer is shown from that
  // buffer. A document without a path does not look for one.
  auto It = m_EditBuffers.constFind(FileNo);
  if (!sFilePath.isEmpty() && It != m_EditBuffers.cend()) {
    ParseDocument(It.value()->toPlainText(), sFilePath);
  } else {
    ParseDocument(sText, sFilePath);
  }
  // Parsing has dropped all rows, instruction rows included, so the expansions are restored here,
  // before the scroll ranges are computed from the row count.
  ReexpandLines();
  if (!sFilePath.isEmpty() && HasFocus()) {
    m_pCursorBlinkTimer->start();
  }
  CToolTip::GetInstance()->Dismiss();
  UpdateScrollBars();
  Repaint();
}

void CSourceEditor::Clear() {
  m_pCursorBlinkTimer->stop();
  // Only the shown document's unsaved edits go; the other files keep theirs.
  CloseDocument(m_FileNo);
  // Has to follow the closing, because parsing the empty document replaces m_FileNo, which names
  // the document to close.
  SetDocument(QString(), QString());
  m_SelStart = m_SelEnd = QPoint(-1, -1);
  // A negative position stands for "no cursor", and PaintCursor then draws nothing.
  PlaceCursor(QPoint(-1, -1));
  m_IsCursorShown = false;
  m_PreferredCol = 0;
  // All ones means that there is no program counter address; IsPcRow keeps it from matching rows
  // without code.
  m_PcAddr = ~0ull;
}

void CSourceEditor::ParseDocument(const QString& sText, const QString& sFilePath) {
  m_InstTexts.clear();
  m_LineHighlights.clear();
  m_FilePath = sFilePath;
  m_FileExt = FILE_GetExtension(sFilePath);
  m_FileNo = GetFileNo(sFilePath);
  // The rows hold views into m_DocText, not copies, so they go before the text is replaced. The
  // same holds later: a change to m_DocText leaves the row texts dangling unless the rows are
  // rebuilt.
  m_Rows.clear();
  m_DocText = sText;
  // A negative value makes GetMaxRowLength measure the rows again.
  m_MaxRowLength = -1;
  const QStringView Doc(m_DocText);
  const qsizetype n = Doc.size();
  auto AddRow = [&](qsizetype Start, qsizetype End) {
    // Each row is a separate heap object, so pointers from Row stay valid when the list of rows
    // grows, until the row itself is removed.
    auto r = std::make_unique<EDITOR_ROW>();
    r->IsSrcLine = 1;
    r->TextOffset = static_cast<I32>(Start);
    r->Length = static_cast<I32>(End - Start);
    r->Text = Doc.sliced(Start, End - Start);
    r->IsAscii = IsAsciiText(r->Text) ? 1 : 0;
    // Document lines count from 1, while row indexes count from 0.
    r->DocLine = static_cast<I32>(m_Rows.size()) + 1;
    m_Rows.push_back(std::move(r));
  };
  qsizetype Start = 0;
  // Splits at line feeds and leaves them out of the rows: "ab\nc" gives a row at offset 0 with
  // length 2 and one at offset 3 with length 1. "ab\n" gives "ab" and an empty second row.
  for (qsizetype i = Doc.indexOf(QLatin1Char('\n')); i >= 0; i = Doc.indexOf(QLatin1Char('\n'), Start)) {
    AddRow(Start, i);
    Start = i + 1;
  }
  // The text after the last line feed is a row too, also when the text has no
  // line feed at all (a one-line file); only an empty text gives no rows.
  if (!m_Rows.empty() || n > 0) {
    AddRow(Start, n);
    m_LineCount = static_cast<I32>(m_Rows.size());
  }
  ScanCommentStates();
}

void CSourceEditor::ScanCommentStates() {
  I32 State = 0;
  for (auto& r : m_Rows) {
    const qsizetype Open = r->Text.indexOf(QLatin1String("/*"));
    const qsizetype Line = r->Text.indexOf(QLatin1String("//"));
    const qsizetype Close = r->Text.indexOf(QLatin1String("*/"));
    if (((Close >= 0 && Open >= 0 && Close < Open) || (Close < 0 && Open >= 0)) && (Line < 0 || Line > Open)) {
      State = CTOK_ST_BLOCK_COMMENT;
    } else if (Close >= 0 && (Open < 0 || Close > Open) && (Line < 0 || Close > Line)) {
      State = CTOK_ST_NONE;
    }
    r->CommentState = State;
  }
}

// ---------------------------------------------------------------------------
// Rows and geometry

EDITOR_ROW* CSourceEditor::Row(int Index) {
  // Gives null outside the document, and callers check for it. They use this access rather than
  // GetRow to fill in a row's cached values.
  return Index >= 0 && Index < GetRowCount() ? m_Rows[static_cast<size_t>(Index)].get() : nullptr;
}

const EDITOR_ROW& CSourceEditor::GetRow(int Index) const {
  // Never fails: a bad index gives the shared empty row, so callers can look one row past the end
  // without a check of their own.
  return Index >= 0 && Index < GetRowCount() ? *m_Rows[static_cast<size_t>(Index)] : EmptyRow();
}

int CSourceEditor::GetRowIndent(int Index) {
  EDITOR_ROW* r = Row(Index);
  if (!r) {
    return 0;
  }
  // The indent in columns is computed once and kept until SetTabWidth resets it to -1.
  if (r->Indent < 0) {
    if (r->IsSrcLine || GUI_Pref(PREF_INDENT_INLINE_ASSEMBLY) == 0) {
      r->Indent = 0;
    } else {
      int Owner = Index;
      // Instruction rows follow the source row they belong to, so the nearest source row above is
      // the owner.
      while (Owner > 0 && !GetRow(Owner).IsSrcLine) {
        --Owner;
      }
      const EDITOR_ROW& o = GetRow(Owner);
      // At most 5 columns deeper than the owner, less under a short line: an owner of 30
      // characters gives 5, one of 3 characters gives 2, an empty one 0.
      r->Indent = GetRowIndent(Owner) + std::max(0, std::min(o.Length - 1, 5));
    }
  }
  return r->Indent;
}

int CSourceEditor::GetRowTabCount(int Index) {
  EDITOR_ROW* r = Row(Index);
  if (!r) {
    return 0;
  }
  // Counted once per row. The count does not depend on the tab width, so SetTabWidth leaves it
  // alone.
  if (r->TabCount < 0) {
    r->TabCount = static_cast<I32>(r->Text.count(QLatin1Char('\t')));
  }
  return r->TabCount;
}

QString CSourceEditor::ExpandedRowText(int Index) {
  const EDITOR_ROW& r = GetRow(Index);
  if (r.TextOffset < 0) {
    return QString();
  }
  // Rows without tabs skip the expansion. The result has no indentation; GetRowText adds that.
  return GetRowTabCount(Index) ? TEXT_ExpandTabs(r.Text.toString(), m_TabWidth) : r.Text.toString();
}

QString CSourceEditor::GetRowText(int Index) {
  const EDITOR_ROW& r = GetRow(Index);
  QString s = ExpandedRowText(Index);
  // Instruction rows without text stay empty instead of becoming a run of spaces.
  if (!r.IsSrcLine && r.TextOffset >= 0 && !s.isEmpty()) {
    s.prepend(QString(GetRowIndent(Index), QLatin1Char(' ')));
  }
  return s;
}

int CSourceEditor::GetRowLength(int Index) {
  const EDITOR_ROW& r = GetRow(Index);
  if (r.TextOffset < 0) {
    return 0;
  }
  // The length is in columns, with each tab counted at full tab width: 10 characters of which 2
  // are tabs make 10 + 3 * 2 = 16 columns at a tab width of 4. Instruction rows add their indent
  // and one column more.
  int Len = r.Length + (m_TabWidth - 1) * GetRowTabCount(Index);
  if (!r.IsSrcLine) {
    Len += GetRowIndent(Index) + 1;
  }
  return Len;
}

U64 CSourceEditor::GetRowAddr(int Index) {
  EDITOR_ROW* r = Row(Index);
  if (!r) {
    return ~0ull;
  }
  // A source row's address is looked up when first asked for, not while parsing. If the lookup
  // gives all ones, the row still looks unresolved and is looked up again next time. Instruction
  // rows return the address they hold.
  if (r->Addr == ~0ull && r->IsSrcLine) {
    CSrcLoc Loc;
    Loc.File = m_FileNo;
    Loc.Line = static_cast<U32>(r->DocLine);
    r->Addr = ELFWRAP_GetSrcLocAddr(Loc);
  }
  return r->Addr;
}

int CSourceEditor::GetDigits() const {
  if (m_LineCount <= 0) {
    return 1;
  }
  // The truncated logarithm plus one: 99 lines give 1 + 1 = 2 digits, 100 lines give 2 + 1 = 3.
  // The logarithm of 0 is undefined, hence the early return.
  return static_cast<int>(std::log10(static_cast<float>(m_LineCount))) + 1;
}

int CSourceEditor::GetNumberAreaWidth() const {
  // With a padding of 4 and 7-pixel characters, 3 digits take 4 + 21 + 2 = 27 pixels. Hidden line
  // numbers take no space.
  return m_ShowLineNumbers ? m_TextPadding + GetDigits() * m_CharWidth + 2 : 0;
}

int CSourceEditor::GetTextLeft() const {
  // The expand indicators get a column one row height wide, right of the numbers. Text, selection
  // and cursor are all placed from the value returned here, so a change moves them together.
  if (GUI_Pref(PREF_SHOW_EXP_IDNICATORS)) {
    return GetNumberAreaWidth() + GetRowHeightOr1() + 2;
  }
  return m_ShowLineNumbers ? m_TextPadding + GetDigits() * m_CharWidth + 6 : 4;
}

QRect CSourceEditor::GetIndicatorRect(int ViewRow) const {
  const int RH = GetRowHeightOr1();
  // The square's side is about 0.6 of the row height, made even, and the rest is split into equal
  // margins: a row of 16 pixels gives 9, then 10, and a margin of 3.
  int S = static_cast<int>(RH / 1.66666);
  if (S % 2) {
    ++S;
  }
  const int D = (RH - S) / 2;
  const int Left = GetNumberAreaWidth() + D;
  const int Top = ViewRow * RH + D;
  // A QRect built from two points includes both corners, hence the -1.
  return QRect(QPoint(Left, Top), QPoint(Left + S - 1, Top + S - 1));
}

int CSourceEditor::GetFirstRowShown() const { return m_pVScrollBar ? m_pVScrollBar->value() : 0; }

int CSourceEditor::GetViewRowCount() const {
  const int RH = GetRowHeightOr1();
  // Rounds up so that a partly visible bottom row counts: 100 pixels at 16 per row give 7. The
  // count ignores the document's end, so painting loops check each row against GetRowCount.
  return (height() + RH - 1) / RH;
}

int CSourceEditor::GetViewLine(int Row) const { return Row - GetFirstRowShown(); }
int CSourceEditor::GetRowAtViewLine(int ViewLine) const { return ViewLine + GetFirstRowShown(); }
// The result can lie past the last row when Y is below the text.
int CSourceEditor::GetRowAt(int Y) const { return Y / GetRowHeightOr1() + GetFirstRowShown(); }

QRect CSourceEditor::GetRowRect(int Index) {
  const int RH = GetRowHeightOr1();
  // In content coordinates, and at least as wide as the widget, so that a row's background reaches
  // the right edge under short text.
  const int W = std::max(width(), GetTextLeft() + GetMaxRowLength() * m_CharWidth);
  return QRect(QPoint(0, Index * RH), QPoint(W - 1, (Index + 1) * RH - 1));
}

QRect CSourceEditor::GetViewRect() const {
  if (!m_pCanvas || !m_pVScrollBar || !m_pHScrollBar) {
    // Without both scroll bars there is no view, and an invalid rectangle is returned.
    return QRect(0, 0, 0, 0).adjusted(0, 0, -1, -1);
  }
  // The horizontal bar counts pixels, the vertical one rows, which is why just the latter is
  // multiplied by the row height.
  const int Left = m_pHScrollBar->value();
  const int Top = m_pVScrollBar->value() * GetRowHeightOr1();
  return QRect(QPoint(Left, Top), QPoint(Left + m_pCanvas->width() - 1, Top + m_pCanvas->height() - 1));
}

int CSourceEditor::GetContentX(QPoint Pos, bool HalfChar) const {
  int x = Pos.x() - GetTextLeft() + (m_pHScrollBar ? m_pHScrollBar->value() : 0) + m_TextPadding;
  if (HalfChar) {
    // Half a character more turns the later division into rounding to the nearest column border:
    // with 8-pixel characters, x = 13 falls in column 1, but 13 + 4 = 17 gives column 2.
    x += m_CharWidth / 2;
  }
  return x;
}

int CSourceEditor::GetColX(int Index, int Col) {
  if (Index < 0) {
    return -1;
  }
  const EDITOR_ROW& r = GetRow(Index);
  // Exact because OnFontChanged picks a font with a whole-pixel advance.
  if (r.IsAscii) {
    return Col * m_CharWidth;
  }
  if (!m_pFontMetrics) {
    return -1;
  }
  const QString T = ExpandedRowText(Index);
  const int Len = static_cast<int>(T.size());
  // Columns past the end of the text go on in steps of one character width, so a cursor or block
  // selection can be placed there.
  if (Col > Len) {
    return static_cast<int>(m_pFontMetrics->horizontalAdvance(T)) + m_CharWidth * (Col - Len);
  }
  return static_cast<int>(m_pFontMetrics->horizontalAdvance(T.left(Col)));
}

int CSourceEditor::GetColAtX(int Index, int X) {
  const EDITOR_ROW& r = GetRow(Index);
  if (r.IsAscii) {
    // -1 marks a position left of the text, or a font that is not set yet.
    return (X < 0 || m_CharWidth == 0) ? -1 : X / m_CharWidth;
  }
  if (!m_pFontMetrics || X < 0) {
    return -1;
  }
  const QString T = ExpandedRowText(Index);
  const int Len = static_cast<int>(T.size());
  auto Width = [&](int n) { return m_pFontMetrics->horizontalAdvance(T.left(n)); };
  int Lo = 0;
  int Hi = Len;
  // Bisects over the width of the text's first n characters. Lo is always a column that starts at
  // or left of X; Hi starts as the text length and is not measured.
  while (Hi - Lo > 1) {
    const int Mid = std::min((Lo + Hi) / 2, Len);
    const qreal w = Width(Mid);
    if (std::abs(w - X) < 1e-15) {
      return Mid;
    }
    if (w < X) {
      Lo = Mid;
    } else {
      Hi = Mid;
    }
  }
  // X lies between two columns here, and the nearer one is taken, with a tie going to the left
  // one.
  if (Lo < Len - 1) {
    const qreal a = Width(Lo);
    const qreal b = Width(Lo + 1);
    return std::abs(b - X) < std::abs(X - a) ? Lo + 1 : Lo;
  }
  const qreal w = Width(Lo);
  if (w < X) {
    // From the last character on, the remaining distance is counted in whole character widths: Lo
    // = 4 at 32 pixels and X = 60 give 4 + 28 / 8 = 7 with 8-pixel characters.
    return Lo + (m_CharWidth ? static_cast<int>((X - w) / m_CharWidth) : 0);
  }
  return Lo;
}

int CSourceEditor::GetMaxRowLength() {
  // Visits all rows, so the result is kept until something sets it back to -1. Code that adds,
  // removes or lengthens rows has to do that, or the horizontal scroll range stays wrong.
  if (m_MaxRowLength < 0) {
    int Max = 0;
    for (int i = 0; i < GetRowCount(); ++i) {
      Max = std::max(Max, GetRowLength(i));
    }
    m_MaxRowLength = Max;
  }
  return m_MaxRowLength;
}

// ---------------------------------------------------------------------------
// Scroll bars

void CSourceEditor::SetScrollBars(QScrollBar* pVScrollBar, QScrollBar* pHScrollBar) {
  m_pVScrollBar = pVScrollBar;
  m_pHScrollBar = pHScrollBar;
  // Forgets the limits stored for the previous bars.
  m_HScrollMax = m_VScrollMax = -1;
  if (m_pVScrollBar) {
    connect(m_pVScrollBar, &QScrollBar::valueChanged, this, &CSourceEditor::OnVScrollBarValueChanged);
  }
  if (m_pHScrollBar) {
    connect(m_pHScrollBar, &QScrollBar::valueChanged, this, &CSourceEditor::OnHScrollBarValueChanged);
  }
  // Does nothing until both bars are there.
  UpdateScrollBars();
}

void CSourceEditor::UpdateScrollBars() {
  if (!m_pVScrollBar || !m_pHScrollBar) {
    return;
  }
  const QRect V = GetViewRect();
  // The content's width less the canvas width, which the last terms subtract: text starting at 40,
  // 100 columns of 7 pixels, padding 4 and a canvas of 600 leave 40 + 700 + 4 - 600 = 144 pixels
  // to scroll.
  const int E = GetTextLeft() + GetMaxRowLength() * m_CharWidth + m_TextPadding + V.left() - V.right() - 1;
  // OnPaint comes through here before each paint, so a bar is adjusted just when its limits
  // differ.
  if (E >= 0 && m_pHScrollBar->maximum() != E) {
    m_pHScrollBar->setRange(0, E);
    m_pHScrollBar->setSingleStep(std::max(m_CharWidth, 1));
    m_pHScrollBar->setPageStep(std::max(m_pCanvas->width(), 1));
  }
  m_pHScrollBar->setVisible(E > 0);
  if (E <= 0) {
    m_pHScrollBar->setRange(0, 0);
  }
  const int RH = GetRowHeightOr1();
  const int H = height();
  const int N = GetRowCount();
  // Counts one row less than are at least partly visible, so that the last row can be scrolled
  // fully into view: 100 pixels at 16 per row give P = 6, and 50 rows then scroll up to 44.
  const int P = std::max((H + RH - 1) / RH - 1, 0);
  const int Max = std::max(N - P, 0);
  if (m_pVScrollBar->maximum() != Max || m_pVScrollBar->pageStep() != P) {
    m_pVScrollBar->setRange(0, Max);
    m_pVScrollBar->setSingleStep(1);
    m_pVScrollBar->setPageStep(P);
  }
  // Widened to 64 bits, because row height times row count can exceed an int in a long document.
  m_pVScrollBar->setVisible(static_cast<qint64>(RH) * N > H);
}

// ---------------------------------------------------------------------------
// Highlights and appearance

void CSourceEditor::SetAddrHighlight(U64 Addr, const QColor& Color) {
  m_AddrHighlights[Addr] = Color.rgb();
  Repaint();
}

void CSourceEditor::SetLineHighlight(const CSrcLoc& Loc, const QColor& Color) {
  // Unlike SetAddrHighlight this does not repaint, so the caller has to. A line holds one colour,
  // and the latest replaces the one before.
  m_LineHighlights[static_cast<I32>(Loc.Line)] = Color.rgb();
}

void CSourceEditor::ClearHighlights(const QColor& Color) {
  if (m_FilePath.isEmpty()) {
    return;
  }
  // An invalid colour removes all highlights. A valid one removes those of exactly that colour, so
  // the colour serves as the highlight's kind, and two kinds of equal colour would be cleared
  // together.
  if (!Color.isValid()) {
    m_AddrHighlights.clear();
    m_LineHighlights.clear();
  } else {
    const QRgb c = Color.rgb();
    m_AddrHighlights.removeIf([c](const auto& It) { return It.value() == c; });
    m_LineHighlights.removeIf([c](const auto& It) { return It.value() == c; });
  }
  Repaint();
}

void CSourceEditor::OnFontChanged(QFont Font) {
  // A font whose advance is a fraction of a pixel would draw column n right of n times
  // the truncated width (one column of 6.6 pixels a character every six or seven).
  m_Font = GUI_GetWholePixelFont(Font);
  m_pFontMetrics = std::make_unique<QFontMetricsF>(m_Font);
  // The digit's width stands for all ASCII characters in GetColX and GetColAtX, which fits
  // fixed-width fonts.
  m_CharWidth = qRound(m_pFontMetrics->horizontalAdvance(QLatin1Char('0')));
  // Whole pixels that hold the font's descent: a row cut to the truncated height clips
  // the underscores at its bottom.
  const QFontMetrics Metrics(Font);
  m_RowHeight = std::max(Metrics.height(), Metrics.lineSpacing());
  m_StrokeWidth = GUI_GetStrokeWidth(Font);
  m_LineNumberDigitWidth = GUI_GetTextWidth(FONT_LINE_NUMBERS, QStringLiteral("0"));
  m_MaxRowLength = -1;
  Repaint();
}

void CSourceEditor::SetTabWidth(int Width) {
  m_TabWidth = Width;
  for (auto& r : m_Rows) {
    // Makes GetRowIndent compute afresh on the next use.
    r->Indent = -1;
    r->Tokens.clear();
  }
  m_MaxRowLength = -1;
  Repaint();
}

void CSourceEditor::ResetTokens() {
  for (auto& r : m_Rows) {
    // PaintRowTokens tokenizes a row again when it finds its list empty. The lists store finished
    // colours, so a change of the colours shows after this call and a repaint.
    r->Tokens.clear();
  }
}

bool CSourceEditor::OnPaint(QWidget* pWidget) {
  if (pWidget != m_pCanvas) {
    return false;
  }
  // Goes first, because a changed range can move the scroll values that Paint reads.
  UpdateScrollBars();
  Paint();
  return true;
}

void CSourceEditor::OnHScrollBarValueChanged(int) { Repaint(); }
void CSourceEditor::OnVScrollBarValueChanged(int) { Repaint(); }

void CSourceEditor::Repaint() {
  if (m_pCanvas) {
    m_pCanvas->update();
  }
}

// ---------------------------------------------------------------------------
// Colours

bool CSourceEditor::IsPcRow(int Index) {
  const EDITOR_ROW& r = GetRow(Index);
  if (r.TextOffset < 0) {
    return false;
  }
  if (m_PcLoc.Line != 0 && r.DocLine == static_cast<I32>(m_PcLoc.Line)) {
    return true;
  }
  const U64 a = GetRowAddr(Index);
  return a != ~0ull && a == m_PcAddr;
}

// The first rule that applies wins: rows without text, the cursor row, a source line's highlight,
// an instruction's highlight, and last the alternating shade of instruction blocks. The cursor row
// takes part just while nothing is selected.
QRgb CSourceEditor::GetRowBackColor(int Index) {
  const EDITOR_ROW& r = GetRow(Index);
  const QRgb Base = GUI_GetBaseColor().rgb();
  if (r.TextOffset < 0) {
    return Base;
  }
  if (Index == m_CursorPos.y() && !HasSelection()) {
    if (GUI_IsBacktraceSelected()) {
      return RoleRgb(COLOR_PC_BACKTRACE);
    }
    // 0 stands for "no highlight" here, and the separate contains test keeps it from being
    // compared as a colour.
    const QRgb Line = m_LineHighlights.value(r.DocLine, 0);
    const bool IsCallSite = r.IsSrcLine && m_LineHighlights.contains(r.DocLine) &&
                            (Line == RoleRgb(COLOR_CALL_SITE_ACTIVE) || Line == RoleRgb(COLOR_CALL_SITE_INACTIVE));
    // The cursor does not cover the program counter or a call site: such a row goes on to its
    // highlight colour below.
    if (!IsPcRow(Index) && !IsCallSite) {
      return RoleRgb(COLOR_SELECTION_SRC_VIEWER);
    }
  }
  if (r.IsSrcLine) {
    auto It = m_LineHighlights.constFind(r.DocLine);
    if (It == m_LineHighlights.cend()) {
      return Base;
    }
    const QRgb H = It.value();
    if (r.IsExpanded && r.InstCount > 0) {
      const U32 MaxLen = CORE_GetStaticInfo().MaxInstLen;
      // Finds the first highlighted instruction of an expanded line. If it directly continues the
      // instruction before it, the line takes the dimmer colour, since execution is in the middle
      // of the line.
      for (int i = 1; i <= r.InstCount; ++i) {
        const EDITOR_ROW& Inst = GetRow(Index + i);
        if (!m_AddrHighlights.contains(Inst.Addr)) {
          continue;
        }
        if (i > 1) {
          const U64 Prev = GetRow(Index + i - 1).Addr;
          // The distance tells a continuation from the start of a separate block. With
          // instructions of at most 4 bytes, 0x102 after 0x100 is 2 away and dims the line; 0x200
          // after 0x102 is 0xFE away, and the line keeps its full colour.
          const U64 Dist = Inst.Addr > Prev ? Inst.Addr - Prev : 0;
          if (Dist <= MaxLen) {
            if (H == RoleRgb(COLOR_PC_ACTIVE)) return RoleRgb(COLOR_PC_INACTIVE);
            if (H == RoleRgb(COLOR_CALL_SITE_ACTIVE)) return RoleRgb(COLOR_CALL_SITE_INACTIVE);
            return Base;
          }
        }
        break;
      }
    }
    return H;
  }
  auto It = m_AddrHighlights.constFind(r.Addr);
  if (It != m_AddrHighlights.cend()) {
    return It.value();
  }
  // Neighbouring blocks of different parity get different shades, which shows where the code of a
  // line is split.
  return GUI_GetShadedBaseColor(r.BlockParity % 2 ? 1 : 0).rgb();
}

QRgb CSourceEditor::GetRowTextColor(int Index) {
  if (GetRow(Index).TextOffset < 0) {
    return GUI_GetBaseColor().rgb();
  }
  // The same conditions under which GetRowBackColor gives the cursor row its backtrace colour, so
  // the two must change together.
  if (Index == m_CursorPos.y() && !HasSelection() && GUI_IsBacktraceSelected()) {
    return QColor(Qt::black).rgb();
  }
  return GUI_GetTextColor(true).rgb();
}

// ---------------------------------------------------------------------------
// Painting

void CSourceEditor::TokenizeRow(int Index) {
  EDITOR_ROW* r = Row(Index);
  if (!r) {
    return;
  }
  const CORE_STATIC_INFO& si = CORE_GetStaticInfo();
  // The column where the tokenizer expects the mnemonic in an instruction row. With 4-byte
  // addresses it is 2 * 4 + 3 = 11; shown encodings of up to 4 bytes add another 11, which makes
  // 22.
  int MnemonicCol = 2 * static_cast<int>(si.AddrSize) + 3;
  if (GUI_Pref(PREF_SHOW_ENCODINGS_SRC)) {
    MnemonicCol += 2 * static_cast<int>(si.MaxInstLen) + 3;
  }
  const int Lang = r->IsSrcLine ? LanguageOf(m_FileExt) : CTOK_LANG_DISASM;
  // Starts from the state at the end of the row above, so a row inside a block comment is coloured
  // as one even if that row was never painted.
  I32 State = Index > 0 ? GetRow(Index - 1).CommentState : 0;
  const QString sText = r->Text.toString();
  CTOK_SPANS Spans;
  CTOK_KIND_LIST Kinds;
  CTOK_TokenizeLine(Lang, MnemonicCol, sText, Spans, Kinds, &State);
  // The tokenizer's result replaces the estimate of ScanCommentStates. Rows below that have tokens
  // already are not coloured again.
  r->CommentState = State;
  // Fills the gaps between tokens with plain spans. PaintRowTokens places each piece by the widths
  // before it, so a gap would lose its text and shift the rest to the left.
  CTOK_FillPlainSpans(Spans, Kinds, static_cast<int>(sText.size()));
  const QRgb Plain = GUI_GetTextColor(true).rgb();
  const QRgb Dim = GUI_ShiftColor(GUI_GetTextColor(true), 110).rgb();
  r->Tokens.clear();
  r->Tokens.reserve(Spans.size());
  for (qsizetype i = 0; i < Spans.size(); ++i) {
    QRgb c = CTOK_GetTokenColor(Kinds[i]).rgb();
    // Plain text of instruction rows is dimmed, so the source lines stand out among them.
    if (!r->IsSrcLine && c == Plain) {
      c = Dim;
    }
    r->Tokens.push_back({Spans[i].Start, Spans[i].Length, c});
  }
}

// Paints in layers, each covering the one before: row backgrounds, text, selection, margin,
// cursor. Just the visible rows are visited.
void CSourceEditor::Paint() {
  QPainter p(m_pCanvas);
  p.setFont(m_Font);
  p.fillRect(m_pCanvas->rect(), GUI_GetBaseColor());
  const int RH = GetRowHeightOr1();
  const int H = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  // From here on the helpers draw in content coordinates, where row r starts at r * RH, whatever
  // the scroll position.
  p.translate(-H, -GetFirstRowShown() * RH);
  const int N = GetRowCount();
  const int V = GetViewRowCount();
  for (int v = 0; v < V; ++v) {
    const int r = GetRowAtViewLine(v);
    if (r < 0 || r >= N) {
      continue;
    }
    const QRgb c = GetRowBackColor(r);
    if (c != 0xFFFFFFFF) {
      p.fillRect(GetRowRect(r), QColor::fromRgb(c));
    }
  }
  const bool Indent = GUI_Pref(PREF_INDENT_INLINE_ASSEMBLY) != 0;
  for (int v = 0; v < V; ++v) {
    const int r = GetRowAtViewLine(v);
    if (r < 0 || r >= N) {
      continue;
    }
    if (Indent && !GetRow(r).IsSrcLine) {
      PaintIndentGuide(p, r);
    }
    if (m_IsSrcDocument) {
      PaintRowTokens(p, r);
    } else {
      PaintRowText(p, r, GUI_GetTextColor(true));
    }
  }
  if (HasSelection()) {
    PaintSelectionBackground(p);
    // The selection background has covered the text of the first pass, so the selected part is
    // drawn once more in the selection's text colour.
    PaintSelectedText(p);
  }
  // Comes after the text, because text scrolled to the left runs into the margin and must be
  // covered there.
  PaintMarginBackground(p);
  PaintMargin(p);
  if (HasFocus()) {
    PaintCursor(p);
  }
}

void CSourceEditor::PaintRowText(QPainter& p, int Index, const QColor& Color, int FirstCol, int LastCol) {
  const int RH = GetRowHeightOr1();
  const int Left = GetTextLeft() + GetRowIndent(Index) * m_CharWidth;
  // Far wider than the text, so that the rectangle does not cut long rows.
  const QRect Rect(QPoint(Left, Index * RH), QPoint(Left + 9999, (Index + 1) * RH - 1));
  if (p.pen().color() != Color) {
    p.setPen(Color);
  }
  const QFont& Font = m_Font;
  if (p.font() != Font) {
    p.setFont(Font);
  }
  QString sText = ExpandedRowText(Index);
  if (FirstCol >= 0 || LastCol >= 0) {
    // Clip to the selected columns (visual columns include the indentation).
    const int Indent = GetRowIndent(Index);
    // Selection columns count the indentation, the text does not: with an indent of 5, columns 7
    // to 12 are characters 2 to 7. A negative LastCol means up to the end of the text.
    const int First = std::max(FirstCol - Indent, 0);
    const int Last = LastCol < 0 ? static_cast<int>(sText.size()) : std::max(LastCol - Indent, 0);
    if (Last <= First) {
      return;
    }
    const int x0 = GetTextLeft() + GetColX(Index, First + Indent);
    p.save();
    // Draws the whole row through a clip instead of a cut-out string, so the characters fall
    // exactly where the first pass put them.
    p.setClipRect(QRect(QPoint(x0, Rect.top()), QPoint(GetTextLeft() + GetColX(Index, Last + Indent) - 1, Rect.bottom())));
    p.drawText(Rect, kTextFlags, sText);
    p.restore();
    return;
  }
  p.drawText(Rect, kTextFlags, sText);
}

void CSourceEditor::PaintRowTokens(QPainter& p, int Index) {
  EDITOR_ROW* r = Row(Index);
  if (!r) {
    return;
  }
  // Tokens are made when a row is first painted, which spares a long file from being tokenized on
  // opening.
  if (r->Tokens.isEmpty()) {
    TokenizeRow(Index);
  }
  const int RH = GetRowHeightOr1();
  QRect Rect(GetTextLeft() + GetRowIndent(Index) * m_CharWidth, Index * RH, 10000, RH);
  const QFont& Font = m_Font;
  if (p.font() != Font) {
    p.setFont(Font);
  }
  // On the selection colour all tokens give up their own colours for the single text colour of the
  // row.
  const bool Selected = GetRowBackColor(Index) == GUI_GetSelectionColor(true).rgb();
  const QRgb Sel = GetRowTextColor(Index);
  for (const TOKEN_SPAN& t : r->Tokens) {
    if (t.Length <= 0) {
      continue;
    }
    // Token offsets refer to the raw text, so the piece is cut out first and its tabs are expanded
    // afterwards.
    QString sPiece = r->Text.isEmpty() ? QString() : r->Text.sliced(t.Start, t.Length).toString();
    if (sPiece.contains(QLatin1Char('\t'))) {
      sPiece = TEXT_ExpandTabs(sPiece, m_TabWidth);
    }
    const QColor c = QColor::fromRgb(Selected ? Sel : t.Color);
    if (p.pen().color() != c) {
      p.setPen(c);
    }
    p.drawText(Rect, kTextFlags, sPiece);
    const int w = m_pFontMetrics ? static_cast<int>(m_pFontMetrics->horizontalAdvance(sPiece)) : -1;
    // The next piece starts where this one ended, which is why the spans must be in order and
    // without gaps.
    Rect.translate(w, 0);
  }
}

void CSourceEditor::PaintIndentGuide(QPainter& p, int Index) {
  const int RH = GetRowHeightOr1();
  const QRect Rect(GetTextLeft(), Index * RH, 10000, RH);
  // Two thirds of a character left of the text: an indent of 5 with 9-pixel characters puts the
  // line at 45 - 5 = 40 pixels.
  const int x = Rect.left() + GetRowIndent(Index) * m_CharWidth + static_cast<int>(-m_CharWidth * 0.6666);
  p.setPen(QPen(Qt::gray, m_StrokeWidth));
  // One pixel longer at both ends, so that the guides of adjacent rows join into one line.
  p.drawLine(x, Rect.top() - 1, x, Rect.bottom() + 1);
  // A short foot closes the guide at the block's last instruction, which is the one before a
  // source row or the end of the document.
  if (GetRow(Index + 1).IsSrcLine || GetRow(Index + 1).TextOffset < 0) {
    p.drawLine(x, Rect.bottom() + 1, x + m_CharWidth, Rect.bottom() + 1);
  }
}

void CSourceEditor::PaintSelectionBackground(QPainter& p) {
  const QRect s = GetSelection();
  const int RH = GetRowHeightOr1();
  const int TL = GetTextLeft();
  const bool Focus = HasFocus();
  if (m_IsBlockSelection) {
    // In a block selection the bottom row is exclusive: the last row covered is bottom - 1, and
    // its right column sets the right edge. Otherwise the bottom row belongs to the selection.
    const QRect r(QPoint(TL + GetColX(s.top(), s.left()), s.top() * RH),
                  QPoint(TL + GetColX(s.bottom() - 1, s.right()), s.bottom() * RH));
    p.fillRect(r, GUI_GetSelectionColor(Focus));
    return;
  }
  QColor c;
  if (s.bottom() - s.top() > 1) {
    c = GUI_GetSelectionColor(Focus);
  } else {
    c = Focus ? GUI_GetSelectionColor(true) : GUI_GetColor(COLOR_SELECTION_SRC_VIEWER);
  }
  const int V = GetViewRowCount();
  for (int r = s.top(); r <= s.bottom(); ++r) {
    const int v = GetViewLine(r);
    if (v < 0 || v > V) {
      continue;
    }
    int Left = TL;
    // Rows in the middle are filled over their whole length. The first and last row then replace
    // the left or right edge, and a selection within one row replaces both.
    int Right = TL + GetColX(r, GetRowLength(r)) - 1;
    if (r == s.top()) Left = TL + GetColX(r, s.left());
    if (r == s.bottom()) Right = TL + GetColX(r, s.right());
    p.fillRect(QRect(QPoint(Left, r * RH), QPoint(Right, (r + 1) * RH - 1)), c);
  }
}

void CSourceEditor::PaintSelectedText(QPainter& p) {
  const QRect s = GetSelection();
  const QColor c = GUI_GetSelectionTextColor(HasFocus());
  const int V = GetViewRowCount();
  const int Last = m_IsBlockSelection ? s.bottom() - 1 : s.bottom();
  for (int r = s.top(); r <= Last; ++r) {
    const int v = GetViewLine(r);
    if (v < 0 || v > V) {
      continue;
    }
    // -1 means no limit on that side. A row with neither limit is drawn whole, without a clip.
    int First = -1;
    int End = -1;
    if (m_IsBlockSelection) {
      First = s.left();
      End = s.right();
    } else {
      if (r == s.top()) First = s.left();
      if (r == s.bottom()) End = s.right();
    }
    if (First < 0 && End < 0) {
      PaintRowText(p, r, c);
    } else {
      PaintRowText(p, r, c, std::max(First, 0), End);
    }
  }
}

void CSourceEditor::PaintMarginBackground(QPainter& p) {
  const int RH = GetRowHeightOr1();
  const int H = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  const int TL = GetTextLeft();
  // Starting at the horizontal scroll offset cancels the painter's shift, so the margin stays in
  // place while the text moves.
  const QRect Band(H, GetFirstRowShown() * RH, TL, m_pCanvas->height());
  p.fillRect(Band, GUI_GetBaseColor());
  const QRgb Base = GUI_GetBaseColor().rgb();
  const int N = GetRowCount();
  for (int v = 0; v < GetViewRowCount(); ++v) {
    const int r = GetRowAtViewLine(v);
    if (r < 0 || r >= N) {
      continue;
    }
    const QRgb c = GetRowBackColor(r);
    if (c != Base) {
      // The row's colour is repeated inside the band, so highlights run through the margin as
      // well.
      p.fillRect(GetRowRect(r).intersected(Band), QColor::fromRgb(c));
    }
  }
}

void CSourceEditor::PaintMargin(QPainter& p) {
  const int RH = GetRowHeightOr1();
  const int H = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  const int N = GetRowCount();
  const int V = GetViewRowCount();
  const int First = GetFirstRowShown();
  if (GUI_Pref(PREF_SHOW_EXP_IDNICATORS)) {
    const int x = GetNumberAreaWidth() + RH + 1 + H;
    p.setPen(GUI_GetBlendedBaseColor());
    p.drawLine(x, First * RH, x, First * RH + height() + RH * N);
    for (int v = 0; v < V; ++v) {
      const int r = GetRowAtViewLine(v);
      if (r < 0 || r >= N || !GetRow(r).IsSrcLine || !IsRowExpandable(r)) {
        continue;
      }
      // Takes the document row rather than the view row, because the painter is already shifted
      // vertically; the translation by H undoes the horizontal shift.
      GUI_DrawFrame(GetIndicatorRect(r).translated(H, 0), &p, GetRow(r).IsExpanded != 0);
    }
  }
  if (!m_ShowLineNumbers) {
    return;
  }
  const I64 Freq = GUI_Pref(PREF_LINE_NUMBER_FREQ);
  if (Freq == 0) {
    return;
  }
  p.setFont(GUI_GetFont(FONT_LINE_NUMBERS));
  p.setPen(GUI_GetTextColor(false));
  // Centres narrower line-number digits in the character cells, rounding up: cells of 9 pixels and
  // digits of 6 give a shift of (3 + 1) / 2 = 2.
  const int Shift = m_CharWidth < m_LineNumberDigitWidth ? 0 : (m_CharWidth - m_LineNumberDigitWidth + 1) / 2;
  const int Left = H + m_TextPadding + Shift;
  const int Right = H + GetDigits() * m_CharWidth + Shift + 2 * m_TextPadding + 1;
  for (int v = 0; v < V; ++v) {
    const int r = GetRowAtViewLine(v);
    // Reading the row before the range check is fine, since GetRow accepts any index.
    const EDITOR_ROW& Row = GetRow(r);
    if (r < 0 || r >= N || !Row.IsSrcLine) {
      continue;
    }
    const bool IsCaret = r == m_CursorPos.y();
    bool Show = false;
    // 1 numbers just the cursor's row, 2 all rows, 3 and 4 each fifth or tenth line plus the
    // cursor's row. 0 has returned above.
    switch (Freq) {
      case 1: Show = IsCaret; break;
      case 2: Show = true; break;
      case 3: Show = IsCaret || Row.DocLine % 5 == 0; break;
      case 4: Show = IsCaret || Row.DocLine % 10 == 0; break;
      default: break;
    }
    if (Show) {
      const QRect Rect(QPoint(Left, r * RH), QPoint(Right, (r + 1) * RH - 1));
      p.drawText(Rect, kTextFlags, QString::number(Row.DocLine));
    }
  }
  p.setFont(m_Font);
}

void CSourceEditor::PaintCursor(QPainter& p) {
  const int r = m_CursorPos.y();
  if (r < 0 || m_CursorPos.x() < 0) {
    return;
  }
  const double x = GetTextLeft() + GetColX(r, m_CursorPos.x());
  // A cursor scrolled under the margin is left out, since the margin is already painted and would
  // be drawn over.
  if (x < GetTextLeft() + (m_pHScrollBar ? m_pHScrollBar->value() : 0)) {
    return;
  }
  const int RH = GetRowHeightOr1();
  // In the dark half of the blink the cursor is drawn in the row's background colour.
  p.setPen(QColor::fromRgb(m_IsCursorShown ? GetRowTextColor(r) : GetRowBackColor(r)));
  const int Top = r * RH;
  // Two lines make the cursor two pixels wide around the column border: x = 50 gives pixels 49 and
  // 50.
  p.drawLine(static_cast<int>(x - 0.5), Top, static_cast<int>(x - 0.5), Top + RH - 1);
  p.drawLine(static_cast<int>(x + 0.5), Top, static_cast<int>(x + 0.5), Top + RH - 1);
}

#include "moc_SourceEditor.cpp"
