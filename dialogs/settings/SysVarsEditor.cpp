/*
 * Shows variables as table rows and turns a changed Value cell into a set variable and a performed
 * command. Typing, the drop-down menu and the reset button all write the Value cell, whose
 * itemChanged signal leads to OnItemTextChanged, where the command is performed. m_IsFilling mutes
 * that handler while the code itself writes cells. Sorting moves rows, so a row is tied to its
 * variable by the text of its Name cell and not by its position in m_aIndexes.
 */
#include "dialogs/settings/SysVarsEditor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>

#include <memory>

#include "base/SysVars.h"
#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "commands/EditActionIds.h"
#include "gui/Menus.h"
#include "gui/Theme.h"

namespace {

// Indexed by the COLUMNS enum, so both must keep the same order.
const char* const kHeaderTexts[CSysVarsEditor::COL_COUNT] = {"Name",  "Preference", "Value",
                                                              "Reset", "Range",      "Description"};

// Guards the accesses to SysVarTable; it also rejects the -1 that GetSysVarIndex returns for no
// match.
bool IsTableIndex(int Index) { return Index >= 0 && Index < SYSVAR_COUNT; }

// A text cell that sorts by code points, as variable names are compared, not by the
// locale's collation (which would put "_" before letters).
class CCodePointItem : public QTableWidgetItem {
public:
  explicit CCodePointItem(const QString& sText) : QTableWidgetItem(sText) {}
  // Compares character values: "VARB" sorts before "VAR_A", as "B" is 0x42 and "_" is 0x5F. The
  // leading space that CreateTextItem adds is in both texts and changes nothing.
  bool operator<(const QTableWidgetItem& Other) const override {
    return text().compare(Other.text(), Qt::CaseSensitive) < 0;
  }
};

}  // namespace

CSysVarsEditor::CSysVarsEditor(QWidget* pParent) : QTableWidget(pParent) {
  setColumnCount(COL_COUNT);
  QStringList Headers;
  for (const char* sText : kHeaderTexts) {
    Headers << QCoreApplication::translate("SysVarsEditor", sText);
  }
  setHorizontalHeaderLabels(Headers);
  setObjectName(QStringLiteral("SysVarsEditor"));
  resize(760, 218);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setAutoFillBackground(true);
  setFrameShape(QFrame::Box);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTextElideMode(Qt::ElideNone);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  horizontalHeader()->setDefaultSectionSize(120);
  horizontalHeader()->setMinimumSectionSize(32);
  verticalHeader()->setVisible(false);

  ACTION_LinkWidgetActions(this);

  setSortingEnabled(false);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setHighlightSections(false);
  // Row and header heights follow the application font: a line height of 16 gives rows of 23 and a
  // header of 26 pixels.
  const int LineHeight = GUI_GetLineHeight(FONT_APP);
  verticalHeader()->setDefaultSectionSize(LineHeight + 7);
  horizontalHeader()->setFixedHeight(LineHeight + 10);
  // The column is hidden but FillTable still fills it, so showing it needs no refill.
  setColumnHidden(COL_RANGE, true);

  connect(this, &QTableWidget::itemChanged, this, &CSysVarsEditor::OnItemTextChanged);
  connect(this, &QTableWidget::cellActivated, this, &CSysVarsEditor::OnItemActivated);
  connect(this, &QTableWidget::currentCellChanged, this,
          [this](int Row, int Col, int, int) { OnCurrentItemChanged(Row, Col); });
  setColumnHidden(COL_PREFERENCE, true);
  setColumnHidden(COL_NAME, false);
  setColumnHidden(COL_DESCRIPTION, false);
  horizontalHeader()->setSectionResizeMode(COL_VALUE, QHeaderView::Interactive);
}

