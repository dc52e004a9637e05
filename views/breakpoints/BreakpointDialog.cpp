/*
 * Shows and edits the properties of one breakpoint in a form built in code. The constructor
 * creates the widgets, replaces the sample entries of the task and type lists with real ones and
 * connects the signals. SetBreakpoint copies a record into the widgets and keeps it; GetBreakpoint
 * builds a new record from the widgets and takes only the address and source location from the
 * kept one, so SetBreakpoint has to run first. OK stores the inputs in the settings before the
 * dialog closes. A click on the extra actions box resizes the dialog a moment later, through a
 * timer.
 */
#include "views/breakpoints/BreakpointDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "base/TextUtils.h"
#include "commands/ScriptConstants.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {

// Delay between a click on the extra actions box and the resize. A further click within it starts
// the delay again.
constexpr int SIZE_UPDATE_MS = 100;

const QStringList& BreakDialogSettingsGroup() {
  static const QStringList s_Group{QStringLiteral("AppData"), QStringLiteral("BreakpointDialog")};
  return s_Group;
}

// A free function has no tr() of its own. The translation context is "BreakpointDialog", without
// the C of the class name, so translations must be filed under that name.
QString Tr(const char* s) { return QCoreApplication::translate("BreakpointDialog", s); }

// The box belongs to its parent, which deletes it. The object name serves look-ups by name.
QGroupBox* Group(QWidget* pParent, const char* sName, const QString& sTitle) {
  auto* p = new QGroupBox(sTitle, pParent);
  p->setObjectName(QLatin1String(sName));
  return p;
}

// One row of the extra actions: a label and its edit field.
QLineEdit* AddTextRow(QFrame* pFrame, const char* sLayout, const char* sLabel, const QString& sText,
                      const char* sEdit, QLabel** ppLabel) {
  auto* pLayout = new QHBoxLayout(pFrame);
  pLayout->setObjectName(QLatin1String(sLayout));
  pLayout->setSpacing(4);
  pLayout->setContentsMargins(0, 0, 0, 0);
  // Label and field are children of the frame, so hiding the frame hides the whole row.
  auto* pLabel = new QLabel(sText, pFrame);
  pLabel->setObjectName(QLatin1String(sLabel));
  auto* pEdit = new QLineEdit(pFrame);
  pEdit->setObjectName(QLatin1String(sEdit));
  pLayout->addWidget(pLabel);
  pLayout->addWidget(pEdit);
  *ppLabel = pLabel;
  return pEdit;
}

// Used both to fill the type list and to find an entry in it, so the two texts agree.
// GetBreakpoint turns the shown text back into a value with CONST_ParseValue, so the display text
// has to stay one it can parse.
QString TypeText(I32 Type) { return QString::fromLatin1(CONST_GetDisplayText(CONST_GetBPTypeName(Type))); }

}  // namespace

CBreakpointDialog::CBreakpointDialog(QWidget* pParent, Qt::WindowFlags Flags) : CDialog(pParent, Flags) {
  // Must come first: everything below uses the widgets it creates.
  BuildForm();
  GUI_SetupTableView(this);
  SizeUpdateTimer = new QTimer(this);
  SizeUpdateTimer->setSingleShot(true);
  SizeUpdateTimer->setInterval(SIZE_UPDATE_MS);
  // The labels are not kept as members and are found by object name. The names must match those
  // given in BuildForm: findChild returns null for an unknown name, and the loops below use the
  // pointers unchecked.
  const QList<QLabel*> Labels = {findChild<QLabel*>(QStringLiteral("labelMsgBox")),
                                 findChild<QLabel*>(QStringLiteral("labelConsoleMsg")),
                                 findChild<QLabel*>(QStringLiteral("labelScriptCallback"))};
  // The three labels get the width of the widest, so the edit fields beside them start at the same
  // x position.
  int Width = 0;
  for (QLabel* p : Labels) {
    Width = qMax(Width, p->sizeHint().width());
  }
  for (QLabel* p : Labels) {
    p->setMinimumWidth(Width);
  }
  FillTaskFilter();
  FillPermittedTypes();
  // Height 0 asks for the smallest height the layout allows.
  resize(300, 0);
  // QGroupBox::clicked comes from the user only, not from setChecked. Code that sets the check
  // mark itself has to call ShowExtraActions, as SetBreakpoint does.
  connect(groupBoxExtraActions, &QGroupBox::clicked, this, &CBreakpointDialog::OnCheckBoxExtraActionsStateChanged);
  connect(checkBoxEnabled, &QCheckBox::stateChanged, this, &CBreakpointDialog::OnCheckBoxEnabledStateChanged);
  connect(SizeUpdateTimer, &QTimer::timeout, this, &CBreakpointDialog::OnSizeUpdateTimerTimeout);
  ShowExtraActions(groupBoxExtraActions->isChecked());
}

