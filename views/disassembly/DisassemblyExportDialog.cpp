/*
 * Collects from the user what part of the disassembly to export and where, and writes it as a CSV
 * table or as assembler source. The widgets hold the state: SetRequest spreads a request over them
 * and GetRequest reads one back, so the checks and both exports see what the form shows. ExportNow
 * fills an unshown dialog and exports at once, while ShowExportDialog only lets the user edit a
 * request and hands it back to its caller. Both exports return 0 on success and -1 on failure,
 * with the reason sent to the log in the cases handled here.
 */
#include "views/disassembly/DisassemblyExportDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/NumberFormat.h"
#include "base/NumberParse.h"
#include "base/SettingsStore.h"
#include "base/TextUtils.h"
#include "base/Timer.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/ExprEval.h"
#include "expr/Symbol.h"
#include "gui/GuiUtil.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "project/Project.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "views/disassembly/AsmExport.h"
#include "views/disassembly/DisassemblyCsv.h"
#include "views/disassembly/DisassemblyWindow.h"
#include "views/source/FileFinder.h"

namespace {

constexpr U32 kProducerVersion = 27005;
constexpr U32 kMaxFunctionAlignment = 4;

// Serves both as the widget's object name and as a part of the settings path, so changing it cuts
// users off from their stored settings.
const QString& ObjectName() {
  static const QString s_sName = QStringLiteral("DisassemblyExportDialog");
  return s_sName;
}

QStringList ExportSettingsGroup() { return {QStringLiteral("AppData"), ObjectName()}; }

QString ExportingText() { return QStringLiteral("Exporting disassembly data..."); }

// Two hexadecimal digits per address byte: an AddrSize of 8 gives 16 digits. Without an
// initialized core, or with a size of 0, 4 bytes are assumed, which gives 8 digits.
U32 AddressDigits() {
  const U32 Size = CORE_IsInitialized() ? CORE_GetStaticInfo().AddrSize : 4;
  return 2 * (Size ? Size : 4);
}

// Pads with zeros on the left and cuts nothing off: 0x80A0 with 8 digits becomes 000080A0, and a
// longer value keeps its digits.
QString HexAddress(U64 Addr, U32 Digits) {
  return QStringLiteral("%1").arg(Addr, static_cast<int>(Digits), 16, QLatin1Char('0')).toUpper();
}

// Reads a hexadecimal number with or without 0x and with spaces around it. Empty text, other
// characters and a value beyond 64 bits return false and leave 0 in *pValue.
bool ParseHexBox(const QString& sText, U64* pValue) {
  QString s = sText.trimmed();
  if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    s = s.mid(2);
  }
  bool Ok = false;
  *pValue = s.toULongLong(&Ok, 16);
  return Ok && !s.isEmpty();
}

// The range of a function name: the symbol the name evaluates to, else its
// first inlined instance.
CAddrRange FindFunctionRange(const QString& sName) {
  // A start of ~0 stands for no address, and the same value comes back when the inlined instances
  // give nothing either, so callers must test for it before using the range.
  const CSymbol Sym = EXPR_Evaluate(sName);
  ELFWRAP_LOCK();
  CAddrRange Range = ELFWRAP_GetSymAddrRange(Sym.Handle);
  if (Range.Start == ~0ull || Range.IsEmpty()) {
    const ELF_SYM_LIST Inlines = ELFWRAP_GetInlineInstances(Sym.Handle);
    Range = Inlines.isEmpty() ? CAddrRange{~0ull, 0} : ELFWRAP_GetSymAddrRange(Inlines.first());
  }
  return Range;
}

// Problems of the assembler export reach the log as errors.
void LogExportError(const char* sText, int) { LogError(QString::fromUtf8(sText)); }

// Kept outside the dialog because CbExportProgress is handed over as a plain callback and has no
// object to store it in.
U32& LastReportedPercent() {
  static U32 s_Value = 0;
  return s_Value;
}

}  // namespace

