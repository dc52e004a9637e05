/*
 * Lets the user choose what part of a code profile to export, in which format and into which file,
 * and carries the export out. The two halves meet through a command: accept turns the state of the
 * widgets into command text, while ExportText and ExportCSV take such settings as arguments, put
 * them back into the widgets and the model with ApplyExportSettings, and build the export tree
 * from that state. The model's check states and the scope buttons are therefore shared by both
 * halves. CSV rows are collected into m_CsvRows, sorted, and then written from there. While the
 * dialog is visible, a timer keeps checking whether OK may be pressed.
 */
#include "views/profile/CodeProfileExportDialog.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDate>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "base/FilesAndPaths.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "base/Timer.h"
#include "commands/ActionRegistry.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/MessageBox.h"
#include "gui/Theme.h"
#include "views/profile/CodeProfileCsv.h"
#include "views/profile/CodeProfileExportModel.h"
#include "views/profile/CodeProfileReport.h"
#include "views/source/FileFinder.h"

namespace {

// Limits both walks over item names, CheckMatchingItems and CollectSelectedItemNames. The root has
// depth 0 and items down to depth 10 are looked at. The two walks must count alike, or a name that
// one of them writes could lie too deep for the other to find.
constexpr int kMaxNameDepth = 10;

const QString& ExportDialogName() {
  static const QString s_sName = QStringLiteral("CodeProfileExportDialog");
  return s_sName;
}

// Loading and saving both go through this group, which contains the dialog's object name. A change
// to that name makes a directory stored earlier unreachable.
QStringList DefaultDirectoryGroup() { return {QStringLiteral("AppData"), ExportDialogName()}; }

QString ExportDialogTitle() { return QStringLiteral("Export Code Profile Data"); }

// A file that exists, or one that can be created (and is removed again at once).
bool IsUsableOutputFile(const QString& sPath) {
  // A directory is refused first, because the tests below are about files. The order in the return
  // matters too: the creation test touches the disk and runs only when no file exists at the path.
  if (sPath.isEmpty() || QFileInfo(sPath).isDir()) {
    return false;
  }
  return FILE_IsExistingFile(sPath) || FILE_CanCreateFile(sPath);
}

// The path with its extension replaced; only a "." after the last separator starts one.
QString WithExtension(const QString& sPath, const QString& sExtension) {
  // In "C:\a.b\out" the last separator is at 6 and the last dot at 4, so the dot belongs to the
  // directory and "csv" gives "C:\a.b\out.csv". For "out.txt" the dot at 3 is compared with -1 (no
  // separator), and the result is "out.csv". With neither in the path both are -1 and the
  // extension is simply appended.
  const qsizetype Separator = std::max(sPath.lastIndexOf(QLatin1Char('/')), sPath.lastIndexOf(QLatin1Char('\\')));
  const qsizetype Dot = sPath.lastIndexOf(QLatin1Char('.'));
  const QString sStem = Dot > Separator ? sPath.left(Dot) : sPath;
  return sStem + QLatin1Char('.') + sExtension;
}

// The parent matters beyond ownership: Qt makes radio buttons with the same parent exclude one
// another. Scope, format and CSV variant stay three independent choices because their buttons sit
// in three different group boxes.
QRadioButton* RadioButton(QWidget* pParent, const char* sName, const char* sText) {
  auto* p = new QRadioButton(QString::fromLatin1(sText), pParent);
  p->setObjectName(QLatin1String(sName));
  return p;
}

QGroupBox* GroupBox(QWidget* pParent, const char* sName, const char* sTitle) {
  auto* p = new QGroupBox(QString::fromLatin1(sTitle), pParent);
  p->setObjectName(QLatin1String(sName));
  return p;
}

}  // namespace

