#pragma once
// The symbols at each address of a list of symbols, built once and then only
// read: for the k-th of the distinct addresses (ascending, kept by the caller
// beside it) the symbols' places in the list lie together in one array, 4 bytes
// a symbol and 4 an address, where a hash table of the same pairs takes about
// 40 bytes a symbol. The index shares the list with its caller (a copy of a
// QList holds no copy of its items while neither changes).
//
// The symbols of an address come newest first (the one later in the list
// first), as a multi-map answers them; where the newest is no function but an
// older one is, the first such function stands once more before them all, so
// that a lookup by address names a function first.

#include <QList>

#include <cstddef>
#include <vector>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"
#include "debuginfo/SrcLoc.h"

class CAddrSymbols {
 public:
  using IS_FUNCTION = bool (*)(ELF_SYM_HANDLE h);

  // Replaces the index with the symbols of List, Addrs[i] being the address of
  // List[i] (all ones: none); *pKeys becomes the distinct addresses, ascending.
  void Build(const std::vector<U64>& Addrs, const ELF_SYM_LIST& List, std::vector<U64>* pKeys,
             IS_FUNCTION pfIsFunction);
  // The symbols at the k-th address of the keys it was built with.
  QList<ELF_SYM_HANDLE> ValuesAt(size_t k) const;
  bool IsEmpty() const { return m_aPlaces.empty(); }
  size_t NumValues() const { return m_aPlaces.size(); }
  void Clear();

 private:
  ELF_SYM_LIST m_List;          // the list built from, shared
  std::vector<U32> m_aFirst;    // by key: its first symbol in m_aPlaces; one more ends the last
  std::vector<U32> m_aPlaces;   // places in m_List, grouped by key
};
