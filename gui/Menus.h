#pragma once
// Context menus and their helpers: the popup menu class, titled separator
// rows, and functions that find and add actions.

#include <QList>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QWidget>

class QAction;
class QWidgetAction;

// The menu class of all context menus.
class CPopupMenu : public QMenu {
  Q_OBJECT
public:
  // The parent is the widget at that global screen position (may be none).
  explicit CPopupMenu(const QPoint& GlobalPos);
  explicit CPopupMenu(QWidget* pParent);

protected:
  void mousePressEvent(QMouseEvent* e) override;
};

// A separator row with a title, grouping the entries of a menu.
class CMenuSeparator : public QWidget {
  Q_OBJECT
public:
  explicit CMenuSeparator(QWidget* pParent, Qt::WindowFlags Flags = Qt::WindowFlags());
  // A new widget action, owned by the parent, whose default widget is this separator.
  QWidgetAction* CreateAction(QObject* pParent);

  QString Title;

protected:
  void paintEvent(QPaintEvent* e) override;
};

QAction* MENU_FindAction(QWidget* pMenu, const QString& sPrefix);
void MENU_AddActions(QWidget* pMenu, const QList<QAction*>& Actions);
void MENU_SetClipboardIcons(QWidget* pMenu);
// Gives the menu's checkable actions the hollow check-box icon (ticked while checked);
// actions that show no icon in menus are left as they are.
void MENU_SetCheckIcons(QWidget* pMenu);
// Prepares the check icons of the menu and of its submenus, then runs it at the position
// until it closes.
void MENU_Exec(QMenu* pMenu, const QPoint& GlobalPos);
