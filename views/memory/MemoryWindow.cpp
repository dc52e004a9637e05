// The memory window around its hex editor.
#include "views/memory/MemoryWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QToolButton>

#include "base/NumberFormat.h"
#include "gui/Theme.h"
#include "target/Device.h"
#include "views/memory/HexEditor.h"
#include "views/memory/MemWinServices.h"

namespace {
int s_NumInstances = 0;

bool IsFocusOnToolControl() {
  const QWidget* pFocus = QApplication::focusWidget();
  return qobject_cast<const QToolButton*>(pFocus) || qobject_cast<const QComboBox*>(pFocus);
}
}  // namespace

CMemoryWindow::CMemoryWindow(QWidget* pParent, const QString& sName) : CWindow(pParent, sName) {
  ++s_NumInstances;
  m_pHost = new CHexEditorHost(sName, this);
  setCentralWidget(m_pHost);
  setFocusProxy(m_pHost->GetEditor());
  m_pHost->setFocusProxy(m_pHost->GetEditor());
  SetFlag(WF_CLEAR_WHEN_HIDDEN, true);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_FOLLOW_TARGET, !CDevice::GetInstance()->HasBMACapability());
  QFont Font = GUI_GetFont(FONT_APP_MONO);
  SetFont(FONT_APP_MONO, Font);
  SetWindowTitle(sName);
  m_pHost->setVisible(true);
}

CMemoryWindow::~CMemoryWindow() { --s_NumInstances; }

int CMemoryWindow::GetInstanceCount() { return s_NumInstances; }

CHexEditor* CMemoryWindow::GetEditor() const { return m_pHost->GetEditor(); }

QString CMemoryWindow::GetDisplayName() {
  return GetName() + QStringLiteral(" @ ") + TEXT_FormatHex(GetEditor()->GetFirstAddress(), 0, true, true);
}

QString CMemoryWindow::GetWindowTitle() {
  const QString sTitle = GetEditor()->windowTitle();
  return sTitle.isEmpty() ? GetName() : sTitle;
}

void CMemoryWindow::SetName(const QString& sName) {
  GetEditor()->setObjectName(sName);
  GetEditor()->UpdateInfoText();
  CWindow::SetName(sName);
  setObjectName(sName);
  if (parentWidget()) {
    parentWidget()->setObjectName(sName);
  }
}

void CMemoryWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == FONT_APP_MONO) {
    GetEditor()->SetFont(Font);
  }
  CWindow::SetFont(FontID, Font);
}

// With background memory access only the data view follows the activity; without it
// the view, its toolbar and address box are disabled together while the target runs.
void CMemoryWindow::SetActive(bool Active) {
  GetEditor()->EnableView(Active);
  CWindow::SetActive(Active);
}

void CMemoryWindow::Repaint() {
  GetEditor()->RepaintAll();
  CWindow::Repaint();
}

bool CMemoryWindow::IsEscapeKeyOpActive() { return GetEditor()->GetSelection().Size != 0 || IsFocusOnToolControl(); }

void CMemoryWindow::CancelOperation() {
  if (IsFocusOnToolControl()) {
    GetEditor()->setFocus();
    return;
  }
  GetEditor()->ClearSelection();
  Repaint();
}

bool CMemoryWindow::IsBackgrMemAccRequired() { return GetEditor()->IsAutoUpdateActive(); }

#include "moc_MemoryWindow.cpp"
