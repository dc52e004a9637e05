/*
 * Evaluates one expression at a time in a watch window embedded in a dialog, with an editable
 * combo box as input and history. Picking an entry, pressing Enter and showing the dialog all lead
 * to SetExpression(), which selects the text in the box, replaces the watched symbol and updates
 * the table at once. The constructor builds the widgets and the table before it restores history,
 * size and column widths; the destructor saves them while the table still exists.
 */
#include "views/symbols/QuickWatchDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeView>
#include <QVBoxLayout>

#include "base/SettingsStore.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"
#include "views/symbols/WatchWindow.h"

namespace {

// The object name is part of the settings path, so it must be set before RestoreSettings() and
// stay the same until SaveSettings(), or the stored values are not found again.
QStringList Groups(const QObject* pDialog) { return {QStringLiteral("AppData"), pDialog->objectName()}; }

}  // namespace

CQuickWatchDialog::CQuickWatchDialog(QWidget* pParent) : CDialog(pParent) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("QuickWatchDialog"));
  resize(487, 332);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/eye-lightning.png")));
  setWindowTitle(QStringLiteral("Quick Watch"));
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(4);
  verticalLayout->setContentsMargins(9, 9, 9, 9);
  // A maximum vertical policy keeps these widgets at their preferred height, so extra height goes
  // to the value table.
  const auto LabelPolicy = [](QWidget* w) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Maximum);
    p.setHeightForWidth(w->sizePolicy().hasHeightForWidth());
    w->setSizePolicy(p);
  };
  labelExpression = new QLabel(QStringLiteral("Expression:"), this);
  labelExpression->setObjectName(QStringLiteral("labelExpression"));
  LabelPolicy(labelExpression);
  comboBoxExpression = new QComboBox(this);
  comboBoxExpression->setObjectName(QStringLiteral("comboBoxExpression"));
  comboBoxExpression->setEditable(true);
  comboBoxExpression->setMaxCount(MAX_HISTORY);
  labelValue = new QLabel(QStringLiteral("Value:"), this);
  labelValue->setObjectName(QStringLiteral("labelValue"));
  LabelPolicy(labelValue);
  QuickWatch = new QFrame(this);
  QuickWatch->setObjectName(QStringLiteral("QuickWatch"));
  QuickWatch->setFocusPolicy(Qt::StrongFocus);
  QuickWatch->setFrameShape(QFrame::Panel);
  QuickWatch->setFrameShadow(QFrame::Sunken);
  frameButtons = new QFrame(this);
  frameButtons->setObjectName(QStringLiteral("frameButtons"));
  LabelPolicy(frameButtons);
  frameButtons->setFrameShape(QFrame::NoFrame);
  frameButtons->setFrameShadow(QFrame::Raised);
  auto* horizontalLayout = new QHBoxLayout(frameButtons);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 6, 0, 0);
  horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  buttonClose = new QPushButton(QStringLiteral("Close"), frameButtons);
  buttonClose->setObjectName(QStringLiteral("buttonClose"));
  horizontalLayout->addWidget(buttonClose);
  verticalLayout->addWidget(labelExpression);
  verticalLayout->addWidget(comboBoxExpression);
  verticalLayout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));
  verticalLayout->addWidget(labelValue);
  verticalLayout->addWidget(QuickWatch);
  verticalLayout->addWidget(frameButtons);
  GUI_SetupTableView(this);
  SetupValueTable();
  setTabOrder(comboBoxExpression, QuickWatch);
  setTabOrder(QuickWatch, buttonClose);
  setTabOrder(buttonClose, comboBoxExpression);
  connect(buttonClose, &QPushButton::clicked, this, &CQuickWatchDialog::OnButtonCloseClicked);
  // Typing alone evaluates nothing: activated covers a pick from the list, returnPressed a typed
  // expression.
  connect(comboBoxExpression, &QComboBox::activated, this, &CQuickWatchDialog::OnExpressionChanged);
  connect(comboBoxExpression->lineEdit(), &QLineEdit::returnPressed, this, &CQuickWatchDialog::OnExpressionChanged);
  if (Watch->GetView()) Watch->GetView()->viewport()->installEventFilter(this);
  // Has to come last, as it fills the combo box and resizes columns of the table's header.
  RestoreSettings();
}

CQuickWatchDialog::~CQuickWatchDialog() {
  // Saved first because the column widths are read from the table's header, which is gone after
  // the reset below.
  SaveSettings();
  if (Watch && Watch->GetView()) Watch->GetView()->viewport()->removeEventFilter(this);
  // The layout made the QuickWatch frame the Qt parent of this window. Destroying it here detaches
  // it from the frame before the frame deletes its children, and while the context menu it was
  // given still exists.
  Watch.reset();
}