void CSysVarsEditor::SetSysVarList(const QList<I32>& aIndexes) {
  m_aIndexes = aIndexes;
  FillTable();
  resizeColumnsToContents();
  horizontalHeader()->setSectionResizeMode(COL_RESET, QHeaderView::Fixed);
  // Narrows the Reset column to 70 percent of its fitted width, 40 becoming 28. This has to follow
  // resizeColumnsToContents, which would overwrite it.
  setColumnWidth(COL_RESET, static_cast<int>(columnWidth(COL_RESET) * 0.7));
  // In a table that sorts, a changed indicator also sorts the rows; otherwise it only marks the
  // column and the rows stay in list order.
  horizontalHeader()->setSortIndicator(COL_NAME, Qt::AscendingOrder);
}

// The rows are filled unsorted, so that every cell lands in the row of its variable;
// a table that sorts orders them once they are complete.
void CSysVarsEditor::FillTable() {
  const bool IsSorting = isSortingEnabled();
  setSortingEnabled(false);
  // Writing the cells raises itemChanged; without this flag, filling the table would perform a
  // command for its variables.
  m_IsFilling = true;
  // clearContents deletes the items, so the pointer to the current one must be dropped first.
  m_pCurrentItem = nullptr;
  m_MenuRow = -1;
  clearContents();
  setRowCount(static_cast<int>(m_aIndexes.size()));
  int DescriptionWidth = 0;
  for (int Row = 0; Row < rowCount(); ++Row) {
    const int Index = m_aIndexes[Row];
    // An index outside the variable table leaves its row empty. GetSysVarIndex gives -1 for such a
    // row, and the handlers then ignore it.
    if (!IsTableIndex(Index)) {
      continue;
    }
    const SYSVAR* pVar = &SysVarTable[Index];
    setItem(Row, COL_NAME, CreateTextItem(QLatin1String(pVar->sName)));
    setItem(Row, COL_PREFERENCE, CreateTextItem(QString::fromUtf8(pVar->sShortName)));
    setItem(Row, COL_VALUE, CreateValueItem(Index));
    // SetValueText finds the cell through the row, so the item must already be in place; the size
    // hint comes last because it measures the text.
    SetValueText(Row, SYSVAR_GetValueText(pVar));
    SetSizeHint(item(Row, COL_VALUE));
    setItem(Row, COL_RANGE, CreateTextItem(SYSVAR_GetValueRangeText(pVar)));
    QTableWidgetItem* pDescription = CreateTextItem(QString::fromUtf8(pVar->sDescription));
    setItem(Row, COL_DESCRIPTION, pDescription);
    DescriptionWidth = qMax(DescriptionWidth, pDescription->sizeHint().width());
    setCellWidget(Row, COL_RESET, CreateResetButton(Index));
  }
  setColumnWidth(COL_DESCRIPTION, DescriptionWidth);
  m_IsFilling = false;
  setSortingEnabled(IsSorting);
}

// Makes a read-only cell. The leading space sets the text off from the cell's edge, and
// GetSysVarIndex trims it off again.
QTableWidgetItem* CSysVarsEditor::CreateTextItem(const QString& sText) {
  auto* pItem = new CCodePointItem(QLatin1Char(' ') + sText);
  pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  pItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetSizeHint(pItem);
  return pItem;
}

QTableWidgetItem* CSysVarsEditor::CreateValueItem(int SysVarIndex) {
  auto* pItem = new QTableWidgetItem();
  Qt::ItemFlags Flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  // A selection variable cannot be typed into; OnItemActivated opens its menu of choices instead.
  if (!SYSVAR_IsSelection(&SysVarTable[SysVarIndex])) {
    Flags |= Qt::ItemIsEditable;
  }
  pItem->setFlags(Flags);
  pItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return pItem;
}

void CSysVarsEditor::SetSizeHint(QTableWidgetItem* pItem) {
  if (pItem == nullptr) {
    return;
  }
  const QFont Font = pItem->font();
  // resizeColumnsToContents takes this hint as the cell's width; the four extra digits leave some
  // room after the text.
  pItem->setSizeHint(QFontMetrics(Font).size(Qt::TextSingleLine, pItem->text() + QStringLiteral("0000")));
}

