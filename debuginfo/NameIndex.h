#pragma once
// An index of symbols by name, built once from a list of symbols and then
// only read. Each name is kept once: its text in one block of texts, and a
// 12-byte key (the name's hash, its text and its first symbol) in an array
// sorted by hash, found through a directory of hash prefixes; the symbols of
// each name lie together in one array, as their places in the list the index
// was built from (4 bytes a symbol), which the index shares with its caller (a
// copy of a QList holds no copy of its items while neither changes). An index
// of a hundred thousand names is about two megabytes, and is sized to need.
//
// A symbol can be found by two names (kind 0 and kind 1, e.g. a unit's path
// and its file name). Values() answers the symbols of a name in the order of
// the list, and for one symbol its second name before its first.

#include <QList>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/Types.h"
#include "debuginfo/ElfTypes.h"
#include "debuginfo/SrcLoc.h"

// A run of a list's symbols in the order of their own names (kind 0): ASCII letters
// compare without regard to case, every other byte as itself.
struct NAME_ORDER {
  std::vector<U32> Order;  // places in the run (0 its first), by name; equal names in the list's order
  std::vector<U32> Ranks;  // by place in the run: the name's place in the order, equal names sharing one
  // By place in the run: where its name lies among the texts of the index built from the
  // same names (CNameIndex::TextAt), kNoText for a symbol without a name; empty where
  // the index was not built from them.
  std::vector<U32> NameTexts;
  static constexpr U32 kNoText = ~0u;
};

class CNameIndex {
 public:
  // The name of kind 0 or 1 of a symbol; empty when it has none. The text
  // may lie in Buf or anywhere that lasts until the next call.
  using KEY_FUNC = std::string_view (*)(ELF_SYM_HANDLE h, int Kind, std::string& Buf);
  using HASH_FUNC = U32 (*)(std::string_view Text);

  CNameIndex() = default;
  // pfHash: the hash of a name (tests give one that collides).
  explicit CNameIndex(HASH_FUNC pfHash) : m_pfHash(pfHash) {}

  // The names of a list's symbols, read once, from which an index is built.
  struct NAMES {
    ELF_SYM_LIST List;
    std::vector<U64> aItems;  // the name's hash above, its number below
    std::vector<U32> aPlaces; // by number: the symbol's place in the list
    std::vector<U32> aTexts;  // by number: the name's text in AllTexts
    std::vector<char> AllTexts;
  };

  // Replaces the index with the names of the list's symbols (null symbols,
  // empty names and names holding a zero byte are left out).
  void Build(const ELF_SYM_LIST& List, KEY_FUNC pfKey) { Build(Collect(List, pfKey)); }
  // The same in two halves: the names are read where the symbols may be
  // asked (Collect), and the index is built from them alone, which any
  // thread may do (Build).
  NAMES Collect(const ELF_SYM_LIST& List, KEY_FUNC pfKey) const;
  // With pOrder (the order of a run of the same names, OrderNames), the run's places
  // also learn where their names lie among the index's texts (NAME_ORDER::NameTexts).
  void Build(NAMES Names, NAME_ORDER* pOrder = nullptr, size_t First = 0);
  // The name whose text lies at Offset (NAME_ORDER::NameTexts); empty past the texts.
  std::string_view TextAt(U32 Offset) const {
    return Offset < m_aTexts.size() ? std::string_view(m_aTexts.data() + Offset) : std::string_view();
  }
  // The symbols of a name.
  QList<ELF_SYM_HANDLE> Values(std::string_view Name) const;
  // The order of the names of the list's places [First, First + Count) (a symbol without a
  // name as an empty one); empty where a name holds a byte above 127, whose order
  // depends on its characters.
  static NAME_ORDER OrderNames(const NAMES& Names, size_t First, size_t Count);
  bool IsEmpty() const { return m_aPlaces.empty(); }
  size_t NumKeys() const { return m_aKeys.empty() ? 0 : m_aKeys.size() - 1; }
  size_t NumValues() const { return m_aPlaces.size(); }
  void Clear();

 private:
  struct KEY {
    U32 Hash;
    U32 Text;   // offset in m_aTexts
    U32 First;  // first of its symbols in m_aPlaces; the next key's ends them
  };

  U32 Hash(std::string_view Text) const;
  size_t Bucket(U32 Hash) const { return m_Shift >= 32 ? 0 : Hash >> m_Shift; }
  std::string_view Text(const KEY& k) const { return m_aTexts.data() + k.Text; }

  HASH_FUNC m_pfHash = nullptr;
  std::vector<KEY> m_aKeys;                // sorted by hash, and one more that ends the last key's symbols
  ELF_SYM_LIST m_List;                     // the list built from, shared
  std::vector<U32> m_aPlaces;              // places in m_List, grouped by key
  std::vector<char> m_aTexts;              // the names, each ended by a zero byte
  std::vector<U32> m_aBuckets;             // first key of each hash prefix, and the end
  U32 m_Shift = 32;
};
