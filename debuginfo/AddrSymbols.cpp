#include "debuginfo/AddrSymbols.h"

#include <algorithm>
#include <utility>

void CAddrSymbols::Build(const std::vector<U64>& Addrs, const ELF_SYM_LIST& List, std::vector<U64>* pKeys,
                         IS_FUNCTION pfIsFunction) {
  Clear();
  pKeys->clear();
  const size_t n = std::min(Addrs.size(), static_cast<size_t>(List.size()));
  // (address, place in the list): sorted, the symbols of an address lie together in list order.
  std::vector<std::pair<U64, U32>> aPairs;
  aPairs.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (Addrs[i] != ~0ull) aPairs.emplace_back(Addrs[i], static_cast<U32>(i));
  }
  std::sort(aPairs.begin(), aPairs.end());
  const auto Sym = [&](size_t k) { return List[static_cast<qsizetype>(aPairs[k].second)]; };
  // Each address's run [b, e) of pairs, and the pair of the function that goes
  // before it (the run's end: none).
  const auto ForEachRun = [&](auto Fn) {
    for (size_t b = 0; b < aPairs.size();) {
      size_t e = b + 1;
      while (e < aPairs.size() && aPairs[e].first == aPairs[b].first) ++e;
      size_t First = e;
      if (e - b > 1 && !pfIsFunction(Sym(e - 1))) {
        for (size_t k = e; k-- > b && First == e;) {
          if (pfIsFunction(Sym(k))) First = k;
        }
      }
      Fn(b, e, First);
      b = e;
    }
  };
  // Counted first: the arrays are made at their size, never grown.
  size_t NumKeys = 0, NumSyms = 0;
  ForEachRun([&](size_t b, size_t e, size_t First) {
    ++NumKeys;
    NumSyms += e - b + (First != e ? 1 : 0);
  });
  pKeys->reserve(NumKeys);
  m_aFirst.reserve(NumKeys + 1);
  m_aPlaces.reserve(NumSyms);
  ForEachRun([&](size_t b, size_t e, size_t First) {
    pKeys->push_back(aPairs[b].first);
    m_aFirst.push_back(static_cast<U32>(m_aPlaces.size()));
    if (First != e) m_aPlaces.push_back(aPairs[First].second);
    for (size_t k = e; k-- > b;) m_aPlaces.push_back(aPairs[k].second);
  });
  m_aFirst.push_back(static_cast<U32>(m_aPlaces.size()));
  if (!m_aPlaces.empty()) m_List = List;
}

QList<ELF_SYM_HANDLE> CAddrSymbols::ValuesAt(size_t k) const {
  if (k + 1 >= m_aFirst.size()) return {};
  QList<ELF_SYM_HANDLE> Out;
  Out.reserve(static_cast<qsizetype>(m_aFirst[k + 1] - m_aFirst[k]));
  for (U32 i = m_aFirst[k]; i < m_aFirst[k + 1]; ++i) Out.append(m_List[static_cast<qsizetype>(m_aPlaces[i])]);
  return Out;
}

void CAddrSymbols::Clear() {
  m_List = ELF_SYM_LIST();
  std::vector<U32>().swap(m_aFirst);
  std::vector<U32>().swap(m_aPlaces);
}
