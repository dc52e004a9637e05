/*
 * Supplies the two tables of the data graph window, one listing the graphed expressions with their
 * statistics and one showing the recorded samples. The read ranges of the accepted expressions
 * form one list, which sets both what StartSampling asks the device for and how DecodeValue
 * interprets a record's bytes. ProcessSamples takes unread records from the shared HSS ring, times
 * and decodes them and feeds the graphs, whose statistics the setup table then shows. The samples
 * table reads the ring itself and borrows the setup model for times, decoding and formatting.
 * After the expressions change, RebuildSampledRanges must run before StartSampling.
 */
#include "views/graphs/DataGraphModels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QApplication>
#include <QStyle>

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/NumberFormat.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "debuginfo/DataLocations.h"
#include "debuginfo/SymbolScopes.h"
#include "expr/CTypeDesc.h"
#include "gui/Theme.h"
#include "target/Device.h"
#include "target/DeviceJobs.h"
#include "views/graphs/DataGraphWindow.h"
#include "views/graphs/GraphWidget.h"
#include "views/graphs/GraphWindowSupport.h"
#include "views/graphs/HssBuffer.h"

namespace {

// The first two are action numbers for PerformWindowCommand, the others message numbers for
// LogGraphMessage, so the two groups must not be mixed.
enum : int {
  kIdWindowAdd = 108,
  kIdWindowRemove = 110,
  kMsgNotBaseType = 115,
  kMsgRegister = 116,
  kMsgNoFootprint = 117,
  kMsgUnknownLocation = 118,
};

// Tolerance for recognizing the plus or minus GRAPH_FLOAT_MAX marker in the change statistics,
// which the setup table shows as N/A.
constexpr double kModelEps = GRAPH_SERIES_EPSILON;

// The time of the first record stored since the buffer was last cleared:
// record times count from it.
U64 g_DataGraphTimeBase = 0;

// Indexed by the DGCOL_ column number, so the texts must stay in the order of those constants.
const char* const kSetupHeaders[DGCOL_COUNT] = {"Expression", "Type",    "Value",     "Min",       "Max",
                                                 "Average",    "# Changes", "Min. Change", "Max. Change"};

void LogGraphMessage(int Id, const QString& sText) {
  char acMsg[512];
  LogWarning(QString::fromUtf8(MSG_Format(Id, acMsg, sizeof(acMsg), sText.toUtf8().constData())));
}

bool IsFunction(const CSymbol& s) { return s.Handle != 0 && ELFWRAP_IsFunction(s.Handle); }

// Adding and removing expressions goes through the action registry instead of changing the model
// here. The arguments must be set before the trigger, which carries only the action's number.
void PerformWindowCommand(int Id, const QString& sText) {
  ACTION_SetArgValues(Id, QStringLiteral("Data Graph"), sText);
  ACTION_Trigger(Id);
}

}  // namespace

// The time between two samples in microseconds: a rate of 4000 gives 250.0. A rate of 0 gives 1.0,
// so FindSample can divide by the result without a check.
double DATAGRAPH_GetSamplePeriod() {
  const U64 Hz = SYSVAR_GetValue(&SysVarTable[VAR_HSS_SPEED]);
  return Hz == 0 ? 1.0 : 1000000.0 / static_cast<double>(Hz);
}

// Does nothing without a connected device. Records already in the ring are left alone.
void DATAGRAPH_StopSampling() {
  CDevice* pDevice = CDevice::GetInstance();
  if (!pDevice || !pDevice->IsConnected()) return;
  DEVICE_JOB Job = DEVICE_MakeJob(JT_STOP_HSS);
  pDevice->PostJob(&Job);
}

// ---------------------------------------------------------------------------
// Setup model

CDataGraphSetupDataModel::CDataGraphSetupDataModel(CDataGraphWindow* pWindow)
    : CTableModel(pWindow), m_pWindow(pWindow) {
  setObjectName(QStringLiteral("DataGraphSetupDataModel"));
}

