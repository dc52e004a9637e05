#pragma once
// The code profile's filter dialog: asks for an item pattern to include in or exclude
// from the load and coverage statistics, or shows the filter commands given so far with
// the items excluded from each statistic. Its user creates it, sets its mode, runs it
// modally and deletes it.

#include <QString>
#include <QStringList>

#include "gui/Dialog.h"

class CCodeProfileDataModel;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTreeView;
struct CP_ITEM;

enum CP_FILTER_DIALOG_MODES : int {
  CPFD_INCLUDE = 0,
  CPFD_EXCLUDE = 1,
  CPFD_SHOW = 2,
};

struct CP_FILTER_RESULT {
  QString Text;
  bool Coverage = false;
  bool Load = false;
  bool Include = false;
  bool Accepted = false;
};

class CCodeProfileFilterDialog : public CDialog {
  Q_OBJECT

public:
  explicit CCodeProfileFilterDialog(QWidget* pParent = nullptr);
  ~CCodeProfileFilterDialog() override;

  void SetMode(int Mode);
  int GetMode() const { return m_Mode; }
  void SetFilterText(const QString& sText);
  CP_FILTER_RESULT GetFilterResult() const;
  void SetHistory(const QStringList& History);
  void SetLoadExcludedItems(const CP_ITEM& Item);
  void SetCoverageExcludedItems(const CP_ITEM& Item);

public slots:
  void accept() override;
  void ExpandAll();
  void CollapseAll();

protected:
  void showEvent(QShowEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  void SetupForm();
  void SetExcludedItems(QTreeView* pTree, CCodeProfileDataModel* pModel, const CP_ITEM& Item);
  void OnContextMenuRequested(QTreeView* pTree);

  int m_Mode = CPFD_EXCLUDE;
  CCodeProfileDataModel* m_pCovModel = nullptr;
  CCodeProfileDataModel* m_pLoadModel = nullptr;
  QStackedWidget* m_pStack = nullptr;
  QPlainTextEdit* m_pHistory = nullptr;
  QTreeView* m_pCovTree = nullptr;
  QTreeView* m_pLoadTree = nullptr;
  QGroupBox* m_pGroupFilter = nullptr;
  QLineEdit* m_pEditFilter = nullptr;
  QCheckBox* m_pCheckLoad = nullptr;
  QCheckBox* m_pCheckCoverage = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
};