CDisassemblyExportDialog::CDisassemblyExportDialog(QWidget* pParent, Qt::WindowFlags Flags, bool WithFunctionList)
    : CDialog(pParent, Flags) {
  SetupForm();
  if (WithFunctionList) {
    FillFunctionList();
  }
  // The three frames get one common height, so that swapping the function box for the address
  // boxes does not make the form jump.
  const int Height = std::min({m_pFrameFile->sizeHint().height(), m_pFrameEditBoxes->sizeHint().height(),
                               m_pFrameComboBox->sizeHint().height()}) +
                     2;
  m_pFrameFile->setFixedHeight(Height);
  m_pFrameEditBoxes->setFixedHeight(Height);
  m_pFrameComboBox->setFixedHeight(Height);
  m_pValidateTimer = new CTimer(this);
  m_pValidateTimer->setInterval(100);
  m_pValidateTimer->setSingleShot(true);
  connect(m_pValidateTimer, &QTimer::timeout, this, &CDisassemblyExportDialog::OnValidateTimerTimeout);
  // The toggled signal also fires when code checks a button, and a switch fires it for the button
  // going off as well as for the one going on. The handler therefore has to bear repeated calls.
  for (QRadioButton* p : {m_pRadioAll, m_pRadioFunction, m_pRadioRange}) {
    connect(p, &QRadioButton::toggled, this, &CDisassemblyExportDialog::OnExportEntityChanged);
  }
  connect(m_pButtonSelectFile, &QToolButton::clicked, this, &CDisassemblyExportDialog::OnButtonSelectFileClicked);
  // The clicked signal comes from the user only. Code that sets the format with setChecked must
  // call OnRadioButtonFormatChanged itself, as the end of this constructor and SetRequest do.
  connect(m_pRadioCsv, &QRadioButton::clicked, this, &CDisassemblyExportDialog::OnRadioButtonFormatChanged);
  connect(m_pRadioText, &QRadioButton::clicked, this, &CDisassemblyExportDialog::OnRadioButtonFormatChanged);
  connect(m_pEditStart, &QLineEdit::textChanged, this, &CDisassemblyExportDialog::ValidateInput);
  connect(m_pEditEnd, &QLineEdit::textChanged, this, &CDisassemblyExportDialog::ValidateInput);
  connect(m_pEditFile, &QLineEdit::textChanged, this, &CDisassemblyExportDialog::ValidateInput);
  // The stored format has to be in place before the two handlers below, since they lay out the
  // form from the state of the radio buttons.
  LoadSettings();
  OnExportEntityChanged();
  OnRadioButtonFormatChanged();
}

// Settings are stored only after an accepted dialog. One run by ExportNow is never accepted, so a
// scripted export leaves the user's folder and format alone. The child widgets still exist in this
// body, which SaveSettings needs.
CDisassemblyExportDialog::~CDisassemblyExportDialog() {
  if (result() == QDialog::Accepted) {
    SaveSettings();
  }
}

