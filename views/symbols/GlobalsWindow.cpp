#include "views/symbols/GlobalsWindow.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTreeView>

#include <algorithm>

#include "base/FilesAndPaths.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "commands/ShowActionIds.h"
#include "commands/WatchActionIds.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"
#include "gui/GuiUtil.h"
#include "gui/InputDialog.h"
#include "gui/Menus.h"

namespace {

using namespace BreakCommandIds;
using namespace ShowCommandIds;
using namespace WatchCommandIds;

constexpr U32 DW_TAG_CONSTANT_VALUE = 39;
constexpr U32 DW_TAG_VARIABLE = 52;

CGlobalsWindow*& Instance() {
  static CGlobalsWindow* s_p = nullptr;
  return s_p;
}

// Whether a global of the list is a static variable of a function, asked of the debug
// information itself: the list is long and the answer is needed once.
bool IsInsideFunction(ELF_SYM_HANDLE h) {
  if (ELFWRAP_IsElfSymbol(h)) return false;
  ELFWRAP_LOCK();
  return ELF_IsInFunction(ELF_GetHandleFile(h), ELF_GetSymDie(h));
}

// A row's location as the value object's GetDataLoc gives it. A variable outside any
// function whose location is in memory or a constant needs no call frame: its own.
ELF_SYM_LOC RowLocOf(const CSymbol& s, bool InFunction) {
  if (!InFunction && static_cast<U32>(s.SymTag) == DW_TAG_VARIABLE) {
    bool Plain = s.DataLoc.NumPieces <= 2;
    for (U32 i = 0; i < s.DataLoc.NumPieces && i < 2; ++i) {
      const U32 k = s.DataLoc.Pieces[i].Kind;
      Plain = Plain && (k == SYM_LOC_VALUE || k == SYM_LOC_MEMORY || k == SYM_LOC_MEMORY_OFFSET);
    }
    if (Plain) return s.DataLoc;
  }
  return s.GetDataLoc();
}

bool IsConstant(const CSymbol& s, const ELF_SYM_LOC& L) {
  if (static_cast<U32>(s.SymTag) == DW_TAG_CONSTANT_VALUE || !s.ConstBytes.isEmpty()) return true;
  return L.NumPieces > 0 && L.Pieces[0].Kind == SYM_LOC_VALUE && !ELF_SymLocIsMixed(L);
}

// A global's address for telling rows apart: where its location puts a variable outside
// any function, else what the symbol tables and the selected frame give.
U64 StaticAddressOf(ELF_SYM_HANDLE h, const ELF_SYM_LOC& L, bool InFunction) {
  if (!InFunction && L.NumPieces >= 1 && ELF_SymLocIsInMemory(L)) return L.Pieces[0].Address;
  return ELFWRAP_GetSymAddr(h, false);
}

}  // namespace

CGlobalsWindow* CGlobalsWindow::GetInstance(QWidget* pParent) {
  if (Instance() == nullptr) Instance() = new CGlobalsWindow(pParent);
  return Instance();
}

CGlobalsWindow::CGlobalsWindow(QWidget* pParent) : CSymbolsWindow(pParent, QStringLiteral("Global Data"), 0) {
  setObjectName(QStringLiteral("GlobalsWindow"));
  SetWindowTitle(QStringLiteral("Global Data"));
  SetFlag(0x400, false);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_FOLLOW_TARGET, true);
  SetFlag(WF_FILTER_BAR_SHOWN, true);
  if (View) View->setDragDropMode(QAbstractItemView::DragOnly);
}

CGlobalsWindow::~CGlobalsWindow() {
  if (Instance() == this) Instance() = nullptr;
}

QString CGlobalsWindow::GetEmptyWindowText(DEBUG_STATES) { return QStringLiteral("No global data"); }

void CGlobalsWindow::OnProgramFileOpened(const QString& sFilePath) {
  // The rows hold the closed program's symbols: they go in any case. The main window
  // fills the window for the new program.
  CModelViewWindow::Clear();
  CSymbolsWindow::OnProgramFileOpened(sFilePath);
}