// Creates all widgets in one grid, row by row. Rows 5 and 7 are fixed gaps, row 8 takes up spare
// height so that the groups stay together at the top, and row 9 holds the buttons. Texts and list
// entries set here are partly samples that are replaced later.
void CBreakpointDialog::BuildForm() {
  setObjectName(QStringLiteral("BreakpointDialog"));
  // Only a starting size; the constructor sets its own at the end.
  resize(308, 520);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/breakpoint-edit.png")));
  setWindowTitle(Tr("Breakpoint Properties"));
  auto* pTop = new QGridLayout(this);
  pTop->setObjectName(QStringLiteral("gridLayout_2"));
  pTop->setContentsMargins(10, 10, 10, 10);
  pTop->setHorizontalSpacing(5);
  pTop->setVerticalSpacing(7);

  // Row 0: the location.
  groupBox = Group(this, "groupBox", Tr("Breakpoint"));
  QPalette Pal = groupBox->palette();
  // The white background is set for all three colour groups, otherwise the box would change colour
  // when the window loses focus or is disabled.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    Pal.setBrush(g, QPalette::Base, Qt::white);
    Pal.setBrush(g, QPalette::Window, Qt::white);
  }
  groupBox->setPalette(Pal);
  auto* pLoc = new QGridLayout(groupBox);
  pLoc->setObjectName(QStringLiteral("gridLayout"));
  pLoc->setHorizontalSpacing(12);
  pLoc->setVerticalSpacing(9);
  pLoc->setContentsMargins(8, 8, 8, 12);
  pLoc->setColumnStretch(0, 2);
  auto* pStatic = new QLabel(Tr("Location:"), groupBox);
  pStatic->setObjectName(QStringLiteral("labelLocationStatic"));
  // Sample text until SetBreakpoint puts in the real location.
  labelLocation = new QLabel(QStringLiteral("main.c: 200"), groupBox);
  labelLocation->setObjectName(QStringLiteral("labelLocation"));
  pLoc->addWidget(pStatic, 0, 0);
  pLoc->addWidget(labelLocation, 0, 1);
  pTop->addWidget(groupBox, 0, 0);

  // Row 1: state and permitted implementation.
  QFrame* pFrame = GUI_NewPlainFrame(this, "frame");
  auto* pGrid5 = new QGridLayout(pFrame);
  pGrid5->setObjectName(QStringLiteral("gridLayout_5"));
  pGrid5->setContentsMargins(0, 0, 0, 0);
  // Widths 4 to 7, the same ratio as the stretch factors in the row below, so the boxes of both
  // rows line up.
  pGrid5->setColumnStretch(0, 4);
  pGrid5->setColumnStretch(1, 7);
  QGroupBox* pState = Group(pFrame, "groupBoxState", Tr("State"));
  auto* pStateLayout = new QVBoxLayout(pState);
  pStateLayout->setObjectName(QStringLiteral("verticalLayout_9"));
  pStateLayout->setSpacing(5);
  pStateLayout->setContentsMargins(8, 8, 8, 8);
  checkBoxEnabled = new QCheckBox(Tr("Enabled"), pState);
  checkBoxEnabled->setObjectName(QStringLiteral("checkBoxEnabled"));
  pStateLayout->addWidget(checkBoxEnabled);
  QGroupBox* pType = Group(pFrame, "groupBoxType", Tr("Permitted Impl."));
  auto* pTypeLayout = new QHBoxLayout(pType);
  pTypeLayout->setObjectName(QStringLiteral("horizontalLayout"));
  pTypeLayout->setSpacing(5);
  pTypeLayout->setContentsMargins(8, 8, 8, 8);
  comboBoxType = new QComboBox(pType);
  comboBoxType->setObjectName(QStringLiteral("comboBoxType"));
  // Replaced by FillPermittedTypes, whose texts are the ones SetBreakpoint searches for.
  comboBoxType->addItems({Tr("Any"), Tr("Hard"), Tr("Soft")});
  pTypeLayout->addWidget(comboBoxType);
  pGrid5->addWidget(pState, 0, 0);
  pGrid5->addWidget(pType, 0, 1);
  pTop->addWidget(pFrame, 1, 0);

  // Row 2: skip count and task filter.
  QFrame* pFrame2 = GUI_NewPlainFrame(this, "frame_2");
  auto* pRow2 = new QHBoxLayout(pFrame2);
  pRow2->setObjectName(QStringLiteral("horizontalLayout_7"));
  pRow2->setContentsMargins(0, 0, 0, 0);
  QGroupBox* pSkip = Group(pFrame2, "groupBoxSkipCount", Tr("Skip #"));
  auto* pSkipLayout = new QVBoxLayout(pSkip);
  pSkipLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  pSkipLayout->setSpacing(5);
  pSkipLayout->setContentsMargins(8, 8, 8, 8);
  lineEditSkipCount = new QLineEdit(QStringLiteral("0"), pSkip);
  lineEditSkipCount->setObjectName(QStringLiteral("lineEditSkipCount"));
  checkBoxReloadSkip = new QCheckBox(Tr("Reload"), pSkip);
  checkBoxReloadSkip->setObjectName(QStringLiteral("checkBoxReloadSkip"));
  pSkipLayout->addWidget(lineEditSkipCount);
  pSkipLayout->addWidget(checkBoxReloadSkip);
  QGroupBox* pTask = Group(pFrame2, "groupBoxTaskFilter", Tr("Task"));
  auto* pTaskLayout = new QVBoxLayout(pTask);
  pTaskLayout->setObjectName(QStringLiteral("verticalLayout_4"));
  pTaskLayout->setSpacing(5);
  pTaskLayout->setContentsMargins(8, 8, 8, 8);
  comboBoxTaskFilter = new QComboBox(pTask);
  comboBoxTaskFilter->setObjectName(QStringLiteral("comboBoxTaskFilter"));
  // Editable, so that a task can be named that is not in the list.
  comboBoxTaskFilter->setEditable(true);
  // A sample entry, removed by FillTaskFilter.
  comboBoxTaskFilter->addItem(QStringLiteral("HP Task (2304)"));
  pTaskLayout->addWidget(comboBoxTaskFilter);
  // Takes the spare height below the combo box, as the skip group next to it is taller.
  pTaskLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  pRow2->addWidget(pSkip, 4);
  pRow2->addWidget(pTask, 7);
  pTop->addWidget(pFrame2, 2, 0);

  // Row 3: the condition.
  QGroupBox* pExpr = Group(this, "groupBoxExpression", Tr("Condition"));
  auto* pExprLayout = new QGridLayout(pExpr);
  pExprLayout->setObjectName(QStringLiteral("gridLayout_3"));
  pExprLayout->setSpacing(5);
  pExprLayout->setContentsMargins(8, 8, 8, 8);
  comboBoxExpression = new QComboBox(pExpr);
  comboBoxExpression->setObjectName(QStringLiteral("comboBoxExpression"));
  comboBoxExpression->setEditable(true);
  QFrame* pInner = GUI_NewPlainFrame(pExpr, "frameExpressionInner");
  auto* pInnerLayout = new QVBoxLayout(pInner);
  pInnerLayout->setObjectName(QStringLiteral("verticalLayout_3"));
  pInnerLayout->setSpacing(3);
  pInnerLayout->setContentsMargins(0, 0, 0, 0);
  pInnerLayout->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
  QFrame* pFrame3 = GUI_NewPlainFrame(pInner, "frame_3");
  auto* pRadios = new QHBoxLayout(pFrame3);
  pRadios->setObjectName(QStringLiteral("horizontalLayout_5"));
  pRadios->setContentsMargins(0, 0, 0, 0);
  // Both radio buttons have the same parent frame, which makes them exclude each other without a
  // QButtonGroup.
  radioButtonTriggerWhenTrue = new QRadioButton(Tr("Trigger when true"), pFrame3);
  radioButtonTriggerWhenTrue->setObjectName(QStringLiteral("radioButtonTriggerWhenTrue"));
  radioButtonTriggerWhenTrue->setChecked(true);
  radioButtonTriggerWhenChanged = new QRadioButton(Tr("Trigger on change"), pFrame3);
  radioButtonTriggerWhenChanged->setObjectName(QStringLiteral("radioButtonTriggerWhenChanged"));
  pRadios->addWidget(radioButtonTriggerWhenTrue);
  pRadios->addWidget(radioButtonTriggerWhenChanged);
  pInnerLayout->addWidget(pFrame3);
  pExprLayout->addWidget(comboBoxExpression, 0, 0);
  pExprLayout->addWidget(pInner, 1, 0);
  pTop->addWidget(pExpr, 3, 0);
  pTop->addItem(new QSpacerItem(10, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 5, 0);

  // Row 6: the extra actions.
  groupBoxExtraActions = Group(this, "groupBoxExtraActions", Tr(" Extra Actions"));
  // The check mark decides whether GetBreakpoint takes over the three texts. Qt also disables the
  // rows while it is off.
  groupBoxExtraActions->setCheckable(true);
  groupBoxExtraActions->setChecked(true);
  groupBoxExtraActions->setFlat(false);
  auto* pExtras = new QVBoxLayout(groupBoxExtraActions);
  pExtras->setObjectName(QStringLiteral("verticalLayout"));
  pExtras->setSpacing(5);
  pExtras->setContentsMargins(8, 8, 10, 8);
  // AddTextRow writes the label through its last argument without a null check, so it needs a
  // target. The constructor looks the labels up by name instead.
  QLabel* pLabel = nullptr;
  // Mind the names: frameMessageBox_2 holds the popup message, while frameMessageBox further down
  // holds the script callback.
  frameMessageBox_2 = GUI_NewPlainFrame(groupBoxExtraActions, "frameMessageBox_2");
  lineEditMsgBoxText = AddTextRow(frameMessageBox_2, "horizontalLayout_6", "labelMsgBox", Tr("Popup Message:"),
                                  "lineEditMsgBoxText", &pLabel);
  frameConsoleText = GUI_NewPlainFrame(groupBoxExtraActions, "frameConsoleText");
  lineEditConsoleText = AddTextRow(frameConsoleText, "horizontalLayout_3", "labelConsoleMsg",
                                   Tr("Console Message: "), "lineEditConsoleText", &pLabel);
  frameMessageBox = GUI_NewPlainFrame(groupBoxExtraActions, "frameMessageBox");
  lineEditScriptCallback = AddTextRow(frameMessageBox, "horizontalLayout_4", "labelScriptCallback",
                                      Tr("Script Callback:"), "lineEditScriptCallback", &pLabel);
  pExtras->addWidget(frameMessageBox_2);
  pExtras->addWidget(frameConsoleText);
  pExtras->addWidget(frameMessageBox);
  pTop->addWidget(groupBoxExtraActions, 6, 0);
  pTop->addItem(new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed), 7, 0);
  pTop->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 8, 0);

  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  pTop->addWidget(buttonBox, 9, 0);
  // QDialog::accept is virtual, so this connection reaches CBreakpointDialog::accept and the
  // settings are saved on OK.
  connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Each call places its second widget right after its first, so the calls form one chain and a
  // new widget has to be inserted by splitting a pair.
  setTabOrder(buttonBox, checkBoxEnabled);
  setTabOrder(checkBoxEnabled, comboBoxType);
  setTabOrder(comboBoxType, lineEditSkipCount);
  setTabOrder(lineEditSkipCount, comboBoxTaskFilter);
  setTabOrder(comboBoxTaskFilter, checkBoxReloadSkip);
  setTabOrder(checkBoxReloadSkip, comboBoxExpression);
  setTabOrder(comboBoxExpression, radioButtonTriggerWhenTrue);
  setTabOrder(radioButtonTriggerWhenTrue, radioButtonTriggerWhenChanged);
  setTabOrder(radioButtonTriggerWhenChanged, groupBoxExtraActions);
  setTabOrder(groupBoxExtraActions, lineEditMsgBoxText);
  setTabOrder(lineEditMsgBoxText, lineEditConsoleText);
  setTabOrder(lineEditConsoleText, lineEditScriptCallback);
}

