/*
 * Collects texts by row and turns them into sort ranks. Add() appends each ASCII text case-folded
 * to one shared string, where Ends marks its end, and keeps any other text under its row number.
 * Ranks() then sorts row numbers rather than texts and numbers the result; a single non-ASCII text
 * sends all comparisons through Less().
 */
#include "gui/TextRanks.h"

#include <algorithm>

#include "base/Types.h"

void CTextRanks::Add(const QString& sText) {
  const int Row = int(Ends.size());
  bool IsAscii = true;
  for (const QChar c : sText) IsAscii = IsAscii && c.unicode() < 0x80;
  if (IsAscii) {
    for (const QChar c : sText) {
      const char16_t u = c.unicode();
      Folded += char(u >= u'A' && u <= u'Z' ? u + (u'a' - u'A') : u);
    }
  } else {
    Others.insert(Row, sText);
  }
  // A row kept in Others gets an empty range, so that Ends stays indexed by row.
  Ends.push_back(Folded.size());
}

std::vector<int> CTextRanks::Ranks() const {
  if (!Others.isEmpty()) return RanksOf(SortedRows([this](int l, int r) { return Less(l, r); }));
  // Case-folded ASCII texts alone: their first eight characters, read as one number,
  // decide most comparisons.
  std::vector<U64> Heads(Ends.size());
  for (size_t Row = 0; Row < Heads.size(); ++Row) {
    const std::string_view s = FoldedOf(int(Row));
    U64 Head = 0;
    // The first character lands in the highest byte, so comparing numbers compares texts; "ab"
    // becomes 0x6162000000000000. Equal heads are settled by the full texts.
    for (size_t i = 0; i < 8; ++i) Head = (Head << 8) | (i < s.size() ? U64(U8(s[i])) : 0);
    Heads[Row] = Head;
  }
  return RanksOf(SortedRows([&](int l, int r) {
    const U64 L = Heads[size_t(l)], R = Heads[size_t(r)];
    return L != R ? L < R : FoldedOf(l) < FoldedOf(r);
  }));
}

template <typename LESS>
std::vector<int> CTextRanks::SortedRows(const LESS& IsLess) const {
  std::vector<int> Rows(Ends.size());
  for (size_t Row = 0; Row < Rows.size(); ++Row) Rows[Row] = int(Row);
  std::sort(Rows.begin(), Rows.end(), IsLess);
  return Rows;
}

std::vector<int> CTextRanks::RanksOf(const std::vector<int>& Rows) const {
  std::vector<int> aRanks(Rows.size(), 0);
  int Rank = 0;
  for (size_t i = 1; i < Rows.size(); ++i) {
    // The rank rises only at a real difference: "b", "A", "a" get 1, 0, 0.
    if (Less(Rows[i - 1], Rows[i])) ++Rank;
    aRanks[size_t(Rows[i])] = Rank;
  }
  return aRanks;
}

std::string_view CTextRanks::FoldedOf(int Row) const {
  const size_t Begin = Row == 0 ? 0 : Ends[size_t(Row) - 1];
  return std::string_view(Folded).substr(Begin, Ends[size_t(Row)] - Begin);
}

QString CTextRanks::TextOf(int Row) const {
  const auto it = Others.constFind(Row);
  if (it != Others.constEnd()) return it.value();
  const std::string_view s = FoldedOf(Row);
  return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

bool CTextRanks::Less(int l, int r) const {
  if (Others.isEmpty() || (!Others.contains(l) && !Others.contains(r))) return FoldedOf(l) < FoldedOf(r);
  return QString::compare(TextOf(l), TextOf(r), Qt::CaseInsensitive) < 0;
}
