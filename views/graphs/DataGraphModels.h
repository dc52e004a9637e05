#pragma once
// The two tables of the Data Graph window and the sampling behind them. The
// setup model holds one row per graphed expression (with an entry row for a
// new one): the expression, its memory footprint, its latest value and
// statistics; it turns expressions into the ranges that high-speed sampling
// reads, starts sampling and turns the sampled records into graph samples.
// The samples model lists the stored records with their times and values.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "base/AddrRanges.h"
#include "expr/ExprParser.h"
#include "expr/Symbol.h"
#include "gui/TableModel.h"
#include "views/graphs/SampleTable.h"

class CDataGraphWindow;

enum DATAGRAPH_SETUP_COLUMNS : int {
  DGCOL_EXPRESSION = 0,
  DGCOL_TYPE,
  DGCOL_VALUE,
  DGCOL_MIN,
  DGCOL_MAX,
  DGCOL_AVERAGE,
  DGCOL_CHANGES,
  DGCOL_MIN_CHANGE,
  DGCOL_MAX_CHANGE,
  DGCOL_COUNT,
};

constexpr int SAMPLE_ROLE_TIME_TO_END = 33;
constexpr int SAMPLE_ROLE_ROW_AT_TIME = 54;
constexpr int SAMPLE_ROLE_EXPORT_TEXT = 55;
constexpr U32 DATAGRAPH_MAX_RECORDS_PER_PASS = 1000;
constexpr int DATAGRAPH_EMPTY_READ_LIMIT = 4;

// The sample period in microseconds of the data graph's sampling speed.
double DATAGRAPH_GetSamplePeriod();
// Posts the stop of high-speed sampling when connected.
void DATAGRAPH_StopSampling();

class CDataGraphSetupDataModel : public CTableModel {
  Q_OBJECT

public:
  explicit CDataGraphSetupDataModel(CDataGraphWindow* pWindow);
  ~CDataGraphSetupDataModel() override;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  void Clear() override;
  void Refresh() override;
  void EndReset() { endResetModel(); }

  int GetCount() const { return static_cast<int>(m_aExpressions.size()); }
  CExpression& GetExpression(int Row);
  CSymbol GetSymbol(int Row) const;
  int FindRow(const QString& sText) const;
  QString FormatValue(int Row, double Value, bool Group) const;

  // Parses and evaluates a text; the graphable expression, or null after the
  // warning of the first test it fails (without a warning when IsQuiet).
  static std::unique_ptr<CExpression> CheckExpression(const QString& sText, bool IsQuiet);
  bool AddExpression(const QString& sText);
  void RemoveExpression(int Row);
  void RebuildSampledRanges();
  const QAddrRanges& GetSampledRanges() const { return m_Ranges; }
  U64 GetPayloadSize() const { return m_PayloadSize; }
  bool StartSampling();
  int ProcessSamples();
  U64 GetSampleTime(I64 Record) const;
  I64 FindSample(U64 Time) const;
  double DecodeValue(CExpression& Expr, U64 Record) const;

  bool IsUniformSpacing = false;
  // The entry row for a new expression at the end (the window's new-item-row flag).
  bool HasEntryRow = false;
  U64 LargestGap = 0;
  U64 LargestGapTime = 0;

private:
  CDataGraphWindow* m_pWindow;
  std::vector<std::unique_ptr<CExpression>> m_aExpressions;
  QAddrRanges m_Ranges;
  U64 m_PayloadSize = 0;
};

class CDataGraphSamplesDataModel : public CTableModel, public CSampleRowLookup {
  Q_OBJECT

public:
  explicit CDataGraphSamplesDataModel(CDataGraphWindow* pWindow);
  // The record of a time, for any 64-bit time (0 without the setup model).
  U64 GetRowAtTime(U64 Time) const override;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
  // The least width of the Index (0) and Time (1) columns.
  int GetLeastWidth(int Section) const;

  CDataGraphWindow* m_pWindow;
};