CDataGraphSetupDataModel::~CDataGraphSetupDataModel() = default;

// The table is flat: one row for each expression, and the entry row for typing a new one after
// them when HasEntryRow is set.
int CDataGraphSetupDataModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.isValid()) return 0;
  return GetCount() + (HasEntryRow ? 1 : 0);
}

int CDataGraphSetupDataModel::columnCount(const QModelIndex&) const { return DGCOL_COUNT; }

// Row may equal GetCount(), which is the entry row's place. Code that takes a row from an index
// must therefore check it before using it on m_aExpressions.
QModelIndex CDataGraphSetupDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Parent.isValid() || Row < 0 || Row > GetCount() || Column < 0 || Column >= DGCOL_COUNT) return QModelIndex();
  return createIndex(Row, Column, static_cast<quintptr>(Row));
}

QModelIndex CDataGraphSetupDataModel::parent(const QModelIndex&) const { return QModelIndex(); }

// An expression's row can be edited only in its Expression column, the entry row in every column.
// A disabled index keeps the flags of the base class.
Qt::ItemFlags CDataGraphSetupDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = CTableModel::flags(Index);
  if (!Index.isValid() || !(f & Qt::ItemIsEnabled)) return f;
  const bool IsEntryRow = Index.row() == GetCount();
  if (Index.column() == DGCOL_EXPRESSION || IsEntryRow) f |= Qt::ItemIsEditable;
  return f;
}

// A row out of range yields a shared blank expression, so callers need no null check. It is made
// blank again on each such call, so nothing written to it lasts and no reference to it should be
// kept.
CExpression& CDataGraphSetupDataModel::GetExpression(int Row) {
  static CExpression s_Empty;
  if (Row < 0 || Row >= GetCount()) {
    s_Empty = CExpression();
    return s_Empty;
  }
  return *m_aExpressions[static_cast<size_t>(Row)];
}

// The result of the expression's latest evaluation. DecodeValue evaluates the same object again,
// so the value in it may come from a sampled record; the setup table uses it for type information.
CSymbol CDataGraphSetupDataModel::GetSymbol(int Row) const {
  if (Row < 0 || Row >= GetCount()) return CSymbol();
  return m_aExpressions[static_cast<size_t>(Row)]->GetResult();
}

// Compares the whole text, case included, and gives the first match, or -1 when there is none.
int CDataGraphSetupDataModel::FindRow(const QString& sText) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (m_aExpressions[static_cast<size_t>(i)]->GetText() == sText) return i;
  }
  return -1;
}

// Turns a graph's double back into the bytes of the expression's type, so that the common
// formatter can print it. The row's own display format wins; 0 there means the window's format.
// Group is handed on to the formatter, and the export text passes false for it.
QString CDataGraphSetupDataModel::FormatValue(int Row, double Value, bool Group) const {
  if (Row < 0 || Row >= GetCount()) return QString();
  int Format = data(index(Row, 0), ITEM_ROLE_DISPLAY_FORMAT).toInt();
  if (Format == 0 && m_pWindow) Format = m_pWindow->GetDisplayFormat();
  const CSymbol s = GetSymbol(Row);
  // Such a character is printed as a signed number: 200 becomes -56. The step through I64 keeps
  // the conversion from double defined, as 200 does not fit an I8.
  if (s.IsSignedCharOnUnsignedCore(Format)) {
    return QString::number(static_cast<I8>(static_cast<I64>(Value)));
  }
  const int Code = s.TypeInfo.BaseCode;
  U8 a[8] = {};
  if (Code == 11) {
    const float f = static_cast<float>(Value);
    std::memcpy(a, &f, 4);
  } else if (Code == 12) {
    std::memcpy(a, &Value, 8);
  } else {
    // Values from 2 to the 63rd up do not fit an I64 and are converted straight to U64. All others
    // go through I64, so that a negative value keeps its two's complement bits: -1.0 becomes eight
    // 0xFF bytes.
    const U64 v = Value >= 9223372036854775808.0 ? static_cast<U64>(Value) : static_cast<U64>(static_cast<I64>(Value));
    std::memcpy(a, &v, 8);
  }
  return TEXT_FormatTypedValue(a, static_cast<int>(s.FileClass), Code, Format, 0, false, Group);
}

