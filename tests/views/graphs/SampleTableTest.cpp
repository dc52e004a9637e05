// The sample table: it paints only the rows in view from a model of any size,
// keeps the end in view as rows arrive, goes to the row of a typed time and
// exports the model as CSV with quoted fields.
#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include "views/graphs/SampleTable.h"

namespace {

// A million rows, one per microsecond sample; cells count how often they were read.
class CCountingModel : public QAbstractTableModel, public CSampleRowLookup {
public:
  int rowCount(const QModelIndex& p = QModelIndex()) const override { return p.isValid() ? 0 : Rows; }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 3; }
  QVariant data(const QModelIndex& i, int Role) const override {
    if (Role == Qt::DisplayRole) {
      ++Reads;
      if (i.column() == 2) return QStringLiteral("a,\"b\"");
      return QString::number(i.row() * (i.column() + 1));
    }
    if (Role == 33 && i.column() == 1) return static_cast<qlonglong>(Rows - 1);
    return QVariant();
  }
  QVariant headerData(int s, Qt::Orientation, int Role) const override {
    if (Role == Qt::DisplayRole) return QStringList{QStringLiteral(" Index "), QStringLiteral("Time"), QStringLiteral("Value")}.value(s);
    return QVariant();
  }
  U64 GetRowAtTime(U64 Time) const override { return std::min<U64>(Time, static_cast<U64>(Rows - 1)); }
  void SetRows(int n) {
    beginResetModel();
    Rows = n;
    endResetModel();
  }
  int Rows = 1000000;
  mutable int Reads = 0;
};

class SampleTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    t = std::make_unique<CTableWidget>();
    t->SetModel(&m);
    t->SetRowFont(t->font());
    t->resize(400, 300);
    t->show();
    QTest::qWait(20);
  }
  CCountingModel m;
  std::unique_ptr<CTableWidget> t;
  QTemporaryDir m_Dir;
};

}  // namespace

TEST_F(SampleTableTest, AMillionRowsPaintOnlyTheVisibleOnes) {
  m.Reads = 0;
  t->GetInnerTable()->viewport()->repaint();
  const int V = t->GetVisibleRowCount();
  ASSERT_GT(V, 3);
  EXPECT_EQ(t->GetPaintedRowCount(), V + 1);
  EXPECT_LE(m.Reads, (V + 1) * 3);
  EXPECT_EQ(t->GetInnerTable()->rowCount(), 0);  // the inner table holds no rows
  EXPECT_EQ(t->GetScrollBar()->maximum(), 1000000 - V);
  t->GetScrollBar()->setValue(500000);
  m.Reads = 0;
  t->GetInnerTable()->viewport()->repaint();
  EXPECT_LE(m.Reads, (V + 1) * 3);
}

TEST_F(SampleTableTest, AViewAtTheEndFollowsNewRows) {
  t->GetScrollBar()->setValue(t->GetScrollBar()->maximum());
  m.SetRows(1000100);
  t->GetInnerTable()->viewport()->repaint();
  EXPECT_EQ(t->GetScrollBar()->value(), 1000100 - t->GetVisibleRowCount());
  t->GetScrollBar()->setValue(10);
  m.SetRows(1000200);
  t->GetInnerTable()->viewport()->repaint();
  EXPECT_EQ(t->GetScrollBar()->value(), 10);
}

TEST_F(SampleTableTest, GoToTimeFindsTheRowOfSecondsUnitsAndTimesBeforeTheEnd) {
  EXPECT_EQ(t->GotoTimeText(QStringLiteral("0.5")), 500000);
  EXPECT_EQ(t->GetSelectedRow(), 500000);
  EXPECT_EQ(t->GotoTimeText(QStringLiteral("200.2ms")), 200200);
  EXPECT_EQ(t->GotoTimeText(QStringLiteral("-100ms")), 999999 - 100000);
  EXPECT_EQ(t->GotoTimeText(QStringLiteral("-2")), -1);  // before the first sample
}

TEST_F(SampleTableTest, ExportWritesQuotedCsvWithoutADialogWhenNamed) {
  m.SetRows(3);
  QString sPath = m_Dir.filePath("samples.csv");
  ASSERT_TRUE(t->Export(sPath, QStringLiteral("Export")));
  QFile f(sPath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  EXPECT_EQ(QString::fromLatin1(f.readAll()),
            QStringLiteral("Index,Time,Value\n0,0,\"a,\"\"b\"\"\"\n1,2,\"a,\"\"b\"\"\"\n2,4,\"a,\"\"b\"\"\"\n"));
  EXPECT_EQ(t->GetExportPath(), sPath);
  // A file that cannot be written fails and leaves nothing.
  QString sBad = m_Dir.filePath("no/such/dir/x.csv");
  EXPECT_FALSE(t->Export(sBad, QStringLiteral("Export")));
}