// Builds the widgets and their layouts with no data in them. Radio buttons exclude each other
// among those with the same parent, so the format pair and the three entity buttons must stay in
// their own group boxes to work as two separate choices.
void CDisassemblyExportDialog::SetupForm() {
  setObjectName(ObjectName());
  setWindowTitle(QStringLiteral("Export Disassembly Data"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/drive-download.png")));
  resize(384, 445);
  auto* pMain = new QVBoxLayout(this);
  pMain->setObjectName(QStringLiteral("verticalLayout_3"));
  pMain->setContentsMargins(8, 8, 8, 10);

  auto* pFormat = new QGroupBox(QStringLiteral("Format"), this);
  pFormat->setObjectName(QStringLiteral("groupBox_2"));
  auto* pFormatLayout = new QHBoxLayout(pFormat);
  pFormatLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
  m_pRadioCsv = new QRadioButton(QStringLiteral("CSV"), pFormat);
  m_pRadioCsv->setObjectName(QStringLiteral("radioButtonCSV"));
  m_pRadioCsv->setChecked(true);
  m_pRadioText = new QRadioButton(QStringLiteral("Assembly Code"), pFormat);
  m_pRadioText->setObjectName(QStringLiteral("radioButtonText"));
  pFormatLayout->addWidget(m_pRadioCsv);
  pFormatLayout->addWidget(m_pRadioText);
  pMain->addWidget(pFormat);

  m_pGroupEntity = new QGroupBox(QStringLiteral("Entity"), this);
  m_pGroupEntity->setObjectName(QStringLiteral("groupBoxEntity"));
  auto* pEntityLayout = new QVBoxLayout(m_pGroupEntity);
  pEntityLayout->setObjectName(QStringLiteral("verticalLayout"));
  QMargins m = pEntityLayout->contentsMargins();
  pEntityLayout->setContentsMargins(m.left(), 7, m.right(), 7);
  m_pRadioAll = new QRadioButton(QStringLiteral("Whole Program"), m_pGroupEntity);
  m_pRadioAll->setObjectName(QStringLiteral("radioButtonAllFunctions"));
  m_pRadioFunction = new QRadioButton(QStringLiteral("Particular Function"), m_pGroupEntity);
  m_pRadioFunction->setObjectName(QStringLiteral("radioButtonFunction"));
  m_pRadioFunction->setChecked(true);
  m_pRadioRange = new QRadioButton(QStringLiteral("Address Range"), m_pGroupEntity);
  m_pRadioRange->setObjectName(QStringLiteral("radioButtonAddrRange"));
  pEntityLayout->addWidget(m_pRadioAll);
  pEntityLayout->addWidget(m_pRadioFunction);
  pEntityLayout->addWidget(m_pRadioRange);
  pMain->addWidget(m_pGroupEntity);

  m_pGroupSetting = new QGroupBox(QStringLiteral("Function"), this);
  m_pGroupSetting->setObjectName(QStringLiteral("groupBoxSetting"));
  auto* pSettingLayout = new QVBoxLayout(m_pGroupSetting);
  pSettingLayout->setObjectName(QStringLiteral("verticalLayout_4"));
  // This frame and the one with the address boxes share a group box; OnExportEntityChanged shows
  // one of them at a time and retitles the group.
  m_pFrameComboBox = new QFrame(m_pGroupSetting);
  m_pFrameComboBox->setObjectName(QStringLiteral("frameComboBox"));
  m_pFrameComboBox->setFrameShape(QFrame::NoFrame);
  auto* pComboLayout = new QHBoxLayout(m_pFrameComboBox);
  pComboLayout->setObjectName(QStringLiteral("horizontalLayout"));
  pComboLayout->setSpacing(0);
  pComboLayout->setContentsMargins(0, 0, 0, 0);
  m_pComboFunction = new QComboBox(m_pFrameComboBox);
  m_pComboFunction->setObjectName(QStringLiteral("comboBoxFunction"));
  // Must be editable: names missing from the list are typed or set as text, and FillFunctionList
  // gives up without a line edit.
  m_pComboFunction->setEditable(true);
  pComboLayout->addWidget(m_pComboFunction);
  pSettingLayout->addWidget(m_pFrameComboBox);
  m_pFrameEditBoxes = new QFrame(m_pGroupSetting);
  m_pFrameEditBoxes->setObjectName(QStringLiteral("frameEditBoxes"));
  m_pFrameEditBoxes->setFrameShape(QFrame::NoFrame);
  auto* pEditLayout = new QHBoxLayout(m_pFrameEditBoxes);
  pEditLayout->setObjectName(QStringLiteral("horizontalLayout_4"));
  pEditLayout->setSpacing(8);
  pEditLayout->setContentsMargins(0, 0, 0, 0);
  m_pEditStart = new QLineEdit(m_pFrameEditBoxes);
  m_pEditStart->setObjectName(QStringLiteral("editBoxStartAddr"));
  auto* pTo = new QLabel(QStringLiteral("to"), m_pFrameEditBoxes);
  pTo->setObjectName(QStringLiteral("label"));
  m_pEditEnd = new QLineEdit(m_pFrameEditBoxes);
  m_pEditEnd->setObjectName(QStringLiteral("editBoxEndAddr"));
  pEditLayout->addWidget(m_pEditStart);
  pEditLayout->addWidget(pTo);
  pEditLayout->addWidget(m_pEditEnd);
  pSettingLayout->addWidget(m_pFrameEditBoxes);
  pMain->addWidget(m_pGroupSetting);

  auto* pOther = new QGroupBox(QStringLiteral("Other Options"), this);
  pOther->setObjectName(QStringLiteral("groupBox_3"));
  auto* pOtherLayout = new QVBoxLayout(pOther);
  pOtherLayout->setObjectName(QStringLiteral("verticalLayout_5"));
  m_pCheckNops = new QCheckBox(QStringLiteral("Remove trailing NOPs at the end of functions"), pOther);
  m_pCheckNops->setObjectName(QStringLiteral("checkBoxFilterNOPs"));
  pOtherLayout->addWidget(m_pCheckNops);
  pMain->addWidget(pOther);

  auto* pOutput = new QGroupBox(QStringLiteral("Output File"), this);
  pOutput->setObjectName(QStringLiteral("groupBox"));
  auto* pOutputLayout = new QVBoxLayout(pOutput);
  pOutputLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  m = pOutputLayout->contentsMargins();
  pOutputLayout->setContentsMargins(m.left(), 10, m.right(), m.bottom());
  m_pFrameFile = new QFrame(pOutput);
  m_pFrameFile->setObjectName(QStringLiteral("frameFile"));
  m_pFrameFile->setFrameShape(QFrame::StyledPanel);
  m_pFrameFile->setFrameShadow(QFrame::Sunken);
  m_pFrameFile->setAutoFillBackground(true);
  m_pFrameFile->setBackgroundRole(QPalette::Base);
  auto* pFileLayout = new QHBoxLayout(m_pFrameFile);
  pFileLayout->setObjectName(QStringLiteral("horizontalLayout_6"));
  pFileLayout->setSpacing(0);
  pFileLayout->setContentsMargins(0, 0, 0, 0);
  m_pEditFile = new QLineEdit(m_pFrameFile);
  m_pEditFile->setObjectName(QStringLiteral("editBoxFile"));
  // Without a frame of its own, the edit box and the button beside it look like one field inside
  // the sunken panel.
  m_pEditFile->setFrame(false);
  m_pEditFile->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_pButtonSelectFile = new QToolButton(m_pFrameFile);
  m_pButtonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
  m_pButtonSelectFile->setText(QStringLiteral("..."));
  m_pButtonSelectFile->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_pButtonSelectFile->setIcon(QIcon(QStringLiteral(":/Resources/Icons/folder-horizontal-open.png")));
  pFileLayout->addWidget(m_pEditFile);
  pFileLayout->addWidget(m_pButtonSelectFile);
  pOutputLayout->addWidget(m_pFrameFile);
  pMain->addWidget(pOutput);
  pMain->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Expanding));

  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  // The override of accept runs here, so the overwrite question comes before the dialog closes.
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &CDisassemblyExportDialog::accept);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &CDisassemblyExportDialog::reject);
  pMain->addWidget(m_pButtonBox);
}