void CQuickWatchDialog::SetupValueTable() {
  Watch = std::make_unique<CWatchWindow>(nullptr, 0);
  Watch->SetFlag(WF_NEW_ITEM_ROW, false);
  Watch->SetName(QuickWatch->objectName());
  Watch->SetColumnEditable(SYMCOL_NAME, false);
  Watch->SetArrayCntPopupAllowed(false);
  Watch->SetRefreshColumnAllowed(false);
  for (int c = 0; c < SYMCOL_COUNT; ++c) Watch->ShowColumn(c, true, false);
  Watch->ShowColumn(SYMCOL_REFRESH, false, false);
  ContextMenu = std::make_unique<QMenu>();
  // The menu is filled once here and handed over as a plain pointer; ContextMenu keeps it alive
  // for the table.
  Watch->AddDisplayAllAsMenu(QPoint(), ContextMenu.get());
  Watch->SetContextMenu(ContextMenu.get());
  auto* pLayout = new QHBoxLayout(QuickWatch);
  pLayout->setContentsMargins(0, 0, 0, 0);
  Watch->setWindowFlags(Qt::Widget);  // a main window is a top-level window by default
  pLayout->addWidget(Watch.get());
  QuickWatch->setFocusProxy(Watch.get());
  for (int c = 0; c < SYMCOL_COUNT; ++c) Watch->ResizeColumn(c);
  if (QHeaderView* pHeader = Watch->GetHeader()) {
    const int Digit = GUI_GetTextWidth(FONT_ITEM_VALUE, QStringLiteral("0"));
    // Fixed widths replace the fitted ones for these two columns: with a digit 7 pixels wide they
    // become 98 and 77. Saved widths, if there are any, override them in RestoreSettings().
    pHeader->resizeSection(SYMCOL_VALUE, 14 * Digit);
    pHeader->resizeSection(SYMCOL_LOCATION, 11 * Digit);
  }
}

void CQuickWatchDialog::RestoreSettings() {
  const QStringList History = GetSettingValue(Groups(this), QStringLiteral("Expressions")).toStringList();
  const int w = GetSettingValue(Groups(this), QStringLiteral("Width"), 0).toInt();
  const int h = GetSettingValue(Groups(this), QStringLiteral("Height"), 0).toInt();
  // A missing setting reads as 0, and then the size set in the constructor stays.
  if (w != 0 && h != 0) resize(w, h);
  const QVariantList Sizes = GetSettingValue(Groups(this), QStringLiteral("ColumnSizes")).toList();
  if (QHeaderView* pHeader = Watch->GetHeader()) {
    for (int c = 0; c < Sizes.size() && c < pHeader->count(); ++c) pHeader->resizeSection(c, Sizes[c].toInt());
  }
  // Adding to an empty combo box makes the first entry current. GetHistory() stores the current
  // expression first, so the last one used is evaluated when the dialog is shown.
  comboBoxExpression->addItems(History.mid(0, MAX_HISTORY));
}

void CQuickWatchDialog::SaveSettings() {
  SetSettingValue(Groups(this), QStringLiteral("Expressions"), GetHistory());
  SetSettingValue(Groups(this), QStringLiteral("Width"), width());
  SetSettingValue(Groups(this), QStringLiteral("Height"), height());
  QVariantList Sizes;
  if (QHeaderView* pHeader = Watch ? Watch->GetHeader() : nullptr) {
    for (int c = 0; c < pHeader->count(); ++c) Sizes << pHeader->sectionSize(c);
  }
  SetSettingValue(Groups(this), QStringLiteral("ColumnSizes"), Sizes);
}

// Puts the current text first and the remaining entries after it without duplicates: entries a, b,
// c with b current give b, a, c. The cut at MAX_HISTORY therefore drops from the end and never the
// current text.
QStringList CQuickWatchDialog::GetHistory() const {
  QStringList l;
  const QString sCurrent = comboBoxExpression->currentText();
  if (!sCurrent.isEmpty()) l << sCurrent;
  for (int i = 0; i < comboBoxExpression->count(); ++i) {
    const QString s = comboBoxExpression->itemText(i);
    if (!l.contains(s)) l << s;
  }
  return l.mid(0, MAX_HISTORY);
}

// Changing the current index from code does not emit activated, so this does not call itself again
// through OnExpressionChanged().
void CQuickWatchDialog::SetExpression(const QString& sExpr) {
  int i = comboBoxExpression->findText(sExpr, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i < 0) {
    comboBoxExpression->addItem(sExpr);
    // addItem() adds nothing once the box holds its maximum count, so the text is searched for
    // again instead of assuming that it was added.
    i = comboBoxExpression->findText(sExpr, Qt::MatchExactly | Qt::MatchCaseSensitive);
  }
  if (i >= 0) {
    comboBoxExpression->setCurrentIndex(i);
  } else {
    comboBoxExpression->setEditText(sExpr);  // the box is full
  }
  // The old symbol goes first, so an empty expression leaves an empty table.
  Watch->Clear();
  if (!sExpr.isEmpty()) Watch->SetSymbols(QStringList{sExpr});
  Watch->ExpandDefaultItems();
  Watch->Invalidate();
  Watch->UpdateNow();
}

void CQuickWatchDialog::OnButtonCloseClicked() { accept(); }

void CQuickWatchDialog::OnExpressionChanged() { SetExpression(comboBoxExpression->currentText()); }

void CQuickWatchDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  // Lets pending events such as layout and painting run for up to 10 ms before the evaluation.
  // User input is held back, so no key or click can reach the half-prepared dialog.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  // Evaluated again at each showing, since the target's data may have changed while the dialog was
  // hidden.
  SetExpression(comboBoxExpression->currentText());
  if (comboBoxExpression->lineEdit()) comboBoxExpression->lineEdit()->selectAll();
  comboBoxExpression->setFocus();
  GUI_CenterOnParent(this);
}

bool CQuickWatchDialog::eventFilter(QObject* pSource, QEvent* pEvent) {
  if (Watch && Watch->GetView() && pSource == Watch->GetView()->viewport() && pEvent->type() == QEvent::KeyPress) {
    Watch->UpdateNow();
  }
  // Returning false lets the key press go on to the viewport, which handles it after the update
  // above.
  return false;
}

#include "moc_QuickWatchDialog.cpp"
