// The Edit Memory Regions dialog.
#include "views/memory/MemMapConfigDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "base/AddrRanges.h"
#include "base/Log.h"
#include "base/MemoryMapReader.h"
#include "base/MessageCatalog.h"
#include "base/FilesAndPaths.h"
#include "base/NumberFormat.h"
#include "base/NumberParse.h"
#include "base/SettingsStore.h"
#include "commands/ActionRegistry.h"
#include "commands/ScriptHost.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/ElfReader.h"
#include "gui/GuiUtil.h"
#include "gui/Menus.h"
#include "gui/Theme.h"
#include "project/ProjectScriptEdit.h"
#include "target/Device.h"
#include "views/breakpoints/BreakpointRecords.h"
#include "views/memory/GenericMemoryDialog.h"
#include "views/memory/MemoryMap.h"

namespace {

// Edits a list of named address ranges in a three-column table and can write it to the project as
// command lines. Two parallel lists, m_Regions and m_Names, hold the data, and the same index in
// both means the same region and the same table row. The add, remove and import paths change the
// lists first and then let _UpdateTable rebuild the table from them, while typed cells come back
// through OnTableCellEditingDone. showEvent copies both lists and reject puts the copies back, so
// Cancel undoes what was done while the dialog was open. Closing with Save merely records the
// button; writing the project is a separate call to SaveToProject.
constexpr U32 kShtProgbits = 1;
constexpr U32 kShtNobits = 8;
constexpr U64 kShfAlloc = 0x2;
constexpr int kMsgMemoryMapSaved = 185;

const QStringList& MemMapSettingsGroups() {
  static const QStringList s_Groups{QStringLiteral("AppData"), QStringLiteral("MemMapConfigDialog")};
  return s_Groups;
}

// Optional blanks, an optional sign, then decimal digits or "0x" and
// hexadecimal digits, up to the first other character; 0 without digits.
I64 ParseSignedInt(const char* s) {
  while (*s == ' ' || *s == '\t') {
    ++s;
  }
  const bool IsNegative = *s == '-';
  if (*s == '-' || *s == '+') {
    ++s;
  }
  int Base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    Base = 16;
    s += 2;
  }
  // The sum is unsigned so that an address with its top bit set, such as 0xFFFFFFFF80000000, can
  // be collected without signed overflow.
  U64 Value = 0;
  for (;; ++s) {
    int Digit = -1;
    if (*s >= '0' && *s <= '9') {
      Digit = *s - '0';
    } else if (Base == 16 && ((*s | 0x20) >= 'a' && (*s | 0x20) <= 'f')) {
      // Setting bit 0x20 folds upper case to lower case: 'B' (0x42) becomes 'b' (0x62), which
      // gives 1 + 10 = 11.
      Digit = (*s | 0x20) - 'a' + 10;
    }
    if (Digit < 0) {
      break;
    }
    Value = Value * static_cast<U64>(Base) + static_cast<U64>(Digit);
  }
  // For "-0x10" the loop leaves 16 in Value and the result is -16. ImportFile casts the result
  // back to U64, so a large hexadecimal address comes through with its bits unchanged.
  return IsNegative ? -static_cast<I64>(Value) : static_cast<I64>(Value);
}

// Shared by the Size column and the project lines, so both show a number in the same form.
QString HexArg(U64 v) { return TEXT_FormatHex(v, 0, true); }

}  // namespace

// Checks the Unicode category, so tabs and line breaks are refused along with the other control
// characters. An empty name passes. AddRegion, cell editing and SaveToProject share this test.
bool MEMMAPDLG_IsValidName(const QString& sName) {
  for (const QChar c : sName) {
    if (c.category() == QChar::Other_Control) {
      return false;
    }
  }
  return true;
}