QVariant CDataGraphSetupDataModel::data(const QModelIndex& Index, int Role) const {
  const bool IsEntryRow = Index.isValid() && Index.row() == GetCount();
  const int Row = Index.row();
  const int Col = Index.column();
  const CGraphWidget* pGraph = m_pWindow ? m_pWindow->GetGraphWidget() : nullptr;
  // Statistics are read from the graph widget on each request and not stored in the model. Without
  // a widget they read as 0, and the two change columns show N/A.
  const auto Stat = [&](int Kind) { return pGraph ? pGraph->GetGraphStatistic(Row, Kind) : 0.0; };
  switch (Role) {
    case Qt::DisplayRole: {
      if (!Index.isValid() || IsEntryRow) return QVariant();
      switch (Col) {
        case DGCOL_EXPRESSION: return m_aExpressions[static_cast<size_t>(Row)]->GetText();
        case DGCOL_TYPE: {
          const CSymbol s = GetSymbol(Row);
          return s.IsValid() ? s.GetTypeName() : QString();
        }
        case DGCOL_VALUE: return FormatValue(Row, Stat(GRAPH_STAT_LAST_VALUE), true);
        case DGCOL_MIN: return FormatValue(Row, Stat(GRAPH_STAT_MIN), true);
        case DGCOL_MAX: return FormatValue(Row, Stat(GRAPH_STAT_MAX), true);
        case DGCOL_AVERAGE: return QString::number(Stat(GRAPH_STAT_AVERAGE), 'g', 5);
        case DGCOL_CHANGES: return TEXT_FormatUInt64(static_cast<U64>(Stat(GRAPH_STAT_CHANGES)), true);
        case DGCOL_MIN_CHANGE: {
          const double v = Stat(GRAPH_STAT_SMALLEST_CHANGE);
          // GRAPH_FLOAT_MAX in this statistic means there is no smallest change to show. The
          // largest change below uses the negative marker, hence the plus sign in its test.
          return std::fabs(v - GRAPH_FLOAT_MAX) < kModelEps || !pGraph ? QStringLiteral("N/A") : QString::number(v, 'g', 6);
        }
        case DGCOL_MAX_CHANGE: {
          const double v = Stat(GRAPH_STAT_LARGEST_CHANGE);
          return std::fabs(v + GRAPH_FLOAT_MAX) < kModelEps || !pGraph ? QStringLiteral("N/A") : QString::number(v, 'g', 6);
        }
        default: return QVariant();
      }
    }
    case Qt::DecorationRole:
      if (IsEntryRow && Col == 0) return GUI_GetIcon(QStringLiteral("control-000-small.png"));
      break;
    case ITEM_ROLE_VALUE:
      if (Index.isValid() && !IsEntryRow && Col >= DGCOL_VALUE) {
        // Gives the bare numbers behind the texts. The list must follow the column order from
        // Value on: Max stands two columns after Value and so takes the third entry,
        // GRAPH_STAT_MAX.
        static const int kKinds[] = {GRAPH_STAT_LAST_VALUE, GRAPH_STAT_MIN, GRAPH_STAT_MAX, GRAPH_STAT_AVERAGE,
                                     GRAPH_STAT_CHANGES, GRAPH_STAT_SMALLEST_CHANGE, GRAPH_STAT_LARGEST_CHANGE};
        return Stat(kKinds[Col - DGCOL_VALUE]);
      }
      break;
    case ITEM_ROLE_NEW_ITEM_ROW: return IsEntryRow && !Index.parent().isValid();
    case ITEM_ROLE_TOOLTIP_TITLE_COLUMN: return 0;
    default: break;
  }
  return CTableModel::data(Index, Role);
}