// Offers the program's function names in the combo box and for completion. Functions that share a
// name appear once, and unnamed ones are left out.
void CDisassemblyExportDialog::FillFunctionList() {
  if (!m_pComboFunction->lineEdit()) {
    return;
  }
  QStringList Names;
  {
    // The lock covers only the reading of the symbols; sorting and filling the widgets work on the
    // copied names after it is released.
    ELFWRAP_LOCK();
    for (ELF_SYM_HANDLE h : ELFWRAP_GetFuncs()) {
      const QString sName = ELFWRAP_GetSymName(h, 2);
      if (!sName.isEmpty()) {
        Names << sName;
      }
    }
  }
  Names.removeDuplicates();
  TEXT_SortCaseInsensitive(Names);
  m_pComboFunction->addItems(Names);
  // An explicit minimum replaces the one the combo box would ask for, so long function names
  // cannot force the dialog wide.
  m_pComboFunction->setMinimumWidth(30);
  auto* pCompleter = new QCompleter(Names, m_pComboFunction);
  pCompleter->setCaseSensitivity(Qt::CaseInsensitive);
  m_pComboFunction->setCompleter(pCompleter);
}

void CDisassemblyExportDialog::LoadSettings() {
  m_sDefaultDirectory = GetSettingValue(ExportSettingsGroup(), QStringLiteral("DefaultDirectory"), QString()).toString();
  // The format is stored as the label of its button, so a changed label no longer matches old
  // settings. Anything but the CSV label, a missing setting included, selects Assembly Code.
  const QString sFormat = GetSettingValue(ExportSettingsGroup(), QStringLiteral("OutputFormat"), QString()).toString();
  (sFormat == m_pRadioCsv->text() ? m_pRadioCsv : m_pRadioText)->setChecked(true);
}

void CDisassemblyExportDialog::SaveSettings() {
  SetSettingValue(ExportSettingsGroup(), QStringLiteral("DefaultDirectory"), FILE_GetDirectory(GetOutputFile()));
  SetSettingValue(ExportSettingsGroup(), QStringLiteral("OutputFormat"),
                  (m_pRadioCsv->isChecked() ? m_pRadioCsv : m_pRadioText)->text());
}

// Fits the height to the visible widgets and keeps the width. The width is pinned first because
// adjustSize would change both; afterwards the limits are lifted so that the user can resize the
// dialog again.
void CDisassemblyExportDialog::AdjustHeight() {
  setFixedWidth(width());
  adjustSize();
  setMinimumWidth(0);
  setMaximumWidth(QWIDGETSIZE_MAX);
}

// Shows the input that belongs to the chosen entity. It ends with ValidateInput because the
// address boxes count only for a range: the same bad addresses block OK there and are ignored for
// the other two.
void CDisassemblyExportDialog::OnExportEntityChanged() {
  if (m_pRadioFunction->isChecked()) {
    m_pFrameEditBoxes->hide();
    m_pFrameComboBox->show();
    m_pGroupSetting->setTitle(QStringLiteral("Function"));
    m_pGroupSetting->show();
  } else if (m_pRadioRange->isChecked()) {
    m_pFrameComboBox->hide();
    m_pFrameEditBoxes->show();
    m_pGroupSetting->setTitle(QStringLiteral("Address Range"));
    m_pGroupSetting->show();
  } else {
    m_pFrameEditBoxes->hide();
    m_pFrameComboBox->show();
    m_pGroupSetting->setTitle(QStringLiteral("Function"));
    m_pGroupSetting->hide();
  }
  AdjustHeight();
  ValidateInput();
}

