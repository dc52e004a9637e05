/*
 * Provides two group boxes, one for colors and one for fonts, on a shared base that lays out a
 * role list, a read-only sample field and two buttons. The owner fills the list with role numbers,
 * which travel as item data; the selected one decides what the field shows and what the buttons
 * act on. A choice or a reset goes through ApplyColor or ApplyFont, which store the value, refresh
 * the box and then issue the matching action. The values themselves stay in the theme functions
 * and are read back on each refresh.
 */
#include "gui/ColorFontBox.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "base/TextUtils.h"
#include "commands/ActionRegistry.h"
#include "gui/GuiUtil.h"
#include "gui/Theme.h"

namespace {

constexpr int kActionEditColor = 24;
constexpr int kActionEditFont = 25;

// Compares the RGB parts alone, so a difference in alpha does not count as a change. A role
// without a default counts as unchanged.
bool IsColorChanged(int Role) {
  const COLOR_DESC* pDefault = GUI_GetDefaultColorDesc(Role);
  return pDefault && GUI_GetColor(Role).rgb() != QColor::fromRgba(pDefault->Color).rgb();
}

bool IsFontChanged(int Role) { return GUI_CompareFonts(GUI_GetFont(Role), GUI_GetDefaultFont(Role)); }

}  // namespace

//
// CRoleBox
//

CRoleBox::CRoleBox(QWidget* pParent, const QString& sKind) : QGroupBox(pParent) {
  setFlat(true);
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setObjectName(QStringLiteral("verticalLayout"));
  pLayout->setSpacing(7);
  pLayout->setContentsMargins(11, 11, 11, 11);
  m_pFrameOuter = new QFrame(this);
  m_pFrameOuter->setObjectName(QStringLiteral("frameOuter"));
  m_pFrameOuter->setFrameShape(QFrame::NoFrame);
  m_pFrameOuter->setFrameShadow(QFrame::Raised);
  auto* pRow = new QHBoxLayout(m_pFrameOuter);
  pRow->setObjectName(QStringLiteral("horizontalLayout"));
  pRow->setSpacing(7);
  pRow->setContentsMargins(0, 0, 0, 0);
  m_pCombo = new QComboBox(m_pFrameOuter);
  // The kind is part of the child names, giving for example comboBoxColor and frameColorChooser in
  // one box, comboBoxFont and frameFontChooser in the other.
  m_pCombo->setObjectName(QStringLiteral("comboBox") + sKind);
  pRow->addWidget(m_pCombo, 1);
  m_pFrameChooser = new QFrame(m_pFrameOuter);
  m_pFrameChooser->setObjectName(QStringLiteral("frame") + sKind + QStringLiteral("Chooser"));
  m_pFrameChooser->setFrameShape(QFrame::StyledPanel);
  m_pFrameChooser->setFrameShadow(QFrame::Sunken);
  m_pFrameChooser->setLineWidth(1);
  m_pFrameChooser->setMidLineWidth(0);
  pRow->addWidget(m_pFrameChooser, 1);
  auto* pChooserRow = new QHBoxLayout(m_pFrameChooser);
  pChooserRow->setObjectName(QStringLiteral("horizontalLayout_4"));
  pChooserRow->setSpacing(0);
  pChooserRow->setContentsMargins(0, 0, 0, 0);
  m_pEdit = new QLineEdit(m_pFrameChooser);
  m_pEdit->setObjectName(QStringLiteral("editBox") + sKind);
  m_pEdit->setFrame(false);
  // The field just shows the current value; changes are made through the buttons.
  m_pEdit->setFocusPolicy(Qt::NoFocus);
  m_pEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_pEdit->setReadOnly(true);
  pChooserRow->addWidget(m_pEdit);
  m_pButtonSelect = new QToolButton(m_pFrameChooser);
  m_pButtonSelect->setObjectName(QStringLiteral("buttonSelect") + sKind);
  m_pButtonSelect->setText(QStringLiteral("..."));
  m_pButtonSelect->setToolTip(QStringLiteral("Choose via Dialog"));
  m_pButtonSelect->setToolButtonStyle(Qt::ToolButtonTextOnly);
  pChooserRow->addWidget(m_pButtonSelect);
  m_pButtonReset = new QToolButton(m_pFrameChooser);
  m_pButtonReset->setObjectName(QStringLiteral("buttonReset") + sKind);
  m_pButtonReset->setIcon(GUI_GetIcon(QStringLiteral("reset-11.png")));
  m_pButtonReset->setIconSize(QSize(14, 14));
  pChooserRow->addWidget(m_pButtonReset);
  pLayout->addWidget(m_pFrameOuter);
}

// Gives -1 both for an empty list and for an entry without a number as data, such as the sample
// entries the constructors add. Callers pass the result on to a descriptor lookup and stop when
// that yields null.
int CRoleBox::GetSelectedRole() const {
  if (m_pCombo->currentIndex() < 0) return -1;
  bool IsInt = false;
  const int Role = m_pCombo->currentData().toInt(&IsInt);
  return IsInt ? Role : -1;
}