// The order counts here. SetupForm has to create the widgets before they are used, and the tree
// needs its model before columns can be hidden, since the header has no sections until then. The
// signals are connected after the default buttons were checked, so the two slots are called by
// hand at the end to bring the tree frame and the CSV group into line.
CCodeProfileExportDialog::CCodeProfileExportDialog(QWidget* pParent, Qt::WindowFlags Flags) : CDialog(pParent, Flags) {
  SetupForm();
  GUI_SetupTableView(this);
  CreateSelectionModel();
  m_pTreeView->setModel(m_pModel.get());
  // The view does not take ownership of a delegate; its parent, the tree view, deletes it.
  m_pTreeView->setItemDelegate(new QItemDelegate(m_pTreeView));
  m_pTreeView->header()->hide();
  // With sorting by the header off, rows are put in order just when sortByColumn is called, so
  // code that rebuilds or refreshes the tree has to call it afterwards.
  m_pTreeView->setSortingEnabled(false);
  m_pTreeView->setAutoScroll(true);
  m_pTreeView->setFrameShape(QFrame::StyledPanel);
  m_pTreeView->setFrameShadow(QFrame::Sunken);
  m_pTreeView->setIndentation(12);
  for (int Column = 1; Column < m_pModel->columnCount(); ++Column) {
    m_pTreeView->setColumnHidden(Column, true);
  }
  m_pTreeView->header()->setStretchLastSection(true);
  // Functions get their lines when they are opened, as in the Code Profile window.
  connect(m_pTreeView, &QTreeView::expanded, this,
          [this](const QModelIndex& Index) { m_pModel->ExpandItem(Index.siblingAtColumn(0), true); });
  m_pValidateTimer = new CTimer(this);
  // Single shot, because ValidateInput starts the timer again itself. The half second thus runs
  // from the end of one check to the next, and slow disk checks cannot pile up.
  m_pValidateTimer->setInterval(500);
  m_pValidateTimer->setSingleShot(true);
  connect(m_pValidateTimer, &QTimer::timeout, this, &CCodeProfileExportDialog::ValidateInput);
  // A switch toggles both buttons of a pair, so the slot runs twice, here and for the format
  // buttons below. Both slots read the state of the buttons instead of the signal's argument, and
  // a second run gives the same result.
  for (QRadioButton* p : {m_pRadioApplication, m_pRadioSelectedFuncs}) {
    connect(p, &QRadioButton::toggled, this, &CCodeProfileExportDialog::OnExportScopeChanged);
  }
  for (QRadioButton* p : {m_pRadioFormatText, m_pRadioFormatCsv}) {
    connect(p, &QRadioButton::toggled, this, &CCodeProfileExportDialog::OnOutputFormatChanged);
  }
  connect(m_pButtonSelectFile, &QToolButton::clicked, this, &CCodeProfileExportDialog::OnButtonSelectFileClicked);
  connect(m_pCheckFilePaths, &QCheckBox::stateChanged, this, &CCodeProfileExportDialog::OnCheckboxFullFilePathsToggled);
  LoadDefaultDirectory();
  OnExportScopeChanged();
  OnOutputFormatChanged();
  resize(60 * GUI_GetTextWidth(FONT_APP, QStringLiteral("0")), minimumSizeHint().height());
}

// The path can still be read at this point: the child widgets live until the base class destructor
// deletes them. After a cancel the stored directory stays as it was.
CCodeProfileExportDialog::~CCodeProfileExportDialog() {
  if (GetResult() == QDialog::Accepted) {
    SaveDefaultDirectory();
  }
}