// "none", then the tasks of the RTOS window's list, read again: "name (0xID)", the task the
// debugger shows marked with the arrow, its name as the item's data. Without a task list only
// "none" is offered; a typed task name is still taken.
void CBreakpointDialog::FillTaskFilter() {
  comboBoxTaskFilter->clear();
  // The empty data is what SetBreakpoint finds for a breakpoint without a task name.
  comboBoxTaskFilter->addItem(QStringLiteral("none"), QString());
  const BREAK_TASK_HOOKS* pTasks = BREAK_GetTaskList();
  if (pTasks == nullptr) {
    return;
  }
  // Refreshed before the count and the rows are read, so that both describe the same list.
  pTasks->pfUpdateTasks();
  const int n = pTasks->pfGetNumTasks();
  const int Active = pTasks->pfGetActiveRow();
  for (int Row = 0; Row < n; ++Row) {
    const QString sName = pTasks->pfGetTaskName(Row);
    const QString sId = TEXT_FormatHex(pTasks->pfGetTaskId(Row), BREAK_GetAddrDigits(), true, false, false);
    const QIcon Icon = Row == Active ? QIcon(GUI_GetPixmap(QStringLiteral("arrow-pc.png"), true)) : QIcon();
    // The text shows name and ID, such as "Idle (0x20001000)", but the data is the name alone.
    // SetBreakpoint searches the data, and GetBreakpoint cuts the ID off the text again.
    comboBoxTaskFilter->addItem(Icon, sName + QLatin1Char(' ') + TEXT_Parenthesize(sId), sName);
  }
}

