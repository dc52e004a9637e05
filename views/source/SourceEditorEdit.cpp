// Source editor: inline instruction rows under expanded lines, and the edit mode.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include "base/FilesAndPaths.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "debuginfo/LineRuns.h"
#include "debuginfo/SourceFiles.h"
#include "gui/MessageBox.h"
#include "gui/ToolTip.h"
#include "gui/GuiUtil.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "views/disassembly/DisasmText.h"
#include "views/profile/CodeAnalysis.h"
#include "views/source/SourceEditor.h"

namespace {

// Builds a location from a signed line number, since rows store DocLine as I32. Methods that call
// this helper name their own parameter l, because a parameter called Loc would hide it.
CSrcLoc Loc(U32 File, I32 Line) {
  CSrcLoc l;
  l.File = File;
  l.Line = static_cast<U32>(Line);
  return l;
}

}  // namespace

// ---------------------------------------------------------------------------
// Instruction rows

QString CSourceEditor::GetInstRowText(U64 Addr) {
  // ~0 is the mark for "no address" throughout the rows, so it yields an empty text.
  if (Addr == ~0ull) {
    return QString();
  }
  const CORE_STATIC_INFO& si = CORE_GetStaticInfo();
  QString s = DASM_FormatAddress(Addr, 2 * static_cast<int>(si.AddrSize), DASM_GetAddressSeparator());
  if (GUI_Pref(PREF_SHOW_ENCODINGS_SRC)) {
    s += QStringLiteral("   ");
    const QString sEnc = DASM_FormatInstEncoding(Addr);
    s += sEnc;
    // Two hex digits per byte plus one: with MaxInstLen 4 the field is 9 wide, so an 8-digit
    // encoding gets one space and a 4-digit one five, and the instructions after it line up.
    const int Field = 2 * static_cast<int>(si.MaxInstLen) + 1;
    if (sEnc.size() < Field) {
      s += QString(Field - sEnc.size(), QLatin1Char(' '));
    }
  }
  // Only the address and encoding are upper-cased; the instruction text is appended afterwards and
  // keeps its case.
  s = s.toUpper();
  QString sText = ANALYSIS_GetDisasmText(Addr);
  // Each tab becomes one space, so that a character index equals a column in the padding below.
  // ExpandLine also relies on this when it sets TabCount to 0.
  sText.replace(QLatin1Char('\t'), QLatin1Char(' '));
  const qsizetype Semi = sText.indexOf(QLatin1Char(';'));
  if (Semi >= 0) {
    // Moves a trailing comment to column 40: a semicolon at index 25 gets 15 spaces in front. At
    // index 45 it still gets one, so that it never touches the operands.
    sText.insert(Semi, QString(std::max<qsizetype>(40 - Semi, 1), QLatin1Char(' ')));
  }
  return s + QStringLiteral("   ") + sText;
}

QList<U64> CSourceEditor::GetSrcLocAddrs(const CSrcLoc& Loc) { return ELFWRAP_GetSrcLocBlockAddrs(Loc); }

QStringList CSourceEditor::GetSrcLocInstTexts(const CSrcLoc& Loc) {
  QStringList Texts;
  for (U64 a : GetSrcLocAddrs(Loc)) {
    Texts << GetInstRowText(a);
  }
  return Texts;
}

// Works for instruction rows too, since they carry the DocLine of their owner line. The result is
// kept in EndAddr, where ~0 means not yet known.
U64 CSourceEditor::GetRowEndAddr(int Index) {
  EDITOR_ROW* r = Row(Index);
  if (!r) {
    return ~0ull;
  }
  if (r->EndAddr == ~0ull) {
    const QList<U64> Addrs = ELFWRAP_GetSrcLocFirstBlockAddrs(Loc(m_FileNo, r->DocLine));
    // The run comes from the core's analysis of the program: before the core plug-in has
    // analysed it there is none, and the row's address stands in without being kept, so
    // that the row gets its whole run once the core knows the code.
    if (Addrs.isEmpty()) {
      return GetRowAddr(Index);
    }
    r->EndAddr = Addrs.last();
  }
  return r->EndAddr;
}

