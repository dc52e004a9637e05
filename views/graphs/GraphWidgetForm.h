#pragma once
// The form of the graph widget: its canvas with the floating legend, its two
// scroll bars and its fifteen actions with their texts and shortcuts.

class QAction;
class QFrame;
class QGridLayout;
class QScrollBar;
class QWidget;

class Ui_GraphWidget {
public:
  void setupUi(QFrame* pForm);
  void retranslateUi(QFrame* pForm);

  QAction* actionZoomOut = nullptr;
  QAction* actionZoomIn = nullptr;
  QAction* actionDrawPoints = nullptr;
  QAction* actionGotoTime = nullptr;
  QAction* actionSetColor = nullptr;
  QAction* actionShowAll = nullptr;
  QAction* actionHideAll = nullptr;
  QAction* actionResetColors = nullptr;
  QAction* actionShowGraph = nullptr;
  QAction* actionFitSelection = nullptr;
  QAction* actionGotoCursor = nullptr;
  QAction* actionClearData = nullptr;
  QAction* actionFitWidth = nullptr;
  QAction* actionFitHeight = nullptr;
  QAction* actionAutoFitHeight = nullptr;
  QGridLayout* gridLayout = nullptr;
  QFrame* Canvas = nullptr;
  QFrame* frameLegend = nullptr;
  QScrollBar* verticalScrollBar = nullptr;
  QScrollBar* horizontalScrollBar = nullptr;
  QWidget* spacerWidget = nullptr;
};
