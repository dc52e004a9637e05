#pragma once
// A table of system variables and preferences whose values the user changes in place:
// by typing, by picking one of a selection variable's choices from a drop-down menu,
// or by resetting a row to its default. Every change takes effect at once: the
// variable is set and Edit.SysVar (for a system variable) or Edit.Preference (for a
// preference) is performed with its new value text, so the console echoes it and the
// windows follow. The System Variables dialog and the General pages of the Preferences
// dialog use it. GUI thread only.

#include <QList>
#include <QRect>
#include <QString>
#include <QTableWidget>

#include "base/Types.h"

class QAction;
class QPushButton;

class CSysVarsEditor : public QTableWidget {
  Q_OBJECT

public:
  enum COLUMNS { COL_NAME, COL_PREFERENCE, COL_VALUE, COL_RESET, COL_RANGE, COL_DESCRIPTION, COL_COUNT };

  explicit CSysVarsEditor(QWidget* pParent = nullptr);

  // Lists these variables (indexes of the variable table), one row each in list order,
  // sizes the columns and sets the sort indicator on the Name column.
  void SetSysVarList(const QList<I32>& aIndexes);
  const QList<I32>& GetSysVarList() const { return m_aIndexes; }
  // The variable of a row, by the text of its Name cell; -1 for none.
  int GetSysVarIndex(int Row) const;
  // The row that shows the variable; -1 for none.
  int FindRow(int SysVarIndex) const;
  // The row's reset button; null for a row without one.
  QPushButton* GetResetButton(int Row) const;
  // Writes " " and the text into the row's Value cell, a doubled "&" shown single.
  void SetValueText(int Row, const QString& sText);

public slots:
  void OnItemActivated(int Row, int Col);
  void OnItemTextChanged(QTableWidgetItem* pItem);
  void OnDropDownMenuRequested(QRect Rect, int ItemIndex);
  void OnMenuItemSelected(QAction* pAction);
  void OnCurrentItemChanged(int Row, int Col);
  void OnResetButtonPressed();

private:
  void FillTable();
  QTableWidgetItem* CreateTextItem(const QString& sText);
  QTableWidgetItem* CreateValueItem(int SysVarIndex);
  QWidget* CreateResetButton(int SysVarIndex);
  void SetSizeHint(QTableWidgetItem* pItem);

  QList<I32> m_aIndexes;
  QTableWidgetItem* m_pCurrentItem = nullptr;
  int m_MenuRow = -1;  // the row whose drop-down menu is open
  bool m_IsFilling = false;
};
