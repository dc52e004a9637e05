#include "terminal/TerminalWindow.h"

#include "base/SysVars.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

QPointer<CTerminalWindow>& Instance() {
  static QPointer<CTerminalWindow> s_pWindow;
  return s_pWindow;
}

}  // namespace

CTerminalWindow* CTerminalWindow::GetInstance(QWidget* pParent) {
  if (Instance().isNull()) {
    Instance() = new CTerminalWindow(pParent);
  }
  return Instance();
}

bool CTerminalWindow::Exists() { return !Instance().isNull(); }

CTerminalWindow::CTerminalWindow(QWidget* pParent) : QWidget(pParent) {
  setObjectName(QStringLiteral("Terminal"));
  setWindowTitle(QStringLiteral("Terminal"));
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setContentsMargins(0, 0, 0, 0);
  m_pEditor = new QPlainTextEdit(this);
  m_pEditor->setReadOnly(true);
  m_pEditor->setObjectName(QStringLiteral("editor"));
  pLayout->addWidget(m_pEditor);
}

CTerminalWindow::~CTerminalWindow() = default;

QString CTerminalWindow::GetText() const { return m_pEditor->toPlainText(); }

void CTerminalWindow::Clear() {
  m_pEditor->clear();
  m_NumBytes = 0;
}

void CTerminalWindow::AddText(const QString& sText, const QColor& Color) {
  const qint64 Limit = static_cast<qint64>(SYSVAR_GetValue(&SysVarTable[PREF_TERMINAL_DATA_LIMIT])) * 1000;
  if (m_NumBytes >= Limit || sText.isEmpty()) {
    return;
  }
  QTextCursor Cursor(m_pEditor->document());
  Cursor.movePosition(QTextCursor::End);
  QTextCharFormat Format;
  if (Color.isValid()) {
    Format.setForeground(Color);
  }
  Cursor.insertText(sText, Format);
  m_NumBytes += sText.toUtf8().size();
}