CMemMapConfigDialog::CMemMapConfigDialog(QWidget* pParent, Qt::WindowFlags Flags) : CDialog(pParent, Flags) {
  _BuildForm();
  GUI_SetupTableView(this);
  // The actions use a shortcut context tied to a widget and its children. Adding them to the
  // dialog makes their keys work while the table or a button has the focus.
  for (QAction* p : m_apActions) {
    addAction(p);
  }
  // The first fill comes before cellChanged is connected; later fills rely on m_IsTableReady to
  // keep the slot quiet.
  _UpdateTable();
  // The buttons are connected one by one, not through the box's accepted and rejected signals,
  // because Save and Ok both accept and the owner has to tell them apart by GetClosingButton.
  connect(m_pButtonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
          &CMemMapConfigDialog::OnButtonSaveToProjectClicked);
  connect(m_pButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CMemMapConfigDialog::OnButtonOkClicked);
  connect(m_pButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CMemMapConfigDialog::OnButtonCancelClicked);
  connect(m_pTable, &QTableWidget::customContextMenuRequested, this, &CMemMapConfigDialog::OnContextMenuRequested);
  connect(m_pTable, &QTableWidget::cellChanged, this, &CMemMapConfigDialog::OnTableCellEditingDone);
  for (int i = 0; i < NUM_ACTIONS; ++i) {
    connect(m_apActions[i], &QAction::triggered, this, &CMemMapConfigDialog::OnActionTriggered);
    connect(m_apButtons[i], &QToolButton::pressed, this, &CMemMapConfigDialog::OnActionButtonPressed);
  }
  m_sLastImportDir = GetSettingValue(MemMapSettingsGroups(), QStringLiteral("DefaultDir")).toString();
  // The project's folder is the fallback when no import folder was stored. Without a project the
  // path stays empty.
  if (m_sLastImportDir.isEmpty() && !SCRIPT_GetProjectFilePath().isEmpty()) {
    m_sLastImportDir = QFileInfo(SCRIPT_GetProjectFilePath()).absolutePath();
  }
}

CMemMapConfigDialog::~CMemMapConfigDialog() {
  // The folder is written back here, whichever way the dialog was closed, so an import followed by
  // Cancel still updates it.
  SetSettingValue(MemMapSettingsGroups(), QStringLiteral("DefaultDir"), m_sLastImportDir);
}

