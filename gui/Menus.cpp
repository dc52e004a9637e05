/*
 * Builds and runs context menus: a menu class, a painted title row that enters a menu as a widget
 * action, and functions that work on a widget's action list. MENU_AddActions appends entries and
 * then gives Copy and Paste their icons, finding them by text. MENU_Exec belongs last, because it
 * sets check icons on the actions already present in the menu and its submenus before it blocks in
 * the menu's loop.
 */
#include "gui/Menus.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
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
  // The action takes ownership of its default widget, so the separator is deleted with the action
  // and belongs in one action only.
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
    // The mnemonic's ampersand is removed from a copy of the text, so "&Copy" matches "Copy". Only
    // the start is compared, so "Copy Address" would match too; the first match wins.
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

namespace {

// A hollow 16x16 check box; with the tick when Ticked.
QPixmap PaintCheckBox(bool Ticked) {
  QPixmap Pix(16, 16);
  Pix.fill(Qt::transparent);
  QPainter p(&Pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x77, 0x77, 0x77), 1.0));
  p.setBrush(Qt::NoBrush);
  // Edges on half pixels let the one-pixel pen cover whole pixels: centred on 2.5, it fills 2 to
  // 3.
  p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
  if (Ticked) {
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF Tick[3] = {QPointF(4.5, 8.0), QPointF(7.0, 10.5), QPointF(11.5, 5.0)};
    p.drawPolyline(Tick, 3);
  }
  return Pix;
}

const QIcon& GetCheckBoxIcon() {
  static const QIcon Icon = [] {
    QIcon i;
    i.addPixmap(PaintCheckBox(false), QIcon::Normal, QIcon::Off);
    i.addPixmap(PaintCheckBox(true), QIcon::Normal, QIcon::On);
    return i;
  }();
  return Icon;
}

}  // namespace

void MENU_SetCheckIcons(QWidget* pMenu) {
  if (!pMenu) return;
  for (QAction* a : pMenu->actions()) {
    if (a->isCheckable() && !a->isSeparator() && a->isIconVisibleInMenu()) a->setIcon(GetCheckBoxIcon());
  }
}

void MENU_Exec(QMenu* pMenu, const QPoint& GlobalPos) {
  if (!pMenu) return;
  QList<QMenu*> aMenus{pMenu};
  // The list grows while it is walked, so the loop goes by index. The contains test keeps a
  // submenu reached twice from being queued again.
  for (int i = 0; i < aMenus.size(); ++i) {
    MENU_SetCheckIcons(aMenus.at(i));
    for (QAction* a : aMenus.at(i)->actions()) {
      if (a->menu() && !aMenus.contains(a->menu())) aMenus << a->menu();
    }
  }
  pMenu->exec(GlobalPos);
}

#include "moc_Menus.cpp"