// HasOwnCode has three states: -1 not asked, 0 no, 1 yes. The debug information is queried on the
// first call for a row and the answer is kept. Instruction rows are never expandable.
bool CSourceEditor::IsRowExpandable(int Index) {
  EDITOR_ROW* r = Row(Index);
  if (!r || !r->IsSrcLine) {
    return false;
  }
  if (r->HasOwnCode < 0) {
    r->HasOwnCode = CSrcLoc::HasOwnCode(Loc(m_FileNo, r->DocLine)) ? 1 : 0;
  }
  return r->HasOwnCode != 0;
}

// ---------------------------------------------------------------------------
// Expansion

void CSourceEditor::RequestLinesExpansion(const QList<CSrcLoc>& Locs) {
  ClearExpansionRequests();
  if (Locs.isEmpty()) {
    return;
  }
  for (const CSrcLoc& l : Locs) {
    m_RequestedLines.insert(l);
    for (U64 a : GetSrcLocAddrs(l)) {
      m_RequestedAddrs.insert(a);
    }
  }
  emit LineExpansionRequested();
}

void CSourceEditor::RequestLineExpansion(const CSrcLoc& Loc) { RequestLinesExpansion({Loc}); }

QList<U64> CSourceEditor::GetRequestedAddrs() const { return m_RequestedAddrs.values(); }

void CSourceEditor::ClearExpansionRequests() {
  m_RequestedLines.clear();
  m_RequestedAddrs.clear();
}

// Inserts one row per instruction below the line. The row is looked up by l.Line in the shown
// file, so l must belong to that file. It neither repaints nor updates scroll bars;
// ExpandRequestedLines does that once for all lines.
void CSourceEditor::ExpandLine(const CSrcLoc& l) {
  const int a = GetTextPos(Loc(m_FileNo, static_cast<I32>(l.Line))).y();
  // The pointer stays valid when rows are inserted later, because m_Rows holds pointers to
  // separately allocated rows.
  EDITOR_ROW* L = Row(a);
  if (!L || !L->IsSrcLine || L->HasOwnCode == 0 || L->IsExpanded) {
    return;
  }
  const QList<U64> A = GetSrcLocAddrs(l);
  L->InstAddrs = A;
  m_ExpandedLines[m_FileNo].insert(static_cast<I32>(l.Line), 1);
  if (!A.isEmpty()) {
    L->EndAddr = A.last();
  }
  const U32 MaxLen = CORE_GetStaticInfo().MaxInstLen;
  std::vector<std::unique_ptr<EDITOR_ROW>> NewRows;
  NewRows.reserve(static_cast<size_t>(A.size()));
  int Block = 0;
  for (qsizetype i = 0; i < A.size(); ++i) {
    if (i > 0) {
      // A descending address gives distance 0 instead of a wrapped unsigned value, and so starts
      // no new block.
      const U64 Dist = A[i] > A[i - 1] ? A[i] - A[i - 1] : 0;
      // A gap longer than the longest instruction means that the two are not neighbours. With
      // MaxLen 16, addresses 0x10, 0x18 and 0x40 lie 8 and 40 apart and get blocks 0, 0 and 1.
      if (Dist > MaxLen) {
        ++Block;
      }
    }
    // Rows view the stored text: a text already stored for the address stays in place.
    auto it = m_InstTexts.find(A[i]);
    if (it == m_InstTexts.end()) {
      it = m_InstTexts.insert(A[i], GetInstRowText(A[i]));
    }
    auto r = std::make_unique<EDITOR_ROW>();
    r->IsSrcLine = 0;
    r->IsAscii = 1;
    r->HasOwnCode = 0;
    r->TextOffset = 0;
    // The view owns no characters. Growth of the hash may move the QString but not its character
    // buffer; removing or changing the entry while a row shows it would leave the view dangling.
    r->Text = QStringView(it.value());
    r->Length = static_cast<I32>(r->Text.size());
    r->TabCount = 0;
    // Distance back to the line row: the first instruction row has 1, so row index minus
    // OwnerOffset is the owner.
    r->OwnerOffset = static_cast<I32>(i) + 1;
    r->DocLine = L->DocLine;
    r->Addr = A[i];
    r->BlockParity = Block;
    NewRows.push_back(std::move(r));
  }
  const int n = static_cast<int>(A.size());
  L->InstCount += n;
  L->IsExpanded = 1;
  m_Rows.insert(m_Rows.begin() + a + 1, std::make_move_iterator(NewRows.begin()),
                std::make_move_iterator(NewRows.end()));
  // Keeps the caret on the same content: with the line at row 10 and 3 new rows, a caret on row 12
  // moves to 15.
  if (m_CursorPos.y() > a) {
    const int r = m_CursorPos.y() + n;
    PlaceCursor(QPoint(std::clamp(m_CursorPos.x(), 0, GetRowLength(r)), r));
  }
}