void CMemMapConfigDialog::_BuildForm() {
  setObjectName(QStringLiteral("MemMapConfigDialog"));
  setWindowTitle(QStringLiteral("Edit Memory Regions"));
  resize(502, 366);
  struct ACTION_ROW {
    const char* sName;
    const char* sText;
    const char* sShortcut;
    const char* sToolTip;
    const char* sIcon;
    const char* sButton;
    const char* sButtonText;
  };
  // The rows must stand in the order of the ACTION_ enum: the loop below uses one index for the
  // row, the action and the button, and OnActionTriggered picks the action by that enum.
  static const ACTION_ROW s_aRows[NUM_ACTIONS] = {
      {"actionAdd", "&Add", "+", "Add", "table-insert-row.png", "buttonAdd", " &Add "},
      {"actionRemove", "&Remove", "Del", "", "table-delete-row.png", "buttonRemove", " &Remove "},
      {"actionRemoveAll", "R&emove All", "Alt+Del", "", "broom.png", "buttonRemoveAll", "R&emove All"},
      {"actionImport", "&Import...", "", "", "folder-open-table.png", "buttonImport", "&Import..."},
      {"actionLoadDefault", "&Load Default Regions", "", "Load defaults regions", "reset-program.png",
       "buttonLoadDefault", "  Load Default Regions  "},
  };
  auto* pLayout = new QVBoxLayout(this);
  auto* pFrame = new QFrame(this);
  pFrame->setObjectName(QStringLiteral("frame"));
  pFrame->setFrameShape(QFrame::NoFrame);
  auto* pFrameLayout = new QVBoxLayout(pFrame);
  pFrameLayout->setContentsMargins(0, 0, 0, 0);
  m_pTable = new QTableWidget(0, 3, pFrame);
  m_pTable->setObjectName(QStringLiteral("tableWidget"));
  m_pTable->setFocusPolicy(Qt::WheelFocus);
  m_pTable->setContextMenuPolicy(Qt::CustomContextMenu);
  m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pTable->setSortingEnabled(false);
  m_pTable->setHorizontalHeaderLabels(
      {QStringLiteral("Region Name"), QStringLiteral("Base Address"), QStringLiteral("Size")});
  QHeaderView* pHeader = m_pTable->horizontalHeader();
  pHeader->setDefaultSectionSize(60);
  pHeader->setStretchLastSection(true);
  pHeader->setHighlightSections(false);
  pHeader->setFixedHeight(GUI_GetLineHeight(FONT_ITEM_NAME) + 7);
  m_pTable->verticalHeader()->hide();
  // Name and value cells use different fonts, so the row height follows the taller one.
  m_pTable->verticalHeader()->setDefaultSectionSize(
      std::max(GUI_GetLineHeight(FONT_ITEM_NAME), GUI_GetLineHeight(FONT_ITEM_VALUE)) + 3);
  for (int c = 0; c < 3; ++c) {
    // With the width of 502 set above, each column gets (502 - 20) / 3 = 160 pixels; the last one
    // then stretches over what remains.
    m_pTable->setColumnWidth(c, (width() - 20) / 3);
  }
  QPalette Palette = m_pTable->palette();
  Palette.setColor(QPalette::Highlight, GUI_GetSelectionColor(true));
  Palette.setColor(QPalette::HighlightedText, GUI_GetSelectionTextColor(true));
  m_pTable->setPalette(Palette);
  pFrameLayout->addWidget(m_pTable);
  pLayout->addWidget(pFrame);

  auto* pTools = new QFrame(this);
  pTools->setObjectName(QStringLiteral("frameToolButtons"));
  auto* pToolsLayout = new QHBoxLayout(pTools);
  pToolsLayout->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < NUM_ACTIONS; ++i) {
    const ACTION_ROW& r = s_aRows[i];
    const QIcon Icon(QStringLiteral(":/Resources/Icons/") + QLatin1String(r.sIcon));
    auto* pAction = new QAction(Icon, QLatin1String(r.sText), this);
    pAction->setObjectName(QLatin1String(r.sName));
    // An empty string gives an empty key sequence, so Import and Load Default get no shortcut.
    pAction->setShortcut(QKeySequence(QLatin1String(r.sShortcut)));
    pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Without a tool tip of its own, a QAction offers its text, so an empty entry is not set.
    if (r.sToolTip[0]) {
      pAction->setToolTip(QLatin1String(r.sToolTip));
    }
    // The button is not bound to the action as its default action. It has its own text and icon
    // and reaches the action through OnActionButtonPressed, so a later change to the action's text
    // or enabled state does not carry over to the button.
    auto* pButton = new QToolButton(pTools);
    pButton->setObjectName(QLatin1String(r.sButton));
    pButton->setText(QLatin1String(r.sButtonText));
    pButton->setIcon(Icon);
    pButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (i == ACTION_IMPORT) {
      pButton->setToolTip(QStringLiteral("Import Menvo Memory Map"));
    }
    pToolsLayout->addWidget(pButton);
    m_apActions[i] = pAction;
    m_apButtons[i] = pButton;
  }
  pToolsLayout->addStretch();
  pLayout->addWidget(pTools);
  auto* pLine = new QFrame(this);
  pLine->setObjectName(QStringLiteral("line"));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  pLayout->addWidget(pLine);
  auto* pButtons = new QFrame(this);
  pButtons->setObjectName(QStringLiteral("frameButtons"));
  auto* pButtonsLayout = new QHBoxLayout(pButtons);
  pButtonsLayout->setContentsMargins(0, 0, 0, 0);
  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                      Qt::Horizontal, pButtons);
  m_pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  QPushButton* pSave = m_pButtonBox->button(QDialogButtonBox::Save);
  pSave->setText(QStringLiteral("  Save to Project  "));
  pSave->setToolTip(QStringLiteral("Save configuration to project file"));
  m_pButtonBox->button(QDialogButtonBox::Ok)->setToolTip(QStringLiteral("Accept configuration and close dialog"));
  m_pButtonBox->button(QDialogButtonBox::Ok)->setDefault(true);
  m_pButtonBox->button(QDialogButtonBox::Cancel)->setToolTip(QStringLiteral("Reject configuration"));
  pButtonsLayout->addWidget(m_pButtonBox);
  pLayout->addWidget(pButtons);
}

// ---------------------------------------------------------------------------
// The lists and the table

