/*
 * Lists the source files of the loaded program, one row per distinct cleaned path, and lets the
 * user open, locate or alias them. The model's Init merges the symbol database's file table into
 * rows, Update later retries the files not found on disk, and CountedDocument fills in instruction
 * counts on demand. Docs and IsCounted are parallel lists that share row numbers with RowOfFileNo,
 * so a change to the order or number of rows has to reach all three. The window maps the view's
 * current index back to a model row and hands that document's path to the action registry, whose
 * arguments in turn decide what the context menu offers.
 */
#include "views/source/SourceFilesWindow.h"

#include <QAction>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QThread>
#include <QTreeView>

#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/FileActionIds.h"
#include "debuginfo/SourceFiles.h"
#include "debuginfo/SymbolDatabase.h"
#include "gui/Menus.h"
#include "gui/SortFilter.h"
#include "gui/Theme.h"
#include "gui/Views.h"
#include "views/source/FileFinder.h"

namespace {

// These values index s_aTitles in headerData and the cases in data(), and NUM_FILE_COLUMNS is what
// columnCount reports, so a new column needs a title, a case and its flags in the window's
// constructor.
enum : int {
  COL_FILE = 0,
  COL_STATUS = 1,
  COL_SIZE = 2,
  COL_INSTS = 3,
  COL_PATH = 4,
  NUM_FILE_COLUMNS = 5,
};

using namespace FileCommandIds;

enum : int {
  ID_PROJ_ADD_FILE_ALIAS = 139,
  ID_SRC_FILES_OPEN = 374,
};

// Extra roles that data() answers the same way for every column of a row: whether the file exists,
// and a constant 0.
constexpr int ROLE_FILE_EXISTS = 37;
constexpr int ROLE_ZERO = 42;

// Zero becomes an empty cell, not "0"; the plain number stays available through ITEM_ROLE_VALUE.
QString GroupedCount(U64 Value) { return Value == 0 ? QString() : TEXT_FormatInt64(static_cast<I64>(Value), true); }

// The instruction count as the symbol database knows it now: it is counted again after
// the database's caches were emptied.
U64 InstCount(const SRC_DOCUMENT& Doc) {
  // ~0u marks a document without a file number, which the database can't be asked about; such
  // documents, and those without code, show the stored count.
  return Doc.FileNo != ~0u && Doc.HasCode() ? ELFWRAP_GetSrcFileInstCount(Doc.FileNo) : Doc.NumInsts;
}

// Tests the end of the path because a directory may precede the marker: "/src/<built-in>" matches
// too.
bool IsBuiltInName(const QString& sPath) {
  return sPath.endsWith(QLatin1String("<built-in>")) || sPath.endsWith(QLatin1String("<stdin>"));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Model

CSourceFilesDataModel::CSourceFilesDataModel(CModelViewWindow* pWindow) : CTableModel(pWindow) {
  setObjectName(QStringLiteral("SrcFilesDataModel"));
}

int CSourceFilesDataModel::rowCount(const QModelIndex& Parent) const {
  // The table is flat, so a valid parent (a cell) has to report no children.
  return Parent.isValid() ? 0 : static_cast<int>(Docs.size());
}

int CSourceFilesDataModel::columnCount(const QModelIndex&) const { return NUM_FILE_COLUMNS; }

QVariant CSourceFilesDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() < 0 || Index.row() >= Docs.size()) {
    return QVariant();
  }
  const SRC_DOCUMENT& Doc = Docs.at(Index.row());
  const int Col = Index.column();
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      switch (Col) {
        case COL_FILE: return Doc.sProgramFileName;
        case COL_STATUS: return Doc.GetStatusText();
        case COL_SIZE: return GroupedCount(Doc.CodeSize);
        case COL_INSTS: return GroupedCount(InstCount(Doc));
        case COL_PATH: return Doc.sCleanFilePath;
        default: return QVariant();
      }
    case Qt::DecorationRole:
      if (Col != COL_FILE) return QVariant();
      // Missing outranks everything else: a file that has code but isn't on disk gets the
      // exclamation icon, not the binary one.
      if (!Doc.FileExists) return GUI_GetIcon(QStringLiteral("document--exclamation.png"));
      return GUI_GetIcon(Doc.HasCode() ? QStringLiteral("document-binary.png") : QStringLiteral("document-empty.png"));
    case Qt::ToolTipRole:
      // The tooltip of the other columns hands the document out through CountedDocument, so the
      // first hover over a row may read its count and store it, even from this const method.
      return Col == COL_PATH ? Doc.sCleanFilePath : CountedDocument(Index.row()).GetToolTipText();
    case ITEM_ROLE_VALUE:
      if (Col == COL_SIZE) return QVariant::fromValue<qulonglong>(Doc.CodeSize);
      if (Col == COL_INSTS) return QVariant::fromValue<qulonglong>(InstCount(Doc));
      return QVariant();
    case ROLE_FILE_EXISTS: return Doc.FileExists;
    case ROLE_ZERO: return 0;
    default: return CTableModel::data(Index, Role);
  }
}