void CRoleBox::FixOuterHeight() {
  // With a line height of 16 and a combo box hint of 22 this is max(26, 24) = 26, so both a large
  // font and a tall combo box style still fit.
  m_pFrameOuter->setFixedHeight(qMax(GUI_GetLineHeight(FONT_APP) + 10, m_pCombo->sizeHint().height() + 2));
}

// Also tells the caller whether there are entries, so that it can handle the empty list.
bool CRoleBox::EnableForItems() {
  const bool HasItems = m_pCombo->count() > 0;
  m_pCombo->setEnabled(HasItems);
  m_pFrameChooser->setEnabled(HasItems);
  return HasItems;
}

//
// CColorBox
//

CColorBox::CColorBox(QWidget* pParent) : CRoleBox(pParent, QStringLiteral("Color")) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("ColorBox"));
  resize(391, 68);
  setTitle(QStringLiteral("Colors"));
  setWindowTitle(QStringLiteral("Color Box"));
  m_pFrameChooser->setAutoFillBackground(true);
  m_pEdit->setAutoFillBackground(true);
  m_pButtonSelect->setIcon(GUI_GetIcon(QStringLiteral("paint-tube-13.png")));
  m_pButtonSelect->setIconSize(QSize(16, 16));
  m_pButtonReset->setText(QStringLiteral("..."));
  m_pButtonReset->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Sample entries without a role; FillColorRoles replaces them.
  m_pCombo->addItems({QStringLiteral("Change Level 1"), QStringLiteral("Change Level 2"),
                      QStringLiteral("Change Level 3"), QStringLiteral("PC Line Background")});

  ACTION_LinkWidgetActions(this);
  connect(m_pButtonSelect, &QToolButton::clicked, this, &CColorBox::OnButtonSelectColorClicked);
  connect(m_pButtonReset, &QToolButton::clicked, this, &CColorBox::OnButtonResetColorClicked);
  // Connected after the sample entries were added, so adding them does not run the slot.
  connect(m_pCombo, &QComboBox::currentIndexChanged, this, &CColorBox::OnCurrentColorChanged);
  FixOuterHeight();
}