// Brings the file extension and the entity choice in line with the format. The form only changes
// here; the new extension is checked through the edit box's textChanged signal.
void CDisassemblyExportDialog::OnRadioButtonFormatChanged() {
  // Only the file's extension follows the format, never a folder that names it.
  const QString sPath = m_pEditFile->text();
  const QString sFrom = m_pRadioText->isChecked() ? QStringLiteral("csv") : QStringLiteral("asm");
  const QString sTo = m_pRadioText->isChecked() ? QStringLiteral("asm") : QStringLiteral("csv");
  const qsizetype Slash = std::max(sPath.lastIndexOf(QLatin1Char('/')), sPath.lastIndexOf(QLatin1Char('\\')));
  // The name needs at least one character before the extension. In /tmp/a.csv, 10 - 4 = 6 is above
  // 4 + 1, so it becomes /tmp/a.asm; in /tmp/.csv, 9 - 4 = 5 is not, and the path stays. The match
  // is case-sensitive, so a.CSV stays too.
  if (sPath.endsWith(QLatin1Char('.') + sFrom) && sPath.size() - 4 > Slash + 1) {
    m_pEditFile->setText(sPath.left(sPath.size() - 3) + sTo);
  }
  if (m_pRadioText->isChecked()) {
    // Assembler source is made for the whole program only, so the entity is forced and locked. The
    // earlier choice is not remembered: going back to CSV unlocks the group with Whole Program
    // still selected.
    m_pRadioAll->setChecked(true);
    m_pGroupEntity->setEnabled(false);
    m_pGroupSetting->hide();
  } else {
    m_pGroupEntity->setEnabled(true);
    m_pGroupSetting->setVisible(!m_pRadioAll->isChecked());
  }
  AdjustHeight();
}

void CDisassemblyExportDialog::OnButtonSelectFileClicked() {
  const QString sFilter = (m_pRadioCsv->isChecked() ? FILE_GetCsvFileFilter() : FILE_GetAssemblyFileFilter()) +
                          QStringLiteral(";;") + FILE_GetAllFilesFilter();
  const QString sPath = GUI_GetSaveFileName(GUI_GetMainWindow(), GUI_GetMainWindow(), QStringLiteral("Export Disassembly Data"),
                                            GetOutputFile(), sFilter, true);
  // An empty path means that no file was chosen; the text already in the box is kept.
  if (!sPath.isEmpty()) {
    m_pEditFile->setText(sPath);
  }
  ValidateInput();
}

// Whether the output file is usable depends on the disk, which can change without any edit in the
// form, so the check is repeated. The single-shot timer is started again only after the check,
// which leaves 100 ms between checks however long one takes.
void CDisassemblyExportDialog::OnValidateTimerTimeout() {
  ValidateInput();
  m_pValidateTimer->start();
}

// The default path is filled in only when the request brought none. The width is set before
// AdjustHeight, which keeps it, and centering comes last because it needs the final size.
void CDisassemblyExportDialog::showEvent(QShowEvent* e) {
  CDialog::showEvent(e);
  if (m_pEditFile->text().isEmpty()) {
    m_pEditFile->setText(GetDefaultFilePath());
  }
  ValidateInput();
  resize(55 * GUI_GetTextWidth(FONT_APP, QStringLiteral("0")), height());
  AdjustHeight();
  GUI_CenterOnParent(this);
  m_pValidateTimer->start();
}

void CDisassemblyExportDialog::hideEvent(QHideEvent* e) {
  m_pValidateTimer->stop();
  CDialog::hideEvent(e);
}

// Any answer but 1 to the overwrite question closes the dialog as rejected instead of returning to
// the form, so the destructor stores nothing and ShowExportDialog returns 0.
void CDisassemblyExportDialog::accept() {
  const QString sPath = GetOutputFile();
  if (QFileInfo(sPath).isFile() && MSGBOX_AskOverwrite(FILE_GetFileName(sPath)) != 1) {
    reject();
    return;
  }
  m_sDefaultDirectory = FILE_GetDirectory(sPath);
  CDialog::accept();
}

bool CDisassemblyExportDialog::IsUsableFile(const QString& sPath) {
  // Folders are refused first, because the exists test below would accept them.
  if (sPath.isEmpty() || QFileInfo(sPath).isDir()) {
    return false;
  }
  return QFileInfo::exists(sPath) || FILE_CanCreateFile(sPath);
}

// Enables OK for a usable file and, for an address range, a start below the end. Unreadable
// addresses arrive from GetRequest as an empty range and fail that test. A function name is not
// looked up here; an unknown one shows only in GetExportRanges.
void CDisassemblyExportDialog::ValidateInput() {
  const DASM_EXPORT_REQUEST r = GetRequest();
  bool Valid = IsUsableFile(r.OutputFile);
  if (r.Entity == DASM_EXPORT_ADDR_RANGE) {
    Valid = Valid && r.Start < r.End;
  }
  if (QPushButton* pOk = m_pButtonBox->button(QDialogButtonBox::Ok)) {
    pOk->setEnabled(Valid);
  }
}

QString CDisassemblyExportDialog::GetDefaultFileName() const {
  return QStringLiteral("Tavro_Disassembly_") + TEXT_FormatDateYYMMDD(QDate::currentDate()) +
         (m_pRadioCsv->isChecked() ? QStringLiteral(".csv") : QStringLiteral(".asm"));
}