// An edit never writes to m_aExpressions here; it is turned into window commands. Text is trimmed
// first, and empty text starts no command.
bool CDataGraphSetupDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role == Qt::EditRole && m_pWindow && Index.isValid()) {
    const QString sText = Value.toString().trimmed();
    const bool IsEntryRow = Index.row() == GetCount() && HasEntryRow;
    if (IsEntryRow) {
      if (!sText.isEmpty()) PerformWindowCommand(kIdWindowAdd, sText);
      return false;
    }
    if (Index.column() == DGCOL_EXPRESSION && Index.row() < GetCount() && !sText.isEmpty()) {
      const QString sOld = m_aExpressions[static_cast<size_t>(Index.row())]->GetText();
      // The new text is checked before the old expression goes, so that a text
      // that cannot be graphed leaves the row as it was.
      if (sText != sOld && CheckExpression(sText, false)) {
        PerformWindowCommand(kIdWindowRemove, sOld);
        PerformWindowCommand(kIdWindowAdd, sText);
      }
    }
  }
  return CTableModel::setData(Index, Value, Role);
}

QVariant CDataGraphSetupDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < DGCOL_COUNT) {
    return QString::fromLatin1(kSetupHeaders[Section]);
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

// Drops the expressions together with the ranges and payload size derived from them, inside one
// model reset, so that no view sees rows whose expressions are gone.
void CDataGraphSetupDataModel::Clear() {
  BeginResetModel();
  Refresh();
  m_aExpressions.clear();
  m_Ranges.clear();
  m_PayloadSize = 0;
  endResetModel();
}

// Forgets the time base and the largest gap but keeps the expressions. The base is set again when
// GetSampleTime is asked for record 0 of a ring that has not filled yet.
void CDataGraphSetupDataModel::Refresh() {
  g_DataGraphTimeBase = 0;
  LargestGap = 0;
  LargestGapTime = 0;
  NotifyDataChanged(QModelIndex(), QModelIndex());
}

// Evaluates the text and returns the expression, owned by the caller, or null if it cannot be
// graphed. The first failing test picks the message, so the order of the tests matters; IsQuiet
// only suppresses the log line. Arrays, classes and structures are refused whatever their size, so
// even a 4-byte structure fails.
std::unique_ptr<CExpression> CDataGraphSetupDataModel::CheckExpression(const QString& sText, bool IsQuiet) {
  auto pExpr = std::make_unique<CExpression>(sText);
  pExpr->Evaluate(CSrcLoc());
  const CSymbol& s = pExpr->GetResult();
  const ELF_SYM_LOC Loc = s.GetDataLoc();
  int Msg = 0;
  if (!s.IsValid()) {
    Msg = kMsgNotBaseType;
  } else if (Loc.NumPieces == 0) {
    // Larger values would not fit the 8-byte buffer FormatValue fills.
    Msg = kMsgUnknownLocation;
  } else if (s.ByteSize > 8) {
    Msg = kMsgNotBaseType;
  } else if (s.TypeTag == CTYPE_TAG_ARRAY || s.TypeTag == CTYPE_TAG_CLASS || s.TypeTag == CTYPE_TAG_STRUCT ||
             IsFunction(s)) {
    Msg = kMsgNotBaseType;
  } else if (pExpr->IsRegister) {
    // Sampling copies memory ranges, so an expression that read no memory when evaluated would add
    // nothing to a record.
    Msg = kMsgRegister;
  } else if (!ELF_SymLocIsInMemory(s.GetDataLoc()) || pExpr->ReadRanges.isEmpty()) {
    Msg = kMsgNoFootprint;
  }
  if (Msg != 0) {
    if (!IsQuiet) LogGraphMessage(Msg, sText);
    return nullptr;
  }
  return pExpr;
}

// Logs the reason and leaves the list alone when the text is refused. A text already in the list
// is not refused. The sampled ranges stay as they were until RebuildSampledRanges is called.
bool CDataGraphSetupDataModel::AddExpression(const QString& sText) {
  std::unique_ptr<CExpression> pExpr = CheckExpression(sText, false);
  if (!pExpr) return false;
  m_aExpressions.push_back(std::move(pExpr));
  return true;
}

void CDataGraphSetupDataModel::RemoveExpression(int Row) {
  if (Row >= 0 && Row < GetCount()) m_aExpressions.erase(m_aExpressions.begin() + Row);
}

// The order built here is the layout of a record's payload, and DecodeValue relies on it. Ranges
// are not merged: two expressions reading the same 4 bytes take 8 bytes of payload. Records
// sampled with an earlier list cannot be decoded with the new one.
void CDataGraphSetupDataModel::RebuildSampledRanges() {
  m_Ranges.clear();
  m_PayloadSize = 0;
  for (const auto& p : m_aExpressions) {
    for (const CAddrRange& r : p->ReadRanges) {
      m_Ranges.append(r);
      m_PayloadSize += r.Size;
    }
  }
}

// Returns false when there is nothing to sample or no connected device. True means only that the
// start was requested, as its outcome is not examined here.
bool CDataGraphSetupDataModel::StartSampling() {
  CDevice* pDevice = CDevice::GetInstance();
  if (GetCount() == 0 || !pDevice || !pDevice->IsConnected() || m_Ranges.isEmpty()) return false;
  std::vector<U64> aTable;
  // Each range takes two entries, start and end, while the count passed below is the number of
  // ranges, not of entries.
  for (const CAddrRange& r : m_Ranges) {
    aTable.push_back(r.Start);
    aTable.push_back(r.End());
  }
  const double Period = DATAGRAPH_GetSamplePeriod();
  // The period is cut to whole microseconds: a rate of 3000 gives 333.
  pDevice->StartHSSAsync(static_cast<U32>(m_Ranges.size()), aTable.data(), static_cast<I32>(Period), 1);
  return true;
}

// The time of record r, where 0 is the oldest record still in the ring, relative to the time base.
// With uniform spacing it is computed from the record's number: 1000 slots, 1500 written and a
// period of 1000 give record 0 the number 500 and the time 500000. Otherwise the stored timestamp
// is used.
U64 CDataGraphSetupDataModel::GetSampleTime(I64 r) const {
  const HSS_BUFFER& b = HSS_Buffer;
  const U64 N = HSS_GetNumSlots();
  const U64 S = HSS_GetNumWritten();
  U64 Raw;
  if (IsUniformSpacing) {
    // Records count from the first ever written, not from the oldest the
    // ring still holds, so that times keep growing after the ring wraps.
    const U64 Dropped = S > N ? S - N : 0;
    Raw = static_cast<U64>(static_cast<double>(static_cast<U64>(r) + Dropped) * DATAGRAPH_GetSamplePeriod());
  } else {
    Raw = HSS_GetTimestamp(static_cast<U64>(r));
  }
  // Only while fewer records were written than there are slots is record 0 surely the first one
  // stored; later it would move the base. Testing N first keeps the division from dividing by
  // zero.
  if (r == 0 && b.RecordSize && N >= 1 && S / N == 0) g_DataGraphTimeBase = Raw;
  return Raw - g_DataGraphTimeBase;
}

// The reverse of GetSampleTime. With 1000 slots, 1500 written and a period of 1000, the time
// 700000 is record 700 overall and so index 200 in the ring. With uniform spacing, times before
// the oldest record give 0 and times past the newest give the newest index.
I64 CDataGraphSetupDataModel::FindSample(U64 Time) const {
  if (IsUniformSpacing) {
    const U64 N = HSS_GetNumSlots();
    const U64 S = HSS_GetNumWritten();
    const U64 Dropped = S > N ? S - N : 0;
    const U64 Abs = static_cast<U64>(static_cast<double>(Time + g_DataGraphTimeBase) / DATAGRAPH_GetSamplePeriod());
    const U64 Newest = HSS_GetNewestIndex();
    return static_cast<I64>(std::min(Abs > Dropped ? Abs - Dropped : 0, Newest));
  }
  U64 t = Time + g_DataGraphTimeBase;
  return static_cast<I64>(HSS_FindTimestamp(&t));
}

// Evaluates the expression on the bytes of one record by lending it a memory image laid out as
// m_Ranges. The expression's result is replaced on the way. A missing record or a failed
// evaluation gives 0, which callers cannot tell from a sampled 0.
double CDataGraphSetupDataModel::DecodeValue(CExpression& Expr, U64 Record) const {
  EXPR_ITEM Image;
  Image.Ranges = m_Ranges;
  Image.NumBytes = m_PayloadSize;
  Image.pData = HSS_GetRecordData(Record);
  if (!Image.pData) return 0;
  Expr.MemImage = Image;
  Expr.Evaluate(CSrcLoc());
  // The image is taken away again, so that a later evaluation does not read this old record.
  Expr.MemImage = EXPR_ITEM();
  const CSymbol& s = Expr.GetResult();
  if (!s.IsValid() || !s.HoldsValue()) return 0;
  bool Ok = false;
  double v = 0;
  const int Code = s.TypeInfo.BaseCode;
  if (Code == 11 || Code == 12) {
    v = s.GetValueDouble(&Ok);
  } else if (s.BitSize > 0 && s.BitSize < 64) {
    // A bit field: its bits are extracted, and a signed one is sign-extended.
    const U64 u = s.GetValueUnsigned(&Ok, true);
    // With 3 bits, the raw value 5 has its top bit set; filling the bits above gives -3. The
    // branch's limit of 63 bits keeps the shift below the width of the type.
    if (s.TypeInfo.IsSigned && (u >> (s.BitSize - 1)) & 1) {
      v = static_cast<double>(static_cast<I64>(u | (~0ull << s.BitSize)));
    } else {
      v = static_cast<double>(u);
    }
  } else if (s.TypeInfo.IsSigned) {
    v = static_cast<double>(s.GetValueSigned(&Ok));
  } else {
    v = static_cast<double>(s.GetValueUnsigned(&Ok, true));
  }
  return Ok ? v : 0;
}

// Moves unread records from the ring into the graphs, at most DATAGRAPH_MAX_RECORDS_PER_PASS in
// one call; the rest wait for the next. Returns the number of values added over all graphs, not
// the number of records.
int CDataGraphSetupDataModel::ProcessSamples() {
  const HSS_BUFFER& b = HSS_Buffer;
  if (b.RecordSize == 0) return 0;
  const U64 Pending = b.Unread / b.RecordSize;
  const U64 n = std::min<U64>(Pending, DATAGRAPH_MAX_RECORDS_PER_PASS);
  if (Pending < 1) return 0;
  const I64 N = static_cast<I64>(HSS_GetNumSlots());
  // Turns the read position from a slot number into an index counted from the oldest record. Once
  // the ring is full, the oldest stands at the write position: with 10 slots, reading at slot 2
  // and writing at slot 8 give 2 - 8 + 10 = 4.
  I64 First = static_cast<I64>(b.ReadOffset / b.RecordSize);
  if (static_cast<I64>(HSS_GetNumWritten()) >= N) First -= static_cast<I64>(b.WriteOffset / b.RecordSize);
  if (First < 0) First += N;
  CGraphWidget* pGraph = m_pWindow ? m_pWindow->GetGraphWidget() : nullptr;
  int Added = 0;
  for (U64 k = 0; k < n; ++k) {
    const I64 r = First + static_cast<I64>(k);
    const U64 t = GetSampleTime(r);
    // The oldest record has no predecessor to measure from. Gaps are tracked even when there is no
    // graph to fill.
    if (r > 0) {
      const U64 Gap = t - GetSampleTime(r - 1);
      if (Gap > LargestGap) {
        LargestGap = Gap;
        LargestGapTime = t;
      }
    }
    if (!pGraph) continue;
    for (int i = 0; i < GetCount(); ++i) {
      const U64 Last = static_cast<U64>(pGraph->GetGraphStatistic(i, GRAPH_STAT_LAST_TIME));
      // A record no newer than the graph's last sample is skipped, so times in a graph only grow.
      // The count test lets in a first sample at time 0, which is not later than an empty graph's
      // last time of 0.
      if (t > Last || pGraph->GetGraphStatistic(i, GRAPH_STAT_COUNT) == 0) {
        const double v = DecodeValue(*m_aExpressions[static_cast<size_t>(i)], static_cast<U64>(r));
        if (GRAPH_AddSample(pGraph->GetGraph(i), t, v)) ++Added;
      }
    }
  }
  // The records are released only after the loop has decoded them, and also when there is no graph
  // widget, so that they do not stay pending.
  HSS_Consume(static_cast<U32>(n));
  return Added;
}

// ---------------------------------------------------------------------------
// Samples model

CDataGraphSamplesDataModel::CDataGraphSamplesDataModel(CDataGraphWindow* pWindow)
    : CTableModel(pWindow), m_pWindow(pWindow) {
  setObjectName(QStringLiteral("DataGraphSamplesDataModel"));
}

// Once the ring is full the number of rows stays at the number of slots, and each row then shows a
// newer record as more arrive. The cap keeps the count within an int.
int CDataGraphSamplesDataModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.isValid()) return 0;
  return static_cast<int>(std::min<U64>(std::min(HSS_GetNumWritten(), HSS_GetNumSlots()), 0x7fffffff));
}