// BP_TYPE_ANY goes first because SetBreakpoint falls back to index 0.
void CBreakpointDialog::FillPermittedTypes() {
  comboBoxType->clear();
  for (const I32 Type : {BP_TYPE_ANY, BP_TYPE_HARD, BP_TYPE_SOFT}) {
    comboBoxType->addItem(TypeText(Type));
  }
}

// Fills every widget from the record. May be called again for another breakpoint, but extra action
// texts that are empty in the new record leave their fields as they were.
void CBreakpointDialog::SetBreakpoint(const BP_RECORD& Bp) {
  groupBox->setTitle(Bp.IsDerived ? Tr("Derived Breakpoint") : Tr("Breakpoint"));
  labelLocation->setText(Bp.GetLocationDisplayText());
  // Case matters, as two conditions that differ only in case can mean different symbols. A
  // condition not in the list is shown as typed text and not added to it.
  const int Expr = comboBoxExpression->findText(Bp.Cond.Condition, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Expr >= 0) {
    comboBoxExpression->setCurrentIndex(Expr);
  } else {
    comboBoxExpression->setEditText(Bp.Cond.Condition);
  }
  const int Type = comboBoxType->findText(TypeText(static_cast<I32>(Bp.PermittedImpl)),
                                          Qt::MatchExactly | Qt::MatchCaseSensitive);
  // A type without an entry is shown as "any", the first one.
  comboBoxType->setCurrentIndex(Type >= 0 ? Type : 0);
  // Every state but disabled counts as enabled, and GetBreakpoint gives such a breakpoint back as
  // BP_STATE_ON.
  checkBoxEnabled->setChecked(Bp.State != BP_STATE_DISABLED);
  // Both buttons are set because Qt ignores unchecking the checked button of an exclusive pair.
  // With DoTriggerOnChange false, the first call may have no effect and the second one makes the
  // switch.
  radioButtonTriggerWhenChanged->setChecked(Bp.Cond.DoTriggerOnChange);
  radioButtonTriggerWhenTrue->setChecked(!Bp.Cond.DoTriggerOnChange);
  lineEditSkipCount->setText(QString::number(Bp.Cond.SkipCount));
  checkBoxReloadSkip->setChecked(Bp.Cond.DoReloadSkip);
  // Searches the items' data, the bare task name, as the shown text also holds the ID.
  const int Task = comboBoxTaskFilter->findData(Bp.Cond.TaskName, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Task >= 0) {
    comboBoxTaskFilter->setCurrentIndex(Task);
  } else {
    comboBoxTaskFilter->setEditText(Bp.Cond.TaskName);
  }
  const BP_EXTRA_ACTIONS& a = Bp.Actions;
  if (!a.ConsoleMsg.isEmpty()) {
    lineEditConsoleText->setText(a.ConsoleMsg);
  }
  if (!a.PopupMsg.isEmpty()) {
    lineEditMsgBoxText->setText(a.PopupMsg);
  }
  if (!a.ScriptCallback.isEmpty()) {
    lineEditScriptCallback->setText(a.ScriptCallback);
  }
  // One text is enough to check the box; with none it is unchecked and the rows are hidden.
  groupBoxExtraActions->setChecked(!a.ConsoleMsg.isEmpty() || !a.PopupMsg.isEmpty() || !a.ScriptCallback.isEmpty());
  // Kept for GetBreakpoint, which has no widget to read the address and source location from.
  Record = Bp;
  // The setChecked above sends no clicked signal, so the rows are shown or hidden here, without
  // the timer.
  ShowExtraActions(groupBoxExtraActions->isChecked());
}

