#pragma once
// The base class of the system's dialogs, two adjusted standard controls, and
// two small shared dialogs: one that asks for a file path and one that lists
// warnings with buttons to edit the project file or silence such warnings.

#include <QComboBox>
#include <QDialog>
#include <QSpinBox>
#include <QString>

struct USER_FILE_LINES;
class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

class CDialog : public QDialog {
  Q_OBJECT
public:
  explicit CDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());

  // The dialog's lines in the user file; empty in the base.
  virtual void RestoreUserSettings(const USER_FILE_LINES& File);
  virtual QString GetUserSettings(const USER_FILE_LINES& File);
  // The result code, or the standard dialog result while the code is unset (-1).
  virtual int GetResult();

protected:
  void keyPressEvent(QKeyEvent* e) override;

  int m_ResultCode = -1;
};

class CComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit CComboBox(QWidget* pParent = nullptr);
  void showPopup() override;
  void hidePopup() override;
  static QStringList GetItemTexts(QComboBox* pBox);

  // Raised when a popup closes; the main window's Escape handling reads and
  // lowers it.
  static bool IsPopupClosed;

private:
  bool m_IsPopupShown = false;
};

class CSpinBox : public QSpinBox {
  Q_OBJECT
public:
  explicit CSpinBox(QWidget* pParent = nullptr);
  // Every spin box shows its value again, with the decimal block separator now chosen.
  static void UpdateAllTexts();
  // Text with the block separator reads as the number without it.
  QValidator::State validate(QString& sText, int& Pos) const override;

protected:
  // The locale's number text with the decimal block separator of the preference in place
  // of its group separator.
  QString textFromValue(int Value) const override;
  int valueFromText(const QString& sText) const override;
};

class CFileSelectionDialog : public QDialog {
  Q_OBJECT
public:
  explicit CFileSelectionDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());
  QString GetFilePath() const;
  QLabel* GetLabel() const { return m_pLabel; }

public slots:
  void OnButtonSelectFileClicked();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

private:
  QString m_sFilePath;
  QLabel* m_pLabel;
  QLineEdit* m_pEditFile;
  QToolButton* m_pButtonSelect;
  QDialogButtonBox* m_pButtonBox;
};

class CWarningsDialog : public CDialog {
  Q_OBJECT
public:
  explicit CWarningsDialog(QWidget* pParent = nullptr);
  void SetButtonTexts();
  void AddWarning(const QString& sText);
  int Run(const QString& sTitle, const QString& sMessage);
  QPoint GetShowPosition();
  QDialogButtonBox* GetButtonBox() const { return m_pButtonBox; }
  QListWidget* GetList() const { return m_pList; }
  QLabel* GetLabel() const { return m_pLabel; }

public slots:
  void OnButtonClicked(QAbstractButton* pButton);

private:
  QLabel* m_pLabel;
  QListWidget* m_pList;
  QDialogButtonBox* m_pButtonBox;
};

QString STR_AppendChar(const QString& s, char c);