void CSourceEditor::ExpandRequestedLines() {
  // Lines in document order, so that each insertion leaves the later row indexes to the later lines.
  QList<CSrcLoc> Lines = m_RequestedLines.values();
  std::sort(Lines.begin(), Lines.end());
  for (const CSrcLoc& l : Lines) {
    ExpandLine(l);
  }
  // -1 marks the cached width as unknown and makes the next call measure the rows again, including
  // the new ones.
  m_MaxRowLength = -1;
  m_MaxRowLength = GetMaxRowLength();
  RestoreScrollPos(m_ScrollRestorePos);
  Repaint();
  UpdateScrollBars();
  if (Lines.size() == 1) {
    emit LineExpansionStateToggled(static_cast<int>(Lines.first().Line));
  } else if (Lines.size() > 1) {
    // -1 stands for several lines at once; a single line is reported by its number.
    emit LineExpansionStateToggled(-1);
  }
  // Applied again because the scroll bar update and the signal's receivers may have moved the
  // view. The position is then reset, so that it serves one expansion only.
  RestoreScrollPos(m_ScrollRestorePos);
  m_ScrollRestorePos = QPoint(-1, -1);
}

// With UpdateHistory false the line stays in m_ExpandedLines, so ReexpandLines will open it again.
// Callers must repaint and update the scroll bars themselves.
void CSourceEditor::CollapseLine(const CSrcLoc& l, bool UpdateHistory) {
  const int a = GetTextPos(Loc(m_FileNo, static_cast<I32>(l.Line))).y();
  if (!IsRowExpandable(a) || !GetRow(a).IsExpanded) {
    return;
  }
  EDITOR_ROW* L = Row(a);
  if (UpdateHistory) {
    auto It = m_ExpandedLines.find(m_FileNo);
    if (It != m_ExpandedLines.end()) {
      It->remove(static_cast<I32>(l.Line));
    }
  }
  const int n = std::min(static_cast<int>(L->InstAddrs.size()), L->InstCount);
  m_Rows.erase(m_Rows.begin() + a + 1, m_Rows.begin() + a + 1 + n);
  L->InstCount -= n;
  if (m_CursorPos.y() > a) {
    // A caret inside the removed rows lands on the line itself, one below them moves up by n. With
    // the line at row 10 and n 3, row 12 becomes 10 and row 20 becomes 17.
    const int r = m_CursorPos.y() - std::min(n, m_CursorPos.y() - a);
    PlaceCursor(QPoint(std::clamp(m_CursorPos.x(), 0, GetRowLength(r)), r));
  }
  L->IsExpanded = 0;
  m_MaxRowLength = -1;
}

void CSourceEditor::CollapseRow(int Index) {
  if (!IsRowExpandable(Index) || !GetRow(Index).IsExpanded) {
    return;
  }
  const int Line = GetRow(Index).DocLine;
  CollapseLine(Loc(m_FileNo, Line), true);
  Repaint();
  UpdateScrollBars();
  emit LineExpansionStateToggled(Line);
}

// Collapsing happens at once, while expanding only raises a request; the rows appear when its
// receiver calls ExpandRequestedLines.
void CSourceEditor::ToggleRowExpansion(int Index) {
  if (!IsRowExpandable(Index)) {
    return;
  }
  if (GetRow(Index).IsExpanded) {
    CollapseRow(Index);
  } else {
    CSrcLoc l = Loc(m_FileNo, GetRow(Index).DocLine);
    RequestLineExpansion(l);
  }
}