void CCodeProfileExportDialog::SetupForm() {
  setObjectName(ExportDialogName());
  setWindowTitle(ExportDialogTitle());
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/document--pencil.png")));
  resize(407, 521);
  auto* pMain = new QVBoxLayout(this);

  m_pGroupScope = GroupBox(this, "groupBoxScope", "Report Scope");
  auto* pScope = new QVBoxLayout(m_pGroupScope);
  m_pRadioApplication = RadioButton(m_pGroupScope, "radioButtonApplication", "Whole Application");
  m_pRadioApplication->setChecked(true);
  m_pRadioSelectedFuncs = RadioButton(m_pGroupScope, "radioButtonSelectedFuncs", "Selected Functions");
  m_pFrameTreeView = new QFrame(m_pGroupScope);
  m_pFrameTreeView->setObjectName(QStringLiteral("frameTreeView"));
  auto* pTreeLayout = new QVBoxLayout(m_pFrameTreeView);
  pTreeLayout->setContentsMargins(0, 0, 0, 0);
  m_pTreeView = new QTreeView(m_pFrameTreeView);
  m_pTreeView->setObjectName(QStringLiteral("treeView"));
  m_pTreeView->setMinimumHeight(150);
  m_pTreeView->setUniformRowHeights(true);
  m_pTreeView->setHeaderHidden(true);
  pTreeLayout->addWidget(m_pTreeView);
  pScope->addWidget(m_pRadioApplication);
  pScope->addWidget(m_pRadioSelectedFuncs);
  pScope->addWidget(m_pFrameTreeView);
  pMain->addWidget(m_pGroupScope);

  auto* pFormats = new QHBoxLayout();
  auto* pFormat = GroupBox(this, "groupBoxOutputFormat", "Output Format");
  auto* pFormatLayout = new QVBoxLayout(pFormat);
  m_pRadioFormatText = RadioButton(pFormat, "radioButtonFormatText", "Report");
  m_pRadioFormatText->setChecked(true);
  m_pRadioFormatCsv = RadioButton(pFormat, "radioButtonFormatCSV", "CSV");
  pFormatLayout->addWidget(m_pRadioFormatText);
  pFormatLayout->addWidget(m_pRadioFormatCsv);
  pFormatLayout->addStretch();
  m_pGroupCsvOptions = GroupBox(this, "groupBoxCSVOptions", "CSV Format");
  // Matches the report format checked above; OnOutputFormatChanged enables the group once CSV is
  // chosen.
  m_pGroupCsvOptions->setEnabled(false);
  auto* pCsvLayout = new QVBoxLayout(m_pGroupCsvOptions);
  m_pRadioCsvFuncs = RadioButton(m_pGroupCsvOptions, "radioButtonCSVFuncs", "Functions");
  m_pRadioCsvFuncs->setChecked(true);
  m_pRadioCsvLines = RadioButton(m_pGroupCsvOptions, "radioButtonCSVLines", "Source Lines");
  m_pRadioCsvInsts = RadioButton(m_pGroupCsvOptions, "radioButtonCSVInsts", "Instructions");
  for (QRadioButton* p : {m_pRadioCsvFuncs, m_pRadioCsvLines, m_pRadioCsvInsts}) {
    pCsvLayout->addWidget(p);
  }
  pFormats->addWidget(pFormat);
  pFormats->addWidget(m_pGroupCsvOptions);
  pMain->addLayout(pFormats);

  auto* pOptions = GroupBox(this, "groupBoxOptions", "Other Options");
  auto* pOptionsLayout = new QVBoxLayout(pOptions);
  m_pCheckFilePaths = new QCheckBox(QStringLiteral("Export File Paths"), pOptions);
  m_pCheckFilePaths->setObjectName(QStringLiteral("checkBoxExportFilePaths"));
  pOptionsLayout->addWidget(m_pCheckFilePaths);
  pMain->addWidget(pOptions);

  auto* pFileGroup = GroupBox(this, "groupBoxFile", "Output File");
  auto* pFileGroupLayout = new QVBoxLayout(pFileGroup);
  auto* pPanel = new QFrame(pFileGroup);
  pPanel->setFrameShape(QFrame::StyledPanel);
  pPanel->setFrameShadow(QFrame::Sunken);
  pPanel->setAutoFillBackground(true);
  pPanel->setBackgroundRole(QPalette::Base);
  auto* pPanelLayout = new QHBoxLayout(pPanel);
  pPanelLayout->setSpacing(0);
  pPanelLayout->setContentsMargins(0, 0, 0, 0);
  m_pEditFile = new QLineEdit(pPanel);
  m_pEditFile->setObjectName(QStringLiteral("editBoxFile"));
  m_pEditFile->setFrame(false);
  m_pEditFile->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_pButtonSelectFile = new QToolButton(pPanel);
  m_pButtonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
  m_pButtonSelectFile->setText(QStringLiteral("..."));
  m_pButtonSelectFile->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_pButtonSelectFile->setIcon(QIcon(QStringLiteral(":/Resources/Icons/folder-horizontal-open.png")));
  pPanelLayout->addWidget(m_pEditFile);
  pPanelLayout->addWidget(m_pButtonSelectFile);
  pFileGroupLayout->addWidget(pPanel);
  pMain->addWidget(pFileGroup);

  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &CCodeProfileExportDialog::accept);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &CCodeProfileExportDialog::reject);
  pMain->addWidget(m_pButtonBox);
}