QWidget* CSysVarsEditor::CreateResetButton(int SysVarIndex) {
  // The cell widget is this holder, not the button, which is why GetResetButton searches its
  // children and OnResetButtonPressed compares the button's parent.
  auto* pHolder = new QWidget();
  auto* pLayout = new QHBoxLayout(pHolder);
  pLayout->setContentsMargins(0, 0, 0, 0);
  auto* pButton = new QPushButton(pHolder);
  pButton->setObjectName(QStringLiteral("buttonReset"));
  pButton->setIcon(GUI_GetIcon(QStringLiteral("reset-11.png")));
  pButton->setMaximumWidth(26);
  pButton->setFocusPolicy(Qt::NoFocus);
  pButton->setToolTip(QStringLiteral("Reset to default"));
  pButton->setEnabled(SYSVAR_IsModified(&SysVarTable[SysVarIndex]));
  pLayout->addWidget(pButton, 0, Qt::AlignCenter);
  connect(pButton, &QPushButton::clicked, this, &CSysVarsEditor::OnResetButtonPressed);
  return pHolder;
}

// Searches the whole variable table for the trimmed, case-sensitive name, so the Name cell must
// hold exactly the variable's name after its space.
int CSysVarsEditor::GetSysVarIndex(int Row) const {
  const QTableWidgetItem* pName = item(Row, COL_NAME);
  if (pName == nullptr) {
    return -1;
  }
  const QString sName = pName->text().trimmed();
  for (int Index = 0; Index < SYSVAR_COUNT; ++Index) {
    if (sName == QLatin1String(SysVarTable[Index].sName)) {
      return Index;
    }
  }
  return -1;
}

int CSysVarsEditor::FindRow(int SysVarIndex) const {
  for (int Row = 0; Row < rowCount(); ++Row) {
    // The test for a negative index matters: empty rows yield -1 too, and a search for -1 would
    // otherwise find one of them.
    if (SysVarIndex >= 0 && GetSysVarIndex(Row) == SysVarIndex) {
      return Row;
    }
  }
  return -1;
}

QPushButton* CSysVarsEditor::GetResetButton(int Row) const {
  QWidget* pHolder = cellWidget(Row, COL_RESET);
  return pHolder != nullptr ? pHolder->findChild<QPushButton*>() : nullptr;
}

// Unless m_IsFilling is set, a changed text raises itemChanged and so sets the variable and
// performs its command. The menu and the reset button rely on this.
void CSysVarsEditor::SetValueText(int Row, const QString& sText) {
  if (QTableWidgetItem* pValue = item(Row, COL_VALUE)) {
    QString s = sText;
    pValue->setText(QLatin1Char(' ') + s.replace(QStringLiteral("&&"), QStringLiteral("&")));
  }
}

// The cell always ends showing the value as the variable's type prints it: a text
// that the variable refuses disappears, and the command is performed with the value
// the variable keeps.
void CSysVarsEditor::OnItemTextChanged(QTableWidgetItem* pItem) {
  if (pItem == nullptr || pItem->column() != COL_VALUE || m_IsFilling) {
    return;
  }
  const int Row = pItem->row();
  const int Index = GetSysVarIndex(Row);
  if (!IsTableIndex(Index)) {
    return;
  }
  SYSVAR* pVar = &SysVarTable[Index];
  const QString sTyped = TEXT_Unquote(pItem->text().trimmed());
  SYSVAR_SetFromText(pVar, sTyped.toUtf8().constData(), false);
  const QString sValue = SYSVAR_GetValueText(pVar);
  // Showing the accepted value changes the cell again; the flag keeps this handler from entering
  // itself.
  m_IsFilling = true;
  SetValueText(Row, sValue);
  m_IsFilling = false;
  const QString sName = QLatin1String(pVar->sName);
  // The value goes over as the variable holds it, a double quote at either end included.
  if (Index < SYSVAR_FIRST_PREF) {
    // The position in the variable table decides the command: indexes below SYSVAR_FIRST_PREF are
    // system variables, the rest preferences.
    ACTION_PerformWithArgs(EditCommandIds::ID_EDIT_SYSVAR, {sName, sValue});
  } else {
    ACTION_PerformWithArgs(EditCommandIds::ID_EDIT_PREFERENCE, {sName, sValue, QStringLiteral("1")});
  }
  if (QPushButton* pReset = GetResetButton(Row)) {
    pReset->setEnabled(SYSVAR_IsModified(pVar));
  }
}

