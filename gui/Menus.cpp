#include "gui/Menus.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QWidgetAction>

#include "gui/Theme.h"

CPopupMenu::CPopupMenu(const QPoint& GlobalPos) : QMenu(QApplication::widgetAt(GlobalPos)) {}

CPopupMenu::CPopupMenu(QWidget* pParent) : QMenu(pParent) {}

void CPopupMenu::mousePressEvent(QMouseEvent* e) { QMenu::mousePressEvent(e); }

CMenuSeparator::CMenuSeparator(QWidget* pParent, Qt::WindowFlags Flags) : QWidget(pParent, Flags) {
  new QHBoxLayout(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(GUI_GetLineHeight(FONT_APP) + 4);
}

QWidgetAction* CMenuSeparator::CreateAction(QObject* pParent) {
  auto* a = new QWidgetAction(pParent);
  a->setDefaultWidget(this);
  return a;
}

void CMenuSeparator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect().adjusted(1, 1, -1, -1);
  QFont f = p.font();
  f.setBold(true);
  p.setFont(f);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(palette().color(QPalette::Mid));
  p.setPen(palette().color(QPalette::Mid));
  p.drawRoundedRect(r, 4, 4);
  p.setPen(palette().color(QPalette::Light));
  p.drawText(r.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, Title);
}

QAction* MENU_FindAction(QWidget* pMenu, const QString& sPrefix) {
  if (!pMenu) return nullptr;
  for (QAction* a : pMenu->actions()) {
    if (QString(a->text()).remove('&').startsWith(sPrefix, Qt::CaseSensitive)) return a;
  }
  return nullptr;
}

void MENU_AddActions(QWidget* pMenu, const QList<QAction*>& Actions) {
  if (!pMenu) return;
  for (QAction* a : Actions) pMenu->addAction(a);
  MENU_SetClipboardIcons(pMenu);
}

void MENU_SetClipboardIcons(QWidget* pMenu) {
  if (QAction* a = MENU_FindAction(pMenu, "Copy")) a->setIcon(GUI_GetIcon("document-copy.png"));
  if (QAction* a = MENU_FindAction(pMenu, "Paste")) a->setIcon(GUI_GetIcon("clipboard-paste-document-text.png"));
}

void MENU_Exec(QMenu* pMenu, const QPoint& GlobalPos) {
  if (pMenu) pMenu->exec(GlobalPos);
}

#include "moc_Menus.cpp"
