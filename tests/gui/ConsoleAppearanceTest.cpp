#include "gui/ConsoleAppearance.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

#include "commands/ConsoleWindow.h"
#include "gui/Theme.h"

namespace {

// The console with the appearance the entry function registers, under the tests' font
// set, where the font system's own fixed font is proportional.
class ConsoleAppearanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_AppFont = GUI_GetFont(FONT_APP);
    GUI_ApplyFonts(FONT_APP, QFont("DejaVu Sans", 10), false);
    GUI_RegisterConsoleAppearance();
    m_pConsole = CConsoleWindow::GetInstance();
  }
  void TearDown() override {
    delete m_pConsole;
    CConsoleWindow::SetAppearance({});
    GUI_ApplyFonts(FONT_APP, m_AppFont, false);
  }

  // Posts one entry and waits until the console shows it; the font the entry is shown in.
  QFontInfo EntryFontAfterPosting(const QString& sText, bool IsMono) {
    CConsoleWindow::PostText(sText, Qt::black, IsMono);
    QElapsedTimer Timer;
    Timer.start();
    while (!m_pConsole->GetText().contains(sText) && Timer.elapsed() < 5000) {
      QTest::qWait(20);
    }
    EXPECT_TRUE(m_pConsole->GetText().contains(sText)) << sText.toStdString();
    const QTextDocument* pDoc = m_pConsole->findChild<QPlainTextEdit*>("textEditor")->document();
    for (QTextBlock b = pDoc->begin(); b.isValid(); b = b.next()) {
      if (b.text() == sText) return QFontInfo(b.begin().fragment().charFormat().font().resolve(pDoc->defaultFont()));
    }
    return QFontInfo(QFont());
  }

  QPointer<CConsoleWindow> m_pConsole;
  QFont m_AppFont;
};

TEST_F(ConsoleAppearanceTest, MonoEntriesTakeTheThemesFixedPitchFont) {
  const QFontInfo Console(GUI_GetFont(FONT_CONSOLE));
  const QFontInfo Mono = EntryFontAfterPosting("mono entry", true);
  EXPECT_TRUE(Mono.fixedPitch()) << Mono.family().toStdString();
  EXPECT_EQ(Mono.family().toStdString(), QFontInfo(GUI_GetFont(FONT_APP_MONO)).family().toStdString());
  EXPECT_EQ(Mono.pointSize(), Console.pointSize());

  const QFontInfo Plain = EntryFontAfterPosting("plain entry", false);
  EXPECT_EQ(Plain.family().toStdString(), Console.family().toStdString());
}

}  // namespace
