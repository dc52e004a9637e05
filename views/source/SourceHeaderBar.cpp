// The source window's header bar: the class and namespace scopes of the shown file's
// functions and the functions of the chosen scope, the choices remembered per
// document, the function that holds the cursor and the program counter's function
// selected as they move, and the bar shown for good (locked) or only while the mouse
// is near the top of the window.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QTabWidget>

#include <algorithm>

#include "base/SysVars.h"
#include "base/Timer.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "gui/Theme.h"
#include "views/source/SourceWindow.h"

namespace {

// DWARF tag numbers, as ELF_GetSymTag returns them and ELFWRAP_FilterSymsByTag takes them; they
// can't be renumbered.
enum : U32 {
  TAG_CLASS = 0x02,
  TAG_NAMESPACE = 0x39,
  TAG_SUBPROGRAM = 0x2e,
};

// The item data of comboBoxSymbols' entries that hold the lines of their functions.
enum : int {
  ROLE_FIRST_LINE = Qt::UserRole + 1,
  ROLE_LAST_LINE,
};

// An empty name means no icon; FillHeaderBox then adds the entry with a blank one.
QString IconOfSymbol(ELF_SYM_HANDLE h) {
  if (ELFWRAP_IsFunction(h)) return QStringLiteral("function-single.png");
  const U32 Tag = ELF_GetSymTag(h);
  if (Tag == TAG_CLASS) return QStringLiteral("arrow-curve.png");
  if (Tag == TAG_NAMESPACE) return QStringLiteral("brackets.png");
  return QString();
}

// Answers 0 both for index -1 (nothing chosen) and for an entry without item data, which is how
// "File Scope" comes to mean no scope.
ELF_SYM_HANDLE HandleOf(const QComboBox* pBox, int Index) {
  return Index >= 0 ? static_cast<ELF_SYM_HANDLE>(pBox->itemData(Index, Qt::UserRole).toULongLong()) : 0;
}

bool IsLockPreferenceSet() { return SYSVAR_GetValue(&SysVarTable[PREF_LOCK_HEADER_BAR]) != 0; }

// The lines of a function in the document FileNo, from its declaration (or, declared
// elsewhere, the line of its first code) to the line of its last code; the first line
// is 0 for a function whose code lies in another file.
SRCLOC_SPAN FunctionLinesIn(ELF_SYM_HANDLE h, U32 FileNo) {
  const CSrcLoc Start = ELFWRAP_GetFuncSrcLoc(h);
  if (Start.File != FileNo || Start.Line == 0) return {};
  const SRCLOC_SPAN Span = ELFWRAP_GetFuncLineSpan(h);
  SRCLOC_SPAN Lines{Start, Start};
  if (Span.First.File == FileNo && Span.First.Line != 0) Lines.First.Line = std::min(Span.First.Line, Start.Line);
  Lines.Last.Line = std::max(Span.Last.Line, Start.Line);
  return Lines;
}

}  // namespace

void CSourceWindow::SetupHeaderBar(QWidget* pParent) {
  m_pHeaderLine = new QFrame(pParent);
  m_pHeaderLine->setObjectName(QStringLiteral("lineHeaderBarTop"));
  m_pHeaderLine->setFrameShape(QFrame::HLine);
  m_pHeaderLine->setFrameShadow(QFrame::Sunken);
  m_pHeaderLine->setStyleSheet(QStringLiteral("color:palette(light)"));
  m_pHeaderBar = new QFrame(pParent);
  m_pHeaderBar->setObjectName(QStringLiteral("frameHeaderBar"));
  m_pHeaderBar->setAutoFillBackground(true);
  m_pHeaderBar->setFrameShape(QFrame::NoFrame);
  m_pHeaderBar->setContextMenuPolicy(Qt::NoContextMenu);
  auto* pGrid = new QGridLayout(m_pHeaderBar);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setContentsMargins(0, 0, 0, 0);
  pGrid->setSpacing(0);
  m_pComboScope = new QComboBox(m_pHeaderBar);
  m_pComboScope->setObjectName(QStringLiteral("comboBoxScope"));
  m_pComboSymbols = new QComboBox(m_pHeaderBar);
  m_pComboSymbols->setObjectName(QStringLiteral("comboBoxSymbols"));
  // Both boxes start disabled until they are filled with a real choice. With TabFocus a click on a
  // box doesn't take the keyboard focus from the editor.
  for (QComboBox* pBox : {m_pComboScope, m_pComboSymbols}) {
    pBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pBox->setFocusPolicy(Qt::TabFocus);
    pBox->setFrame(false);
    pBox->setEnabled(false);
  }
  pGrid->addWidget(m_pComboScope, 2, 0, 1, 1);
  pGrid->addWidget(m_pComboSymbols, 2, 1, 1, 1);
  auto* pLine = new QFrame(m_pHeaderBar);
  pLine->setObjectName(QStringLiteral("line"));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  pGrid->addWidget(pLine, 3, 0, 1, 2);
  // Single shot: the timer runs on only as long as OnHeaderBarUpdateTimerTimeout starts it again.
  m_pHeaderBarUpdateTimer = new CTimer(this);
  m_pHeaderBarUpdateTimer->setSingleShot(true);
  m_pTooltipDelayTimer = new CTimer(this);
  m_pTooltipDelayTimer->setSingleShot(true);
}