void CCodeProfileExportDialog::CreateSelectionModel() {
  m_pModel = std::make_unique<CCodeProfileExportDataModel>();
  m_pModel->SetFlag(CPMF_GROUP_BY_FILE, true);
  m_pModel->Rebuild(true, false);
}

// Does not rebuild the tree. The Rebuild calls in showEvent and ApplyExportSettings come later, so
// the filters should be set before the dialog is shown or an export is started.
void CCodeProfileExportDialog::SetFilterSets(const CP_FILTER_SET& Load, const CP_FILTER_SET& Coverage) {
  m_pModel->SetFilterSets(Load, Coverage);
}

void CCodeProfileExportDialog::RebuildSelectionTree() {
  m_pModel->Rebuild(true, true);
  m_pTreeView->sortByColumn(0, Qt::AscendingOrder);
}

void CCodeProfileExportDialog::LoadDefaultDirectory() {
  m_sDefaultDirectory = GetSettingValue(DefaultDirectoryGroup(), QStringLiteral("DefaultDirectory"), QString()).toString();
}

// Takes the directory from the file box and not from m_sDefaultDirectory, so it stores what the
// user last entered there.
void CCodeProfileExportDialog::SaveDefaultDirectory() {
  SetSettingValue(DefaultDirectoryGroup(), QStringLiteral("DefaultDirectory"), FILE_GetDirectory(GetOutputFilePath()));
}

// Works on the text as typed, without surrounding blanks and expanded by the file finder.
// Validation, the overwrite question and the command thus see the same path, which can differ from
// the text in the box.
QString CCodeProfileExportDialog::GetOutputFilePath() const {
  return m_pEditFile ? CFileFinder::GetInstance()->ExpandPath(m_pEditFile->text().trimmed()) : QString();
}

QString CCodeProfileExportDialog::GetDefaultDirectory() const {
  return m_sDefaultDirectory.isEmpty() ? QDir::homePath() : m_sDefaultDirectory;
}

QString CCodeProfileExportDialog::GetDefaultFileName() const {
  return QStringLiteral("Tavro_CP_") + TEXT_FormatDateYYMMDD(QDate::currentDate()) + QLatin1Char('.') +
         (m_pRadioFormatText->isChecked() ? QStringLiteral("txt") : QStringLiteral("csv"));
}

// If the remembered directory has gone or cannot be written to, the bare file name is offered
// instead of a path that would leave OK disabled from the start.
QString CCodeProfileExportDialog::GetDefaultFilePath() const {
  const QString sPath = GetDefaultDirectory() + QLatin1Char('/') + GetDefaultFileName();
  return IsUsableOutputFile(sPath) ? sPath : GetDefaultFileName();
}

// Functions win whenever their button is checked and are also the fallback. The result is used as
// an index into s_asVariants in accept, so the constants and that array must keep the same order.
// CSV_DIALOG_CHOICE is not among the results, which lets ExportCSV use this to resolve it.
CP_EXPORT_VARIANTS CCodeProfileExportDialog::GetCsvVariant() const {
  return m_pRadioCsvLines->isChecked() && !m_pRadioCsvFuncs->isChecked() ? CSV_LINES
         : m_pRadioCsvInsts->isChecked() && !m_pRadioCsvFuncs->isChecked() ? CSV_INSTS
                                                                            : CSV_FUNCS;
}