bool CSourceEditor::IsExpandableRowIn(int Index, bool IsExpanded) {
  // IsRowExpandable comes last because it may have to query the debug information.
  return GetRow(Index).IsSrcLine && (GetRow(Index).IsExpanded != 0) == IsExpanded && IsRowExpandable(Index);
}

void CSourceEditor::ExpandAll() {
  QList<CSrcLoc> Locs;
  for (int i = 0; i < GetRowCount(); ++i) {
    if (IsExpandableRowIn(i, false)) {
      Locs << Loc(m_FileNo, GetRow(i).DocLine);
    }
  }
  // One request for all lines, made after the loop, so that rows are not inserted while it walks
  // them.
  RequestLinesExpansion(Locs);
}

void CSourceEditor::OnActionExpandAllTriggered() { ExpandAll(); }

void CSourceEditor::CollapseAll(bool UpdateHistory) {
  // Rows are erased during the walk, but only below row i, so i + 1 is then the next document
  // line. The row count must be read anew on each pass.
  for (int i = 0; i < GetRowCount(); ++i) {
    if (IsExpandableRowIn(i, true)) {
      CollapseLine(Loc(m_FileNo, GetRow(i).DocLine), UpdateHistory);
    }
  }
  Repaint();
  UpdateScrollBars();
  emit LineExpansionStateToggled(-1);
}

void CSourceEditor::OnActionCollapseAllTriggered() { CollapseAll(true); }

// Answers from the recorded history, not from the rows, so it also works for a file that is not
// shown and stays true for a line collapsed without updating the history.
bool CSourceEditor::IsLineExpanded(const CSrcLoc& l) const {
  auto It = m_ExpandedLines.constFind(l.File);
  return It != m_ExpandedLines.cend() && It->contains(static_cast<I32>(l.Line));
}

// A row not asked yet may have no code of its own: counted unasked, it would offer an
// Expand All that finds nothing to expand.
bool CSourceEditor::AreAllLinesExpanded() {
  for (int i = 0; i < GetRowCount(); ++i) {
    if (IsExpandableRowIn(i, false)) {
      return false;
    }
  }
  return true;
}

// Also true for a document without any expandable line.
bool CSourceEditor::AreAllLinesCollapsed() {
  for (int i = 0; i < GetRowCount(); ++i) {
    if (IsExpandableRowIn(i, true)) {
      return false;
    }
  }
  return true;
}

void CSourceEditor::ReexpandLines() {
  auto It = m_ExpandedLines.constFind(m_FileNo);
  if (It == m_ExpandedLines.cend() || It->isEmpty()) {
    return;
  }
  // The lines are copied out first, since serving the request makes ExpandLine write to the same
  // hash.
  QList<CSrcLoc> Locs;
  for (auto L = It->cbegin(); L != It->cend(); ++L) {
    Locs << Loc(m_FileNo, L.key());
  }
  RequestLinesExpansion(Locs);
}

void SRCEDIT_ServeExpansionRequest(CSourceEditor* pEditor) {
  if (!pEditor) {
    return;
  }
  for (U64 a : pEditor->GetRequestedAddrs()) {
    if (!ANALYSIS_HasDisasmText(a)) {
      // Called for its side effect of decoding into the text cache; the size is not used. This
      // must precede the expansion, because ExpandLine stores each row text once and reuses it.
      ANALYSIS_GetInstSize(a);
    }
  }
  pEditor->ExpandRequestedLines();
  pEditor->ClearExpansionRequests();
}

// ---------------------------------------------------------------------------
// Edit mode

int CSourceEditor::GetUndoSteps(U32 FileNo) const {
  auto It = m_EditBuffers.constFind(FileNo);
  return It == m_EditBuffers.cend() ? 0 : It.value()->document()->availableUndoSteps();
}

