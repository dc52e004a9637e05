// The About box: version and build texts, sizes that follow the application font, and
// closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "GuiTestUtil.h"
#include "base/AppPaths.h"
#include "gui/AboutDialog.h"

namespace {

// The point size of the text run that holds a text in the shown document; -1 if absent.
double PointSizeOf(QTextDocument* pDoc, const QString& sText) {
  // The text must lie within one run, as each fragment is searched by itself, and the first match
  // wins. A run without a point size of its own gives 0, unlike the -1 for a missing text.
  for (QTextBlock b = pDoc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (it.fragment().text().contains(sText)) return it.fragment().charFormat().fontPointSize();
    }
  }
  return -1;
}

TEST(AboutDialog, ShowsVersionAndBuildInTheApplicationFontSize) {
  const QFont Saved = QApplication::font();
  QFont Big = Saved;
  Big.setPointSize(11);
  QApplication::setFont(Big);
  CAboutDialog d;
  d.Setup();
  // The font is process-wide, so it goes back as soon as the dialog is set up; the sizes below
  // still have to be those of the 11 point font.
  QApplication::setFont(Saved);
  EXPECT_EQ(d.windowTitle(), "About Tavro");
  QTextDocument* pDoc = d.GetTextEdit()->document();
  const QString sText = pDoc->toPlainText();
  for (const QString& s : {APP_GetVersionText(), APP_GetBuildDateText(), APP_GetBuildTimeText(),
                           QStringLiteral("Tavro (x64)"), QStringLiteral("microcontroller programs")}) {
    EXPECT_TRUE(sText.contains(s)) << s.toStdString();
  }
  for (const char* s : {"V1.0", "04/03/12", "4:30 pm"}) EXPECT_FALSE(sText.contains(s)) << s;
  EXPECT_EQ(PointSizeOf(pDoc, APP_GetVersionText()), 11);
  EXPECT_EQ(PointSizeOf(pDoc, "Compiled on:"), 11);
  // The title line is 2 points larger than the application font: 11 + 2 = 13.
  EXPECT_EQ(PointSizeOf(pDoc, "Tavro (x64)"), 13);
}

TEST(AboutDialog, PlaceholdersAreReplacedWholeAtEverySize) {
  // Covers sizes of one and two digits, so the replacement cannot depend on the length of the
  // number.
  for (const int Size : {8, 9, 10, 12, 20}) {
    QFont f = QApplication::font();
    f.setPointSize(Size);
    const QString sHtml = CAboutDialog::MakeHtml(f, "V9.87b", "2026-12-13", "23:59:58");
    QTextDocument Doc;
    Doc.setHtml(sHtml);
    const QString sText = Doc.toPlainText();
    EXPECT_TRUE(sText.contains("V9.87b")) << Size;
    EXPECT_TRUE(sText.contains("2026-12-13")) << Size;
    EXPECT_TRUE(sText.contains("23:59:58")) << Size;
    EXPECT_FALSE(sText.contains("4:30 pm")) << Size;
    // Catches a time replaced only in part, such as "23:59:58 pm".
    EXPECT_FALSE(sText.contains("pm")) << Size;
    // Checked in the HTML, because a font name left there would not show in the plain text.
    EXPECT_FALSE(sHtml.contains("MS Shell Dlg 2")) << Size;
    EXPECT_EQ(PointSizeOf(&Doc, "23:59:58"), Size);
    EXPECT_EQ(PointSizeOf(&Doc, "Tavro (x64)"), Size + 2);
  }
}

TEST(AboutDialog, ClosesWithItsButtonAndEscape) {
  // Set up before Run, because the dialog has to be closed from within its own modal loop.
  GuiTest::OnNextModal([](QWidget* w) { w->findChild<QPushButton*>("buttonClose")->click(); });
  CAboutDialog::Run(nullptr);
  GuiTest::OnNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  CAboutDialog::Run(nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