bool CCodeProfileExportDialog::IsSelectedScope() const {
  return !m_pRadioApplication->isChecked() && m_pRadioSelectedFuncs->isChecked();
}

// Showing the dialog replaces the path in the box with a fresh default and rebuilds the tree.
// ValidateInput comes last since it judges both, and it also starts the repeated checks, as the
// widget already counts as visible here.
void CCodeProfileExportDialog::showEvent(QShowEvent* e) {
  CDialog::showEvent(e);
  m_pEditFile->setText(GetDefaultFilePath());
  RebuildSelectionTree();
  GUI_PlaceBesideWidget(this, GUI_GetMainWindow());
  ValidateInput();
}

void CCodeProfileExportDialog::hideEvent(QHideEvent* e) {
  m_pValidateTimer->stop();
  CDialog::hideEvent(e);
}

// Called repeatedly because no signal reports the things it depends on: edits of the path, changes
// on the disk and check marks in the tree. With "Selected Functions" chosen and nothing checked,
// OK stays disabled even for a usable path.
void CCodeProfileExportDialog::ValidateInput() {
  const bool IsWritable = IsUsableOutputFile(GetOutputFilePath());
  const bool IsEnabled = IsWritable && (!IsSelectedScope() || m_pModel->CountCheckedItems() > 0);
  if (QPushButton* pOk = m_pButtonBox->button(QDialogButtonBox::Ok)) {
    pOk->setEnabled(IsEnabled);
  }
  // Without this test a call on a hidden dialog would start the checks again after hideEvent had
  // stopped them.
  if (isVisible()) {
    m_pValidateTimer->start();
  }
}

void CCodeProfileExportDialog::OnExportScopeChanged() {
  m_pFrameTreeView->setVisible(!m_pRadioApplication->isChecked());
  // A hidden tree frame no longer counts in the size hint, so the dialog shrinks to fit; the width
  // is kept.
  resize(width(), minimumSizeHint().height());
  // Lets pending layout and paint events through for up to 10 ms before the tree is refreshed.
  // User input stays queued, so a click cannot enter this slot again in the middle of its work.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  m_pModel->Refresh();
  m_pTreeView->sortByColumn(0, Qt::AscendingOrder);
}

// Keeps the extension in step with the format: "/tmp/run.txt" becomes "/tmp/run.csv" when CSV is
// chosen. The box receives the expanded path, not the text as it was typed. An empty path is left
// alone, as it would otherwise turn into a bare extension.
void CCodeProfileExportDialog::OnOutputFormatChanged() {
  const bool IsReport = m_pRadioFormatText->isChecked();
  const QString sPath = GetOutputFilePath();
  if (!sPath.isEmpty()) {
    m_pEditFile->setText(WithExtension(sPath, IsReport ? QStringLiteral("txt") : QStringLiteral("csv")));
  }
  m_pGroupCsvOptions->setEnabled(!IsReport);
}

void CCodeProfileExportDialog::OnButtonSelectFileClicked() {
  const QString sFilter = (m_pRadioFormatText->isChecked() ? QStringLiteral("Text Files (*.txt)") : FILE_GetCsvFileFilter()) +
                          QStringLiteral(";;") + FILE_GetAllFilesFilter();
  const QString sPath = GUI_GetSaveFileName(this, GUI_GetMainWindow(), ExportDialogTitle(), GetOutputFilePath(), sFilter, true);
  // An empty path means that the file dialog was cancelled; the text in the box then stays.
  if (!sPath.isEmpty()) {
    m_pEditFile->setText(sPath);
  }
}

// Affects the tree at once. The export gets the setting separately, from the option text that
// accept makes out of the same box.
void CCodeProfileExportDialog::OnCheckboxFullFilePathsToggled() {
  m_pModel->SetFlag(CPMF_FULL_FILE_PATHS, m_pCheckFilePaths->isChecked());
  m_pModel->NotifyDataChanged(QModelIndex(), QModelIndex());
}