void CSourceEditor::MarkDocumentSaved(U32 FileNo) {
  // The state is stored before the signal, so that IsDocumentModified already compares against the
  // new save point.
  m_EditStates[FileNo] = {GetUndoSteps(FileNo), 0};
  emit DocumentStateChanged(FileNo, IsDocumentModified(FileNo));
}

// Unsaved text and undo history go with the buffer, so any saving or asking must come first.
void CSourceEditor::CloseDocument(U32 FileNo) {
  if (!m_EditBuffers.contains(FileNo)) {
    return;
  }
  m_EditBuffers.remove(FileNo);
  m_EditStates.remove(FileNo);
  emit DocumentStateChanged(FileNo, false);
  Repaint();
}

// Unlike CloseDocument, this drops the buffers of all files without sending a signal.
void CSourceEditor::DeleteEditBuffers() {
  m_EditBuffers.clear();
  m_EditStates.clear();
}

bool CSourceEditor::IsDocumentModified(U32 FileNo) const {
  auto It = m_EditStates.constFind(FileNo);
  if (It == m_EditStates.cend()) {
    return false;
  }
  if (It->Edited) {
    return true;
  }
  // Catches undoing past the save point: saved at 5 steps and then undone to 0, OnDocumentEdited
  // clears Edited, but 0 differs from 5 and the file still counts as modified.
  return GetUndoSteps(FileNo) != It->UndoStepsAtSave;
}

// An empty result can mean no buffer or an emptied document; HasEditBuffer tells them apart.
QString CSourceEditor::GetEditedDocText(const QString& sFilePath) const {
  auto It = m_EditBuffers.constFind(GetFileNo(sFilePath));
  return It == m_EditBuffers.cend() ? QString() : It.value()->toPlainText();
}

void CSourceEditor::OnDocumentEdited(EDIT_EVENT) {
  m_EditStates[m_FileNo].Edited = GetUndoSteps(m_FileNo) > 0 ? 1 : 0;
  emit DocumentStateChanged(m_FileNo, IsDocumentModified(m_FileNo));
}

QPlainTextEdit* CSourceEditor::CreateEditBuffer() {
  auto It = m_EditBuffers.find(m_FileNo);
  if (It != m_EditBuffers.end()) {
    // An existing buffer is returned untouched, because setPlainText would reset its undo history.
    // m_EditBuffers owns it, so the pointer is good only while the entry exists.
    return It.value().get();
  }
  auto pBuffer = std::make_shared<QPlainTextEdit>();
  pBuffer->setLineWrapMode(QPlainTextEdit::NoWrap);
  pBuffer->setPlainText(m_DocText);
  pBuffer->document()->setMetaInformation(QTextDocument::DocumentUrl, m_FilePath);
  m_EditBuffers.insert(m_FileNo, pBuffer);
  return pBuffer.get();
}

// Asks only while a device is connected, and once per file after a yes. A refusal is not
// remembered, so the next attempt asks again.
bool CSourceEditor::AskEditPermission() {
  if (!CDevice::GetInstance()->IsConnected() || m_EditConfirmed.value(m_FileNo, false)) {
    return true;
  }
  if (MSGBOX_AskEditDocument() == 1) {
    m_EditConfirmed[m_FileNo] = true;
    return true;
  }
  m_pCanvas->setFocus();
  return false;
}

