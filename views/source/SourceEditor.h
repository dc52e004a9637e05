#pragma once
// The text area of the source window: one document at a time as display
// rows (one per document line and, below an expanded line, one per machine
// instruction of that line), painted by the editor itself with syntax
// colours, highlights, line numbers and expansion indicators; the caret, the
// selection, scrolling and view-mode input; line expansion; and the edit
// mode, in which keys that change text go to a hidden plain-text buffer per
// file that holds the text and its undo history. GUI thread only.

#include <QFrame>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

#include "base/Types.h"
#include "debuginfo/SrcLoc.h"

class CTimer;
class QFontMetricsF;
class QGridLayout;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPlainTextEdit;
class QScrollBar;
class QWheelEvent;

struct TOKEN_SPAN {
  I32 Start = 0;
  I32 Length = 0;
  QRgb Color = 0;
};

// One display row: a document line or an inline instruction row.
struct EDITOR_ROW {
  U8 IsSrcLine = 0;
  U8 IsExpanded = 0;
  U8 IsAscii = 1;
  I32 HasOwnCode = -1;
  I32 CommentState = 0;
  I32 TextOffset = -1;
  I32 Length = 0;
  I32 Indent = -1;
  I32 TabCount = -1;
  I32 OwnerOffset = 0;
  I32 InstCount = 0;
  I32 DocLine = 0;
  I32 BlockParity = 0;
  U64 Addr = ~0ull;
  U64 EndAddr = ~0ull;
  QList<U64> InstAddrs;
  QStringView Text;
  QList<TOKEN_SPAN> Tokens;
};

// An edit: kind 1 lines inserted, 2 lines removed, 0 line count unchanged.
struct EDIT_EVENT {
  I32 Kind = 0;
  I32 Line = 0;
  I32 Count = 0;
};
Q_DECLARE_METATYPE(EDIT_EVENT)

struct DOC_EDIT_STATE {
  I32 UndoStepsAtSave = 0;
  I32 Edited = 0;
};

class CSourceEditor : public QFrame {
  Q_OBJECT

public:
  explicit CSourceEditor(QWidget* pParent = nullptr);
  ~CSourceEditor() override;

  // Documents.
  void SetDocument(const QString& sText, const QString& sFilePath);
  void Clear();
  static U32 GetFileNo(const QString& sFilePath);
  U32 GetShownFileNo() const { return m_FileNo; }
  const QString& GetFilePath() const { return m_FilePath; }
  const QString& GetDocText() const { return m_DocText; }
  I32 GetLineCount() const { return m_LineCount; }
  int GetRowCount() const { return static_cast<int>(m_Rows.size()); }
  QWidget* GetCanvas() const { return m_pCanvas; }

  // Rows and geometry.
  const EDITOR_ROW& GetRow(int Row) const;
  QString GetRowText(int Row);
  int GetRowLength(int Row);
  U64 GetRowAddr(int Row);
  int GetTextLeft() const;
  int GetNumberAreaWidth() const;
  QRect GetRowRect(int Row);
  QRect GetViewRect() const;
  int GetViewRowCount() const;
  int GetRowAt(int Y) const;
  int GetRowAtViewLine(int ViewLine) const;
  int GetViewLine(int Row) const;
  int GetContentX(QPoint EditorPos, bool HalfChar) const;
  int GetColX(int Row, int Col);
  int GetColAtX(int Row, int X);
  int GetMaxRowLength();
  int GetRowHeight() const { return m_RowHeight; }
  int GetCharWidth() const { return m_CharWidth; }
  QRect GetIndicatorRect(int ViewRow) const;

  // Scroll bars (the source window's).
  void SetScrollBars(QScrollBar* pVScrollBar, QScrollBar* pHScrollBar);
  QScrollBar* GetVScrollBar() const { return m_pVScrollBar; }
  QScrollBar* GetHScrollBar() const { return m_pHScrollBar; }
  void UpdateScrollBars();

  // Highlights.
  void SetAddrHighlight(U64 Addr, const QColor& Color);
  void SetLineHighlight(const CSrcLoc& Loc, const QColor& Color);
  void ClearHighlights(const QColor& Color);

  // Appearance.
  void SetTabWidth(int Width);
  void ResetTokens();
  void SetSrcDocument(bool IsSrcDocument) { m_IsSrcDocument = IsSrcDocument; }
  void SetShowLineNumbers(bool Show) { m_ShowLineNumbers = Show; }
  QRgb GetRowBackColor(int Row);
  QRgb GetRowTextColor(int Row);

