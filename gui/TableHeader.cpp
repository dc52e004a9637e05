/*
 * Turns a table header's layout (shown columns, their order and widths, the sorting) into one line
 * of text and brings it back. WriteState builds the line, ReadState parses one into Restored
 * without touching the sections, and ApplyState then carries Restored over to them. Columns are
 * stored by title, so the model must be set before a line is written or read. The mouse handlers
 * note which divider is held, so that OnSectionResized can tell a user's drag from a resize by
 * code.
 */
#include "gui/TableHeader.h"

#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>

#include "base/SettingsStore.h"
#include "base/TextUtils.h"
#include "gui/ModelViewWindow.h"
#include "gui/Theme.h"

namespace {

constexpr int MIN_RESTORED_WIDTH = 27;
// An entry's index is its case number in ReadState's switch, so the order must stay in step.
const char* const aKeys[] = {"TableHeader", "SortCol", "SortOrder", "VisibleCols", "ColWidths"};

// The cut limits how many entries ReadState writes into the arrays of its layout.
QStringList ListParts(QString s) {
  s.remove('[');
  s.remove(']');
  return s.split(';').mid(0, CTableHeader::MAX_SAVED_COLUMNS);
}

}  // namespace

CTableHeader::CTableHeader(QWidget* pParent) : QHeaderView(Qt::Horizontal, pParent) {
  setSectionsMovable(true);
  setFont(GUI_GetFont(FONT_TABLE_HEADER));
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setDefaultSectionSize(26);
  setSortIndicatorShown(true);
  setSortIndicator(0, Qt::AscendingOrder);
  setStretchLastSection(true);
  setFixedHeight(GUI_GetLineHeight(FONT_TABLE_HEADER) + 7);
  connect(this, &QHeaderView::sectionResized, this, &CTableHeader::OnSectionResized);
}

// For a column from 100 to 180 and a grip of 4, Pos 102 means the shown column before it, 178 this
// column and 140 none (-1). Right to left, the two sides change roles.
int CTableHeader::GetDividerColumn(int Pos) const {
  int Visual = visualIndexAt(Pos);
  if (Visual < 0) return -1;
  const int Logical = logicalIndex(Visual);
  const int Left = sectionViewportPosition(Logical);
  const int Grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
  const bool IsAtLeft = Pos < Left + Grip;
  const bool IsAtRight = Pos > Left + sectionSize(Logical) - Grip;
  if (isRightToLeft() ? IsAtRight : IsAtLeft) {
    // The divider before the column belongs to the shown column before it.
    while (--Visual >= 0) {
      if (!isSectionHidden(logicalIndex(Visual))) return logicalIndex(Visual);
    }
    return -1;
  }
  return (isRightToLeft() ? IsAtLeft : IsAtRight) ? Logical : -1;
}

void CTableHeader::mousePressEvent(QMouseEvent* pEvent) {
  const int Col = pEvent->button() == Qt::LeftButton ? GetDividerColumn(pEvent->position().toPoint().x()) : -1;
  // Set before the base class starts the drag. A column that is not Interactive cannot be dragged,
  // so its divider is not noted.
  PressedDivider = Col >= 0 && sectionResizeMode(Col) == QHeaderView::Interactive ? Col : -1;
  QHeaderView::mousePressEvent(pEvent);
}

void CTableHeader::mouseReleaseEvent(QMouseEvent* pEvent) {
  PressedDivider = -1;
  QHeaderView::mouseReleaseEvent(pEvent);
}

void CTableHeader::mouseDoubleClickEvent(QMouseEvent* pEvent) {
  const int Col = GetDividerColumn(pEvent->position().toPoint().x());
  // Done before the base class reports the double click, so a slot that refits the column no
  // longer finds it marked.
  if (Col >= 0) SizedByUser.remove(Col);
  QHeaderView::mouseDoubleClickEvent(pEvent);
}

void CTableHeader::OnSectionResized(int LogicalIdx) {
  // With no divider held the value is -1, which no section has. A last section that stretches
  // during the drag has another index and is not marked.
  if (LogicalIdx == PressedDivider) SizedByUser.insert(LogicalIdx);
}

void CTableHeader::SetName(const QString& sName) {
  setObjectName(sName);
  if (!sName.isEmpty()) {
    HasOwnName = true;
  }
}

void CTableHeader::SetFormerName(const QString& sName) { sFormerName = sName; }

void CTableHeader::SetColumnHidden(int LogicalIdx, bool Hide) {
  setSectionHidden(LogicalIdx, Hide);
  // Sent even when nothing changed; a direct call of setSectionHidden would not send it.
  emit SectionVisibilityChanged(LogicalIdx, !Hide);
}

CModelViewWindow* CTableHeader::GetWindow() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* p = qobject_cast<CModelViewWindow*>(w)) return p;
  }
  return nullptr;
}

