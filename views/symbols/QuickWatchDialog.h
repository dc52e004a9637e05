#pragma once
// The modal Quick Watch dialog: an expression typed or picked from a history box and its
// value shown at once in a small Watched Data table below it (one expression, no entry
// row, no Refresh column, only the display-format menus). The history, the dialog's size
// and the table's column widths are kept in the settings store.

#include <QStringList>

#include <memory>

#include "gui/Dialog.h"

class CWatchWindow;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

class CQuickWatchDialog : public CDialog {
  Q_OBJECT

public:
  static constexpr int MAX_HISTORY = 100;

  explicit CQuickWatchDialog(QWidget* pParent);
  ~CQuickWatchDialog() override;

  // Shows the expression alone in the table (the history box selects or appends it).
  void SetExpression(const QString& sExpr);
  // The box's current text first, then its items, each once.
  QStringList GetHistory() const;
  QComboBox* GetExpressionBox() const { return comboBoxExpression; }
  CWatchWindow* GetWatchWindow() const { return Watch.get(); }

private slots:
  void OnButtonCloseClicked();
  void OnExpressionChanged();

protected:
  void showEvent(QShowEvent* pEvent) override;
  bool eventFilter(QObject* pSource, QEvent* pEvent) override;

private:
  void SetupValueTable();
  void RestoreSettings();
  void SaveSettings();

  QVBoxLayout* verticalLayout = nullptr;
  QLabel* labelExpression = nullptr;
  QComboBox* comboBoxExpression = nullptr;
  QLabel* labelValue = nullptr;
  QFrame* QuickWatch = nullptr;
  QFrame* frameButtons = nullptr;
  QPushButton* buttonClose = nullptr;
  std::unique_ptr<CWatchWindow> Watch;
  std::unique_ptr<QMenu> ContextMenu;
};