  // Caret and selection.
  void SetCursorTextPos(QPoint TextPos);
  QPoint GetCursorTextPos() const { return m_CursorPos; }
  I32 GetPreferredCol() const { return m_PreferredCol; }
  void SelectText(QPoint TextPos, int Len);
  void SelectAll();
  void ClearSelection() { RemoveSelection(); }
  bool HasSelection() const;
  QRect GetSelection() const;
  QString GetSelectedText();
  QRect GetSelectionRect();
  QPoint GetSelStart() const { return m_SelStart; }
  QPoint GetSelEnd() const { return m_SelEnd; }
  QPoint GetTextPos(const CSrcLoc& Loc);
  // The instruction row of the address under its stop line in the shown document; (0,0)
  // where that line is collapsed or shows no row of the address.
  QPoint GetAddrTextPos(U64 Addr);
  QPoint GetDocTextPos(int CharCol, int DocLine0);
  int GetFocusRow();
  QString GetTextAt(QPoint EditorPos, int Kind, bool HalfChar);
  QString GetTextAtCursor(int Kind);
  void EnsureColVisible(int Col, int Margin);
  void EnsureRowVisible(int Row, int Margin);
  void ScrollToRow(int Row, bool CenterInEditor);
  void RestoreScrollPos(QPoint SliderPos);
  bool HasFocus() const;
  void SendKey(int Key, Qt::KeyboardModifiers Mods);

  // Line expansion.
  void RequestLinesExpansion(const QList<CSrcLoc>& Locs);
  void RequestLineExpansion(const CSrcLoc& Loc);
  QList<U64> GetRequestedAddrs() const;
  void ExpandRequestedLines();
  void ClearExpansionRequests();
  void CollapseLine(const CSrcLoc& Loc, bool UpdateHistory);
  void CollapseRow(int Row);
  void ToggleRowExpansion(int Row);
  void ExpandAll();
  void CollapseAll(bool UpdateHistory);
  bool IsLineExpanded(const CSrcLoc& Loc) const;
  bool AreAllLinesExpanded();
  bool AreAllLinesCollapsed();
  bool IsRowExpandable(int Row);
  static QList<U64> GetSrcLocAddrs(const CSrcLoc& Loc);
  QStringList GetSrcLocInstTexts(const CSrcLoc& Loc);
  static QString GetInstRowText(U64 Addr);
  U64 GetRowEndAddr(int Row);
  void SetScrollRestorePos(QPoint Pos) { m_ScrollRestorePos = Pos; }

  // Edit mode.
  void MarkDocumentSaved(U32 FileNo);
  void CloseDocument(U32 FileNo);
  bool IsDocumentModified(U32 FileNo) const;
  QString GetEditedDocText(const QString& sFilePath) const;
  bool HasEditBuffer(U32 FileNo) const { return m_EditBuffers.contains(FileNo); }

  // Written by the source window.
  U64 m_PcAddr = ~0ull;
  CSrcLoc m_PcLoc;

signals:
  void CursorPositionChanged(QPoint TextPos);
  // The caret stands somewhere else, whatever moved it: keys, the mouse, a selected
  // word or text, an edit, rows shown or hidden above it. (CursorPositionChanged comes
  // from SetCursorTextPos alone.)
  void CursorMoved();
  void TextSelectionChanged();
  void CustomContextMenuRequested(QPoint Pos);
  void LineExpansionStateToggled(int DocLine);
  void LineExpansionRequested();
  void DocumentStateChanged(U32 FileNo, bool HasUnsavedChanges);
  void DocumentEdited(EDIT_EVENT Event);

public slots:
  bool OnPaint(QWidget* pWidget);
  void OnFontChanged(QFont Font);
  void OnDocumentEdited(EDIT_EVENT Event);
  void OnActionSelectAllTriggered();
  void OnActionCopyTriggered();
  void OnActionCollapseAllTriggered();
  void OnActionExpandAllTriggered();
  void OnCursorBlinkTimerTimeout();
  void OnHScrollBarValueChanged(int Value);
  void OnVScrollBarValueChanged(int Value);
  void OnMouseButtonClicked(const QMouseEvent* pEvent);
  void OnMouseButtonDoubleClicked(const QMouseEvent* pEvent);
  void OnMouseButtonReleased(const QMouseEvent* pEvent);
  void OnMouseMoved(const QMouseEvent* pEvent);
  void OnMouseWheelScrolled(const QWheelEvent* pEvent);
  void OnPageKeyPressedViewMode(const QKeyEvent* pEvent);
  void OnArrowKeyPressedViewMode(const QKeyEvent* pEvent);
  void OnHomeEndKeyPressedViewMode(const QKeyEvent* pEvent);
  bool OnKeyPressedEditMode(const QKeyEvent* pEvent);
  bool OnKeyPressedViewMode(const QKeyEvent* pEvent);
  bool OnKeyPressed(QKeyEvent* pEvent);
  void OnKeyReleased(const QKeyEvent* pEvent);

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  // Rows (SourceEditor.cpp).
  void ParseDocument(const QString& sText, const QString& sFilePath);
  void ScanCommentStates();
  EDITOR_ROW* Row(int Index);
  int GetRowIndent(int Row);
  int GetRowTabCount(int Row);
  int GetDigits() const;
  int GetFirstRowShown() const;
  int GetRowHeightOr1() const { return m_RowHeight > 0 ? m_RowHeight : 1; }
  QString ExpandedRowText(int Row);
  void TokenizeRow(int Row);
  void Paint();
  void PaintRowText(QPainter& p, int Row, const QColor& Color, int FirstCol = -1, int LastCol = -1);
  void PaintRowTokens(QPainter& p, int Row);
  void PaintIndentGuide(QPainter& p, int Row);
  void PaintSelectionBackground(QPainter& p);
  void PaintSelectedText(QPainter& p);
  void PaintMarginBackground(QPainter& p);
  void PaintMargin(QPainter& p);
  void PaintCursor(QPainter& p);
  bool IsPcRow(int Row);
  void Repaint();