void CMemMapConfigDialog::_UpdateTable() {
  // setItem below emits cellChanged. While this flag is false OnTableCellEditingDone returns at
  // once; otherwise filling a cell would be taken for user input and start another rebuild.
  m_IsTableReady = false;
  int Row = m_pTable->currentRow();
  m_pTable->clearContents();
  m_pTable->setRowCount(static_cast<int>(m_Regions.size()));
  // Keeps the selection near its old place. If the last of three rows (2) was removed, min(2, 1)
  // selects row 1; with no regions the result is -1 and nothing is selected.
  Row = std::min(std::max(Row, 0), static_cast<int>(m_Regions.size()) - 1);
  const int Digits = BREAK_GetAddrDigits();
  for (int i = 0; i < m_Regions.size(); ++i) {
    const MEM_REGION& r = m_Regions[i];
    QTableWidgetItem* apItems[3] = {new QTableWidgetItem(), new QTableWidgetItem(), new QTableWidgetItem()};
    apItems[0]->setFont(GUI_GetFont(FONT_ITEM_NAME));
    apItems[1]->setFont(GUI_GetFont(FONT_ITEM_VALUE));
    apItems[2]->setFont(GUI_GetFont(FONT_ITEM_VALUE));
    // A region without extent keeps its row, with blank cells, so that row numbers still match the
    // list indexes. Its name and start remain in the lists.
    if (r.Size != 0) {
      apItems[0]->setText(m_Names.value(i));
      apItems[1]->setText(TEXT_FormatHex(r.Start, Digits, false, true));
      apItems[2]->setText(HexArg(r.Size));
    }
    for (int c = 0; c < 3; ++c) {
      m_pTable->setItem(i, c, apItems[c]);
    }
  }
  if (Row >= 0) {
    m_pTable->selectRow(Row);
  }
  m_IsTableReady = true;
}

bool CMemMapConfigDialog::AddRegion(const QString& sName, U64 Start, U64 Size) {
  if (!MEMMAPDLG_IsValidName(sName)) {
    LogWarning(QStringLiteral("Memory region name refused: it holds a control character."));
    return false;
  }
  // The unsigned sum shows whether the range wraps: 0xFFFFFFFFFFFFF000 + 0x2000 gives 0x1000,
  // which is not above the start, so the size is stored as 0.
  m_Regions.append({Start, Start + Size > Start ? Size : 0});
  m_Names.append(sName);
  _UpdateTable();
  return true;
}

void CMemMapConfigDialog::RemoveAll() {
  m_Regions.clear();
  m_Names.clear();
  _UpdateTable();
}

void CMemMapConfigDialog::AddMemoryMapRegions() {
  const int Count = MEMMAP_GetRegionCount(REGION_SEGMENT);
  for (int i = 0; i < Count; ++i) {
    MEMORY_REGION Region{};
    // A return of 0 means the region was filled in; other entries are skipped. A segment whose
    // name AddRegion refuses is left out and the loop goes on.
    if (MEMMAP_GetRegion(REGION_SEGMENT, i, &Region) == 0) {
      AddRegion(MEMMAP_GetSegmentName(Region), Region.Start, Region.Size);
    }
  }
}

void CMemMapConfigDialog::AddAutoRegions() {
  const CDevice* pDevice = CDevice::GetInstance();
  for (int i = 0; i < pDevice->GetNumFlashAreas(); i++) {
    const DEVICE_AREA& a = pDevice->GetFlashAreas()[i];
    AddRegion(QStringLiteral("FLASH%1 (auto)").arg(i), a.Addr, a.Size);
  }
  for (int i = 0; i < pDevice->GetNumRamAreas(); i++) {
    const DEVICE_AREA& a = pDevice->GetRamAreas()[i];
    AddRegion(QStringLiteral("RAM%1 (auto)").arg(i), a.Addr, a.Size);
  }
}

void CMemMapConfigDialog::AddElfRegions() {
  const ELF_FILE* pFile = ELF_GetProgramFile();
  // Without an open program, or while it is being closed, the list stays as it is.
  if (!pFile || ELF_IsClosing()) {
    return;
  }
  QAddrRanges Ranges;
  // Section 0 of an ELF file is the reserved null entry, so the walk starts at 1.
  for (U32 n = 1; n < ELF_GetNumSections(pFile); n++) {
    const U32 Type = ELF_GetSectionType(pFile, n);
    const U64 Addr = ELF_GetSectionAddr(pFile, n);
    U64 Size = ELF_GetSectionSize(pFile, n);
    // Keeps sections that occupy target memory: those with file contents and those without, such
    // as zero-initialised data. Debug sections lack the alloc flag and drop out here.
    if ((Type != kShtProgbits && Type != kShtNobits) || (ELF_GetSectionFlags(pFile, n) & kShfAlloc) == 0 ||
        Size == 0 || Size >= 0xFFFFFFFFull) {
      continue;
    }
    // Cuts the section so that its end cannot wrap. At 0xFFFFFFFFFFFFFF00 a size of 0x200 becomes
    // 0xFF, and AddRegion then keeps the extent instead of storing 0.
    Size = std::min<U64>(Size, ~U64{0} - Addr);
    Ranges.append({Addr, Size});
  }
  UTIL_MergeAddressRanges(Ranges, 0);
  // The number in the name counts merged ranges, not ELF sections.
  for (int j = 0; j < Ranges.size(); ++j) {
    AddRegion(QStringLiteral("Region%1 (ELF)").arg(j), Ranges[j].Start, Ranges[j].Size);
  }
}