// A new path text gives the file an alias; the row follows when the main window says so.
bool CSourceFilesDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid() || Index.column() != COL_PATH || Index.row() >= Docs.size()) {
    return CTableModel::setData(Index, Value, Role);
  }
  if (Role != Qt::EditRole) {
    return false;
  }
  const QString sOld = Docs.at(Index.row()).sCleanFilePath;
  const QString sNew = Value.toString();
  // Closing the editor without a change must not create an alias of a path to itself.
  if (sNew == sOld) {
    return false;
  }
  ACTION_Perform(ID_PROJ_ADD_FILE_ALIAS, sOld, sNew);
  return true;
}

QVariant CSourceFilesDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole) {
    static const char* const s_aTitles[NUM_FILE_COLUMNS] = {"File", "Status", "Size", "#Insts", "Path"};
    return Section >= 0 && Section < NUM_FILE_COLUMNS ? QString::fromLatin1(s_aTitles[Section]) : QString();
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

// Path cells are enabled and editable but not selectable. OnItemActivated tests the same editable
// flag to keep activation of a path cell from opening the file.
Qt::ItemFlags CSourceFilesDataModel::flags(const QModelIndex& Index) const {
  if (Index.isValid() && Index.column() == COL_PATH) {
    return Qt::ItemIsEnabled | Qt::ItemIsEditable;
  }
  return CTableModel::flags(Index);
}

qint64 CSourceFilesDataModel::Init() {
  QElapsedTimer Timer;
  Timer.start();
  const QList<ELFWRAP_SRC_FILE> aFiles = ELFWRAP_GetSrcFiles();
  Docs.clear();
  IsCounted.clear();
  RowOfFileNo.clear();
  // Documents by cleaned path, in the order of their first appearance. A file of the table
  // takes its number, cleaned path and file name from the table; a missing one that the
  // file finder resolves is built from the found path, with its instruction count.
  QList<SRC_DOCUMENT> aCollected;
  QList<bool> aCounted;
  QHash<QString, int> IndexOfPath;
  for (const ELFWRAP_SRC_FILE& File : aFiles) {
    if (File.sPath.isEmpty() || IsBuiltInName(File.sPath)) {
      continue;
    }
    SRC_DOCUMENT Doc = SRC_DOCUMENT::OfProgramFile(File);
    bool Counted = false;
    // An external file is left as the table describes it even when it is missing; only the
    // program's own files are looked up.
    if (!Doc.FileExists && !Doc.IsExternal) {
      Doc = SRC_DOCUMENT(ResolvePath(File.sPath));
      Counted = true;
      // The document built from the found path may have no file number. Taking over the table's
      // number keeps the row reachable through FindDocument.
      if (Doc.FileNo == ~0u) {
        Doc.FileNo = File.Id;
      }
    }
    const auto it = IndexOfPath.constFind(Doc.sCleanFilePath);
    if (it == IndexOfPath.cend()) {
      IndexOfPath.insert(Doc.sCleanFilePath, static_cast<int>(aCollected.size()));
      aCollected.append(Doc);
      aCounted.append(Counted);
    } else if (Doc.CodeSize > aCollected.at(*it).CodeSize) {
      // Of several table entries with one cleaned path the one with the most code wins, in the row
      // of the first: sizes 120, 0 and 300 leave one row with 300 where 120 stood. On a tie the
      // earlier entry stays.
      aCollected[*it] = Doc;
      aCounted[*it] = Counted;
    }
  }
  BeginResetModel();
  Docs = aCollected;
  IsCounted = aCounted;
  for (int i = 0; i < Docs.size(); ++i) {
    // Only the entries that were kept are mapped. The number of an entry merged away above isn't
    // found, and FindDocument then answers with the empty record.
    RowOfFileNo.insert(Docs.at(i).FileNo, i);
  }
  endResetModel();
  // The reset above showed the new rows: only the window's order is applied to them.
  if (CModelViewWindow* pWindow = GetWindow()) {
    pWindow->Sort(-1, -1);
  }
  const qint64 Us = Timer.nsecsElapsed() / 1000;
  // The remainder is padded to three digits: 12034 microseconds print as "12:034 ms", where an
  // unpadded 34 would read as 340.
  qDebug().noquote() << QStringLiteral("Source files window initialized in %1:%2 ms")
                            .arg(Us / 1000)
                            .arg(Us % 1000, 3, 10, QLatin1Char('0'));
  return Us;
}

// Works in place: a resolved file replaces the document in its own row, and no row is added,
// removed or merged, even if two rows now lead to the same path.
void CSourceFilesDataModel::Update() {
  BeginResetModel();
  CFileFinder* pFinder = CFileFinder::GetInstance();
  for (int i = 0; i < Docs.size(); ++i) {
    SRC_DOCUMENT& Doc = Docs[i];
    if (Doc.FileExists) {
      continue;
    }
    const QString sResolved = pFinder->ResolvePath(Doc.sFilePath);
    if (!sResolved.isEmpty()) {
      // Saved first, because the assignment below overwrites the whole document, its number
      // included.
      const U32 FileNo = Doc.FileNo;
      Doc = SRC_DOCUMENT(sResolved);
      IsCounted[i] = true;
      if (Doc.FileNo == ~0u) {
        Doc.FileNo = FileNo;
      }
    }
  }
  ClearCaches(0);
  endResetModel();
}

// Changes each row whose sFilePath equals the old path, not just the first. The result is the
// number of rows in the table, whether or not one matched.
int CSourceFilesDataModel::UpdateFilePath(const QString& sOldPath, const QString& sNewPath) {
  for (int i = 0; i < Docs.size(); ++i) {
    if (Docs.at(i).sFilePath == sOldPath) {
      Docs[i].sFilePath = sNewPath;
      const QModelIndex Cell = index(i, COL_PATH);
      emit dataChanged(Cell, Cell);
    }
  }
  return static_cast<int>(Docs.size());
}

// The result refers into Docs, so take what you need from it before Init or Clear replaces the
// rows. An index outside the list gives the shared empty record.
const SRC_DOCUMENT& CSourceFilesDataModel::GetDocument(const QModelIndex& Index) const {
  if (!Index.isValid() || Index.row() < 0 || Index.row() >= Docs.size()) {
    return SRC_DOCUMENT::Empty();
  }
  return CountedDocument(Index.row());
}

const SRC_DOCUMENT& CSourceFilesDataModel::FindDocument(U32 FileNo) const {
  const int Row = RowOfFileNo.value(FileNo, -1);
  return Row >= 0 && Row < Docs.size() ? CountedDocument(Row) : SRC_DOCUMENT::Empty();
}

// Docs and IsCounted are mutable so that const callers such as data() can fill a count here. A row
// is read once until the next fill, and no dataChanged is emitted for it.
const SRC_DOCUMENT& CSourceFilesDataModel::CountedDocument(int Row) const {
  // The symbol database counts on the GUI thread only (elsewhere it answers 0).
  if (IsCounted.at(Row) || QThread::currentThread() != thread()) {
    return Docs.at(Row);
  }
  IsCounted[Row] = true;
  SRC_DOCUMENT& Doc = Docs[Row];
  Doc.NumInsts = ELFWRAP_GetSrcFileInstCount(Doc.FileNo);
  return Doc;
}

void CSourceFilesDataModel::Clear() {
  BeginResetModel();
  Docs.clear();
  IsCounted.clear();
  RowOfFileNo.clear();
  endResetModel();
}

// A path that exists is returned without asking the finder, and one the finder can't resolve comes
// back unchanged, so callers needn't handle an empty answer for a non-empty path.
QString CSourceFilesDataModel::ResolvePath(const QString& sPath) {
  if (QFileInfo::exists(sPath)) {
    return sPath;
  }
  const QString sResolved = CFileFinder::GetInstance()->ResolvePath(sPath);
  return sResolved.isEmpty() ? sPath : sResolved;
}

// ---------------------------------------------------------------------------------------
// Window

namespace {
CSourceFilesWindow* s_pInstance = nullptr;
}  // namespace

// The parent counts only for the call that creates the window; later calls ignore it.
CSourceFilesWindow* CSourceFilesWindow::GetInstance(QWidget* pParent) {
  if (s_pInstance == nullptr) {
    s_pInstance = new CSourceFilesWindow(pParent);
  }
  return s_pInstance;
}

CSourceFilesWindow::CSourceFilesWindow(QWidget* pParent) : CModelViewWindow(pParent, QStringLiteral("Source Files")) {
  SetFlag(WF_FOLLOW_TARGET, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_FILTER_BAR_SHOWN, true);
  setObjectName(QStringLiteral("SourceFilesWindow"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/document-attribute-c.png")));
  auto* pView = new CTreeView(this, true);
  pView->setRootIsDecorated(false);
  SetView(pView, true);
  pModel = new CSourceFilesDataModel(this);
  SetDataModel(pModel, nullptr);

  pActionOpen = new QAction(QIcon(QStringLiteral(":/Resources/Icons/app-search.png")),
                            QStringLiteral("&Show In Source Viewer"), this);
  pActionOpen->setObjectName(QStringLiteral("actionSrcFilesOpen"));
  pActionOpen->setIconText(QStringLiteral("Open File"));
  pActionOpen->setToolTip(QStringLiteral("Show In Source Viewer"));
  pActionOpen->setShortcut(QKeySequence(Qt::Key_Return));
  // Return triggers the action only while the focus is in this window or one of its children,
  // which leaves the key to the other windows. It also needs the addAction below: a shortcut works
  // through the widgets its action was added to.
  pActionOpen->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  ACTION_LinkWidgetActions(this);
  addAction(pActionOpen);
  setContextMenuPolicy(Qt::CustomContextMenu);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  pView->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);

  SetColumnFlags(COL_FILE, 0x01);
  SetColumnFlags(COL_STATUS, 0x01);
  SetColumnFlags(COL_SIZE, 0x10);
  SetColumnFlags(COL_INSTS, 0x10);
  SetColumnFlags(COL_PATH, 0x01);
  SetColumnEditable(COL_PATH, true);
  // Connects pActionOpen and View, so it has to follow the creation of both.
  ConnectSignals();
  Clear();
}

CSourceFilesWindow::~CSourceFilesWindow() {
  // Hidden while the view and its models still stand: a top-level window hides its
  // children only in the widget's own destructor, when the table's parts are gone.
  hide();
  // Clearing the pointer lets the static FindDocument answer with the empty record and GetInstance
  // build a new window.
  if (s_pInstance == this) {
    s_pInstance = nullptr;
  }
}

// Gives sFilePath, not the cleaned path the table shows, in the model's row order whatever the
// sorting or filter of the view.
QStringList CSourceFilesWindow::GetSourceFiles() const {
  QStringList aPaths;
  for (const SRC_DOCUMENT& Doc : pModel->GetDocuments()) {
    aPaths << Doc.sFilePath;
  }
  return aPaths;
}

// Doesn't create the window: without one the answer is the empty record.
const SRC_DOCUMENT& CSourceFilesWindow::FindDocument(U32 FileNo) {
  return s_pInstance != nullptr ? s_pInstance->pModel->FindDocument(FileNo) : SRC_DOCUMENT::Empty();
}

QString CSourceFilesWindow::GetEmptyWindowText(DEBUG_STATES) { return QStringLiteral("No source files"); }

void CSourceFilesWindow::ConnectSignals() {
  CModelViewWindow::ConnectSignals();
  // Qt::UniqueConnection makes a repeated call harmless; otherwise one trigger would open the file
  // twice.
  connect(pActionOpen, &QAction::triggered, this, &CSourceFilesWindow::OnActionOpenTriggered, Qt::UniqueConnection);
  // The view's request alone: the window's own request for the same click, once the view
  // had passed the event on, opened the menu a second time.
  connect(View, &QWidget::customContextMenuRequested, this, &CSourceFilesWindow::OnContextMenuRequested,
          Qt::UniqueConnection);
}

// The view's index follows its sorting and filter, so MapToSource has to turn it into a model row
// before the document is looked up.
const SRC_DOCUMENT& CSourceFilesWindow::CurrentDocument() {
  const QModelIndex Current = View ? View->currentIndex() : QModelIndex();
  return Current.isValid() ? pModel->GetDocument(MapToSource(Current)) : SRC_DOCUMENT::Empty();
}

// The old arguments go first, so a missing file leaves Open and Select In Explorer without any and
// only Locate gets the path. OnContextMenuRequested relies on this difference.
void CSourceFilesWindow::UpdateActions() {
  const SRC_DOCUMENT& Doc = CurrentDocument();
  ACTION_ClearArgs(ID_SRC_FILES_OPEN);
  ACTION_ClearArgs(ID_FILE_LOCATE);
  ACTION_ClearArgs(ID_FILE_SELECT_IN_EXPLORER);
  if (Doc.FileExists) {
    ACTION_SetArgValues(ID_FILE_SELECT_IN_EXPLORER, Doc.sFilePath);
    ACTION_SetArgValues(ID_SRC_FILES_OPEN, Doc.sFilePath);
  }
  ACTION_SetArgValues(ID_FILE_LOCATE, Doc.sFilePath);
}

void CSourceFilesWindow::OnDocStateChanged() {
  // pModel is null until the constructor has created it, and a state change may arrive earlier.
  if (pModel != nullptr) {
    UpdateActions();
  }
  CModelViewWindow::OnDocStateChanged();
}

void CSourceFilesWindow::Init() {
  pModel->Init();
  emit ContentChanged();
}

void CSourceFilesWindow::Update() { pModel->Update(); }

void CSourceFilesWindow::OnProgramFileOpened(const QString& sFilePath) {
  CModelViewWindow::OnProgramFileOpened(sFilePath);
  if (sFilePath.isEmpty()) {
    Init();  // no program: the list empties (the main window fills it for a program)
  }
}

void CSourceFilesWindow::OnActionOpenTriggered() {
  const QModelIndex Current = View->currentIndex();
  if (!Current.isValid()) {
    return;
  }
  const SRC_DOCUMENT& Doc = pModel->GetDocument(MapToSource(Current));
  // Quoted so that a path with spaces stays a single argument. FileExists isn't tested here; the
  // context menu offers this action only for files that exist.
  ACTION_Perform(ID_FILE_OPEN, TEXT_Quote(Doc.sFilePath));
}

void CSourceFilesWindow::OnItemClicked(const QModelIndex& Index) {
  CModelViewWindow::OnItemClicked(Index);
  UpdateActions();
}

void CSourceFilesWindow::OnItemActivated(const QModelIndex& Index) {
  if (Index.isValid() && !(Index.flags() & Qt::ItemIsEditable)) {
    OnActionOpenTriggered();
  }
}

void CSourceFilesWindow::OnContextMenuRequested(QPoint TablePos) {
  UpdateActions();
  CPopupMenu Menu(this);
  // The arguments UpdateActions has just set serve as the test: exactly one non-empty path means
  // the file exists and can be opened or shown; otherwise only Locate is offered.
  const QStringList aOpenArgs = ACTION_GetArgs(ID_SRC_FILES_OPEN);
  if (aOpenArgs.size() == 1 && !aOpenArgs.first().isEmpty()) {
    Menu.addAction(pActionOpen);
    if (QAction* pAction = ACTION_GetQAction(ID_FILE_SELECT_IN_EXPLORER)) Menu.addAction(pAction);
  } else if (QAction* pAction = ACTION_GetQAction(ID_FILE_LOCATE)) {
    Menu.addAction(pAction);
  }
  if (SYSVAR_GetValue(&SysVarTable[PREF_FILTER_BARS_DISABLED]) == 0 && actionToggleFilterBar != nullptr) {
    if (!Menu.isEmpty()) {
      Menu.addSeparator();
    }
    Menu.addAction(actionToggleFilterBar);
  }
  if (!Menu.isEmpty()) {
    // A scroll area reports the position of its context menu request relative to the viewport, so
    // the viewport does the mapping, not the view.
    MENU_Exec(&Menu, View->viewport()->mapToGlobal(TablePos));
  }
}

void CSourceFilesWindow::OnDeviceDisconnectDone() {
  Invalidate();
  // The constructor turns this flag off, so the list normally outlives a disconnect. UpdateActions
  // comes last to match the rows that are left.
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) {
    Clear();
  }
  Repaint();
  UpdateActions();
}

#include "moc_SourceFilesWindow.cpp"