void CCodeProfileExportDialog::contextMenuEvent(QContextMenuEvent* e) {
  // The event reaches the dialog, while rect() is in the frame's own coordinates, hence the
  // mapping. The visibility test is needed as well, because a hidden frame keeps its rectangle and
  // a click on that spot would open the menu.
  const QPoint Pos = m_pFrameTreeView->mapFromGlobal(e->globalPos());
  if (m_pFrameTreeView->isVisible() && m_pFrameTreeView->rect().contains(Pos)) {
    OnContextMenuRequested();
  }
}

void CCodeProfileExportDialog::OnContextMenuRequested() {
  CPopupMenu Menu(QCursor::pos());
  Menu.addAction(QStringLiteral("&Select All"), this, &CCodeProfileExportDialog::SelectAll);
  Menu.addAction(QStringLiteral("&Unselect All"), this, &CCodeProfileExportDialog::UnselectAll);
  if (IsSelectedScope()) {
    Menu.addSeparator();
    Menu.addAction(QStringLiteral("E&xpand All"), this, &CCodeProfileExportDialog::ExpandAll);
    Menu.addAction(QStringLiteral("C&ollapse All"), this, &CCodeProfileExportDialog::CollapseAll);
  }
  MENU_SetCheckIcons(&Menu);
  MENU_Exec(&Menu, QCursor::pos());
}

void CCodeProfileExportDialog::ExpandAll() { m_pTreeView->expandAll(); }
void CCodeProfileExportDialog::CollapseAll() { m_pTreeView->collapseAll(); }

void CCodeProfileExportDialog::SelectAll() {
  m_pModel->SetCheckStateRecursive(QModelIndex(), Qt::Checked);
  // Check marks are changed in the model without a notification from here, so the repaint is
  // requested explicitly.
  m_pTreeView->viewport()->update();
}

void CCodeProfileExportDialog::UnselectAll() {
  m_pModel->DropCheckStates();
  m_pTreeView->viewport()->update();
}

// Any answer but 1 to the overwrite question returns before anything is stored or closed, so the
// user can pick another file. The base class then closes the dialog before the command is issued.
// The command receives names such as "EXPORT_FILE_PATHS" and "CSV_LINES" as text, and an empty
// item list stands for the whole application.
void CCodeProfileExportDialog::accept() {
  const QString sPath = GetOutputFilePath();
  if (QFileInfo(sPath).isFile() && MSGBOX_AskOverwrite(FILE_GetFileName(sPath)) != 1) {
    return;
  }
  m_sDefaultDirectory = FILE_GetDirectory(sPath);
  SaveDefaultDirectory();
  CDialog::accept();
  const QString sOptions = m_pCheckFilePaths->isChecked() ? QStringLiteral("EXPORT_FILE_PATHS") : QStringLiteral("0");
  // The whole application is exported as a whole, whatever was checked before.
  const QString sItems = IsSelectedScope() ? GetSelectedItemNames().join(QLatin1Char(',')) : QString();
  if (m_pRadioFormatText->isChecked()) {
    ACTION_Perform(ID_CP_PROFILE_EXPORT, sPath, sOptions, sItems);
  } else {
    // Indexed by the value of GetCsvVariant, so the order must be that of the constants.
    static const char* const s_asVariants[] = {"CSV_FUNCS", "CSV_LINES", "CSV_INSTS"};
    ACTION_Perform(ID_CP_PROFILE_EXPORT_CSV, sPath, QLatin1String(s_asVariants[GetCsvVariant()]), sOptions, sItems);
  }
}