void CSysVarsEditor::OnItemActivated(int Row, int Col) {
  const int Index = GetSysVarIndex(Row);
  if (Col == COL_VALUE && IsTableIndex(Index)) {
    if (SYSVAR_IsSelection(&SysVarTable[Index])) {
      OnDropDownMenuRequested(visualRect(model()->index(Row, COL_VALUE)), Index);
    } else {
      edit(model()->index(Row, COL_VALUE));
    }
  } else if (Col == COL_RESET) {
    if (QPushButton* pReset = GetResetButton(Row)) {
      // A disabled button ignores click(), so activating the Reset cell of an unmodified variable
      // does nothing.
      pReset->click();
    }
  }
}

void CSysVarsEditor::OnDropDownMenuRequested(QRect Rect, int ItemIndex) {
  if (!IsTableIndex(ItemIndex)) {
    return;
  }
  const QStringList Choices = SYSVAR_GetChoiceTexts(&SysVarTable[ItemIndex]);
  auto pMenu = std::make_unique<CPopupMenu>(QCursor::pos());
  pMenu->setMinimumWidth(Rect.width());
  for (QString sChoice : Choices) {
    // A menu takes a single "&" as a shortcut mark, so "R&D" is added as "R&&D"; SetValueText
    // makes it single again.
    pMenu->addAction(sChoice.replace(QLatin1Char('&'), QStringLiteral("&&")));
  }
  connect(pMenu.get(), &QMenu::triggered, this, &CSysVarsEditor::OnMenuItemSelected);
  if (!pMenu->isEmpty()) {
    // Valid only while the menu is open, so that OnMenuItemSelected writes to this row even if
    // another cell is current.
    m_MenuRow = FindRow(ItemIndex);
    MENU_Exec(pMenu.get(), viewport()->mapToGlobal(Rect.bottomLeft()));
    m_MenuRow = -1;
  }
}

// The choice goes to the row whose menu is open, else to the row of the current item.
void CSysVarsEditor::OnMenuItemSelected(QAction* pAction) {
  if (pAction == nullptr) {
    return;
  }
  int Row = m_MenuRow;
  if (Row < 0 && m_pCurrentItem != nullptr) {
    Row = m_pCurrentItem->row();
  }
  if (Row >= 0) {
    // Picking the choice already shown leaves the text unchanged, so no signal follows and no
    // command is performed.
    SetValueText(Row, pAction->text());
  }
}

// Null on a Reset cell, which holds a widget and no item.
void CSysVarsEditor::OnCurrentItemChanged(int Row, int Col) { m_pCurrentItem = item(Row, Col); }

void CSysVarsEditor::OnResetButtonPressed() {
  auto* pButton = qobject_cast<QPushButton*>(sender());
  if (pButton == nullptr) {
    return;
  }
  int Row = 0;
  // Looks the row up at click time, since sorting may have moved it. Without a match Row ends at
  // rowCount(), where GetSysVarIndex returns -1 and the check below leaves.
  while (Row < rowCount() && cellWidget(Row, COL_RESET) != pButton->parentWidget()) {
    ++Row;
  }
  const int Index = GetSysVarIndex(Row);
  QTableWidgetItem* pValue = item(Row, COL_VALUE);
  if (Row >= rowCount() || !IsTableIndex(Index) || pValue == nullptr) {
    return;
  }
  SYSVAR_ResetToDefault(Index);
  // Taken before the write to tell whether the text changes. If the cell already shows the
  // default, the handler is called directly, so the command is still performed and the button
  // updated.
  const QString sBefore = pValue->text();
  SetValueText(Row, SYSVAR_GetValueTextByIndex(Index));
  if (pValue->text() == sBefore) {
    OnItemTextChanged(pValue);  // an unchanged text raises no change of its own
  }
}

#include "moc_SysVarsEditor.cpp"
