// The order of the Functions window's rows from the keys read once per row, against a stable
// sort by the comparison of the rows' texts and values themselves, on names beyond ASCII,
// equal names, inlined instances among functions and every direction.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <vector>

#include "gui/TextRanks.h"
#include "views/functions/FunctionsOrder.h"

namespace {

struct ROW {
  const char* sText;  // UTF-8
  I64 Value;
  bool IsInlined;
  U64 Addr;
  int Seq;  // its place as built
};

const ROW aRows[] = {
    {"zeta", 3, false, 0, 0},    {"Ärger", 1, false, 0, 0},   {"über", 3, false, 0, 0},
    {"Zeta", 2, false, 0, 0},    {"ärger", 1, false, 0, 0},   {"alpha", 3, false, 0, 0},
    {"Éclair", 2, false, 0, 0},  {"straße", 1, false, 0, 0},  {"STRASSE", 1, false, 0, 0},
    {"éclair", 2, false, 0, 0},  {"Alpha", 3, false, 0, 0},   {"b", -1, false, 0, 0},
    {"ζήτα", 0, false, 0, 0},    {"Ζήτα", 0, false, 0, 0},    {"zeta", 3, false, 0, 0},
    {"inlined in:  main", 5, true, 0x300, 0},
    {"inlined in:  init", 5, true, 0x100, 0},
    {"inlined in:  beta", 4, true, 0x200, 0},
    {"inlined in:  main", 5, true, 0x180, 0},
};

QString TextOf(const ROW& r) { return QString::fromUtf8(r.sText); }

// The comparison the rows' own values give, as the window's rows always compared.
bool IsLess(const ROW& a, const ROW& b, FUNC_ORDER_KIND Kind) {
  if (Kind == FUNC_ORDER_NUMBER && a.Value != b.Value) return a.Value < b.Value;
  if (Kind == FUNC_ORDER_TEXT && a.IsInlined && b.IsInlined) return a.Addr < b.Addr;
  return QString::compare(TextOf(a), TextOf(b), Qt::CaseInsensitive) < 0;
}

std::vector<int> Expected(const std::vector<ROW>& Rows, FUNC_ORDER_KIND Kind, bool Ascending) {
  std::vector<int> Order(Rows.size());
  for (size_t i = 0; i < Order.size(); ++i) Order[i] = int(i);
  std::stable_sort(Order.begin(), Order.end(), [&](int l, int r) {
    const ROW& L = Rows[size_t(l)];
    const ROW& R = Rows[size_t(r)];
    if (Kind == FUNC_ORDER_NONE) return Ascending ? L.Seq < R.Seq : R.Seq < L.Seq;
    return Ascending ? IsLess(L, R, Kind) : IsLess(R, L, Kind);
  });
  return Order;
}

std::vector<FUNC_ORDER_KEY> KeysOf(const std::vector<ROW>& Rows) {
  CTextRanks Texts(Rows.size());
  for (const ROW& r : Rows) Texts.Add(TextOf(r));
  const std::vector<int> Ranks = Texts.Ranks();
  std::vector<FUNC_ORDER_KEY> Keys(Rows.size());
  for (size_t i = 0; i < Rows.size(); ++i) Keys[i] = {Rows[i].Value, Rows[i].Addr, Ranks[i], Rows[i].Seq, Rows[i].IsInlined};
  return Keys;
}

// The rows in a list of their own, numbered as built in that list.
std::vector<ROW> Built(std::vector<ROW> Rows) {
  for (size_t i = 0; i < Rows.size(); ++i) Rows[i].Seq = int(i);
  return Rows;
}

}  // namespace

// Every kind of order in both directions on three lists: all the rows (texts with inlined
// instances among the functions, which compare by address only with one another), the
// functions alone, and the instances alone; each list first as built, then in the order of
// each other kind and direction, whose order ties keep (and which the order of no column
// undoes).
TEST(FunctionsOrder, KeysGiveTheStableOrderOfTheRowsOwnComparison) {
  const std::vector<ROW> All = Built(std::vector<ROW>(std::begin(aRows), std::end(aRows)));
  std::vector<ROW> Functions, Instances;
  for (const ROW& r : All) (r.IsInlined ? Instances : Functions).push_back(r);
  const FUNC_ORDER_KIND aKinds[] = {FUNC_ORDER_NONE, FUNC_ORDER_TEXT, FUNC_ORDER_NUMBER};
  for (const std::vector<ROW>& Rows : {All, Built(Functions), Built(Instances)}) {
    for (const FUNC_ORDER_KIND Before : aKinds) {
      for (const bool BeforeAscending : {true, false}) {
        // The rows as the order before left them.
        std::vector<ROW> Standing;
        for (int i : Expected(Rows, Before, BeforeAscending)) Standing.push_back(Rows[size_t(i)]);
        for (const FUNC_ORDER_KIND Kind : aKinds) {
          for (const bool Ascending : {true, false}) {
            SCOPED_TRACE(testing::Message() << Rows.size() << " rows after kind " << int(Before)
                                            << (BeforeAscending ? " ascending" : " descending") << ", kind "
                                            << int(Kind) << (Ascending ? " ascending" : " descending"));
            EXPECT_EQ(FUNCORDER_Sort(KeysOf(Standing), Kind, Ascending), Expected(Standing, Kind, Ascending));
          }
        }
      }
    }
  }
}

// Rows already in the order asked for stay as they are, equal ones too.
TEST(FunctionsOrder, RowsInOrderStayInPlace) {
  const std::vector<ROW> Rows =
      Built({{"a", 0, false, 0, 0}, {"b", 0, false, 0, 0}, {"B", 0, false, 0, 0}, {"C", 0, false, 0, 0}});
  EXPECT_EQ(FUNCORDER_Sort(KeysOf(Rows), FUNC_ORDER_TEXT, true), std::vector<int>({0, 1, 2, 3}));
  EXPECT_EQ(FUNCORDER_Sort(KeysOf(Rows), FUNC_ORDER_TEXT, false), std::vector<int>({3, 1, 2, 0}));
  EXPECT_EQ(FUNCORDER_Sort(KeysOf(Rows), FUNC_ORDER_NONE, false), std::vector<int>({3, 2, 1, 0}));
  EXPECT_TRUE(FUNCORDER_Sort({}, FUNC_ORDER_TEXT, true).empty());
}