// Index and Time come first, so column c shows expression c - 2 of the setup model.
int CDataGraphSamplesDataModel::columnCount(const QModelIndex&) const {
  const CDataGraphSetupDataModel* pSetup = m_pWindow ? m_pWindow->GetSetupModel() : nullptr;
  return 2 + (pSetup ? pSetup->GetCount() : 0);
}

// Also carries a query: with SAMPLE_ROLE_ROW_AT_TIME as the column, Row is a time, kept in the
// index's internal id for data() to look up. This must come before the range checks, since a large
// time arrives as a negative int; the cast to U32 restores it, so -1 becomes 4294967295.
QModelIndex CDataGraphSamplesDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Parent.isValid()) return QModelIndex();
  if (Column == SAMPLE_ROLE_ROW_AT_TIME) return createIndex(0, 0, static_cast<quintptr>(static_cast<U32>(Row)));
  if (Row < 0 || Column < 0 || Column >= columnCount()) return QModelIndex();
  return createIndex(Row, Column, static_cast<quintptr>(0));
}

U64 CDataGraphSamplesDataModel::GetRowAtTime(U64 Time) const {
  const CDataGraphSetupDataModel* pSetup = m_pWindow ? m_pWindow->GetSetupModel() : nullptr;
  return pSetup ? static_cast<U64>(pSetup->FindSample(Time)) : 0;
}