void CColorBox::FillColorRoles(const QList<int>& Roles) {
  QList<std::pair<QString, int>> Items;
  for (const int Role : Roles) {
    const COLOR_DESC* pDesc = GUI_GetColorDesc(Role);
    if (!pDesc) continue;
    const QString sLabel = QString::fromLatin1(pDesc->Label);
    // Roles with the same label appear once, and the first in Roles wins: if 3 and 7 share a
    // label, the entry edits role 3.
    const bool IsKnown =
        std::any_of(Items.begin(), Items.end(), [&sLabel](const auto& Item) { return Item.first == sLabel; });
    if (!IsKnown) Items.append({sLabel, Role});
  }
  // Sorting comes after the duplicates are dropped, so the caller's order, not the alphabet,
  // decides which role is kept. The comparison is case-sensitive, with capitals before small
  // letters.
  std::stable_sort(Items.begin(), Items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  m_pCombo->clear();
  for (const auto& Item : Items) m_pCombo->addItem(Item.first, Item.second);
  // Adding the first item already triggers this slot, but at that point the later items are not in
  // the list. The explicit call marks them too, and also covers an empty list.
  OnCurrentColorChanged();
}

void CColorBox::OnCurrentColorChanged() {
  if (!EnableForItems()) GUI_SetBackgroundRole(m_pEdit, QPalette::Window);
  // Marks changed roles in bold. Each font starts from the combo box's own, so an entry loses its
  // bold again after a reset. Setting item data leaves the current index alone and so does not
  // call this slot again.
  for (int i = 0; i < m_pCombo->count(); ++i) {
    QFont Font = m_pCombo->font();
    Font.setBold(IsColorChanged(m_pCombo->itemData(i).toInt()));
    m_pCombo->setItemData(i, Font, Qt::FontRole);
  }
  const int Role = GetSelectedRole();
  const COLOR_DESC* pDesc = GUI_GetColorDesc(Role);
  if (!pDesc) return;
  m_pButtonReset->setEnabled(IsColorChanged(Role));
  m_pCombo->setToolTip(QString::fromLatin1(pDesc->Description));
  GUI_SetBackgroundColor(m_pEdit, GUI_GetColor(Role));
}

void CColorBox::OnButtonSelectColorClicked() {
  const int Role = GetSelectedRole();
  if (!GUI_GetColorDesc(Role)) return;
  QColorDialog Dialog(GUI_GetColor(Role), this);
  Dialog.setWindowIcon(GUI_GetIcon(QStringLiteral("paint-can-medium.png")));
  if (Dialog.exec() == QDialog::Accepted) ApplyColor(Role, Dialog.selectedColor());
}

void CColorBox::OnButtonResetColorClicked() {
  const int Role = GetSelectedRole();
  if (!GUI_GetColorDesc(Role)) return;
  GUI_ResetColor(Role);
  // The role already has its default here; going through ApplyColor as well refreshes the box and
  // issues the action as for a chosen color.
  ApplyColor(Role, GUI_GetColor(Role));
}

// Role must have a descriptor, since its name is read without a check; both callers test that
// first. The color is stored before the refresh because the refresh reads it back. Color.name()
// gives the form #rrggbb without alpha, so 255, 128, 0 is passed on as "#ff8000".
void CColorBox::ApplyColor(int Role, const QColor& Color) {
  GUI_SetColor(Role, Color, true);
  OnCurrentColorChanged();
  ACTION_Perform(kActionEditColor, QString::fromLatin1(GUI_GetColorDesc(Role)->Name), Color.name());
}

//
// CFontBox
//

CFontBox::CFontBox(QWidget* pParent) : CRoleBox(pParent, QStringLiteral("Font")) {
  setObjectName(QStringLiteral("FontBox"));
  resize(496, 68);
  setAutoFillBackground(true);
  setTitle(QStringLiteral("Fonts"));
  setWindowTitle(QStringLiteral("Font Box"));
  m_pEdit->setPlaceholderText(QStringLiteral(" Courier New,  9pt,   Bold"));
  m_pButtonSelect->setIcon(GUI_GetIcon(QStringLiteral("pencil.png")));
  m_pButtonReset->setText(QStringLiteral("Reset"));
  m_pCombo->addItem(QStringLiteral("Text"));

  ACTION_LinkWidgetActions(this);
  connect(m_pButtonSelect, &QToolButton::clicked, this, &CFontBox::OnButtonSelectFontClicked);
  connect(m_pButtonReset, &QToolButton::clicked, this, &CFontBox::OnButtonResetFontClicked);
  connect(m_pCombo, &QComboBox::currentIndexChanged, this, &CFontBox::OnCurrentFontChanged);
  GUI_SetBackgroundRole(m_pEdit, QPalette::Window);
}

void CFontBox::FillFontRoles(const QList<int>& Roles) {
  m_pCombo->clear();
  // Unlike the color list, this one keeps the caller's order and does not merge equal labels.
  // Roles without a descriptor are skipped.
  for (const int Role : Roles) {
    if (const FONT_DESC* pDesc = GUI_GetFontDesc(Role)) {
      m_pCombo->addItem(QLatin1Char(' ') + QString::fromLatin1(pDesc->Label), Role);
    }
  }
  // Done on each fill, so the height follows the present application font and the new entries.
  FixOuterHeight();
  OnCurrentFontChanged();
}

void CFontBox::OnCurrentFontChanged() {
  EnableForItems();
  for (int i = 0; i < m_pCombo->count(); ++i) {
    QFont Font = m_pCombo->font();
    // Sets the weight in both cases, 80 for a changed font and 50 otherwise, so the mark
    // disappears once the font is back at its default.
    GUI_SetLegacyWeight(Font, IsFontChanged(m_pCombo->itemData(i).toInt()) ? 80 : 50);
    m_pCombo->setItemData(i, Font, Qt::FontRole);
  }
  const int Role = GetSelectedRole();
  const FONT_DESC* pDesc = GUI_GetFontDesc(Role);
  if (!pDesc) return;
  m_pEdit->setText(QLatin1Char(' ') + GUI_GetFontText(Role));
  // Setting the text leaves the cursor at its end; moving it to 0 shows a long font description
  // from the beginning.
  m_pEdit->setCursorPosition(0);
  m_pButtonReset->setEnabled(IsFontChanged(Role));
  m_pCombo->setToolTip(QString::fromLatin1(pDesc->Description));
}

void CFontBox::OnButtonSelectFontClicked() {
  const int Role = GetSelectedRole();
  if (!GUI_GetFontDesc(Role)) return;
  QFontDialog Dialog(this);
  Dialog.setCurrentFont(GUI_GetFont(Role));
  // Half as tall again as the dialog's own size: 400 pixels become 600.
  Dialog.resize(Dialog.width(), static_cast<int>(Dialog.height() * 1.5));
  if (Dialog.exec() == QDialog::Accepted) ApplyFont(Role, Dialog.selectedFont());
}

void CFontBox::OnButtonResetFontClicked() {
  const int Role = GetSelectedRole();
  if (!GUI_GetFontDesc(Role)) return;
  GUI_ResetFont(Role);
  const QFont Default = GUI_GetFont(Role);  // a copy: setting the role drops the cached default
  ApplyFont(Role, Default);
}

// As with ApplyColor, Role needs a descriptor and the value is stored before the refresh. The text
// for the action is read back from the theme; simplified() trims it and reduces each run of blanks
// to one, so " Courier New,  9pt" becomes "Courier New, 9pt" before it is quoted.
void CFontBox::ApplyFont(int Role, const QFont& Font) {
  GUI_ApplyFonts(Role, Font, true);
  OnCurrentFontChanged();
  ACTION_Perform(kActionEditFont, QString::fromLatin1(GUI_GetFontDesc(Role)->Name),
                 TEXT_Quote(GUI_GetFontText(Role).simplified()));
}

#include "moc_ColorFontBox.cpp"