// Falls back to the bare file name when the file cannot be used in the remembered folder, for
// example because the folder is gone.
QString CDisassemblyExportDialog::GetDefaultFilePath() const {
  const QString sDir = m_sDefaultDirectory.isEmpty() ? QDir::homePath() : m_sDefaultDirectory;
  const QString sPath = sDir + QLatin1Char('/') + GetDefaultFileName();
  return IsUsableFile(sPath) ? sPath : GetDefaultFileName();
}

// Fills the form from a request. EntityText decides over the Entity field: empty or "whole
// program" means everything, text that parses as a range gives Start and End, and any other text
// is taken as a function name.
void CDisassemblyExportDialog::SetRequest(const DASM_EXPORT_REQUEST& Request) {
  DASM_EXPORT_REQUEST r = Request;
  U64 Start = 0;
  U64 End = 0;
  // Start, End and FunctionName are kept in this case. ShowExportDialog presets them from the
  // view, so they are ready in the boxes if the user then picks a range or a function.
  if (r.EntityText.isEmpty() || r.EntityText == QLatin1String("whole program")) {
    r.Entity = DASM_EXPORT_WHOLE_PROGRAM;
  } else if (TEXT_ParseAddressRange(r.EntityText, &Start, &End)) {
    r.Entity = DASM_EXPORT_ADDR_RANGE;
    r.Start = Start;
    r.End = End;
  } else {
    r.Entity = DASM_EXPORT_FUNCTION;
    r.FunctionName = r.EntityText;
    r.Start = r.End = 0;
  }
  // Matches the lock in OnRadioButtonFormatChanged: without the CSV option only the whole program
  // can be exported.
  if (!(r.Options & DASM_EXPORT_CSV)) {
    r.Entity = DASM_EXPORT_WHOLE_PROGRAM;
  }
  m_pEditFile->setText(r.OutputFile);
  // In a dialog made without the function list nothing is found, and the name goes in as edit text
  // below.
  const int Index = m_pComboFunction->findText(r.FunctionName, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Index >= 0) {
    m_pComboFunction->setCurrentIndex(Index);
  } else if (!r.FunctionName.isEmpty()) {
    // A name the list does not hold (a static function's qualified name, an
    // expression) is still what the request asks for.
    m_pComboFunction->setEditText(r.FunctionName);
  }
  SetAddrRange(r.Start, r.End);
  m_pCheckNops->setChecked(r.Options & DASM_EXPORT_REMOVE_NOPS);
  ((r.Options & DASM_EXPORT_CSV) ? m_pRadioCsv : m_pRadioText)->setChecked(true);
  (r.Entity == DASM_EXPORT_FUNCTION ? m_pRadioFunction : r.Entity == DASM_EXPORT_ADDR_RANGE ? m_pRadioRange : m_pRadioAll)
      ->setChecked(true);
  // Setting the buttons from code does not emit clicked, so the format handler is called by hand.
  // It may also change the extension of the requested file to suit the format.
  OnRadioButtonFormatChanged();
  OnExportEntityChanged();
}

// Reads the form as it is now, hidden inputs included: Start and End are filled from the address
// boxes even when a function is chosen, so Entity tells which fields count.
DASM_EXPORT_REQUEST CDisassemblyExportDialog::GetRequest() const {
  DASM_EXPORT_REQUEST r;
  r.Entity = m_pRadioAll->isChecked()        ? DASM_EXPORT_WHOLE_PROGRAM
             : m_pRadioFunction->isChecked() ? DASM_EXPORT_FUNCTION
             : m_pRadioRange->isChecked()    ? DASM_EXPORT_ADDR_RANGE
                                             : DASM_EXPORT_WHOLE_PROGRAM;
  r.OutputFile = GetOutputFile();
  r.FunctionName = GetFunctionName();
  const QPair<U64, U64> Range = GetAddrRange();
  r.Start = Range.first;
  // GetAddrRange returns a size, while the request holds an end address.
  r.End = CAddrRange{Range.first, Range.second}.End();
  r.Options = (m_pCheckNops->isChecked() ? DASM_EXPORT_REMOVE_NOPS : 0u) | (m_pRadioCsv->isChecked() ? DASM_EXPORT_CSV : 0u);
  const U32 Digits = AddressDigits();
  r.EntityText = r.Entity == DASM_EXPORT_WHOLE_PROGRAM ? QStringLiteral("whole program")
                 : r.Entity == DASM_EXPORT_FUNCTION
                     ? r.FunctionName
                     : QStringLiteral("0x") + HexAddress(r.Start, Digits) + QStringLiteral("-0x") + HexAddress(r.End, Digits);
  return r;
}

QString CDisassemblyExportDialog::GetOutputFile() const {
  return CFileFinder::GetInstance()->ExpandPath(m_pEditFile->text().trimmed());
}

QString CDisassemblyExportDialog::GetFunctionName() const { return m_pComboFunction->currentText(); }

