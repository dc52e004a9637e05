#pragma once
// The horizontal header of the table and tree views: its look, hiding and showing of
// columns, and the table's layout (visible columns, order, widths, sort column and
// order) as one "TableHeader" line of the per-user session file.

#include <QHeaderView>

#include "base/Types.h"

class CModelViewWindow;

class CTableHeader : public QHeaderView {
  Q_OBJECT

public:
  static constexpr int MAX_SAVED_COLUMNS = 32;

  explicit CTableHeader(QWidget* pParent);

  void SetName(const QString& sName);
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
  void ApplyState();

signals:
  void SectionVisibilityChanged(int LogicalIdx, bool Visible);

private:
  struct RESTORED_LAYOUT {
    U32 NameHash = 0;
    I32 SortCol = 0;
    I32 SortOrder = 0;
    I32 VisibleCount = 0;
    I32 aVisible[MAX_SAVED_COLUMNS] = {};
    I32 aWidths[MAX_SAVED_COLUMNS] = {};
  };

  QList<int> SavedColumns() const;
  void OrderColumns();

  RESTORED_LAYOUT Restored;
  bool TracksVisibility = true;
  bool HasOwnName = false;
};
