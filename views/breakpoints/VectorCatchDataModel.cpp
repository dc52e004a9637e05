/*
 * Shows the vector catch entries of the core plug-in as a flat table with a check box per row. The
 * model stores just the row count; names, descriptions and the enabled mask are read from the
 * plug-in each time data() is called. Refresh() has to run before any row exists, as the count
 * starts from there. A click goes through setData() to a command carrying the complete new mask,
 * while WriteVectorCatch() posts such a mask to the device as a job.
 */
#include "views/breakpoints/VectorCatchDataModel.h"

#include <QApplication>
#include <QPalette>
#include <QSize>
#include <QTreeView>

#include "commands/ActionRegistry.h"
#include "commands/BreakActionIds.h"
#include "gui/Theme.h"
#include "target/CorePluginHost.h"
#include "target/Device.h"
#include "target/DeviceJobs.h"

using BreakCommandIds::ID_BREAK_SET_VECTOR_CATCH;

namespace {

constexpr int NUM_COLUMNS = 3;

// The plug-in's answer for one entry; the entry count, 0 without a plug-in.
int ReadEntry(int Index, CORE_VECTOR_CATCH_INFO* pInfo) {
  const CORE_PLUGIN_API* pApi = CORE_GetPluginApi();
  if (!pApi || !pApi->pfGetVectorCatchInfo) {
    return 0;
  }
  // A null pInfo asks for the count alone. Negative results become 0, so callers see a failure and
  // an empty list alike.
  const int n = pApi->pfGetVectorCatchInfo(static_cast<uint32_t>(Index), pInfo, nullptr);
  return n < 0 ? 0 : n;
}

int ColumnWidth(int Col) {
  static const int s_aWidths[] = {50, 500, 1000};
  return Col >= 0 && Col < NUM_COLUMNS ? s_aWidths[Col] : 27;
}

}  // namespace

int BREAK_GetVectorCatchCount() { return ReadEntry(0, nullptr); }

// On false both output strings are left untouched. The count is checked first so that the plug-in
// is not asked for an entry beyond its list; null texts come back as empty strings.
bool BREAK_GetVectorCatchEntry(int Index, QString* psName, QString* psDescription) {
  CORE_VECTOR_CATCH_INFO Info{};
  if (Index < 0 || Index >= BREAK_GetVectorCatchCount() || ReadEntry(Index, &Info) <= 0) {
    return false;
  }
  *psName = QString::fromLatin1(Info.sName ? Info.sName : "");
  *psDescription = QString::fromLatin1(Info.sDescription ? Info.sDescription : "");
  return true;
}

// Entry 0 supplies the mask for all entries; without a plug-in or entries the result is 0.
U32 BREAK_ReadVectorCatchMask() {
  CORE_VECTOR_CATCH_INFO Info{};
  return BREAK_GetVectorCatchCount() > 0 && ReadEntry(0, &Info) > 0 ? Info.EnabledMask : 0;
}

CVectorCatchDataModel::CVectorCatchDataModel(CModelViewWindow* pWindow) : CTableModel(pWindow) {}

void CVectorCatchDataModel::Refresh() {
  const int n = BREAK_GetVectorCatchCount();
  // A reset makes views drop their selection and current row, so it happens only when the number
  // of rows changes. Otherwise the notification is enough, because data() fetches fresh values.
  if (n != RowCount) {
    beginResetModel();
    RowCount = n;
    endResetModel();
  }
  NotifyDataChanged(QModelIndex(), QModelIndex());
}

void CVectorCatchDataModel::WriteVectorCatch(U32 IndexMask) {
  if (RowCount == 0) {
    return;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_WRITE_VECTOR_CATCH);
  // The job takes the whole mask, not a change to it: a bit left at 0 stands for an entry that is
  // off.
  Job.aParam[0] = IndexMask;
  CDevice::GetInstance()->PostJob(&Job);
  NotifyDataChanged(QModelIndex(), QModelIndex());
}

// Highlights the view's current row rather than its selection, in colors that depend on the
// keyboard focus. Without a view the application palette is used.
QColor CVectorCatchDataModel::GetRowColor(int Row, bool IsText) const {
  if (!View) {
    return QApplication::palette().color(IsText ? QPalette::Text : QPalette::Base);
  }
  if (View->currentIndex().isValid() && View->currentIndex().row() == Row) {
    const bool HasFocus = View->hasFocus();
    return IsText ? GUI_GetSelectionTextColor(HasFocus) : GUI_GetSelectionColor(HasFocus);
  }
  return View->palette().color(IsText ? QPalette::Text : QPalette::Base);
}

int CVectorCatchDataModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : RowCount; }

int CVectorCatchDataModel::columnCount(const QModelIndex&) const { return NUM_COLUMNS; }

bool CVectorCatchDataModel::hasChildren(const QModelIndex& Parent) const { return !Parent.isValid(); }

QModelIndex CVectorCatchDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Parent.isValid() || Row < 0 || Row >= RowCount || Column < 0 || Column >= NUM_COLUMNS) {
    return QModelIndex();
  }
  // The table is flat, so the internal id is just the row and no pointer can go stale.
  return createIndex(Row, Column, static_cast<quintptr>(Row));
}

QModelIndex CVectorCatchDataModel::parent(const QModelIndex&) const { return QModelIndex(); }

Qt::ItemFlags CVectorCatchDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = CTableModel::flags(Index);
  if (Index.column() == 0) {
    f |= Qt::ItemIsUserCheckable;
  }
  return f;
}

QVariant CVectorCatchDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole) {
    static const char* const s_asTitles[] = {"", "Vector Catch", "Description"};
    return Section >= 0 && Section < NUM_COLUMNS ? QString::fromLatin1(s_asTitles[Section]) : QString();
  }
  if (Orientation == Qt::Horizontal && Role == Qt::SizeHintRole) {
    return QSize(ColumnWidth(Section), 0);
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

QVariant CVectorCatchDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) {
    return QVariant();
  }
  CORE_VECTOR_CATCH_INFO Info{};
  // Info is zeroed beforehand, so if the read fills nothing, the row shows empty texts and a
  // cleared box. The modulo keeps the shift below 32; with a mask of 9, row 3 gives (9 >> 3) & 1 =
  // 1 and is checked.
  ReadEntry(Index.row(), &Info);
  const bool IsCaught = (Info.EnabledMask >> (Index.row() % 32)) & 1;
  const int Col = Index.column();
  switch (Role) {
    case Qt::DisplayRole:
      if (Col == 1) return QString::fromLatin1(Info.sName ? Info.sName : "");
      if (Col == 2) return QString::fromLatin1(Info.sDescription ? Info.sDescription : "");
      return QString();
    case Qt::DecorationRole:
      if (Col == 1) {
        return GUI_GetIcon(IsCaught ? QStringLiteral("breakpoint-small.png") : QStringLiteral("breakpoint-small-clear.png"));
      }
      return QVariant();
    case Qt::BackgroundRole: return GetRowColor(Index.row(), false);
    case Qt::ForegroundRole: return GetRowColor(Index.row(), true);
    case Qt::CheckStateRole:
      return Col == 0 ? QVariant(static_cast<int>(IsCaught ? Qt::Checked : Qt::Unchecked)) : QVariant();
    case Qt::SizeHintRole: return QSize(ColumnWidth(Col), GUI_GetLineHeight(FONT_ITEM_NAME) + 4);
    case ITEM_ROLE_VALUE:
    case ITEM_ROLE_KEY: return Index.row();
    default: return CTableModel::data(Index, Role);
  }
}

bool CVectorCatchDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Index.column() != 0 || (Role != Qt::EditRole && Role != Qt::CheckStateRole)) {
    return CTableModel::setData(Index, Value, Role);
  }
  // A click toggles, whatever value comes with it.
  const U32 Bit = 1u << (Index.row() % 32);
  // The current mask is read again right before the change, so the bits of the other entries go
  // back as the plug-in reports them.
  U32 Mask = BREAK_ReadVectorCatchMask();
  // With a mask of 5, a click on unchecked row 1 gives 5 | 2 = 7, and one on checked row 2 gives 5
  // & ~4 = 1. The command receives this number as decimal text.
  Mask = data(Index, Qt::CheckStateRole).toInt() == Qt::Checked ? (Mask & ~Bit) : (Mask | Bit);
  ACTION_Perform(ID_BREAK_SET_VECTOR_CATCH, QString::number(Mask));
  return true;
}
