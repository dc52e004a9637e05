#pragma once
// The input state of the application (what kind of input came last, whether a key is
// auto-repeating, whether a key press edits text) and the dialog that asks the user for
// one value: a line of text, a character, several lines, a number or a list choice.

#include <QObject>

#include "base/Types.h"
#include "gui/Dialog.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

enum INPUT_KINDS : int {
  INPUT_NONE = 0,
  INPUT_WHEEL = 1,
  INPUT_KEY = 2,
  INPUT_MOUSE_BUTTON = 3,
};

class CInput : public QObject {
  Q_OBJECT

public:
  static CInput* GetInstance();
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  static bool IsEditKey(QKeyEvent* pEvent);

  bool AutoRepeat = false;
  int LastInputKind = INPUT_NONE;

private:
  CInput() = default;
};

class CInputDialog : public CDialog {
  Q_OBJECT

public:
  explicit CInputDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = Qt::WindowFlags());

  void SetTitle(QString sTitle);
  QString GetText();
  QChar GetChar();
  QString GetMultiLineText();
  I64 GetNumber();
  QString GetComboText();
  void AdjustSize();
  QPoint GetShowPosition();
  QSize sizeHint() const override;

  // Parts that callers prepare before a run.
  QGroupBox* groupBox = nullptr;
  QLabel* label = nullptr;
  QLineEdit* lineEdit = nullptr;
  QComboBox* comboBox = nullptr;
  QFrame* frameTextEdit = nullptr;
  QPlainTextEdit* textEdit = nullptr;
  QCheckBox* checkBox = nullptr;
  QDialogButtonBox* buttonBox = nullptr;
  int CharLimit = 0;
  int Mode = 0;  // 0 text, 1 unsigned number, 2 floating-point number

signals:
  void TextValueChanged(const QString& sText);

public slots:
  void OnTextValueChanged();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  bool IsAccepted() { return GetResult() == 1; }
  void RunLine(int RunMode);
};
