// The colour and font boxes: filling, the role's value, choosing through the dialogs,
// resetting, and the Edit.Color and Edit.Font commands they perform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "CommandRecorder.h"
#include "base/SettingsStore.h"
#include "gui/ColorFontBox.h"
#include "gui/Theme.h"

namespace {

constexpr int kEditColor = 24;
constexpr int kEditFont = 25;

template <typename T>
void OnDialog(std::function<void(T*)> Fn) {
  // The zero timer fires once the event loop runs again, which is inside the modal dialog.
  // OnDialog must therefore come before the click that opens it, and Fn is captured by value
  // because it outlives this call. If the active modal widget is not a T, Fn is not called.
  QTimer::singleShot(0, [Fn] {
    if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) Fn(d);
  });
}

QStringList ItemTexts(QComboBox* pCombo) {
  QStringList Texts;
  for (int i = 0; i < pCombo->count(); ++i) Texts << pCombo->itemText(i);
  return Texts;
}

bool IsItemBold(QComboBox* pCombo, int i) {
  // The boxes show a role that differs from its default in bold, so this tells whether an item is
  // marked as changed.
  return GUI_GetLegacyWeight(pCombo->itemData(i, Qt::FontRole).value<QFont>()) > 50;
}

class ColorFontBox : public ::testing::Test {
protected:
  // Only the roles these tests change go back to their defaults; the other roles keep
  // the state the rest of the process left them in.
  static void ResetRoles() {
    for (const int Role : {COLOR_ASM_BACKG, COLOR_PC_ACTIVE}) GUI_ResetColor(Role);
    GUI_ResetFont(FONT_SRC_CODE);
  }
  void SetUp() override { ResetRoles(); }
  void TearDown() override { ResetRoles(); }
  // The fixture is built anew for each test, so Runs starts empty and the counts below are
  // absolute.
  CCommandRecorder Recorder{{kEditColor, kEditFont}};
};

TEST_F(ColorFontBox, ColorBoxListsDistinctLabelsInOrder) {
  CColorBox Box;
  auto* pCombo = Box.findChild<QComboBox*>("comboBoxColor");
  EXPECT_EQ(pCombo->count(), 4);  // the form's placeholders until it is filled
  // Four roles with one duplicate give three items, and their order is not the order passed in.
  Box.FillColorRoles({COLOR_SYNTAX_REGISTER, COLOR_ASM_BACKG, COLOR_ASM_LABEL_BACKG, COLOR_ASM_BACKG});
  EXPECT_EQ(ItemTexts(pCombo), (QStringList{"Background", "Label Background", "Syntax Register"}));
  EXPECT_EQ(Box.GetSelectedRole(), COLOR_ASM_BACKG);
  EXPECT_EQ(pCombo->toolTip(), "Disassembly window background color");
  // This is the role's default colour, which is why the reset button is disabled.
  EXPECT_TRUE(Box.findChild<QLineEdit*>("editBoxColor")->styleSheet().contains("#f8ffff"));
  EXPECT_FALSE(Box.findChild<QToolButton*>("buttonResetColor")->isEnabled());
  pCombo->setCurrentIndex(2);
  EXPECT_EQ(pCombo->toolTip(), "Syntax color of register names in the disassembly window");

  // Without roles the box disables its controls, reports role -1 and paints the colour field like
  // the window behind it.
  Box.FillColorRoles({});
  EXPECT_FALSE(pCombo->isEnabled());
  EXPECT_FALSE(Box.findChild<QFrame*>("frameColorChooser")->isEnabled());
  auto* pEdit = Box.findChild<QLineEdit*>("editBoxColor");
  EXPECT_TRUE(pEdit->styleSheet().contains(pEdit->palette().color(QPalette::Window).name()));
  EXPECT_EQ(Box.GetSelectedRole(), -1);
  Box.findChild<QToolButton*>("buttonSelectColor")->click();  // nothing to choose for
  EXPECT_TRUE(Recorder.Runs.isEmpty());
}

TEST_F(ColorFontBox, ChosenColourIsSetAndPerformed) {
  CColorBox Box;
  Box.FillColorRoles({COLOR_PC_ACTIVE, COLOR_ASM_BACKG});
  auto* pCombo = Box.findChild<QComboBox*>("comboBoxColor");
  auto* pReset = Box.findChild<QToolButton*>("buttonResetColor");
  // The background role is selected although it was passed second, because the first item of the
  // ordered list is the current one.
  ASSERT_EQ(Box.GetSelectedRole(), COLOR_ASM_BACKG);

  OnDialog<QColorDialog>([](QColorDialog* d) {
    d->setCurrentColor(QColor(0x12, 0x34, 0xAB));
    d->accept();
  });
  Box.findChild<QToolButton*>("buttonSelectColor")->click();
  EXPECT_EQ(GUI_GetColor(COLOR_ASM_BACKG), QColor(0x12, 0x34, 0xAB));
  ASSERT_EQ(Recorder.Runs.size(), 1);
  EXPECT_EQ(Recorder.Runs[0].Id, kEditColor);
  // The command gets the role's name and the colour as lower-case #rrggbb: 0x12, 0x34, 0xAB
  // becomes "#1234ab".
  EXPECT_EQ(Recorder.Runs[0].Args, (QStringList{"COLOR_ASM_BACKG", "#1234ab"}));
  EXPECT_TRUE(IsItemBold(pCombo, 0));
  EXPECT_FALSE(IsItemBold(pCombo, 1));
  EXPECT_TRUE(pReset->isEnabled());
  EXPECT_TRUE(Box.findChild<QLineEdit*>("editBoxColor")->styleSheet().contains("#1234ab"));

  // A rejected dialog changes nothing.
  OnDialog<QColorDialog>([](QColorDialog* d) { d->reject(); });
  Box.findChild<QToolButton*>("buttonSelectColor")->click();
  EXPECT_EQ(Recorder.Runs.size(), 1);

  // Resetting is performed as a command too, with the default colour as its argument, so the
  // recorder counts a second run.
  pReset->click();
  EXPECT_EQ(GUI_GetColor(COLOR_ASM_BACKG), QColor(0xF8, 0xFF, 0xFF));
  ASSERT_EQ(Recorder.Runs.size(), 2);
  EXPECT_EQ(Recorder.Runs[1].Args, (QStringList{"COLOR_ASM_BACKG", "#f8ffff"}));
  EXPECT_FALSE(IsItemBold(pCombo, 0));
  EXPECT_FALSE(pReset->isEnabled());
}