// Each cell is decoded from the ring when asked for; nothing is cached. Expression cells evaluate
// the setup model's own expression objects, which is why that model is not const here.
QVariant CDataGraphSamplesDataModel::data(const QModelIndex& Index, int Role) const {
  CDataGraphSetupDataModel* pSetup = m_pWindow ? m_pWindow->GetSetupModel() : nullptr;
  if (Role == SAMPLE_ROLE_ROW_AT_TIME) return static_cast<qulonglong>(GetRowAtTime(static_cast<U64>(Index.internalId())));
  if (!Index.isValid() || !pSetup) return CTableModel::data(Index, Role);
  const int r = Index.row();
  const int c = Index.column();
  const U64 Newest = m_pWindow->GetLastSampleTime();
  // How far the row lies before the last sample: with the last at 5000 and the row at 3000, 2000.
  const U64 Back = Newest - pSetup->GetSampleTime(r);
  switch (Role) {
    case Qt::DisplayRole:
      if (c == 0) return TEXT_FormatUInt64(static_cast<U64>(r), true);
      if (c == 1) return GRAPHWIN_FormatTimeBack(Back);
      return pSetup->FormatValue(c - 2, pSetup->DecodeValue(pSetup->GetExpression(c - 2), static_cast<U64>(r)), true);
    // Bare numbers instead of texts: the time back for the Time column and, despite the role's
    // name, the decoded value for an expression's column.
    case SAMPLE_ROLE_TIME_TO_END:
      if (c == 0) return 0.0;
      if (c == 1) return static_cast<qlonglong>(Back);
      return pSetup->DecodeValue(pSetup->GetExpression(c - 2), static_cast<U64>(r));
    // The display texts in a plainer form: no digit grouping, and the time from the seconds
    // formatter.
    case SAMPLE_ROLE_EXPORT_TEXT:
      if (c == 0) return QString::number(r);
      if (c == 1) return GRAPHWIN_FormatTimeBackSeconds(Back);
      return pSetup->FormatValue(c - 2, pSetup->DecodeValue(pSetup->GetExpression(c - 2), static_cast<U64>(r)), false);
    case Qt::FontRole: return QVariant();
    default: return CTableModel::data(Index, Role);
  }
}