// One entry per handle ordered by lower-case name; without duplicates the last handle
// of a name stands for it.
void CSourceWindow::FillHeaderBox(QComboBox* pBox, const ELF_SYM_LIST& Handles, bool AllowDuplicates) {
  struct ENTRY {
    QString sName;
    QString sKey;
    ELF_SYM_HANDLE Handle;
  };
  QList<ENTRY> aEntries;
  for (ELF_SYM_HANDLE h : Handles) {
    const QString sName = ELFWRAP_GetSymName(h, 0);
    const QString sKey = sName.toLower();
    if (!AllowDuplicates) {
      // The comparison ignores case, so "Foo" and "foo" share one entry, which takes the spelling
      // and handle of the later one.
      auto it = std::find_if(aEntries.begin(), aEntries.end(), [&](const ENTRY& e) { return e.sKey == sKey; });
      if (it != aEntries.end()) {
        it->sName = sName;
        it->Handle = h;
        continue;
      }
    }
    aEntries.append({sName, sKey, h});
  }
  // A stable sort keeps functions of the same name, such as overloads, in the order they were
  // passed in.
  std::stable_sort(aEntries.begin(), aEntries.end(), [](const ENTRY& a, const ENTRY& b) { return a.sKey < b.sKey; });
  pBox->clear();
  for (const ENTRY& e : aEntries) {
    const QString sIcon = IconOfSymbol(e.Handle);
    pBox->addItem(sIcon.isEmpty() ? QIcon() : GUI_GetIcon(sIcon), e.sName, QVariant::fromValue<qulonglong>(e.Handle));
  }
  // An explicit minimum overrides the one Qt derives from the contents, so long symbol names can't
  // force the window wide.
  pBox->setMinimumWidth(20);
}

