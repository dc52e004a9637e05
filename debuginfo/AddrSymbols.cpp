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
  // Each address's run [b, e) of pairs, and the function that goes before it (0: none).
  const auto ForEachRun = [&](auto Fn) {
    for (size_t b = 0; b < aPairs.size();) {
      size_t e = b + 1;
      while (e < aPairs.size() && aPairs[e].first == aPairs[b].first) ++e;
      ELF_SYM_HANDLE First = 0;
      if (e - b > 1 && !pfIsFunction(Sym(e - 1))) {
        for (size_t k = e; k-- > b && !First;) {
          if (pfIsFunction(Sym(k))) First = Sym(k);
        }
      }
      Fn(b, e, First);
      b = e;
    }
  };
  // Counted first: the arrays are made at their size, never grown.
  size_t NumKeys = 0, NumSyms = 0;
  ForEachRun([&](size_t b, size_t e, ELF_SYM_HANDLE First) {
    ++NumKeys;
    NumSyms += e - b + (First ? 1 : 0);
  });
  pKeys->reserve(NumKeys);
  m_aFirst.reserve(NumKeys + 1);
  m_aSyms.reserve(NumSyms);
  ForEachRun([&](size_t b, size_t e, ELF_SYM_HANDLE First) {
    pKeys->push_back(aPairs[b].first);
    m_aFirst.push_back(static_cast<U32>(m_aSyms.size()));
    if (First) m_aSyms.push_back(First);
    for (size_t k = e; k-- > b;) m_aSyms.push_back(Sym(k));
  });
  m_aFirst.push_back(static_cast<U32>(m_aSyms.size()));
}

QList<ELF_SYM_HANDLE> CAddrSymbols::ValuesAt(size_t k) const {
  if (k + 1 >= m_aFirst.size()) return {};
  return QList<ELF_SYM_HANDLE>(m_aSyms.begin() + m_aFirst[k], m_aSyms.begin() + m_aFirst[k + 1]);
}

void CAddrSymbols::Clear() {
  std::vector<U32>().swap(m_aFirst);
  std::vector<ELF_SYM_HANDLE>().swap(m_aSyms);
}