// Starts from a new record, so a field that is not set here has its default value and not the one
// given to SetBreakpoint. IsDerived is such a field.
BP_RECORD CBreakpointDialog::GetBreakpoint() const {
  BP_RECORD b;
  b.Cond.Condition = comboBoxExpression->currentText();
  b.Cond.DoTriggerOnChange = radioButtonTriggerWhenChanged->isChecked();
  bool IsOk = false;
  // Decimal only. An empty text, "-1", "0x10" or a number too large for 32 bits fails to parse and
  // gives a skip count of 0.
  const U32 Skip = lineEditSkipCount->text().trimmed().toUInt(&IsOk, 10);
  b.Cond.SkipCount = IsOk ? Skip : 0;
  b.Cond.DoReloadSkip = checkBoxReloadSkip->isChecked();
  // Turns "Idle (0x20001000)" into "Idle": the part in parentheses goes, then simplified() drops
  // the space left at the end. A typed name without an ID passes through with its white space
  // tidied.
  const QString sTask =
      TEXT_RemoveDelimited(comboBoxTaskFilter->currentText(), QStringLiteral("()")).simplified();
  // "none" in any spelling of upper and lower case means no task filter, stored as an empty name.
  b.Cond.TaskName = sTask.toLower() == QLatin1String("none") ? QString() : sTask;
  // With the box unchecked the record gets no extra actions, although the fields still hold their
  // texts.
  if (groupBoxExtraActions->isChecked()) {
    b.Actions.ConsoleMsg = lineEditConsoleText->text();
    b.Actions.PopupMsg = lineEditMsgBoxText->text();
    b.Actions.ScriptCallback = lineEditScriptCallback->text();
  }
  b.Addr = Record.Addr;
  b.SrcLoc = Record.SrcLoc;
  b.State = checkBoxEnabled->isChecked() ? BP_STATE_ON : BP_STATE_DISABLED;
  // The type is read back from the shown text. A value with bit 0x8000 set is taken as
  // BP_TYPE_ANY.
  const I64 Type = CONST_ParseValue(comboBoxType->currentText());
  b.PermittedImpl = (Type & 0x8000) != 0 ? static_cast<U32>(BP_TYPE_ANY) : static_cast<U32>(Type);
  return b;
}

