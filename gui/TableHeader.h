#pragma once
// The horizontal header of the table and tree views: its look, hiding and showing of
// columns, and the table's layout (visible columns, order, widths, sort column and
// order) as one "TableHeader" line of the per-user session file.

#include <QHeaderView>
#include <QSet>

#include "base/Types.h"

class CModelViewWindow;

class CTableHeader : public QHeaderView {
  Q_OBJECT

public:
  static constexpr int MAX_SAVED_COLUMNS = 32;

  explicit CTableHeader(QWidget* pParent);

  void SetName(const QString& sName);
  // The name under which an older session file keeps this table's layout: its line is
  // read when the table's columns are found in it.
  void SetFormerName(const QString& sName);
  void SetTracksVisibility(bool Tracks) { TracksVisibility = Tracks; }
  void SetColumnHidden(int LogicalIdx, bool Hide);
  QString GetName() const;
  QString GetColumnName(int LogicalIdx) const;
  int FindColumn(const QString& sTitle) const;
  int VisibleToLogical(int n) const;
  int LogicalToVisible(int LogicalIdx) const;
  // The nearest table window that contains the header; null for none.
  CModelViewWindow* GetWindow() const;

  QString WriteState();
  bool ReadState(const QString& sLine);
  bool HasValidState() const;
  // Whether the layout read last came from a line under the former name.
  bool IsRestoredUnderFormerName() const;
  void ApplyState();

  // Whether the user has dragged the column's divider since the layout was last applied;
  // widths set by the program do not count. A double click on the divider, which fits the
  // column to its texts, hands the width back to the program.
  bool IsSizedByUser(int LogicalIdx) const { return SizedByUser.contains(LogicalIdx); }

signals:
  void SectionVisibilityChanged(int LogicalIdx, bool Visible);

protected:
  void mousePressEvent(QMouseEvent* pEvent) override;
  void mouseReleaseEvent(QMouseEvent* pEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

private:
  struct RESTORED_LAYOUT {
    U32 NameHash = 0;
    I32 SortCol = 0;
    I32 SortOrder = 0;
    I32 VisibleCount = 0;
    I32 aVisible[MAX_SAVED_COLUMNS] = {};
    I32 aWidths[MAX_SAVED_COLUMNS] = {};
  };

  bool IsValid(const RESTORED_LAYOUT& Layout) const;
  QList<int> SavedColumns() const;
  void OrderColumns();
  // The column whose divider lies at the position (as the header finds the divider it
  // drags), -1 for none.
  int GetDividerColumn(int Pos) const;
  void OnSectionResized(int LogicalIdx);

  RESTORED_LAYOUT Restored;
  bool TracksVisibility = true;
  bool HasOwnName = false;
  int PressedDivider = -1;
  QSet<int> SizedByUser;
  QString sFormerName;
};