void CGlobalsWindow::Init() {
  // Shown counts as open: the window is asked while it is being shown, before it has
  // a visible region.
  if (!IsOpen() && !isVisible()) return;
  QElapsedTimer Timer;
  Timer.start();
  CModelViewWindow::Clear();
  const ELF_SYM_LIST Handles = ELFWRAP_GetGlobalVars();
  QSet<U64> Keys;
  Keys.reserve(Handles.size());
  // Each row's value object is completed (type, size, members) when the row is first
  // looked at beyond its name: a list of many globals shows only a few at a time.
  std::vector<CSymbolPtr> List;
  List.reserve(size_t(Handles.size()));
  for (int i = 0; i < Handles.size(); ++i) {
    const ELF_SYM_HANDLE h = Handles[i];
    if (!h) continue;
    CSymbolPtr pSym = SYM_MakePooledPending(h, i);
    const bool InFunction = IsInsideFunction(h);
    const ELF_SYM_LOC Loc = RowLocOf(*pSym, InFunction);
    const U64 Addr = StaticAddressOf(h, Loc, InFunction);
    if (Addr != ~0ull && Keys.contains(Addr)) continue;
    if (IsConstant(*pSym, Loc)) {
      const U64 Key = UTIL_HashString(pSym->GetName());
      if (Keys.contains(Key)) continue;
      Keys.insert(Key);
    } else {
      if (Addr == ~0ull || Addr == 0) continue;
      Keys.insert(Addr);
    }
    List.push_back(std::move(pSym));
  }
  TakeSymbols(std::move(List));
  qDebug() << "Globals window initialized in" << SYMWIN_FormatElapsed(Timer.nsecsElapsed());
}

bool CGlobalsWindow::IsAcceptingUpdates() {
  return CSymbolsWindow::IsAcceptingUpdates() && !CInput::GetInstance()->AutoRepeat;
}

QString SYMWIN_GetFunctionText(ELF_SYM_HANDLE hFunc, int* pNumLines, U32* pFile) {
  if (pNumLines) *pNumLines = 0;
  if (pFile) *pFile = 0;
  const SRCLOC_SPAN Span = ELFWRAP_GetFuncLineSpan(hFunc);
  if (!Span.First.IsValid()) return QString();
  if (pFile) *pFile = Span.First.File;
  const U32 End = std::max(Span.First.Line, Span.Last.Line);
  QFile File(ELFWRAP_GetSrcFilePath(Span.First.File));
  if (!File.open(QIODevice::ReadOnly)) return QString();
  const QStringList Lines = QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'));
  if (pNumLines) *pNumLines = static_cast<int>(End - Span.First.Line);
  return Lines.mid(static_cast<int>(Span.First.Line) - 1, static_cast<int>(End - Span.First.Line) + 1).join(QLatin1Char('\n'));
}

ELF_SYM_LIST CGlobalsWindow::GetGlobalVars(ELF_SYM_HANDLE hFunc) {
  ELF_SYM_LIST Result;
  int NumLines = 0;
  U32 FuncFile = 0;
  const QString sText = SYMWIN_GetFunctionText(hFunc, &NumLines, &FuncFile);
  // The function's file: that of its declaration, or of its first line with code when it has none.
  const QString sFile = FILE_GetFileName(ELFWRAP_GetSrcFilePath(FuncFile));
  QElapsedTimer Timer;
  Timer.start();
  if (!sText.isEmpty()) {
    for (ELF_SYM_HANDLE h : ELFWRAP_GetGlobalVars()) {
      const QString sDecl = FILE_GetFileName(ELFWRAP_GetSrcFilePath(ELFWRAP_GetSymDeclSrcLoc(h).File));
      if (sDecl.compare(sFile, Qt::CaseInsensitive) != 0) continue;
      const QString sName = ELFWRAP_GetSymName(h, 0);
      if (sName.isEmpty()) continue;
      const QRegularExpression Word(QStringLiteral("\\b") + QRegularExpression::escape(sName) + QStringLiteral("\\b"));
      if (Word.match(sText).hasMatch()) Result.append(h);
    }
  }
  qDebug() << "Searched globals in function with" << NumLines << "Lines:" << Timer.elapsed();
  return Result;
}

void CGlobalsWindow::OnContextMenuRequested(QPoint TablePos) {
  UpdateActionStates();
  CPopupMenu Menu(this);
  const bool HasCurrent = MapToSource(GetCurrentIndex(0)).isValid();
  if (HasCurrent) {
    AddItemCommands(&Menu, {ID_BP_EDIT_DIALOG_WP, ID_WATCH_ADD, ID_WATCH_QUICK, ID_DATA_GRAPH_ADD},
                    {ID_SHOW_SOURCE, ID_SHOW_DATA, ID_SHOW_MEMORY_MAP});
  }
  GUI_AddMenuSeparator(&Menu, QString());
  AddViewCommands(&Menu, TablePos, HasCurrent);
  Menu.addAction(actionSymShowMemberFuncs);
  if (SYSVAR_GetValue(&SysVarTable[PREF_FILTER_BARS_DISABLED]) == 0) Menu.addAction(actionToggleFilterBar);
  if (!Menu.isEmpty() && View) MENU_Exec(&Menu, View->viewport()->mapToGlobal(TablePos));
}

#include "moc_GlobalsWindow.cpp"
