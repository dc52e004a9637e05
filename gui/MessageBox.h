#pragma once
// The one modal box for questions, confirmations and notices, and the
// functions that fill and run it. A box may offer "Do not show again": the
// answer is then remembered under the message text in the settings store and
// later boxes with the same text are answered without being shown.

#include <QString>
#include <QStringList>

#include "base/Types.h"
#include "gui/Dialog.h"

class QAction;
class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QLabel;

// Permanent do-not-show-again durations.
constexpr U64 MSGBOX_FOREVER = 0xFFFFFFFF;
constexpr U64 MSGBOX_FOREVER_2 = 0xFFFFFFFE;

class CMessageBox : public CDialog {
  Q_OBJECT
public:
  explicit CMessageBox(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());

  void SetTitle(const QString& sTitle);
  void SetIcon(const QString& sFileName);
  void SetText(const QString& sText);
  void SetButtons(int StandardButtons);
  void SetDoNotShowAgainHours(U64 Hours);
  int Exec();
  U64 GetStoredTimeout();
  void StoreTimeout(int Answer);
  static void PurgeTimeouts();

  int GetClickedButton() const { return m_ClickedButton; }
  U64 GetDoNotShowAgainHours() const { return m_Hours; }
  QLabel* GetIconLabel() const { return m_pLabelIcon; }
  QLabel* GetMessageLabel() const { return m_pLabelMessage; }
  QCheckBox* GetCheckBox() const { return m_pCheckBox; }
  QDialogButtonBox* GetButtonBox() const { return m_pButtonBox; }

public slots:
  void OnButtonClicked(QAbstractButton* pButton);
  // Closing the box other than by one of its buttons (the window's close button, Escape,
  // a dismissal as the program ends) answers 2, never the no button's 0.
  void reject() override;

private:
  U64 m_Hours = 0;
  int m_ClickedButton = 0;
  QLabel* m_pLabelIcon;
  QLabel* m_pLabelMessage;
  QFrame* m_pLineBottom;
  QCheckBox* m_pCheckBox;
  QDialogButtonBox* m_pButtonBox;
};

CMessageBox* MSGBOX_Fill(const QString& sTitle, const QString& sText, U64 Hours, const QString& sIcon, int Buttons);
int MSGBOX_Ask(const QString& sTitle, const QString& sText, U64 Hours, const QString& sIcon, int Buttons,
               bool* pIsPermanentYes = nullptr);
int MSGBOX_AskWithDoNotShowAgain(const QString& sTitle, const QString& sText, U64 Hours, const QString& sIcon,
                                 int Buttons, const QString& sYesText = QString(), const QString& sNoText = QString());
int MSGBOX_ConfirmClearAll(const QString& sActionText, const QString& sPostfix);
int MSGBOX_ConfirmClear(QAction* pAction);

// Resolves the "Clear all" postfix of the window that holds an action; the
// window framework registers it (without one the postfix is empty).
using MSGBOX_CLEAR_POSTFIX_FUNC = QString (*)(QAction* pAction);
void MSGBOX_SetClearPostfixFunc(MSGBOX_CLEAR_POSTFIX_FUNC pFunc);

int MSGBOX_AskResetCodeProfile();
int MSGBOX_AskChangeSamplingFrequency();
int MSGBOX_AskClearDataGraph();
int MSGBOX_AskClearPowerGraph();
int MSGBOX_WarnInstCacheUninitialized();
int MSGBOX_InfoNotEditableWhileDebugging(const QString& sSettingName);
int MSGBOX_AskReloadProgram();
int MSGBOX_AskCloseSession();
int MSGBOX_InfoSourceChanged();
int MSGBOX_AskDownloadProgram();
int MSGBOX_AskStartWithModifiedSources();
int MSGBOX_AskEditDocument();
int MSGBOX_AskAbortOnConnectionLost();
int MSGBOX_AskSaveProject();
int MSGBOX_AskSaveDocument(const QString& sFileName);
int MSGBOX_AskSaveDocuments(const QStringList& Names);
int MSGBOX_AskOverwrite(const QString& sFileName);
int MSGBOX_WarnProjectNotSaved(const QString& sReason);
int MSGBOX_AskOpenFileAs(const QString& sPath);
