/*
 * Asks for a row limit and a target path in a dialog, and writes blocks of traced instructions to
 * a CSV file. The caller hands the blocks over with SetBlocks, which copies them, and passes path
 * and limit to Export, which does not read the dialog's fields itself. For each PC, Export joins
 * the timestamp from the Instruction Trace window with the fields that RowFields gathers from
 * disassembly and debug information. One ROW_STATE travels through all rows of an export, so
 * labels and source lines appear where they change. Once the dialog has been shown, a timer keeps
 * rechecking the path, because the file system can change meanwhile.
 */
#include "views/trace/InstrTraceExport.h"

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/FilesAndPaths.h"
#include "base/MessageCatalog.h"
#include "base/NumberParse.h"
#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "base/Timer.h"
#include "base/Units.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/SymbolDatabase.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolScopes.h"
#include "gui/GuiUtil.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "target/CoreLayer.h"
#include "target/CoreProgram.h"
#include "views/profile/CodeAnalysis.h"

namespace {

const QStringList kSettingsGroups = {QStringLiteral("AppData"), QStringLiteral("InstTraceExportDialog")};
constexpr int kMsgInvalidPath = 18;
constexpr int kMsgExporting = 153;

QString Msg(int Id) {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

// The unit goes between brackets in the first column's header. A format without a case here gives
// an empty string, so the header then reads "Timestamp[]".
QString TimestampUnit() {
  switch (SYSVAR_GetValue(&SysVarTable[PREF_TIMESTAMP_FORMAT])) {
    case 1: return QStringLiteral("#Insts");
    case 2: return QStringLiteral("Cycles");
    case 3: return QStringLiteral("ns");
    default: return QString();
  }
}

// Blanks and tabs are removed so that the encoding is one unbroken run of characters. An address
// without an encoding gives an empty field, which keeps the column count the same.
QString EncodingText(U64 Addr) {
  char ac[256] = {};
  if (CORE_GetInstEncodingText(Addr, ac) < 0) {
    return QString();
  }
  QString s = QString::fromLatin1(ac);
  s.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
  return s;
}

// The fields of one instruction row after the timestamp.
struct ROW_STATE {
  // Symbol of the row written before, 0 when that row had none. It is kept across block borders,
  // so a block that goes on in the same symbol does not repeat the label.
  ELF_SYM_HANDLE hPrevSym = 0;
  CSrcLoc PrevLoc;
};

// One line of 8-bit text and its line end; false when the file did not take it whole.
bool WriteLine(QSaveFile& File, const QString& sLine) {
  // The text is written as Latin-1, so a source character outside that set does not survive the
  // export.
  const QByteArray Bytes = sLine.toLatin1() + '\n';
  return File.write(Bytes) == Bytes.size();
}

// Returns eight fields in the order of the header after the timestamp: address, encoding, length,
// type, opcode, operands, label, source. Export picks columns by their position in this list, so a
// change of order has to be made there and in the header too. Rows must be passed in output order,
// because State compares each with the one before.
QStringList RowFields(U64 Addr, bool IsFirstOfBlock, ROW_STATE& State) {
  const U32 RegSize = CORE_GetStaticInfo().RegSize ? CORE_GetStaticInfo().RegSize : 4;
  QStringList f;
  // Two hex digits per register byte with leading zeros: a RegSize of 4 writes 0x1a2c as 00001A2C.
  f << QStringLiteral("%1").arg(Addr, static_cast<int>(2 * RegSize), 16, QLatin1Char('0')).toUpper();
  f << EncodingText(Addr);
  const bool IsData = CORE_GetDataItemSize(Addr) != 0;
  f << QString::number(IsData ? CORE_GetDataItemSize(Addr) : CORE_GetInstLength(Addr));
  f << ELFWRAP_GetAddrLabel(Addr, false);  // the kind of stretch the address lies in
  const QString sText = ANALYSIS_GetDisasmText(Addr);
  // The text is trimmed first, since leading blanks would otherwise make section 0 an empty
  // string.
  const QString sOpcode = sText.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
  QString sOperands = sText;
  if (!sOpcode.isEmpty()) sOperands.remove(sOpcode);
  sOperands = sOperands.trimmed();
  // Quotes around the whole operand text are taken off, because INSTTRACE_CsvField puts its own
  // around this column and would double these.
  if (sOperands.size() >= 2 && sOperands.startsWith(QLatin1Char('"')) && sOperands.endsWith(QLatin1Char('"'))) {
    sOperands = sOperands.mid(1, sOperands.size() - 2);
  }
  sOperands.removeIf([](QChar c) { return c.unicode() >= 128; });
  f << sOpcode << sOperands;
  ELF_SYM_HANDLE hSym = ELFWRAP_GetElfSymAtAddr(Addr);
  // A block that starts outside every function gets no label on its first row. The 0 is also
  // stored as the previous symbol, so the next row with a symbol shows its label even if it is the
  // one seen before the block.
  if (IsFirstOfBlock && ELFWRAP_GetFuncAtAddr(Addr, true) == 0) {
    hSym = 0;
  }
  // Three rows in a row inside main give "main", "" and "".
  f << (hSym != 0 && hSym != State.hPrevSym ? ELFWRAP_GetSymName(hSym, 2) : QString());
  State.hPrevSym = hSym;
  const CSrcLoc Loc = ELFWRAP_GetAddrSrcLoc(Addr);
  QString sSource;
  // PrevLoc is replaced even by an invalid location. A line that is interrupted by code without
  // line information is therefore written again when it resumes.
  if (!Loc.IsSameLine(State.PrevLoc) && Loc.IsValid()) {
    sSource = Loc.GetLineText();
    // An empty text may mean that the document's lines are not there yet, so they are requested
    // and the text is read a second time.
    if (sSource.isEmpty()) {
      Loc.GetDocumentLines(true);
      sSource = Loc.GetLineText();
    }
    sSource = sSource.trimmed();
  }
  State.PrevLoc = Loc;
  f << sSource;
  return f;
}

}  // namespace

QString INSTTRACE_CsvField(const QString& sText, bool Always) {
  const bool Needs = Always || sText.contains(QLatin1Char(',')) || sText.contains(QLatin1Char('"')) ||
                     sText.contains(QLatin1Char('\n')) || sText.contains(QLatin1Char('\r'));
  if (!Needs) {
    return sText;
  }
  // Inner quotes are doubled before the outer ones are added: say "hi" becomes "say ""hi""".
  return QLatin1Char('"') + QString(sText).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool INSTTRACE_IsWritablePath(const QString& sPath) {
  // The folder test comes before the file tests, so an existing folder is refused whatever they
  // answer.
  return !sPath.isEmpty() && !QFileInfo(sPath).isDir() && (FILE_IsExistingFile(sPath) || FILE_CanCreateFile(sPath));
}

CInstTraceExportDialog::CInstTraceExportDialog(QWidget* pParent) : CDialog(pParent) {
  setObjectName(QStringLiteral("InstTraceExportDialog"));
  setWindowTitle(QStringLiteral("Export Instruction Trace Data"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/drive-download.png")));
  resize(328, 198);
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setContentsMargins(8, 8, 8, 10);
  auto* pCountGroup = new QGroupBox(QStringLiteral("Maximum Instruction Count"), this);
  pCountGroup->setObjectName(QStringLiteral("groupBoxInstCnt"));
  auto* pCountLayout = new QVBoxLayout(pCountGroup);
  pCountLayout->setSpacing(3);
  m_pInstCnt = new QLineEdit(QStringLiteral("1.2M"), pCountGroup);
  m_pInstCnt->setObjectName(QStringLiteral("editBoxInstCnt"));
  auto* pHint = new QLabel(QStringLiteral("    e.g:   4M,     2.2G,..."), pCountGroup);
  pHint->setObjectName(QStringLiteral("labelInstCnt"));
  pCountLayout->addWidget(m_pInstCnt);
  pCountLayout->addWidget(pHint);
  auto* pFileGroup = new QGroupBox(QStringLiteral("Output File"), this);
  pFileGroup->setObjectName(QStringLiteral("groupBox"));
  auto* pFileLayout = new QVBoxLayout(pFileGroup);
  pFileLayout->setContentsMargins(9, 10, 9, 9);
  auto* pFrame = new QFrame(pFileGroup);
  pFrame->setObjectName(QStringLiteral("frameFile"));
  pFrame->setFrameShape(QFrame::StyledPanel);
  pFrame->setFrameShadow(QFrame::Sunken);
  auto* pRow = new QHBoxLayout(pFrame);
  pRow->setSpacing(0);
  pRow->setContentsMargins(0, 0, 0, 0);
  m_pFile = new QLineEdit(pFrame);
  m_pFile->setObjectName(QStringLiteral("editBoxFile"));
  m_pFile->setFrame(false);
  auto* pSelect = new QToolButton(pFrame);
  pSelect->setObjectName(QStringLiteral("buttonSelectFile"));
  pSelect->setText(QStringLiteral("..."));
  pRow->addWidget(m_pFile);
  pRow->addWidget(pSelect);
  pFileLayout->addWidget(pFrame);
  m_pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_pButtons->setObjectName(QStringLiteral("buttonBox"));
  pLayout->addWidget(pCountGroup);
  pLayout->addWidget(pFileGroup);
  pLayout->addWidget(m_pButtons);
  connect(m_pButtons, &QDialogButtonBox::accepted, this, &CInstTraceExportDialog::accept);
  connect(m_pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(pSelect, &QToolButton::clicked, this, &CInstTraceExportDialog::OnButtonSelectFileClicked);
  m_pValidateTimer = new CTimer(this);
  // Single shot, restarted at the end of its own handler: the 100 ms count from the end of one
  // check to the start of the next, so slow file checks cannot pile up.
  m_pValidateTimer->setSingleShot(true);
  m_pValidateTimer->setInterval(100);
  connect(m_pValidateTimer, &QTimer::timeout, this, &CInstTraceExportDialog::OnValidateTimerTimeout);
  m_sDefaultDir = GetSettingValue(kSettingsGroups, QStringLiteral("DefaultDirectory")).toString();
}

// The folder is remembered after an accepted dialog, not after a cancelled one. Reading the path
// here still works because Qt deletes the child widgets later, in the QWidget base destructor.
CInstTraceExportDialog::~CInstTraceExportDialog() {
  if (result() == QDialog::Accepted && !GetFilePath().isEmpty()) {
    SetSettingValue(kSettingsGroups, QStringLiteral("DefaultDirectory"), QFileInfo(GetFilePath()).absolutePath());
  }
}

void CInstTraceExportDialog::SetMaxInstCountText(const QString& sText) { m_pInstCnt->setText(sText); }
QString CInstTraceExportDialog::GetFilePath() const { return m_pFile->text(); }
void CInstTraceExportDialog::SetFilePath(const QString& sPath) { m_pFile->setText(sPath); }

// With a maximum of 1000000, the text "1.2M" asks for 1200000 and gives 1000000, while "500k"
// gives 500000.
U64 CInstTraceExportDialog::GetMaxInstCount() const {
  const U64 Max = SYSVAR_GetValue(&SysVarTable[VAR_TRACE_MAX_INST_CNT]);
  const U64 Count = GetRequestedInstCount();
  return Count == 0 || Count > Max ? Max : Count;
}

U64 CInstTraceExportDialog::GetRequestedInstCount() const {
  const QString s = m_pInstCnt->text().trimmed();
  // The first character has to be a digit or a minus sign, so words that a number parser might
  // accept, such as "inf" or "nan", count as no number.
  if (s.isEmpty() || !(s[0].isDigit() || s[0] == QLatin1Char('-'))) {
    return 0;
  }
  bool Ok = false;
  const double v = TEXT_ParseDouble(s, UNIT_TABLE_SI, &Ok);
  // Written as a negated comparison so that NaN is caught along with zero, negative values and
  // fractions below 1.
  if (!Ok || !(v >= 1)) {
    return 0;
  }
  // Casting a double beyond the U64 range is undefined, so counts from 1.8e19 up become the
  // largest U64 instead.
  return v >= 1.8e19 ? ~0ull : static_cast<U64>(v);
}

QString CInstTraceExportDialog::GetDefaultFileName() const {
  return QStringLiteral("Tavro_Instruction_Trace_") + QDate::currentDate().toString(QStringLiteral("yyMMdd")) +
         QStringLiteral(".csv");
}

// When the remembered folder no longer takes a file, the bare file name is returned, which is
// relative to the current directory.
QString CInstTraceExportDialog::GetDefaultFilePath() const {
  const QString sDir = m_sDefaultDir.isEmpty() ? QDir::homePath() : m_sDefaultDir;
  const QString sPath = sDir + QLatin1Char('/') + GetDefaultFileName();
  return INSTTRACE_IsWritablePath(sPath) ? sPath : GetDefaultFileName();
}

bool CInstTraceExportDialog::Validate() {
  const bool Ok = INSTTRACE_IsWritablePath(GetFilePath());
  m_pButtons->button(QDialogButtonBox::Ok)->setEnabled(Ok);
  return Ok;
}

void CInstTraceExportDialog::OnValidateTimerTimeout() {
  Validate();
  m_pValidateTimer->start();
}

void CInstTraceExportDialog::showEvent(QShowEvent* pEvent) {
  // A path set through SetFilePath before the dialog is shown is kept; the default fills an empty
  // field only.
  if (m_pFile->text().isEmpty()) {
    m_pFile->setText(GetDefaultFilePath());
  }
  Validate();
  resize(QFontMetrics(GUI_GetFont(FONT_APP)).horizontalAdvance(QLatin1Char('0')) * 55, minimumSizeHint().height());
  CDialog::showEvent(pEvent);
  if (parentWidget()) {
    move(parentWidget()->mapToGlobal(parentWidget()->rect().center()) - rect().center());
  }
  m_pValidateTimer->start();
}

void CInstTraceExportDialog::accept() {
  // Any answer but Yes leaves the dialog open with the path unchanged, so another name can be
  // chosen.
  if (FILE_IsExistingFile(GetFilePath()) && MSGBOX_AskOverwrite(QFileInfo(GetFilePath()).fileName()) != QMessageBox::Yes) {
    return;
  }
  CDialog::accept();
}

void CInstTraceExportDialog::OnButtonSelectFileClicked() {
  const QString s = GUI_GetSaveFileName(this, this, QStringLiteral("Export Instruction Trace Data"), GetFilePath(),
                                        QStringLiteral("CSV Files (*.csv);;All Files (*)"), true);
  // A cancelled file dialog returns an empty string and must not wipe the path already entered.
  if (!s.isEmpty()) {
    m_pFile->setText(s);
  }
  Validate();
}

// The result stays -1 until the commit has succeeded, so each failure on the way ends in the same
// return. A Limit of 0 writes the header alone: the 0 by which GetRequestedInstCount means every
// row has to become a real count before the call.
int CInstTraceExportDialog::Export(const QString& sPath, U64 Limit) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (U32 i = 0; i < CORE_GetNumProgramImageSegments(); i++) {
    CORE_IMAGE_SEGMENT Seg{};
    if (CORE_GetProgramImageSegment(i, &Seg) == 0 && Seg.Size > 0) {
      ANALYSIS_DisasmRange(Seg.LinkAddr, Seg.LinkAddr + Seg.Size, 0, nullptr);
    }
  }
  int Result = -1;
  // Written beside the file and put in its place once whole: a write that fails keeps
  // the file that was there.
  QSaveFile File(sPath);
  if (!INSTTRACE_IsWritablePath(sPath)) {
    LogError(Msg(kMsgInvalidPath));
  } else if (File.open(QIODevice::WriteOnly | QIODevice::Text)) {
    CStatusBar* pBar = CStatusBar::GetInstance();
    pBar->SetProgressMessage(Msg(kMsgExporting));
    // Progress counts blocks, not rows, so it advances in uneven steps when block sizes differ.
    pBar->StartProgress(0, static_cast<int>(m_aBlocks.size()));
    QStringList aHeader = {QStringLiteral("Timestamp[") + TimestampUnit() + QLatin1Char(']'), QStringLiteral("Address"),
                           QStringLiteral("Encoding"),  QStringLiteral("Length"),
                           QStringLiteral("Type"),      QStringLiteral("Opcode"),
                           QStringLiteral("Operands"),  QStringLiteral("Label"),
                           QStringLiteral("Source")};
    bool Ok = WriteLine(File, aHeader.join(QLatin1Char(',')));
    CInstrTraceWindow* pWindow = CInstrTraceWindow::FindInstance();
    ROW_STATE State;
    ELFWRAP_LOCK();
    U64 NumRows = 0;
    for (size_t k = 0; Ok && k < m_aBlocks.size() && NumRows < Limit; k++) {
      const CFuncBlock& b = m_aBlocks[k];
      // Empty blocks are left out before the separator is written, so they do not add blank lines.
      if (b.PCs.empty()) continue;
      // A blank line separates blocks. It is not counted in NumRows and so takes nothing from the
      // limit.
      if (k > 0) Ok = WriteLine(File, QString());
      for (size_t r = 0; Ok && r < b.PCs.size() && NumRows < Limit; r++, NumRows++) {
        U32 Flags = 0;
        const I64 Entry = b.FirstEntryIdx + static_cast<I64>(r);
        // The timestamp query takes an index one below the entry number: row 2 of a block with
        // FirstEntryIdx 11 is entry 13 and asks for 12. Without a trace window the column stays
        // empty.
        const QString sTime = pWindow ? pWindow->GetTimeStampDisplayStr(Entry - 1, false, Flags) : QString();
        QStringList f = RowFields(b.PCs[r], r == 0, State);
        QString sLine = INSTTRACE_CsvField(sTime);
        for (int i = 0; i < f.size(); i++) {
          const bool Always = i == 5 || (i == 7 && !f[i].isEmpty());  // Operands and a source text
          sLine += QLatin1Char(',') + INSTTRACE_CsvField(f[i], Always);
        }
        Ok = WriteLine(File, sLine);
      }
      pBar->SetProgressValue(static_cast<int>(k));
      // Lets the progress bar repaint during a long export. User input is excluded so that no
      // click can change the dialog or start another action while the loop walks m_aBlocks.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
    }
    pBar->EndProgress();
    // A failed write has ended both loops through Ok, so a partial file gets no commit and the
    // temporary one is dropped.
    if (Ok && File.commit()) {
      Result = 0;
    } else {
      File.cancelWriting();
    }
  }
  QApplication::restoreOverrideCursor();
  return Result;
}