// Brings the dialog into the state that an export reads. An empty item list leaves scope and check
// marks as they are, so such an export follows the current radio buttons. A list with names
// switches to the selected scope and drops old check marks first; otherwise items of an earlier
// export would be written again.
QStringList CCodeProfileExportDialog::ApplyExportSettings(U32 Options, const QStringList& ItemsToExport) {
  m_Options = Options;
  m_pCheckFilePaths->setChecked(Options & EXPORT_FILE_PATHS);
  m_pModel->Rebuild(false, true);
  // Set explicitly, since the check box sends no signal when its state was already the wanted one.
  m_pModel->SetFlag(CPMF_FULL_FILE_PATHS, Options & EXPORT_FILE_PATHS);
  m_pModel->NotifyDataChanged(QModelIndex(), QModelIndex());
  if (ItemsToExport.isEmpty()) {
    return {};
  }
  m_pRadioSelectedFuncs->setChecked(true);
  m_pModel->DropCheckStates();
  return SelectItemsByName(ItemsToExport);
}

// Serves as the filter for MakeExportTree. In the selected scope, groups and functions are judged
// by their check state, and anything but Unchecked passes: a partly checked file has to stay, or
// its checked functions would be lost with it. Lines and instructions pass without a look at their
// own state. Types not named in the switch are dropped in this scope, though kept for the whole
// application.
bool CCodeProfileExportDialog::IsItemExported(CP_ITEM& Item) const {
  if (!IsSelectedScope()) {
    return true;
  }
  switch (Item.Type) {
    case CPI_FUNCTION:
    case CPI_INLINED_FUNCTION:
    case CPI_SOURCE_FILE:
    case CPI_UNACCOUNTED:
    case CPI_NO_SOURCE:
    case CPI_NO_FUNCTION:
      return m_pModel->GetItemCheckState(Item) != Qt::Unchecked;
    case CPI_LINE:
    case CPI_INST:
    case CPI_ROOT:
      return true;
    default:
      return false;
  }
}

// Adds check marks without clearing earlier ones; ApplyExportSettings does that beforehand. The
// unknown names keep their order and repetitions: if just "a" exists, {"x", "a", "x"} returns
// {"x", "x"}. The walk begins at the root, so the root's own text, as GetSelectedItemNames may
// return it, selects the whole tree.
QStringList CCodeProfileExportDialog::SelectItemsByName(const QStringList& Names) {
  const QSet<QString> Set(Names.begin(), Names.end());
  QSet<QString> Found;
  CheckMatchingItems(m_pModel->GetRoot(), Set, 0, &Found);
  QStringList Unknown;
  for (const QString& sName : Names) {
    if (!Found.contains(sName)) {
      Unknown << sName;
    }
  }
  return Unknown;
}

// A checked item's descendants are looked at too, so that every name they hold is found.
void CCodeProfileExportDialog::CheckMatchingItems(CP_ITEM& Item, const QSet<QString>& Names, int Depth,
                                                  QSet<QString>* pFound) {
  const QString sText = Item.GetText();
  // Groups can be named by their full text or by the file name alone, so "/src/a.cpp" is found as
  // "a.cpp" too. Other items match by their full text. The walk goes on after a match, so several
  // items with the same name are all checked within the depth limit.
  const bool IsGroup = Item.Type == CPI_SOURCE_FILE || Item.Type == CPI_UNACCOUNTED || Item.Type == CPI_NO_SOURCE;
  const QString sFileName = IsGroup ? FILE_GetFileName(sText) : QString();
  for (const QString& sName : {sText, sFileName}) {
    if (!sName.isEmpty() && Names.contains(sName)) {
      m_pModel->SetSubtreeCheckState(Item, Qt::Checked);
      pFound->insert(sName);
    }
  }
  if (Depth + 1 > kMaxNameDepth) {
    return;
  }
  for (const auto& pChild : Item.Children) {
    CheckMatchingItems(*pChild, Names, Depth + 1, pFound);
  }
}

// A fully checked root is given by its single name. Otherwise the walk starts at its children with
// depth 1, the same count that CheckMatchingItems uses.
QStringList CCodeProfileExportDialog::GetSelectedItemNames() const {
  CP_ITEM& Root = m_pModel->GetRoot();
  if (m_pModel->GetItemCheckState(Root) == Qt::Checked) {
    return {Root.GetText()};
  }
  QStringList Names;
  for (const auto& pChild : Root.Children) {
    CollectSelectedItemNames(*pChild, &Names, 1);
  }
  return Names;
}