// Folds the extra actions box down to its title line or opens it again. It changes only the box;
// fitting the dialog around it is left to the caller.
void CBreakpointDialog::ShowExtraActions(bool IsShown) {
  groupBoxExtraActions->setFlat(!IsShown);
  frameConsoleText->setVisible(IsShown);
  frameMessageBox->setVisible(IsShown);
  // Folded, the height is 5% more than that of a check box, rounded down: 24 pixels give 25.
  // QWIDGETSIZE_MAX is Qt's value for no limit, so the open box follows its layout and the width
  // is free in both cases.
  const int h = IsShown ? QWIDGETSIZE_MAX : static_cast<int>(1.05 * checkBoxEnabled->sizeHint().height());
  groupBoxExtraActions->setFixedSize(QWIDGETSIZE_MAX, h);
}

// The current text goes first, and removeDuplicates keeps the first of equal entries. With "b"
// typed and "a", "b", "c" listed, the result is "b", "a", "c".
QStringList CBreakpointDialog::GetRecentExpressions() const {
  QStringList List{comboBoxExpression->currentText()};
  for (int i = 0; i < comboBoxExpression->count(); ++i) {
    List << comboBoxExpression->itemText(i);
  }
  List.removeDuplicates();
  return List;
}

// Stores the inputs as they stand: the skip count is the typed text, unchecked, and the extra
// action texts are saved even when their box is unchecked.
void CBreakpointDialog::SaveSettings() {
  SetSettingValue(BreakDialogSettingsGroup(), QStringLiteral("RecentExpressionsList"), GetRecentExpressions());
  SetSettingValue(BreakDialogSettingsGroup(), QStringLiteral("DoTriggerOnChange"), radioButtonTriggerWhenChanged->isChecked());
  SetSettingValue(BreakDialogSettingsGroup(), QStringLiteral("SkipCount"), lineEditSkipCount->text());
  // Despite the key's name this is the task's name, which the list entries carry as their data.
  SetSettingValue(BreakDialogSettingsGroup(), QStringLiteral("FilterTaskID"), comboBoxTaskFilter->currentData().toString());
  SetSettingValue(BreakDialogSettingsGroup(), QStringLiteral("ExtraActionMsgBoxText"), lineEditMsgBoxText->text());
  SetSettingValue(BreakDialogSettingsGroup(), QStringLiteral("ExtraActionConsoleText"), lineEditConsoleText->text());
  SetSettingValue(BreakDialogSettingsGroup(), QStringLiteral("ScriptCallback"), lineEditScriptCallback->text());
}

void CBreakpointDialog::accept() {
  // Done before the dialog closes, and only here, so Cancel leaves the settings unchanged.
  SaveSettings();
  QDialog::accept();
}

void CBreakpointDialog::showEvent(QShowEvent* pEvent) {
  // The base class handles the event first; the dialog is then moved over its parent each time it
  // is shown.
  CDialog::showEvent(pEvent);
  GUI_CenterOnParent(this);
}

// Only starts the timer. The layout is changed in the timeout handler, after the click has been
// fully handled.
void CBreakpointDialog::OnCheckBoxExtraActionsStateChanged() { SizeUpdateTimer->start(); }

void CBreakpointDialog::OnCheckBoxEnabledStateChanged() {}

void CBreakpointDialog::OnSizeUpdateTimerTimeout() {
  // Must come before the resizing, which depends on which rows are visible.
  ShowExtraActions(groupBoxExtraActions->isChecked());
  adjustSize();
  // 10 is less than the layout needs, so the dialog ends up at width 300 with the smallest height
  // that fits. Without it the dialog could keep spare height after folding.
  resize(300, 10);
  update();
}

#include "moc_BreakpointDialog.cpp"
