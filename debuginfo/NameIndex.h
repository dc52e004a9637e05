#pragma once
// An index of symbols by name: the names' texts are copied once each into
// blocks of the index, and the hash slots hold a pointer to the text (16
// bytes a slot), so that an index of a hundred thousand names stays a few
// megabytes. The slots grow with the names; the values are reserved up front.

#include <QList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "debuginfo/ElfTypes.h"
#include "debuginfo/MultiMap.h"

class CNameIndex {
 public:
  void Insert(const char* Name, ELF_SYM_HANDLE h) {
    if (!Name) return;
    const NAME_KEY Probe{Name};
    m_Map.Insert(m_Map.Contains(Probe) ? Probe : NAME_KEY{Keep(Name)}, h);
  }
  void Insert(const std::string& Name, ELF_SYM_HANDLE h) {
    if (Name.find('\0') == std::string::npos) Insert(Name.c_str(), h);
  }
  // The symbols of a name, the one entered last first.
  QList<ELF_SYM_HANDLE> Values(const std::string& Name) const {
    if (Name.find('\0') != std::string::npos) return {};
    return m_Map.Values(NAME_KEY{Name.c_str()});
  }
  bool IsEmpty() const { return m_Map.IsEmpty(); }
  size_t NumKeys() const { return m_Map.NumKeys(); }
  size_t NumValues() const { return m_Map.NumValues(); }
  // Makes room for about n symbols (however many names they have).
  void ReserveValues(size_t n) { m_Map.ReserveValues(n); }
  void Clear() {
    m_Map.Clear();
    m_Blocks.clear();
    m_Free = 0;
  }

 private:
  // A name's text in the index (never null); equal when the texts are.
  struct NAME_KEY {
    const char* Text = "";
    bool operator==(const NAME_KEY& o) const { return std::strcmp(Text, o.Text) == 0; }
  };
  struct NAME_HASH {
    size_t operator()(const NAME_KEY& k) const { return std::hash<std::string_view>()(k.Text); }
  };
  static constexpr size_t BLOCK_BYTES = 64 * 1024;

  // A copy of the text that lives as long as the index.
  const char* Keep(const char* Name) {
    const size_t n = std::strlen(Name) + 1;
    if (n > m_Free) {
      m_BlockSize = std::max(n, BLOCK_BYTES);
      m_Blocks.push_back(std::make_unique<char[]>(m_BlockSize));
      m_Free = m_BlockSize;
    }
    char* p = m_Blocks.back().get() + (m_BlockSize - m_Free);
    std::memcpy(p, Name, n);
    m_Free -= n;
    return p;
  }

  CMultiMap<NAME_KEY, ELF_SYM_HANDLE, NAME_HASH> m_Map;
  std::vector<std::unique_ptr<char[]>> m_Blocks;
  size_t m_BlockSize = 0;  // of the last block
  size_t m_Free = 0;       // bytes left in it
};
