#pragma once
// The About box: the logo and a short rich text with the product name, the version, the
// build date and time and what the program is for, in the application font's sizes.
//
// Use: CAboutDialog d(pMainWindow); d.Setup(); connect buttonClose's released() to
// close(); d.exec(). CAboutDialog::Run does exactly that.

#include <QDialog>
#include <QString>

class QPushButton;
class QTextEdit;

class CAboutDialog : public QDialog {
  Q_OBJECT

public:
  explicit CAboutDialog(QWidget* pParent = nullptr);

  // Builds the form and fills the text.
  void Setup();
  QPushButton* GetCloseButton() const { return m_pButtonClose; }
  QTextEdit* GetTextEdit() const { return m_pTextEdit; }

  // Creates the box over the parent, runs it modally and deletes it.
  static void Run(QWidget* pParent);

  // The form's text adapted to a font (family, 9 pt texts in its size, the product
  // name 2 pt larger) and filled with the version, build date and build time.
  static QString MakeHtml(const QFont& AppFont, const QString& sVersion, const QString& sDate, const QString& sTime);

private:
  void BuildForm();

  QTextEdit* m_pTextEdit = nullptr;
  QPushButton* m_pButtonClose = nullptr;
};