void CSourceEditor::CopyCursorToEditBuffer() {
  auto It = m_EditBuffers.constFind(m_FileNo);
  if (It == m_EditBuffers.cend()) {
    return;
  }
  QPlainTextEdit* pBuffer = It.value().get();
  // Moves by blocks (document lines): the buffer does not wrap.
  auto Move = [&](QTextCursor& c, QPoint Pos, QTextCursor::MoveMode Mode) {
    const EDITOR_ROW& r = GetRow(Pos.y());
    int Line = Pos.y();
    int Char = Pos.x();
    if (r.TextOffset >= 0) {
      // DocLine counts from 1, text blocks from 0. An instruction row maps to the start of its
      // owner line, as it has no text in the buffer.
      Line = r.DocLine - 1;
      // Columns count expanded tabs, the buffer counts characters: with tab width 2, column 3 of a
      // line that begins with a tab is character 2.
      Char = r.IsSrcLine ? TEXT_GetIndexForColumn(r.Text, Pos.x(), m_TabWidth) : 0;
    }
    const QTextBlock b = pBuffer->document()->findBlockByNumber(std::max(Line, 0));
    // The block length includes the line separator, so "abc" has length 4 and the last valid
    // offset is 3, just after the c.
    const int Pos0 = b.isValid() ? b.position() + std::min(Char, b.length() - 1) : 0;
    c.setPosition(Pos0, Mode);
  };
  QTextCursor c(pBuffer->document());
  if (HasSelection()) {
    // The anchor goes to the selection start and the caret to its end; CopyCursorFromEditBuffer
    // reads them back in the same roles.
    Move(c, m_SelStart, QTextCursor::MoveAnchor);
    Move(c, m_SelEnd, QTextCursor::KeepAnchor);
  } else {
    Move(c, m_CursorPos.y() < 0 ? QPoint(0, 0) : m_CursorPos, QTextCursor::MoveAnchor);
  }
  pBuffer->setTextCursor(c);
}

// Must run after SetDocument has rebuilt the rows from the buffer text, since the conversion and
// the clamping use those rows.
void CSourceEditor::CopyCursorFromEditBuffer() {
  auto It = m_EditBuffers.constFind(m_FileNo);
  if (It == m_EditBuffers.cend()) {
    return;
  }
  const QTextCursor c = It.value()->textCursor();
  auto Conv = [&](int Pos) {
    const QTextBlock b = c.document()->findBlock(Pos);
    return GetDocTextPos(Pos - b.position(), b.blockNumber());
  };
  QPoint Caret = Conv(c.position());
  Caret.setX(std::clamp(Caret.x(), 0, GetRowLength(Caret.y())));
  if (Caret.x() != m_CursorPos.x()) {
    m_PreferredCol = Caret.x();
  }
  m_SelStart = Conv(c.anchor());
  m_SelEnd = Caret;
  PlaceCursor(Caret);
}

bool CSourceEditor::OnKeyPressedEditMode(const QKeyEvent* pEvent) {
  QPlainTextEdit* pBuffer = CreateEditBuffer();
  // Line count and scroll position are read before SetDocument replaces the document.
  const int LinesBefore = m_LineCount;
  const int H = m_pHScrollBar ? m_pHScrollBar->value() : 0;
  const int V = m_pVScrollBar ? m_pVScrollBar->value() : 0;
  CopyCursorToEditBuffer();
  // The event is const and sendEvent needs a mutable one; with a copy, the buffer's accepting or
  // ignoring leaves the original alone.
  QKeyEvent Copy(pEvent->type(), pEvent->key(), pEvent->modifiers(), pEvent->text(), pEvent->isAutoRepeat(),
                 static_cast<ushort>(pEvent->count()));
  QApplication::sendEvent(pBuffer, &Copy);
  const QString sText = pBuffer->toPlainText();
  SetDocument(sText, m_FilePath);
  if (sText.isEmpty()) {
    // Empty text counts as no lines, so clearing a one-line document gives Count -1 and is
    // reported as a removal.
    m_LineCount = 0;
  }
  CopyCursorFromEditBuffer();
  if (m_pHScrollBar) m_pHScrollBar->setValue(H);
  if (m_pVScrollBar) m_pVScrollBar->setValue(V);
  CToolTip::GetInstance()->Dismiss();
  ScrollToCursor();
  EDIT_EVENT Event;
  Event.Count = m_LineCount - LinesBefore;
  Event.Kind = Event.Count > 0 ? 1 : (Event.Count < 0 ? 2 : 0);
  // The row where the change began: Enter on row 3 leaves the caret on 4 with Count 1, giving 3.
  // Joining row 4 to row 3 leaves it on 3 with Count -1, giving 4. Count stays negative for
  // removals.
  Event.Line = Event.Kind == 0 ? 0 : m_CursorPos.y() - Event.Count;
  emit DocumentEdited(Event);
  if (pBuffer->document()) {
    emit DocumentStateChanged(m_FileNo, IsDocumentModified(m_FileNo));
  }
  Repaint();
  return true;
}