void CMemMapConfigDialog::ImportFile(const QString& sPath) {
  // The deleter frees the document on each of the early returns below. Attribute pointers are used
  // while it is still alive.
  std::unique_ptr<MXML_DOCUMENT, void (*)(MXML_DOCUMENT*)> pDoc(MXML_ReadFile(sPath.toLocal8Bit().constData()),
                                                                  MXML_FreeDocument);
  if (!pDoc || !pDoc->pRoot) {
    return;
  }
  for (const MXML_NODE* p = pDoc->pRoot->pFirstChild; p; p = p->pNext) {
    // Matches a part of the element name, so a prefixed name is accepted too. Any other element
    // ends the import, and the segments appended before it stay in the list.
    if (!QByteArray(p->acName).contains("MemorySegment")) {
      return;
    }
    const char* asValues[3] = {};
    static const char* const s_asAttrs[3] = {"start", "size", "name"};
    // All three attributes are fetched before anything is appended, so an incomplete segment adds
    // nothing.
    for (int i = 0; i < 3; ++i) {
      asValues[i] = MXML_GetAttribute(p, s_asAttrs[i]);
      if (!asValues[i]) {
        LogWarning(QStringLiteral("Cannot parse segment description. '%1' attribute expected but missing.")
                       .arg(QLatin1String(s_asAttrs[i])));
        return;
      }
    }
    AddRegion(QString::fromUtf8(asValues[2]), static_cast<U64>(ParseSignedInt(asValues[0])),
              static_cast<U64>(ParseSignedInt(asValues[1])));
  }
}

// Works from the lists, not from the table's text, and does not close the dialog. The success
// message is logged after the merge, so a failed merge returns false without it.
bool CMemMapConfigDialog::SaveToProject() {
  const int Id = ACTION_FindIdByCommandName(QStringLiteral("Target.AddMemorySegment"));
  QStringList Lines;
  for (int i = 0; i < m_Regions.size(); ++i) {
    // Names are checked on entry; a line never carries one that could break out of its quotes.
    if (MEMMAPDLG_IsValidName(m_Names.value(i))) {
      Lines << PROJECT_FormatCommandLine(Id, {m_Names.value(i), HexArg(m_Regions[i].Start), HexArg(m_Regions[i].Size)});
    }
  }
  if (!PROJECT_MergeCommands(SCRIPT_GetProjectFilePath(), false, Lines, PROJECT_GetMemorySegmentCommandNames())) {
    return false;
  }
  LogInfo(QString::fromUtf8(MSG_Format(kMsgMemoryMapSaved, nullptr, 0)));
  return true;
}

// ---------------------------------------------------------------------------
// Slots

void CMemMapConfigDialog::OnButtonSaveToProjectClicked() {
  // Recorded before accept(), so that code reacting to the dialog's closing already reads the
  // right button.
  m_ClosingButton = QDialogButtonBox::Save;
  accept();
}

void CMemMapConfigDialog::OnButtonOkClicked() {
  m_ClosingButton = QDialogButtonBox::Ok;
  accept();
}

void CMemMapConfigDialog::OnButtonCancelClicked() {
  m_ClosingButton = QDialogButtonBox::Cancel;
  reject();
}

// Escape and the window's close button arrive here as well as Cancel, which is why the restore
// sits here and not in the Cancel slot.
void CMemMapConfigDialog::reject() {
  m_Regions = m_RegionsBackup;
  m_Names = m_NamesBackup;
  _UpdateTable();
  CDialog::reject();
}

void CMemMapConfigDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  // Taken at show time, so regions the owner added beforehand belong to the state that Cancel
  // restores.
  m_RegionsBackup = m_Regions;
  m_NamesBackup = m_Names;
  _UpdateTable();
  m_pTable->setCurrentCell(0, 0);
}