// Returns start and size, unlike SetAddrRange, which takes start and end. 0x8000 and 0x8010 give
// {0x8000, 0x10}, so the end address itself is not part of the range. If either box is unreadable
// the result is {0, 0}; an end at or below the start gives size 0.
QPair<U64, U64> CDisassemblyExportDialog::GetAddrRange() const {
  U64 Start = 0;
  U64 End = 0;
  if (!ParseHexBox(m_pEditStart->text(), &Start) || !ParseHexBox(m_pEditEnd->text(), &End)) {
    return {0, 0};
  }
  return {Start, Start < End ? End - Start : 0};
}

void CDisassemblyExportDialog::SetAddrRange(U64 Start, U64 End) {
  m_pEditStart->setText(QStringLiteral("0x") + QString::number(Start, 16).toUpper());
  m_pEditEnd->setText(QStringLiteral("0x") + QString::number(End, 16).toUpper());
}

// Turns the request into {start, size} pairs: one per function for the whole program, otherwise at
// most one. An empty list means that there is nothing to export, and DisassemblyExportCsv treats
// it as a failure.
DASM_EXPORT_RANGES CDisassemblyExportDialog::GetExportRanges() const {
  const DASM_EXPORT_REQUEST r = GetRequest();
  DASM_EXPORT_RANGES Ranges;
  if (r.Entity == DASM_EXPORT_WHOLE_PROGRAM) {
    ELFWRAP_LOCK();
    for (ELF_SYM_HANDLE h : ELFWRAP_GetFuncs()) {
      const CAddrRange Range = ELFWRAP_GetSymAddrRange(h);
      Ranges.append({Range.Start, Range.Size});
    }
  } else if (r.Entity == DASM_EXPORT_FUNCTION) {
    const CAddrRange Range = FindFunctionRange(r.FunctionName);
    if (Range.Start != ~0ull && Range.Size != 0) {
      Ranges.append({Range.Start, Range.Size});
    } else {
      LogError(QStringLiteral("Cannot export disassembly data: address range could not be determined for symbol ") +
               r.FunctionName);
    }
  } else if (r.Start != ~0ull && r.Start < r.End) {
    Ranges.append({r.Start, r.End - r.Start});
  }
  return Ranges;
}

int CDisassemblyExportDialog::DisassemblyExportCsv() {
  const QString sPath = GetOutputFile();
  const DASM_EXPORT_RANGES Ranges = GetExportRanges();
  if (Ranges.isEmpty()) {
    return -1;
  }
  if (!IsUsableFile(sPath)) {
    LogError(QStringLiteral("Cannot export disassembly data: invalid file path"));
    return -1;
  }
  // The cursor and the progress display are set up after the last early return. Override cursors
  // stack, so a return between here and the end would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  U64 Total = 0;
  for (const auto& Range : Ranges) {
    Total += Range.second;
  }
  CStatusBar::CbStartProgress(0, static_cast<int>(static_cast<U32>(Total)), ExportingText());
  CStatusBar::CbSetProgressValue(1);
  // Written aside as the rows come and put in place whole, LF line ends: a
  // failed write keeps the old file.
  QSaveFile File(sPath);
  bool Ok = File.open(QIODevice::WriteOnly);
  U32 Rows = 0;
  Ok = Ok && DASM_WriteCsvTable(
                 Ranges, AddressDigits(),
                 [&](const char* p, size_t Size) {
                   // A short write counts as refused too, which stops the table and makes
                   // DASM_WriteCsvTable return false.
                   return File.write(p, static_cast<qint64>(Size)) == static_cast<qint64>(Size);
                 },
                 [&](U64 Done) {
                   CStatusBar::CbSetProgressValue(static_cast<int>(static_cast<U32>(Done)));
                   // Events are handled on each 256th row, for about 1 ms, to keep the window
                   // painted without slowing down the export. User input is held back, so no other
                   // command can start in the middle of it.
                   if ((++Rows & 0xFF) == 0) {
                     QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
                   }
                 });
  // After any failed step commit is not reached, and the existing file remains as it was.
  Ok = Ok && File.flush() && File.commit();
  if (!Ok) {
    // The message must be fetched before cancelWriting, which sets an error of its own. The
    // fallback text covers a stop that left no error on the file.
    const QString sError =
        File.error() != QFileDevice::NoError ? File.errorString() : QStringLiteral("the file was not written whole");
    File.cancelWriting();
    LogError(QStringLiteral("Cannot export disassembly data: could not write file ") + sPath + QStringLiteral(": ") +
             sError);
  }
  CStatusBar::CbEndProgress();
  QApplication::restoreOverrideCursor();
  return Ok ? 0 : -1;
}

// Many calls may bring the same percentage; the status bar and the event loop are served only when
// it changes.
void CDisassemblyExportDialog::CbExportProgress(U32 Percent, double) {
  if (Percent != LastReportedPercent()) {
    CStatusBar::CbSetProgressValue(static_cast<int>(Percent));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  }
  LastReportedPercent() = Percent;
}

