#pragma once
// Helpers shared by the windows and dialogs of every subsystem: lookups,
// placement, common set-up, file dialogs, menu separators with titles, the
// session-save preference test, key names and a few painting functions.

#include <QBrush>
#include <QCursor>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QTransform>

#include "base/Types.h"
#include "project/UserFile.h"

class QAction;
class QDialog;
class QFrame;
class QMainWindow;
class QPainter;
class QPoint;
class QRect;
class QToolBar;
class QWidget;


// Lookup
QWidget* GUI_GetMainWindow();
QDialog* GUI_FindParentDialog(QWidget* w);
QMainWindow* GUI_FindParentMainWindow(QWidget* w);

// Placement
void GUI_CenterOnParent(QWidget* w);
void GUI_CenterOnWidget(QWidget* w, QWidget* pOther);
// The top-left point that centres the dialog on the active window (on the mouse
// cursor when no window is active), raised by the height of a title bar, and moved
// back inside that screen where the dialog would reach past it.
QPoint GUI_GetDialogPosAtCursor(QWidget* pDialog);
// Moves the dialog next to the widget: to its right when the screen has room, else
// to its left, else over its right edge.
void GUI_PlaceBesideWidget(QWidget* pDialog, QWidget* pWidget);
// Moves a top-level window that reaches past the available area of its screen back
// inside it (its top-left corner first where it is larger than the screen).
void GUI_KeepOnScreen(QWidget* pWindow);

// The value of a preference, by its index in the system variables.
I64 GUI_Pref(int Index);

// Set-up
// The common set-up of dialogs and table windows: title bar with a close button only,
// the application font on the widget and its children, the grid-line colour.
void GUI_SetupTableView(QWidget* pDialog);
// A frame without border, named for lookups and style sheets.
QFrame* GUI_NewPlainFrame(QWidget* pParent, const char* sName);
void GUI_SetFontRecursive(QWidget* w, const QFont& Font);
void GUI_SetupToolBar(QToolBar* pBar);
void GUI_SetBackgroundColor(QWidget* w, const QColor& c);
void GUI_SetBackgroundRole(QWidget* w, QPalette::ColorRole Role);

// File dialogs; the owner becomes the active window again afterwards.
QString GUI_GetOpenFileName(QWidget* pOwner, QWidget* pParent, const QString& sCaption, const QString& sDir,
                            const QString& sFilter);
QString GUI_GetSaveFileName(QWidget* pOwner, QWidget* pParent, const QString& sCaption, const QString& sDir,
                            const QString& sFilter, bool NoOverwritePrompt);

// Menus
void GUI_AddMenuSeparator(QWidget* pMenu, const QString& sTitle);
void GUI_AddMenuTitle(QWidget* pMenu, QAction* pBefore, const QString& sTitle);

// Session-save preference
bool GUI_TestSessionSaveFlag(U32 Kind);
bool GUI_TestSessionSaveFlag(U32 Kind, U32 PrefValue);

// Keys
QString GUI_GetKeyText(int Key, Qt::KeyboardModifiers Modifiers);

// Painting
QBrush GUI_MakeGradientBrush(int Start, int Width, float Fraction, QRgb Fill, QRgb Remaining, QRgb Background);
// The expand indicator: a small white box with a minus, or a plus when not expanded.
void GUI_DrawFrame(const QRect& r, QPainter* p, bool IsExpanded);
void GUI_DrawGroupedNumber(U64 Value, QPainter* p, const QRect& r, int CharWidth, bool IsBold);
// Makes the pixmap a 16x16 transparent picture of a rounded square filled with c.
void GUI_TintPixmap(QPixmap& Pixmap, const QColor& c);
QPixmap GUI_DrawColorMarker(const QColor& c);
QTransform GUI_GetInverseScaleTransform(const QTransform& t);
void GUI_PadImageLeft(QImage& Image, const QColor& c);
QCursor GUI_GetRectSelectCursor();
