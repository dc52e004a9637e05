#pragma once
// The welcome screen: the modal dialog that greets the user at start-up when there is no
// project to open at once. It offers four ways to go on and only records the choice (and,
// for a recent project, its path); the caller acts on it after the screen has closed:
//   0 start with an empty project, 1 create a new project with the wizard,
//   2 open an existing project file, 3 open the chosen recent project;
//   -1 when the screen was closed without a choice.
//
// Use: CWelcomeScreen s(pMainWindow); s.Init(); s.ConnectSignals();
//      s.SetRecentProjects(actions); s.ApplyFont(GUI_GetFont(FONT_APP)); s.exec();
//      then GetChoice() and GetChosenProject().

#include <QDialog>
#include <QList>
#include <QString>

class QAction;
class QMenu;
class QPushButton;
class QToolButton;

class CWelcomeScreen : public QDialog {
  Q_OBJECT

public:
  explicit CWelcomeScreen(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());

  void Init();
  void ConnectSignals();
  // The recent-project actions, whose texts are the project paths, most recent first.
  void SetRecentProjects(const QList<QAction*>& Actions);
  // Every child widget takes this font, bold where it was bold.
  void ApplyFont(const QFont& Font);

  int GetChoice() const { return m_Choice; }
  QString GetChosenProject() const { return m_sChosenProject; }

public slots:
  void OnButtonLoadRecentDropDownIndicatorClicked();
  void OnMenuItemRecentProjectClicked(QAction* pAction);
  void OnButtonStartEmptyClicked();
  void OnButtonCreateNewClicked();
  void OnButtonLoadExistingClicked();
  void OnButtonLoadRecentClicked();

protected:
  void showEvent(QShowEvent* pEvent) override;
  void keyPressEvent(QKeyEvent* pEvent) override;

private:
  void BuildForm();
  void Choose(int Choice, const QString& sProject = QString());

  QMenu* m_pRecentMenu = nullptr;
  int m_Choice = -1;
  QString m_sChosenProject;
  QPushButton* m_pButtonStartEmpty = nullptr;
  QPushButton* m_pButtonCreateNew = nullptr;
  QPushButton* m_pButtonLoadExisting = nullptr;
  QPushButton* m_pButtonLoadRecent = nullptr;
  QToolButton* m_pButtonDropDown = nullptr;
};
