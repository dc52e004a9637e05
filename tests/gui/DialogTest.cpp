// The dialog base, the adjusted controls and the small shared dialogs.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "GuiTestUtil.h"
#include "base/NumberFormat.h"
#include "gui/Dialog.h"

// Escape gives 2, so a caller can tell it from the 0 of a dialog that is closed.
TEST(Dialog, EscapeClosesWithResultTwo) {
  CDialog d;
  GuiTest::OnNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  d.exec();
  EXPECT_EQ(d.GetResult(), 2);
}

// With no result set, GetResult falls back to QDialog's own codes: 1 for accepted, 0 for closed.
TEST(Dialog, UnsetResultReportsTheStandardResult) {
  CDialog a;
  GuiTest::OnNextModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
  a.exec();
  EXPECT_EQ(a.GetResult(), 1);
  CDialog b;
  GuiTest::OnNextModal([](QWidget* w) { w->close(); });
  b.exec();
  EXPECT_EQ(b.GetResult(), 0);
}

TEST(Dialog, ComboBoxFlagOnlyAfterAPopup) {
  // The flag is static and shared by all combo boxes, so it is cleared first. Hiding a popup that
  // was never shown must leave it false.
  CComboBox::IsPopupClosed = false;
  CComboBox Box;
  Box.addItems({"a", "b"});
  Box.hidePopup();
  EXPECT_FALSE(CComboBox::IsPopupClosed);
  EXPECT_EQ(CComboBox::GetItemTexts(&Box), (QStringList{"a", "b"}));
  EXPECT_TRUE(CComboBox::GetItemTexts(nullptr).isEmpty());
}

// The spin box shows the decimal block separator in place of the locale's "," (none at
// all for no separator), takes a typed digit in such a text, and shows a new separator once
// told.
TEST(Dialog, SpinBoxShowsAndReadsTheDecimalBlockSeparator) {
  // The separator is process-wide and is put back at the end for the tests that follow.
  const QChar Kept = TEXT_GetDecBlockSeparator();
  CSpinBox Spin;
  // This locale groups digits with ",", which fixes the character the spin box has to replace.
  Spin.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  Spin.setRange(0, 100000000);
  Spin.setValue(12345);
  const struct {
    QChar Separator;
    const char16_t* sText;
  } aRows[] = {{QLatin1Char('\''), u"12'345"}, {QChar(0x2008), u"12\u2008345"}, {QChar(), u"12345"},
               {QLatin1Char(','), u"12,345"}, {QLatin1Char(' '), u"12 345"}};
  for (const auto& r : aRows) {
    TEXT_SetDecBlockSeparator(r.Separator);
    CSpinBox::UpdateAllTexts();
    EXPECT_EQ(Spin.text(), QString::fromUtf16(r.sText));
    Spin.setFocus();
    QTest::keyClick(&Spin, Qt::Key_End);
    // Typing at the end turns "12'345" into "12'3456", where the separator no longer sits at a
    // group of three. The text must still be read as 123456.
    QTest::keyClick(&Spin, Qt::Key_6);
    EXPECT_EQ(Spin.value(), 123456) << Spin.text().toStdString();
    Spin.setValue(12345);
  }
  TEXT_SetDecBlockSeparator(Kept);
}

TEST(Dialog, AppendChar) { EXPECT_EQ(STR_AppendChar("ab", 'c'), "abc"); }

TEST(Dialog, WarningsDialogTitleListAndButtons) {
  CWarningsDialog d;
  EXPECT_EQ(d.GetList()->count(), 0);
  d.AddWarning("Program file does not match the target");
  // Enabled only, so a warning can be neither selected nor edited.
  EXPECT_EQ(d.GetList()->item(0)->flags(), Qt::ItemIsEnabled);
  EXPECT_EQ(d.GetButtonBox()->button(QDialogButtonBox::Open)->text(), "  Edit Project File  ");
  // The doubled ampersand shows as a single one; a lone "&" would mark a shortcut key.
  EXPECT_EQ(d.GetButtonBox()->button(QDialogButtonBox::Retry)->text(), "  Ignore && Do Not Show Again  ");

  // The click is arranged before Run, which returns only after the dialog closes. Ignore and Retry
  // both give 1 and Cancel gives 0, so the result does not tell the first two apart.
  GuiTest::ClickOnNextModal(QDialogButtonBox::Ignore);
  EXPECT_EQ(d.Run("&Project Warnings...", "The project has problems:"), 1);
  // The window title drops the menu text's "&" and trailing dots.
  EXPECT_EQ(d.windowTitle(), "Project Warnings");
  EXPECT_EQ(d.GetLabel()->text(), "The project has problems:");

  CWarningsDialog e;
  GuiTest::ClickOnNextModal(QDialogButtonBox::Retry);
  EXPECT_EQ(e.Run("W", "M"), 1);

  CWarningsDialog f;
  GuiTest::ClickOnNextModal(QDialogButtonBox::Cancel);
  EXPECT_EQ(f.Run("W", "M"), 0);
}

TEST(Dialog, FileSelectionRemembersTheAcceptedPath) {
  // The setting is written before the dialog is built, since the dialog must show the remembered
  // path without further input.
  SetSettingValue({"AppData", "FileSelectionDialog"}, "LastInputFilePath", "/opt/lib/plugin.so");
  CFileSelectionDialog d;
  EXPECT_EQ(d.GetFilePath(), "/opt/lib/plugin.so");
  GuiTest::ClickOnNextModal(QDialogButtonBox::Ok);
  EXPECT_EQ(d.exec(), QDialog::Accepted);
  EXPECT_EQ(GetSettingValue({"AppData", "FileSelectionDialog"}, "LastInputFilePath", QString()).toString(),
            "/opt/lib/plugin.so");
}

TEST(Dialog, ComboBoxRaisesTheFlagWhenItsPopupCloses) {
  CComboBox::IsPopupClosed = false;
  CComboBox Box;
  Box.addItems({"a", "b"});
  Box.show();
  Box.showPopup();
  Box.hidePopup();
  EXPECT_TRUE(CComboBox::IsPopupClosed);
  // Cleared again, since the static flag would otherwise stay raised for later tests.
  CComboBox::IsPopupClosed = false;
}
