#pragma once
// The (line, address) pairs of the line map's table of line addresses, kept
// as one bit per line record that gives one: the table is sealed from the
// records read again, so that millions of pairs never wait in memory. The
// pairs of a stretch of the records can be gathered apart and taken into
// the pairs of the stretches before it.

#include <algorithm>
#include <utility>
#include <vector>

#include "base/Types.h"
#include "debuginfo/LineAddrMap.h"
#include "debuginfo/LineMap.h"
#include "debuginfo/SymbolDatabase.h"

struct ELF_FILE;

class CLineAddrPairs {
 public:
  // The pairs of records Begin to End (exclusive); NumPaths: the path texts of the records.
  CLineAddrPairs(U32 Begin, U32 End, U32 NumPaths)
      : m_FirstWord(Begin / 64), m_Bits((static_cast<size_t>(End) + 63) / 64 - Begin / 64, 0), m_Paths(NumPaths + 1) {}
  // Record i gives the pair of its file's Line and its address a; LineTaken:
  // the line is the one of the record before, not the record's own 0.
  // Called for most of a million records: kept in the loop.
  [[gnu::always_inline]] void Add(U32 i, U32 PathIndex, U32 Line, bool LineTaken, U64 a) {
    m_Bits[(i >> 6) - m_FirstWord] |= U64{1} << (i & 63);
    if (LineTaken) m_TakenLines.emplace_back(i, Line);
    PATH_LINES& p = m_Paths[std::min<size_t>(PathIndex, m_Paths.size() - 1)];
    if (!p.Used) {
      p = {true, Line, Line};
    } else {
      p.Min = std::min(p.Min, Line);
      p.Max = std::max(p.Max, Line);
    }
    ++m_Count;
    m_MaxAddr = std::max(m_MaxAddr, a);
  }
  // Takes in the pairs of a later stretch of records (the same paths), as
  // though they had been added here after the pairs of this one.
  void Absorb(const CLineAddrPairs& Later);
  // Fills the table of line addresses; the records' pages go back to the
  // system as the last replay passes them: the table grows while they go.
  // Only for pairs gathered from record 0 on.
  void Seal(ELF_FILE& f, const LINEMAP_INPUT& In, CLineAddrMap<SRCLINE_KEY_HASH>& Out) const;

 private:
  struct PATH_LINES {
    bool Used = false;
    U32 Min = 0;  // the least and the greatest line of its pairs
    U32 Max = 0;
  };
  // Hands Fn(key, address) the pairs in the order they were added.
  // With DiscardBehind, the records read go back to the system as it goes.
  template <typename F>
  void Replay(ELF_FILE& f, const LINEMAP_INPUT& In, F Fn, bool DiscardBehind) const;

  size_t m_FirstWord;                              // the word of bit 0 among the records' words
  std::vector<U64> m_Bits;                         // bit i: record i gives a pair
  std::vector<std::pair<U32, U32>> m_TakenLines;   // record, line: lines taken from the record before
  std::vector<PATH_LINES> m_Paths;                 // by path index; the last for records without a path
  size_t m_Count = 0;
  U64 m_MaxAddr = 0;
};
