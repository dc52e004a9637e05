// Shows the start-up dialogs (the three pages of the new-project wizard, the welcome
// screen, the colour and font boxes and the About box) and saves each as a picture in
// the given folder:  tavro_dialog_gallery <folder>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>

#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "gui/AboutDialog.h"
#include "gui/ColorFontBox.h"
#include "gui/ProjectWizard.h"
#include "gui/Theme.h"
#include "gui/WelcomeScreen.h"

namespace {

// Runs an event loop for the given time, so that windows can lay out and paint themselves
// meanwhile; a plain sleep would hold those events back.
void Wait(int Ms) {
  QEventLoop Loop;
  QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
  Loop.exec();
}

void Save(QWidget* w, const QString& sPath) {
  // The widget has to be shown and given time to settle before it is grabbed. It stays visible
  // afterwards.
  w->show();
  Wait(200);
  w->grab().save(sPath);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  const QDir Out(argc > 1 ? argv[1] : ".");
  SYSVAR_Init();
  GUI_ApplyFonts(FONT_APP, GUI_GetDefaultAppFont(), false);
  GUI_Init();

  // Stored before the wizard is constructed, so whatever it reads from these settings on the way
  // up is already there.
  const QStringList Groups = {"AppData", "ProjectWizard"};
  SetSettingValue(Groups, "Device", "STM32F407VG");
  SetSettingValue(Groups, "PeripheralFile", "/home/user/board/STM32F407.svd");
  SetSettingValue(Groups, "TargetInterface", "SWD");
  SetSettingValue(Groups, "TifSpeed", "4 MHz");
  SetSettingValue(Groups, "ProgramFile", "/home/user/board/build/board.elf");
  {
    CProjectWizard Wizard;
    // The page stack is found by its object name, which has to stay the same in the wizard.
    auto* pStack = Wizard.findChild<QStackedWidget*>("stackedWidget");
    for (int Page = 0; Page < 3; ++Page) {
      pStack->setCurrentIndex(Page);
      // Page indexes start at 0 and file names at 1, so index 0 is saved as wizard-page1.png.
      Save(&Wizard, Out.filePath(QStringLiteral("wizard-page%1.png").arg(Page + 1)));
    }
  }

  CWelcomeScreen Welcome;
  Welcome.Init();
  Welcome.ConnectSignals();
  QList<QAction*> Recent;
  for (const char* s : {"/home/user/board/board.tdebug", "/home/user/sensor/sensor.tdebug"}) {
    // The welcome screen is the parent of the actions and deletes them when it goes.
    Recent << new QAction(QString::fromLatin1(s), &Welcome);
  }
  Welcome.SetRecentProjects(Recent);
  Welcome.ApplyFont(GUI_GetFont(FONT_APP));
  Save(&Welcome, Out.filePath("welcome.png"));

  // A bare widget that holds both boxes in one picture. They are its children, so they are
  // destroyed with it at the end of main.
  QWidget Page;
  Page.setWindowTitle("Appearance");
  auto* pLayout = new QVBoxLayout(&Page);
  auto* pColors = new CColorBox(&Page);
  pColors->FillColorRoles({COLOR_SYNTAX_KEYWORD, COLOR_SYNTAX_COMMENT, COLOR_SYNTAX_STRING, COLOR_PC_ACTIVE});
  GUI_SetColor(COLOR_PC_ACTIVE, QColor(0x66, 0xCC, 0xFF), false);
  pColors->OnCurrentColorChanged();
  auto* pFonts = new CFontBox(&Page);
  pFonts->FillFontRoles({FONT_SRC_CODE, FONT_LINE_NUMBERS, FONT_EXEC_CNT_SRC});
  pLayout->addWidget(pColors);
  pLayout->addWidget(pFonts);
  Page.resize(500, 200);
  Save(&Page, Out.filePath("color-font-boxes.png"));

  CAboutDialog About;
  About.Setup();
  Save(&About, Out.filePath("about.png"));
  return 0;
}
