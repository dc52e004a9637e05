#pragma once
// The terminal window: the text that the target's channels sent, in one
// plain-text view that holds at most the terminal data limit of bytes.

#include <QColor>
#include <QWidget>

class QPlainTextEdit;

class CTerminalWindow : public QWidget {
  Q_OBJECT
public:
  // The one terminal window, made on first use (with the parent given then).
  static CTerminalWindow* GetInstance(QWidget* pParent = nullptr);
  static bool Exists();
  ~CTerminalWindow() override;

  QString GetText() const;
  void Clear();
  // Appends while the window holds less than the terminal data limit; an
  // invalid colour means the default text colour.
  void AddText(const QString& sText, const QColor& Color);

private:
  explicit CTerminalWindow(QWidget* pParent);

  QPlainTextEdit* m_pEditor = nullptr;
  qint64 m_NumBytes = 0;
};
