/*
 * Builds the child widgets, the grid layout and the actions of a graph frame and then gives them
 * their texts. setupUi runs first: it fills the member pointers, which are null until then, and
 * calls retranslateUi as soon as the actions exist. retranslateUi creates nothing, so it can run
 * again to apply another language. Everything made here has the form or its canvas as parent, and
 * Qt deletes it along with that parent.
 */
#include "views/graphs/GraphWidgetForm.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QScrollBar>

namespace {

// The shortcut context limits a key to the time when focus is in the widget the action was added
// to, or in one of its children. Plain keys such as "-" and "+" therefore do not fire while the
// user types elsewhere in the window.
QAction* NewAction(QFrame* pForm, const char* sName, const char* sIcon) {
  QAction* a = new QAction(pForm);
  a->setObjectName(QLatin1String(sName));
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  if (sIcon) a->setIcon(QIcon(QLatin1String(sIcon)));
  return a;
}

QString Tr(const char* s) { return QCoreApplication::translate("GraphWidget", s); }

}  // namespace

void Ui_GraphWidget::setupUi(QFrame* pForm) {
  // A name the host has already given is kept, so several graph frames can be told apart by object
  // name.
  if (pForm->objectName().isEmpty()) pForm->setObjectName(QStringLiteral("GraphWidget"));
  pForm->resize(400, 291);
  pForm->setFrameShape(QFrame::NoFrame);
  pForm->setFrameShadow(QFrame::Raised);
  actionZoomOut = NewAction(pForm, "actionZoomOut", ":/Resources/Icons/minus-white.png");
  actionZoomIn = NewAction(pForm, "actionZoomIn", ":/Resources/Icons/plus-white.png");
  actionDrawPoints = NewAction(pForm, "actionDrawPoints", nullptr);
  actionDrawPoints->setCheckable(true);
  actionGotoTime = NewAction(pForm, "actionGotoTime", ":/Resources/Icons/clock-frame.png");
  actionGotoTime->setIconVisibleInMenu(false);
  actionSetColor = NewAction(pForm, "actionSetColor", ":/Resources/Icons/paint-brush.png");
  actionShowAll = NewAction(pForm, "actionShowAll", nullptr);
  actionHideAll = NewAction(pForm, "actionHideAll", nullptr);
  actionResetColors = NewAction(pForm, "actionResetColors", ":/Resources/Icons/colors-reset.png");
  actionShowGraph = NewAction(pForm, "actionShowGraph", nullptr);
  actionFitSelection = NewAction(pForm, "actionFitSelection", nullptr);
  actionGotoCursor = NewAction(pForm, "actionGotoCursor", nullptr);
  actionClearData = NewAction(pForm, "actionClearData", nullptr);
  actionFitWidth = NewAction(pForm, "actionFitWidth", nullptr);
  actionFitHeight = NewAction(pForm, "actionFitHeight", nullptr);
  actionAutoFitHeight = NewAction(pForm, "actionAutoFitHeight", nullptr);
  actionAutoFitHeight->setCheckable(true);
  // Matches the initial GRAPH_HEIGHT_FIT_AUTO of the view's HeightFitMode; change both together.
  actionAutoFitHeight->setChecked(true);

  gridLayout = new QGridLayout(pForm);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  Canvas = new QFrame(pForm);
  Canvas->setObjectName(QStringLiteral("Canvas"));
  Canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Without tracking, Qt reports moves only while a button is down, and the hover line and the
  // cursor-handle shape could not follow a free mouse.
  Canvas->setMouseTracking(true);
  Canvas->setFocusPolicy(Qt::WheelFocus);
  Canvas->setFrameShape(QFrame::NoFrame);
  Canvas->setFrameShadow(QFrame::Sunken);
  // The legend is a child of the canvas and stays out of the layout, so it floats over the plot
  // and its position is in canvas coordinates. The geometry below is only a starting place.
  frameLegend = new QFrame(Canvas);
  frameLegend->setObjectName(QStringLiteral("frameLegend"));
  frameLegend->setGeometry(260, 0, 120, 101);
  frameLegend->setFocusPolicy(Qt::ClickFocus);
  frameLegend->setFrameShape(QFrame::NoFrame);
  frameLegend->setFrameShadow(QFrame::Raised);
  gridLayout->addWidget(Canvas, 0, 0);
  verticalScrollBar = new QScrollBar(Qt::Vertical, pForm);
  verticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
  // The scroll bars take no focus, so clicking them leaves the navigation keys with the canvas.
  verticalScrollBar->setFocusPolicy(Qt::NoFocus);
  gridLayout->addWidget(verticalScrollBar, 0, 1);
  horizontalScrollBar = new QScrollBar(Qt::Horizontal, pForm);
  horizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
  horizontalScrollBar->setFocusPolicy(Qt::NoFocus);
  gridLayout->addWidget(horizontalScrollBar, 1, 0);
  spacerWidget = new QWidget(pForm);
  spacerWidget->setObjectName(QStringLiteral("spacerWidget"));
  gridLayout->addWidget(spacerWidget, 1, 1);
  retranslateUi(pForm);
  // Finds children by object name, so it has to come after every setObjectName call.
  QMetaObject::connectSlotsByName(pForm);
}

// Needs all actions to exist, because the table below is dereferenced without null checks.
void Ui_GraphWidget::retranslateUi(QFrame* pForm) {
  pForm->setWindowTitle(Tr("Frame"));
  struct TEXTS {
    QAction* a;
    const char* sText;
    const char* sTip;
    const char* sKey;
  };
  const TEXTS aTexts[] = {
      {actionZoomOut, "Zoom &Out", "Zoom Out (-)", "-"},
      {actionZoomIn, "Zoom &In", "Zoom In (+)", "+"},
      {actionDrawPoints, "Draw &Points", "Draw Points", nullptr},
      {actionGotoTime, "Go To &Time...", "Go To Time", "Ctrl+G"},
      {actionSetColor, "Set &Color...", "Set Graph Color", nullptr},
      {actionShowAll, "&Show All", "Show all Graphs", "Shift+L"},
      {actionHideAll, "&Hide All", "Hide all Graphs", "Shift+L"},
      {actionResetColors, "&Reset Colors", "Resets the Graph Colors", "Shift+L"},
      {actionShowGraph, "S&how", "Show Selected Graph Only", "Shift+L"},
      {actionFitSelection, "&Fit Selection", "Fit Selection", "Ctrl+B"},
      {actionGotoCursor, "Go To C&ursor", "Go To Cursor", "Ctrl+C"},
      {actionClearData, "Clear &Data", "Clear Data", nullptr},
      {actionFitWidth, "Fit &Width", "Fit Width", "Ctrl+I"},
      {actionFitHeight, "Fit &Height", "Fit Height", "Ctrl+E"},
      {actionAutoFitHeight, "&Auto-Fit Height", "Auto-Fit Height", "Ctrl+A"},
  };
  for (const TEXTS& t : aTexts) {
    t.a->setText(Tr(t.sText));
    t.a->setToolTip(Tr(t.sTip));
    // The key text goes through translation as well, so a translation can change a shortcut. An
    // entry with a null key gets none.
    if (t.sKey) t.a->setShortcut(QKeySequence(Tr(t.sKey)));
  }
}