void CSourceWindow::InitHeaderBar(U32 FileNo) {
  const QString sPath = ELFWRAP_GetSrcFilePath(FileNo);
  const SRC_DOCUMENT& Doc = GetFileByNo(FileNo);
  // Without a tab, or when the path leads to a different file number, there is nothing to choose
  // from, so both boxes are emptied and disabled. An empty path skips the second test.
  if (Doc.TabIndex < 0 || (!sPath.isEmpty() && GetFileNo(sPath) != FileNo)) {
    m_pComboScope->clear();
    m_pComboSymbols->clear();
    m_pComboScope->setEnabled(false);
    m_pComboSymbols->setEnabled(false);
    return;
  }
  ELF_SYM_LIST aScopes;
  {
    ELFWRAP_LOCK();
    static const U32 s_aTags[] = {TAG_CLASS, TAG_NAMESPACE};
    for (ELF_SYM_HANDLE hFunc : ELFWRAP_GetSrcFileFuncs(FileNo)) {
      for (ELF_SYM_HANDLE h : ELFWRAP_FilterSymsByTag(ELFWRAP_GetEnclosingScopes(hFunc), 2, s_aTags)) {
        // Many functions share a scope, so each handle is taken once. Different handles with the
        // same name are merged afterwards by FillHeaderBox.
        if (!aScopes.contains(h)) aScopes.append(h);
      }
    }
  }
  FillHeaderBox(m_pComboScope, aScopes, false);
  // Inserted after the sorted fill so that it stands first, and without item data, so HandleOf
  // gives 0 for it.
  m_pComboScope->insertItem(0, GUI_GetIcon(QStringLiteral("document-text.png")), QStringLiteral("File Scope"));
  const int Scope = m_pComboScope->findText(Doc.sHeaderBarScope, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // The remembered scope is found by its name; if it is empty or no longer in the box, File Scope
  // is chosen.
  m_pComboScope->setCurrentIndex(Doc.sHeaderBarScope.isEmpty() || Scope < 0 ? 0 : Scope);
  // Copied before the handler below refills the symbol box and writes to the stored document. That
  // handler works on m_ActiveFileNo, so FileNo is expected to be the active document.
  const QString sSymbol = Doc.sHeaderBarSymbol;
  // Called directly because setCurrentIndex signals nothing when the index stays the same, and the
  // symbol box must be filled in that case too.
  OnComboBoxScopeIndexChanged();
  const int Symbol = m_pComboSymbols->findText(sSymbol, Qt::MatchExactly | Qt::MatchCaseSensitive);
  m_pComboSymbols->setCurrentIndex(sSymbol.isEmpty() || Symbol < 0 ? 0 : Symbol);
  // Comes after the remembered symbol is restored, so a function that holds the cursor takes
  // precedence over it.
  SelectCursorFunction();
  // A single entry offers no choice, so a box with only File Scope stays disabled.
  m_pComboScope->setEnabled(m_pComboScope->count() > 1);
  m_pComboSymbols->setEnabled(m_pComboSymbols->count() > 1);
}

void CSourceWindow::OnComboBoxScopeIndexChanged() {
  if (m_OpenDocs.contains(m_ActiveFileNo)) m_OpenDocs[m_ActiveFileNo].sHeaderBarScope = m_pComboScope->currentText();
  ELF_SYM_LIST aFuncs;
  {
    ELFWRAP_LOCK();
    static const U32 s_aTags[] = {TAG_SUBPROGRAM};
    aFuncs = ELFWRAP_FilterSymsByTag(ELFWRAP_GetSrcFileFuncs(m_ActiveFileNo), 1, s_aTags);
    const ELF_SYM_HANDLE hScope = HandleOf(m_pComboScope, m_pComboScope->currentIndex());
    // Handle 0 is File Scope and leaves all functions of the file in the list.
    if (hScope != 0) aFuncs = ELFWRAP_FilterSymsByScopeName(aFuncs, hScope);
  }
  FillHeaderBox(m_pComboSymbols, aFuncs, true);
  // Records which file the line numbers stored below belong to; SelectCursorFunction compares it
  // with the file the editor shows.
  m_SymbolsBoxFileNo = m_ActiveFileNo;
  {
    ELFWRAP_LOCK();
    for (int i = 0; i < m_pComboSymbols->count(); ++i) {
      // Computed once per fill and kept in the entries, so following the cursor needs no query to
      // the symbol database.
      const SRCLOC_SPAN Lines = FunctionLinesIn(HandleOf(m_pComboSymbols, i), m_ActiveFileNo);
      m_pComboSymbols->setItemData(i, Lines.First.Line, ROLE_FIRST_LINE);
      m_pComboSymbols->setItemData(i, Lines.Last.Line, ROLE_LAST_LINE);
    }
  }
  m_pComboSymbols->setEnabled(m_pComboSymbols->count() > 1);
}

void CSourceWindow::OnComboBoxSymbolsIndexChanged() {
  const ELF_SYM_HANDLE h = HandleOf(m_pComboSymbols, m_pComboSymbols->currentIndex());
  const CSrcLoc Loc = h != 0 ? ELFWRAP_GetFuncSrcLoc(h) : CSrcLoc();
  // Remembered before the jump, while m_ActiveFileNo still names the document the choice was made
  // in.
  if (m_OpenDocs.contains(m_ActiveFileNo)) m_OpenDocs[m_ActiveFileNo].sHeaderBarSymbol = m_pComboSymbols->currentText();
  if (Loc.IsValid()) SelectSrcLoc(Loc, 0, true, true);
  // The list has just closed, so whether the bar may stay is decided anew.
  OnHeaderBarUpdateTimerTimeout();
}

// Follows the program counter: the function's entry becomes the current one, without
// a jump and without being remembered.
void CSourceWindow::SetHeaderBarSelection(ELF_SYM_HANDLE hSymbol) {
  if (hSymbol == 0 || !ELFWRAP_IsFunction(hSymbol)) return;
  // Uses the same name call as FillHeaderBox, so the texts can be compared exactly. Among entries
  // of the same name findText gives the first.
  const int Index = m_pComboSymbols->findText(ELFWRAP_GetSymName(hSymbol, 0), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Index >= 0) m_pComboSymbols->setCurrentIndex(Index);
}

// The innermost function whose lines hold the cursor's line becomes the current entry,
// without a jump and without being remembered; on a line outside every function of the
// box the entry stays.
void CSourceWindow::SelectCursorFunction() {
  if (m_SymbolsBoxFileNo != m_pEditor->GetShownFileNo()) return;
  // The cursor's position counts editor rows, while the entries hold document lines, so the row is
  // translated first.
  const int Line = m_pEditor->GetRow(m_pEditor->GetCursorTextPos().y()).DocLine;
  int Best = -1;
  int BestFirst = 0;
  for (int i = 0; i < m_pComboSymbols->count(); ++i) {
    const int First = m_pComboSymbols->itemData(i, ROLE_FIRST_LINE).toInt();
    const int Last = m_pComboSymbols->itemData(i, ROLE_LAST_LINE).toInt();
    if (First > 0 && First <= Line && Line <= Last && First > BestFirst) {
      Best = i;
      BestFirst = First;
    }
  }
  if (Best >= 0) m_pComboSymbols->setCurrentIndex(Best);
}

void CSourceWindow::SetHeaderBarLocked(bool Locked) {
  // Stopped first so that a pending timeout can't change the visibility set here. The margin
  // follows the stored preference, not Locked, so the preference has to be saved before this call.
  m_pHeaderBarUpdateTimer->stop();
  SetHeaderBarVisible(Locked);
  AdjustHeaderBarLeftMargin();
}

void CSourceWindow::SetHeaderBarVisible(bool Visible) {
  m_pHeaderBar->setVisible(Visible);
  m_pHeaderLine->setVisible(Visible);
}

void CSourceWindow::AdjustHeaderBarLeftMargin() {
  const int h = m_pEditor->GetRowHeight();
  // Locked gives 0; otherwise a row height of 16 gives 17, and 2 stands in while the editor has no
  // row height.
  m_pSpacer->setFixedWidth(IsLockPreferenceSet() ? 0 : (h > 0 ? h + 1 : 2));
}

void CSourceWindow::OnHeaderBarUpdateTimerTimeout() {
  // Without the focus nothing changes and the timer isn't started again, so the checks end until
  // something else starts them.
  if (!hasFocus() && !isAncestorOf(QApplication::focusWidget())) return;
  QWidget* pCentral = centralWidget();
  // The hot area in screen coordinates. With the tab widget at the central widget's origin, that
  // origin at (100, 200), a window width of 800, a tab widget 24 high and a bar 22 high, it runs
  // from (98, 202) to (851, 246).
  const QPoint TopLeft = pCentral->mapToGlobal(m_pTabWidget->mapTo(pCentral, QPoint(0, 0))) + QPoint(-2, 2);
  const QPoint BottomRight =
      pCentral->mapToGlobal(QPoint(width() - 50, m_pTabWidget->height() - 1 + m_pHeaderBar->height())) + QPoint(1, 1);
  const bool IsHot = QRect(TopLeft, BottomRight).contains(QCursor::pos());
  // An open drop-down list reaches below the hot area; the bar has to stay while the mouse is in
  // the list.
  const bool IsListShown = m_pComboScope->view()->isVisible() || m_pComboSymbols->view()->isVisible();
  const bool MustShow = IsHot || IsLockPreferenceSet() || IsListShown;
  if (MustShow != m_pHeaderBar->isVisible()) SetHeaderBarVisible(MustShow);
  // Repeats the check only while an unlocked bar is showing, to notice the mouse leaving; a hidden
  // or locked bar needs no polling from here.
  if (MustShow && !IsLockPreferenceSet()) m_pHeaderBarUpdateTimer->start();
}

void CSourceWindow::OnActionLockHeaderBarTriggered() {
  // Qt toggles a checkable action before it emits triggered, so isChecked() is already the new
  // state. Only the preference is written here; the bar itself isn't touched.
  EditPreference(PREF_LOCK_HEADER_BAR, GetAction(QStringLiteral("actionSrcLockHeaderBar"))->isChecked() ? 1 : 0);
}