// The header's text, whose blanks in the Time column make room for the times below it, and
// for the Index column the index of the last record the buffer can hold, in the rows' font.
int CDataGraphSamplesDataModel::GetLeastWidth(int Section) const {
  const int HeaderMargin = 2 * QApplication::style()->pixelMetric(QStyle::PM_HeaderMargin);
  int Width = GUI_GetTextWidth(FONT_TABLE_HEADER, headerData(Section, Qt::Horizontal).toString()) + HeaderMargin;
  if (Section == 0) {
    // Measuring by the number of slots, not only the rows present, keeps the column wide enough
    // while the ring fills: 1000 slots measure the text of 999.
    const U64 Rows = std::max<U64>(HSS_GetNumSlots(), static_cast<U64>(rowCount()));
    const QString sLast = TEXT_FormatUInt64(Rows ? Rows - 1 : 0, true);
    Width = std::max(Width, GUI_GetTextWidth(FONT_ITEM_VALUE, sLast) + kCellTextInset + HeaderMargin);
  }
  return Width;
}

QVariant CDataGraphSamplesDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal) {
    if (Role == Qt::DisplayRole) {
      if (Section < 0) return QVariant();
      if (Section == 0) return QStringLiteral("Index");
      if (Section == 1) return QStringLiteral("Time") + QString(20, QLatin1Char(' '));
      CDataGraphSetupDataModel* pSetup = m_pWindow ? m_pWindow->GetSetupModel() : nullptr;
      // A section past the last expression gets GetExpression's blank one, so its title is only
      // the leading blank.
      return QStringLiteral(" ") + (pSetup ? pSetup->GetExpression(Section - 2).GetText() : QString());
    }
    if (Role == Qt::SizeHintRole && m_pWindow) {
      // An expression's column: the window's stored width of the column, else the narrowest
      // width. The Index and Time columns have no counterpart among the setup table's
      // columns: they are as wide as the texts they must show whole.
      QSize s = m_pWindow->GetColumnSizeHint(Section);
      if (Section >= 2) s.rwidth() += 8;
      // Only the width is replaced; the height from the window's hint stays.
      if (Section <= 1) s.setWidth(GetLeastWidth(Section));
      return s;
    }
    if (Role == Qt::TextAlignmentRole) return QVariant();
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

#include "moc_DataGraphModels.cpp"