QString CTableHeader::GetName() const {
  // Without a name of its own the table goes by the name of the window around it.
  CModelViewWindow* pWindow = HasOwnName ? nullptr : GetWindow();
  return pWindow ? pWindow->GetName() : objectName();
}

QString CTableHeader::GetColumnName(int LogicalIdx) const {
  if (!model()) {
    return QString();
  }
  const QString s = model()->headerData(LogicalIdx, Qt::Horizontal, Qt::DisplayRole).toString();
  // WriteState and FindColumn both take titles from here, so a stored title matches the replaced
  // one.
  return (s == "Function" && GetName() == "Code Profile") ? QString("File / Function") : s;
}

int CTableHeader::FindColumn(const QString& sTitle) const {
  for (int i = 0; i < count(); ++i) {
    if (GetColumnName(i) == sTitle) return i;
  }
  return -1;
}

// With the visual order 2, 0, 1 and column 0 hidden, n = 0 gives 2, n = 1 gives 1 and n = 2 gives
// -1.
int CTableHeader::VisibleToLogical(int n) const {
  int Seen = 0;
  for (int v = 0; v < count(); ++v) {
    const int l = logicalIndex(v);
    if (isSectionHidden(l)) continue;
    if (Seen++ == n) return l;
  }
  return -1;
}

// For a hidden column this is the number of shown columns before it.
int CTableHeader::LogicalToVisible(int LogicalIdx) const {
  const int Pos = visualIndex(LogicalIdx);
  int n = 0;
  for (int v = 0; v < Pos; ++v) {
    if (!isSectionHidden(logicalIndex(v))) ++n;
  }
  return n;
}

QList<int> CTableHeader::SavedColumns() const {
  QList<int> l;
  // Without tracking, ReadState also takes the columns in logical order, so the widths meet the
  // same columns again.
  if (TracksVisibility) {
    for (int n = 0; l.size() < MAX_SAVED_COLUMNS; ++n) {
      const int c = VisibleToLogical(n);
      if (c < 0) break;
      l << c;
    }
  } else {
    for (int c = 0; c < std::min(count(), MAX_SAVED_COLUMNS); ++c) l << c;
  }
  return l;
}

QString CTableHeader::WriteState() {
  const QString sName = GetName();
  QString sSort = GetColumnName(sortIndicatorSection());
  if (sSort.isEmpty()) sSort = "None";
  QStringList Titles, Widths;
  for (int c : SavedColumns()) {
    Titles << TEXT_Quote(GetColumnName(c));
    Widths << QString::number(sectionSize(c));
  }
  QStringList Items;
  Items << "TableHeader=" + TEXT_Quote(sName) << "SortCol=" + TEXT_Quote(sSort)
        << QString("SortOrder=") + TEXT_Quote(sortIndicatorOrder() == Qt::AscendingOrder ? "ASCENDING" : "DESCENDING")
        << "VisibleCols=[" + Titles.join(';') + "]" << "ColWidths=[" + Widths.join(';') + "]";
  // Hidden columns are included, so ApplyState can tell a column the user hid from one that did
  // not exist yet.
  QStringList All;
  for (int c = 0; c < count(); ++c) All << GetColumnName(c);
  SetSettingValue({"AppData", sName}, "ColNames", All);
  return Items.join(", ");
}

bool CTableHeader::ReadState(const QString& sLine) {
  QString s = sLine;
  int Cut = s.indexOf("//");
  if (Cut < 0) Cut = s.indexOf("$$");
  if (Cut >= 0) s.truncate(Cut);
  QList<QPair<int, QString>> Items;
  for (QString sItem : s.split(',')) {
    sItem = sItem.trimmed();
    for (int k = 0; k < 5; ++k) {
      if (sItem.startsWith(aKeys[k])) {
        const int Eq = sItem.indexOf('=');
        Items.append({k, Eq < 0 ? QString() : TEXT_Unquote(sItem.mid(Eq + 1))});
        break;
      }
    }
  }
  if (Items.isEmpty() || Items[0].first != 0) return false;
  const U32 Hash = UTIL_HashString(Items[0].second);
  const bool IsOwnName = Hash == UTIL_HashString(GetName());
  if (!IsOwnName && (sFormerName.isEmpty() || Hash != UTIL_HashString(sFormerName))) return false;
  // Filled aside, so an unusable line cannot leave Restored half overwritten.
  RESTORED_LAYOUT Layout;
  CModelViewWindow* pWindow = GetWindow();
  int nWidths = 0;
  for (const auto& Item : Items) {
    const QString& v = Item.second;
    switch (Item.first) {
      case 0: Layout.NameHash = UTIL_HashString(v); break;
      case 1: {
        const int c = FindColumn(v);
        if (c >= 0) Layout.SortCol = c;
        break;
      }
      // "DESCENDING" does not contain "ASCENDING", as an E stands before its "SCENDING"; it
      // therefore gives 1.
      case 2: Layout.SortOrder = v.contains("ASCENDING", Qt::CaseInsensitive) ? 0 : 1; break;
      case 3:
        Layout.VisibleCount = 0;
        if (!TracksVisibility) {
          for (int c = 0; c < std::min(count(), MAX_SAVED_COLUMNS); ++c) Layout.aVisible[Layout.VisibleCount++] = c;
          break;
        }
        for (const QString& sPart : ListParts(v)) {
          const int c = FindColumn(TEXT_Unquote(sPart));
          if (c >= 0 && (!pWindow || pWindow->IsColumnHideable(c))) Layout.aVisible[Layout.VisibleCount++] = c;
        }
        break;
      case 4:
        nWidths = 0;
        for (const QString& sPart : ListParts(v)) {
          bool Ok = false;
          const int w = TEXT_Unquote(sPart).trimmed().toInt(&Ok, 10);
          // The lower bound also keeps a stored 0 away from ApplyState, where 0 means that no
          // width is known.
          if (Ok) Layout.aWidths[nWidths++] = std::max(w, MIN_RESTORED_WIDTH);
        }
        break;
      default: break;
    }
  }
  if (IsValid(Layout)) {
    Restored = Layout;
    return true;
  }
  // A line under the former name may be another table's that had the same name then: it
  // leaves the layout as it was.
  if (IsOwnName) Restored = RESTORED_LAYOUT();
  return false;
}

