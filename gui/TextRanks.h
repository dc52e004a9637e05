#pragma once
// Texts ranked in the order of a comparison without regard to case (QString::compare with
// Qt::CaseInsensitive), for the orders of the table windows: each text's place, texts that
// neither sorts before the other sharing one. ASCII texts are kept case-folded one after
// another (case folding turns only A to Z of them into others, a to z), so that a table of
// many rows touches few pages; texts with other characters are kept as they are and
// compared as Qt compares them.

#include <QHash>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class CTextRanks {
public:
  explicit CTextRanks(size_t n) { Ends.reserve(n); }

  void Add(const QString& sText);
  // Each text's place in that order, in the order they were added.
  std::vector<int> Ranks() const;

private:
  template <typename LESS>
  std::vector<int> SortedRows(const LESS& IsLess) const;
  // The place of each row in Rows, the order of Less: rows that neither sorts before the
  // other share one.
  std::vector<int> RanksOf(const std::vector<int>& Rows) const;
  std::string_view FoldedOf(int Row) const;
  QString TextOf(int Row) const;
  bool Less(int l, int r) const;

  std::string Folded;
  std::vector<size_t> Ends;
  QHash<int, QString> Others;
};