  // Input (SourceEditorInput.cpp).
  void PlaceCursor(QPoint TextPos);
  void MoveCursorKey(const QKeyEvent* pEvent, const std::function<void()>& fMove, bool IsPageKey);
  void PutCursorOnPcRow();
  void WordMove(bool Right);
  void SetCursorToMouse(QPoint Pos);
  QPoint TextPosAtMouse(QPoint Pos);
  void StartSelection(QPoint Pos, bool Block);
  void ExtendSelection(QPoint Pos);
  void RemoveSelection();
  bool IsInIndicatorColumn(int X) const;
  void ScrollToCursor();
  void EnsureCursorVisible(int hMargin, int vMargin);
  void RestartBlinkTimer();
  void SetVValue(int Value);
  void SetHValue(int Value);
  int ColumnAtPos(int Row, QPoint Pos, bool HalfChar);

  // Expansion and editing (SourceEditorEdit.cpp).
  // A line row with code of its own (asked where not yet known) that is expanded
  // (IsExpanded) or collapsed: what Expand All and Collapse All act on and are offered for.
  bool IsExpandableRowIn(int Row, bool IsExpanded);
  void ExpandLine(const CSrcLoc& Loc);
  void ReexpandLines();
  void DeleteEditBuffers();
  QPlainTextEdit* CreateEditBuffer();
  void CopyCursorToEditBuffer();
  void CopyCursorFromEditBuffer();
  bool AskEditPermission();
  int GetUndoSteps(U32 FileNo) const;

  QGridLayout* m_pGridLayout = nullptr;
  QWidget* m_pCanvas = nullptr;
  QScrollBar* m_pVScrollBar = nullptr;
  QScrollBar* m_pHScrollBar = nullptr;
  CTimer* m_pCursorBlinkTimer = nullptr;
  bool m_IsBlockSelection = false;
  QPoint m_SelStart{-1, -1};
  QPoint m_SelEnd{-1, -1};
  I32 m_PreferredCol = 0;
  QPoint m_CursorPos{-1, -1};
  bool m_IsCursorShown = false;
  I32 m_RowHeight = 0;
  I32 m_CharWidth = 0;
  I32 m_StrokeWidth = 1;
  // The editor font with whole-pixel advances, which the texts are drawn in: an ASCII row
  // puts column n at n times m_CharWidth.
  QFont m_Font;
  std::unique_ptr<QFontMetricsF> m_pFontMetrics;
  I32 m_LineNumberDigitWidth = 0;
  U32 m_FileNo = 0;
  I32 m_LineCount = 0;
  I32 m_MaxRowLength = -1;
  QString m_DocText;
  QString m_FileExt;
  QString m_FilePath;
  std::vector<std::unique_ptr<EDITOR_ROW>> m_Rows;
  QHash<U64, QString> m_InstTexts;
  QMap<U64, QRgb> m_AddrHighlights;
  QMap<I32, QRgb> m_LineHighlights;
  QPoint m_ScrollRestorePos{-1, -1};
  QSet<CSrcLoc> m_RequestedLines;
  QSet<U64> m_RequestedAddrs;
  QHash<U32, QHash<I32, I32>> m_ExpandedLines;
  QHash<U32, bool> m_EditConfirmed;
  QHash<U32, std::shared_ptr<QPlainTextEdit>> m_EditBuffers;
  QHash<U32, DOC_EDIT_STATE> m_EditStates;
  const I32 m_TextPadding = 2;
  I32 m_TabWidth = 2;
  bool m_IsSrcDocument = true;
  bool m_ShowLineNumbers = true;
  int m_HScrollMax = -1;
  int m_VScrollMax = -1;
};

// The source window's answer to LineExpansionRequested: decodes the requested
// addresses that the analysis text cache lacks, then expands the lines.
void SRCEDIT_ServeExpansionRequest(CSourceEditor* pEditor);