bool CTableHeader::IsRestoredUnderFormerName() const {
  return HasValidState() && Restored.NameHash != UTIL_HashString(GetName());
}

bool CTableHeader::HasValidState() const { return IsValid(Restored); }

// Compares with the present column count, so a layout that was valid when read can fail later if
// the model has lost columns.
bool CTableHeader::IsValid(const RESTORED_LAYOUT& Layout) const {
  if (Layout.VisibleCount < 1) return false;
  for (int i = 0; i < Layout.VisibleCount; ++i) {
    if (Layout.aVisible[i] >= count()) return false;
  }
  return true;
}

void CTableHeader::ApplyState() {
  if (!HasValidState()) {
    return;
  }
  QStringList Known = GetSettingValue({"AppData", GetName()}, "ColNames").toStringList();
  QList<int> New;
  QStringList Titles;
  for (int c = 0; c < count(); ++c) Titles << GetColumnName(c);
  // Titles of which this table has none were stored by another table of the same name.
  if (std::none_of(Titles.cbegin(), Titles.cend(), [&](const QString& t) { return Known.contains(t); })) Known.clear();
  for (int c = 0; c < count(); ++c) {
    // With "Name" and "Size" known, a column "Type" is new and gets shown although the saved line
    // does not list it. With nothing known, only "Auto" counts as new.
    if (Known.isEmpty() ? Titles[c] == "Auto" : !Known.contains(Titles[c])) New << c;
  }
  SizedByUser.clear();
  // Hiding everything first leaves columns that are neither saved nor new hidden.
  for (int c = 0; c < count(); ++c) SetColumnHidden(c, true);
  for (int i = 0; i < Restored.VisibleCount; ++i) SetColumnHidden(Restored.aVisible[i], false);
  for (int c : New) SetColumnHidden(c, false);
  setSectionsMovable(true);
  for (int i = 0; i < Restored.VisibleCount; ++i) {
    resizeSection(Restored.aVisible[i], Restored.aWidths[i] ? Restored.aWidths[i] : 100);
  }
  // Has to follow the showing above, since VisibleToLogical counts shown columns only.
  OrderColumns();
  CModelViewWindow* pWindow = GetWindow();
  if (pWindow && !pWindow->IsSortingEnabled()) {
    setSortIndicatorShown(false);
  }
  if (isSortIndicatorShown()) {
    setSortIndicator(Restored.SortCol, Restored.SortOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
}

void CTableHeader::OrderColumns() {
  const int n = Restored.VisibleCount;
  if (n < 2) return;
  auto RestoredPos = [this, n](int Logical) {
    for (int i = 0; i < n; ++i) {
      if (Restored.aVisible[i] == Logical) return i;
    }
    // A shown column that the layout does not hold ranks before the saved ones.
    return -1;
  };
  for (int Round = 0; Round <= n; ++Round) {
    bool Swapped = false;
    for (int p = 0; p + 1 < n; ++p) {
      const int a = VisibleToLogical(p), b = VisibleToLogical(p + 1);
      if (a < 0 || b < 0) break;
      // With 2, 0 saved and 0, 2 shown, the positions are 1 and 0, so the two change places.
      // Hidden sections between them stay where they are.
      if (RestoredPos(a) > RestoredPos(b)) {
        swapSections(visualIndex(a), visualIndex(b));
        Swapped = true;
        break;
      }
    }
    if (!Swapped) return;
  }
}

#include "moc_TableHeader.cpp"