// Writes one typed cell back to the lists. Input that fails its check leaves the list unchanged,
// and the rebuild at the end puts the stored value back in the cell.
void CMemMapConfigDialog::OnTableCellEditingDone(int Row, int Col) {
  if (!m_IsTableReady || Row < 0 || Row >= m_Regions.size()) {
    return;
  }
  const QTableWidgetItem* pItem = m_pTable->item(Row, Col);
  // The text is copied because _UpdateTable deletes the table's items, pItem among them.
  const QString sText = pItem ? pItem->text() : QString();
  bool Ok = false;
  if (Col == 0) {
    if (MEMMAPDLG_IsValidName(sText)) {
      m_Names[Row] = sText;
    }
  } else if (Col == 1) {
    const U64 Value = static_cast<U64>(TEXT_ParseInteger(sText, 16, &Ok));
    if (Ok) {
      m_Regions[Row].Start = Value;
    }
  } else if (Col == 2) {
    const U64 Value = static_cast<U64>(TEXT_ParseInteger(sText, 0, &Ok));
    if (Ok) {
      m_Regions[Row].Size = Value;
    }
  }
  _UpdateTable();
}

void CMemMapConfigDialog::OnContextMenuRequested(const QPoint& Pos) {
  CPopupMenu Menu(this);
  // The menu shows the same action objects as the shortcuts use, so a choice ends in
  // OnActionTriggered without further wiring.
  for (QAction* p : m_apActions) {
    Menu.addAction(p);
  }
  // A scroll area reports this position in the coordinates of its viewport, so mapping from the
  // table itself would shift the menu by the header.
  Menu.exec(m_pTable->viewport()->mapToGlobal(Pos));
}

// Turns a button press into its action's trigger, so buttons, menu and shortcuts share one path.
void CMemMapConfigDialog::OnActionButtonPressed() {
  for (int i = 0; i < NUM_ACTIONS; ++i) {
    if (sender() == m_apButtons[i]) {
      m_apActions[i]->trigger();
    }
  }
}

void CMemMapConfigDialog::OnActionTriggered() {
  QObject* pSender = sender();
  if (pSender == m_apActions[ACTION_ADD]) {
    _AddFromDialog();
  } else if (pSender == m_apActions[ACTION_REMOVE_ALL]) {
    RemoveAll();
  } else if (pSender == m_apActions[ACTION_REMOVE]) {
    // The current row is -1 when nothing is selected, and then nothing is removed. Both lists must
    // lose the same index or names would move to other regions.
    const int Row = m_pTable->currentRow();
    if (Row >= 0 && Row < m_Regions.size()) {
      m_Regions.removeAt(Row);
    }
    if (Row >= 0 && Row < m_Names.size()) {
      m_Names.removeAt(Row);
    }
    _UpdateTable();
  } else if (pSender == m_apActions[ACTION_LOAD_DEFAULT]) {
    RemoveAll();
    // Under a main window the defaults come from the current memory map. With another parent, or
    // none, they are built from the device's areas and the program's sections.
    if (qobject_cast<QMainWindow*>(parentWidget())) {
      AddMemoryMapRegions();
    } else {
      AddAutoRegions();
      AddElfRegions();
    }
  } else if (pSender == m_apActions[ACTION_IMPORT]) {
    _Import();
  }
}

void CMemMapConfigDialog::_AddFromDialog() {
  auto pDialog = std::make_unique<CGenericMemoryDialog>(this);
  pDialog->Mode = GENMEMDLG_MODE_ADD_REGION;
  pDialog->SetFilePath(QString());
  // Accepting alone is not enough: the dialog must also report a result of 1 before its values are
  // read.
  if (pDialog->exec() == QDialog::Accepted && pDialog->GetResult() == 1) {
    AddRegion(pDialog->GetValueText(), pDialog->GetAddress(), pDialog->GetSize());
  }
}

void CMemMapConfigDialog::_Import() {
  const QString sPath =
      QFileDialog::getOpenFileName(GUI_GetMainWindow(), QStringLiteral("Import Menvo Memory Map"), m_sLastImportDir,
                                   FILE_GetXmlFileFilter() + QStringLiteral(";;") + FILE_GetAllFilesFilter());
  // A cancelled file dialog returns an empty path, and the remembered folder stays unchanged.
  if (sPath.isEmpty()) {
    return;
  }
  // Remembered before the file is read, so the next import opens in this folder even if this file
  // yields no segments.
  m_sLastImportDir = QFileInfo(sPath).absolutePath();
  ImportFile(sPath);
}

#include "moc_MemMapConfigDialog.cpp"