// Exports the loaded program file as a whole; of the form, only the output path and the NOP option
// are used.
int CDisassemblyExportDialog::DisassemblyExportAsm() {
  const QString sPath = GetOutputFile();
  ELF_FILE* pFile = ELF_GetProgramFile();
  if (!pFile) {
    LogError(QStringLiteral("Cannot export disassembly data: no program is loaded"));
    return -1;
  }
  if (!IsUsableFile(sPath)) {
    LogError(QStringLiteral("Cannot export disassembly data: invalid file path"));
    return -1;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CStatusBar::CbStartProgress(0, 100, ExportingText());
  CStatusBar::CbSetProgressValue(0);
  // Held in a variable because Create gets a bare pointer into these bytes; they stay valid until
  // the context has been freed.
  const QByteArray Source = FILE_GetFileName(PROJECT_GetFilePath()).toLocal8Bit();
  const CDASM_OPTIONS Options = {(m_pCheckNops->isChecked() ? CDASM_REMOVE_TRAILING_NOPS : 0u), kMaxFunctionAlignment,
                                 kProducerVersion};
  CDASM_CONTEXT* pContext = nullptr;
  int Result = -1;
  // Set before Create, so that problems met while creating the context reach the log as well.
  // Result is still -1 if Create fails, and the cleanup below runs all the same.
  CDASM::SetErrorCallback(LogExportError);
  if (CDASM::Create(pFile, Source.constData(), &Options, &pContext) == 0) {
    CDASM::SetProgressCallback(CbExportProgress);
    const char* sText = nullptr;
    // A return of 0 without a text counts as a failure. The text is converted and written before
    // the context is freed, and that order must stay.
    if (CDASM::Export(pContext, sPath.toLocal8Bit().constData(), &sText) == 0 && sText) {
      // The text is written aside and put in place whole: CR LF line ends on
      // Windows, LF here.
      QString sError;
      Result = FILE_WriteTextFile(sPath, QString::fromLocal8Bit(sText), false, &sError) ? 0 : -1;
      if (Result != 0) {
        LogError(QStringLiteral("Cannot export disassembly data: could not write file ") + sPath + QStringLiteral(": ") +
                 sError);
      }
    } else {
      LogError(QStringLiteral("Cannot export disassembly data: the assembler source of ") + sPath +
               QStringLiteral(" could not be completed; the file was not written"));
    }
    CDASM::Free(pContext);
  }
  CStatusBar::CbEndProgress();
  QApplication::restoreOverrideCursor();
  return Result;
}

// The format button decides which export runs, after SetRequest has set it from the options. As
// showEvent never runs here, an empty output path gets no default name, so the request must bring
// one.
int CDisassemblyExportDialog::ExportNow(const DASM_EXPORT_REQUEST& Request) {
  // Run without showing, the dialog needs no list of the program's functions to choose from.
  CDisassemblyExportDialog Dialog(GUI_GetMainWindow(), Qt::WindowFlags(), false);
  Dialog.SetRequest(Request);
  return Dialog.m_pRadioCsv->isChecked() ? Dialog.DisassemblyExportCsv() : Dialog.DisassemblyExportAsm();
}

// Presets the request from what the window shows, lets the user change it, and returns 1 if the
// dialog was accepted, else 0. The request is overwritten with the form's state even after a
// cancel, so callers must go by the return value.
int CDisassemblyWindow::ShowExportDialog(DASM_EXPORT_REQUEST* pRequest) {
  if (!pRequest) {
    return 0;
  }
  const DASM_BLOCK& Store = GetLineStore();
  const I32 Top = GetTopRow();
  const I32 Rows = GetVisibleRowCount();
  if (Top >= 0 && static_cast<size_t>(Top) < Store.Lines.size()) {
    pRequest->Start = Store.Lines[static_cast<size_t>(Top)].Addr;
    const size_t After = static_cast<size_t>(Top) + static_cast<size_t>(std::max(Rows, 0));
    pRequest->End = After < Store.Lines.size() ? Store.Lines[After].Addr : ~0ull;
  }
  const U64 Selected = GetSelectedAddr();
  if (Selected != ~0ull) {
    // The lock ends with this block, so it is not held while the modal dialog below waits for the
    // user.
    ELFWRAP_LOCK();
    pRequest->FunctionName = ELFWRAP_GetSymName(ELFWRAP_GetFuncAtAddr(Selected, false), 2);
  }
  CDisassemblyExportDialog Dialog(GUI_GetMainWindow());
  Dialog.SetRequest(*pRequest);
  const int Result = Dialog.exec() == QDialog::Accepted ? 1 : 0;
  *pRequest = Dialog.GetRequest();
  return Result;
}

#include "moc_DisassemblyExportDialog.cpp"