TEST_F(ColorFontBox, ChoosingTheDefaultColourStoresNothing) {
  const QStringList Groups = {"AppData", "Preferences", "Colors"};
  // A stored value is planted first, so that its absence at the end shows that saving removed it
  // and not merely that nothing was written.
  SetSettingValue(Groups, "COLOR_PC_ACTIVE", "#000000");
  CColorBox Box;
  Box.FillColorRoles({COLOR_PC_ACTIVE});
  OnDialog<QColorDialog>([](QColorDialog* d) {
    // This is the role's default colour, so choosing it must leave the item unmarked and the reset
    // button disabled.
    d->setCurrentColor(QColor(0x77, 0xFF, 0x6D));
    d->accept();
  });
  Box.findChild<QToolButton*>("buttonSelectColor")->click();
  EXPECT_FALSE(IsItemBold(Box.findChild<QComboBox*>("comboBoxColor"), 0));
  EXPECT_FALSE(Box.findChild<QToolButton*>("buttonResetColor")->isEnabled());
  GUI_SaveAppearance();
  EXPECT_FALSE(HasSetting(Groups, "COLOR_PC_ACTIVE"));
}

TEST_F(ColorFontBox, FontBoxChoosesAndResetsAFont) {
  CFontBox Box;
  Box.FillFontRoles({FONT_SRC_CODE, FONT_LINE_NUMBERS});
  auto* pCombo = Box.findChild<QComboBox*>("comboBoxFont");
  auto* pReset = Box.findChild<QToolButton*>("buttonResetFont");
  // Here the items keep the order passed in, and each label starts with a space, as does the text
  // in the edit field.
  EXPECT_EQ(ItemTexts(pCombo), (QStringList{" Text", " Line Numbers"}));
  EXPECT_EQ(Box.findChild<QLineEdit*>("editBoxFont")->text(), " " + GUI_GetFontText(FONT_SRC_CODE));
  EXPECT_EQ(pCombo->toolTip(), "Source code font as used by the source viewer");
  EXPECT_FALSE(pReset->isEnabled());

  // The default's family, larger and bold: a family the machine has.
  QFont Chosen(QFontInfo(GUI_GetDefaultFont(FONT_SRC_CODE)).family(), QFontInfo(GUI_GetDefaultFont(FONT_SRC_CODE)).pointSize() + 3);
  // With the size 3 points above the default as well, the choice differs from it in two ways and
  // must mark the role as changed.
  Chosen.setBold(true);
  OnDialog<QFontDialog>([Chosen](QFontDialog* d) {
    d->setCurrentFont(Chosen);
    d->accept();
  });
  Box.findChild<QToolButton*>("buttonSelectFont")->click();
  const QString sText = GUI_GetFontText(FONT_SRC_CODE);
  EXPECT_TRUE(sText.endsWith(",  Bold")) << sText.toStdString();
  ASSERT_EQ(Recorder.Runs.size(), 1);
  EXPECT_EQ(Recorder.Runs[0].Id, kEditFont);
  // The font text has two spaces before "Bold", and simplified() reduces them to one: ",  Bold" is
  // passed to the command as ", Bold".
  EXPECT_EQ(Recorder.Runs[0].Args, (QStringList{"FONT_SRC_CODE", sText.simplified()}));
  // The echo quotes the font text, which contains a comma itself, so it stays one argument.
  EXPECT_EQ(Recorder.Runs[0].sEcho, "Edit.Font (FONT_SRC_CODE, \"" + sText.simplified() + "\");");
  EXPECT_EQ(Box.findChild<QLineEdit*>("editBoxFont")->text(), " " + sText);
  EXPECT_TRUE(IsItemBold(pCombo, 0));
  EXPECT_FALSE(IsItemBold(pCombo, 1));
  EXPECT_TRUE(pReset->isEnabled());

  pReset->click();
  // GUI_CompareFonts returns true for a difference, so false means the default is back.
  EXPECT_FALSE(GUI_CompareFonts(GUI_GetFont(FONT_SRC_CODE), GUI_GetDefaultFont(FONT_SRC_CODE)));
  ASSERT_EQ(Recorder.Runs.size(), 2);
  // value(1) gives an empty string if the argument is missing, so the test fails here instead of
  // reading out of range.
  EXPECT_EQ(Recorder.Runs[1].Args.value(1), GUI_GetFontText(FONT_SRC_CODE).simplified());
  EXPECT_FALSE(IsItemBold(pCombo, 0));
  EXPECT_FALSE(pReset->isEnabled());
}

}  // namespace