void CCodeProfileExportDialog::CollectSelectedItemNames(CP_ITEM& Item, QStringList* pNames, int Depth) const {
  // A checked item stands for its whole subtree, so the walk stops there and the list stays short.
  // A partly checked item is searched further: a file with two of its three functions checked
  // yields the names of those two. SelectItemsByName restores the subtree from such a name.
  if (m_pModel->GetItemCheckState(Item) == Qt::Checked) {
    pNames->append(Item.GetText());
    return;
  }
  if (Depth + 1 > kMaxNameDepth) {
    return;
  }
  for (const auto& pChild : Item.Children) {
    CollectSelectedItemNames(*pChild, pNames, Depth + 1);
  }
}

CPEXPORT_ITEM CCodeProfileExportDialog::MakeExportTree() {
  return CPEXPORT_MakeExportTree(m_pModel->GetRoot(), [this](CP_ITEM& Item) { return IsItemExported(Item); });
}

int CCodeProfileExportDialog::ExportText(const QString& sFilePath, U32 Options, const QStringList& ItemsToExport) {
  m_UnknownItemNames = ApplyExportSettings(Options, ItemsToExport);
  // An unknown name ends the export before the output file is touched; GetUnknownItemNames then
  // tells the caller which names were at fault.
  if (!m_UnknownItemNames.isEmpty()) {
    return -1;
  }
  CPEXPORT_StartProgress(100000);
  const int Result = CPEXPORT_WriteReport(sFilePath, MakeExportTree(), CPEXPORT_FormatReportHeader());
  CPEXPORT_EndProgress();
  return Result;
}

int CCodeProfileExportDialog::ExportCSV(const QString& sFilePath, I32 Variant, U32 Options,
                                        const QStringList& ItemsToExport) {
  m_UnknownItemNames = ApplyExportSettings(Options, ItemsToExport);
  if (!m_UnknownItemNames.isEmpty()) {
    return -1;
  }
  // Resolved here because ExportCSVHelper and the row functions expect a concrete variant.
  if (Variant == CSV_DIALOG_CHOICE) {
    Variant = GetCsvVariant();
  }
  // The rows of the previous export are dropped before new ones are collected. Sorting also merges
  // rows that fall together, so the disassembly is prepared after it, for the rows that remain.
  // The list stays in the member afterwards, which allows ExportCSVHelper to write it again.
  m_CsvRows.clear();
  CPEXPORT_CollectCsvRows(MakeExportTree(), Variant, &m_CsvRows);
  CPEXPORT_SortRows(Variant, m_Options, &m_CsvRows);
  if (Variant == CSV_INSTS) {
    CPEXPORT_PrepareDisassembly(m_CsvRows);
  }
  return ExportCSVHelper(sFilePath, Variant);
}

// Uses the rows and options left by the last ExportCSV and collects nothing itself, so Variant
// must be the one those rows were collected for.
int CCodeProfileExportDialog::ExportCSVHelper(const QString& sFilePath, I32 Variant) {
  QElapsedTimer Clock;
  Clock.start();
  CPEXPORT_StartProgress(static_cast<int>(m_CsvRows.size()));
  const int Result = CPEXPORT_WriteCsv(sFilePath, m_CsvRows, Variant, m_Options);
  CPEXPORT_EndProgress();
  // Whole microseconds, split into milliseconds and a remainder padded to three digits: 12045678
  // ns gives 12045 and is logged as "12:045 ms". The time covers the writing, not the collecting
  // and sorting.
  const qint64 Us = Clock.nsecsElapsed() / 1000;
  qDebug().noquote() << QStringLiteral("Exported code profile data to CSV: %1:%2 ms")
                            .arg(Us / 1000)
                            .arg(Us % 1000, 3, 10, QLatin1Char('0'));
  return Result;
}

#include "moc_CodeProfileExportDialog.cpp"
