#include "debuginfo/NameIndex.h"

#include <algorithm>
#include <functional>
#include <cstddef>

U32 CNameIndex::Hash(std::string_view Text) const {
  if (m_pfHash) return m_pfHash(Text);
  const U64 h = std::hash<std::string_view>()(Text);
  return static_cast<U32>(h >> 32) ^ static_cast<U32>(h);
}

void CNameIndex::Clear() {
  std::vector<KEY>().swap(m_aKeys);
  m_List = ELF_SYM_LIST();
  std::vector<U32>().swap(m_aPlaces);
  std::vector<char>().swap(m_aTexts);
  std::vector<U32>().swap(m_aBuckets);
  m_Shift = 32;
}

CNameIndex::NAMES CNameIndex::Collect(const ELF_SYM_LIST& List, KEY_FUNC pfKey) const {
  NAMES Names;
  Names.List = List;
  if (!pfKey) return Names;
  // Every name of every symbol, in the answers' order (a symbol's second
  // name before its first): its symbol's place in the list, and its text in
  // a block of all texts. Each name is asked for once: asking a debug entry
  // its name costs more than keeping the text meanwhile.
  const size_t n = std::min<size_t>(static_cast<size_t>(List.size()), 0x7FFFFFFF);
  std::vector<U32>& aPlaces = Names.aPlaces;
  std::vector<U32>& aTexts = Names.aTexts;
  std::vector<char>& AllTexts = Names.AllTexts;
  std::vector<U64>& aItems = Names.aItems;
  for (std::vector<U32>* p : {&aPlaces, &aTexts}) p->reserve(n + n / 8 + 16);
  aItems.reserve(n + n / 8 + 16);
  AllTexts.reserve(n * 16);  // a typical name and its end; grows past that as needed
  std::string Buf;
  for (size_t i = 0; i < n; ++i) {
    const ELF_SYM_HANDLE h = List[static_cast<qsizetype>(i)];
    if (!h) continue;
    for (int Kind = 1; Kind >= 0; --Kind) {
      const std::string_view Text = pfKey(h, Kind, Buf);
      if (Text.empty() || Text.find('\0') != std::string_view::npos) continue;
      if (AllTexts.size() + Text.size() >= 0xFFFFFFFFu || aItems.size() >= 0xFFFFFFFFu) break;
      aItems.push_back((static_cast<U64>(Hash(Text)) << 32) | aItems.size());
      aPlaces.push_back(static_cast<U32>(i));
      aTexts.push_back(static_cast<U32>(AllTexts.size()));
      AllTexts.insert(AllTexts.end(), Text.begin(), Text.end());
      AllTexts.push_back('\0');
    }
  }
  return Names;
}

void CNameIndex::Build(NAMES Names, NAME_ORDER* pOrder, size_t First) {
  Clear();
  // The run's places by the number of their own name (OrderNames noted it in NameTexts),
  // given the offset of that name's text as its key is written.
  std::vector<U32> RunTexts;
  if (pOrder) RunTexts.assign(pOrder->NameTexts.size(), NAME_ORDER::kNoText);
  const std::vector<U32>& aPlaces = Names.aPlaces;
  const std::vector<U32>& aTexts = Names.aTexts;
  const std::vector<char>& AllTexts = Names.AllTexts;
  std::vector<U64>& aItems = Names.aItems;
  std::sort(aItems.begin(), aItems.end());
  auto TextOf = [&](U64 Item) { return std::string_view(AllTexts.data() + aTexts[static_cast<U32>(Item)]); };

  // The names of each hash: one, or several (then a key for each). Room for
  // every name once: names that repeat leave the end of it untouched, which
  // costs no memory.
  m_aKeys.reserve(aItems.size() + 1);
  m_aPlaces.reserve(aItems.size());
  m_aTexts.reserve(AllTexts.size());
  auto AddKey = [&](U32 h, std::string_view Text) {
    m_aKeys.push_back({h, static_cast<U32>(m_aTexts.size()), static_cast<U32>(m_aPlaces.size())});
    m_aTexts.insert(m_aTexts.end(), Text.begin(), Text.end());
    m_aTexts.push_back('\0');
  };
  auto AddSymbol = [&](U64 Item) {
    const U32 Number = static_cast<U32>(Item);
    const size_t Place = aPlaces[Number];
    m_aPlaces.push_back(static_cast<U32>(Place));
    if (Place >= First && Place - First < RunTexts.size() && pOrder->NameTexts[Place - First] == Number) {
      RunTexts[Place - First] = m_aKeys.back().Text;
    }
  };
  std::vector<U64> aMixed;
  for (size_t Begin = 0, End = 0; Begin < aItems.size(); Begin = End) {
    const U32 h = static_cast<U32>(aItems[Begin] >> 32);
    const std::string_view First = TextOf(aItems[Begin]);
    bool IsOneName = true;
    for (End = Begin + 1; End < aItems.size() && static_cast<U32>(aItems[End] >> 32) == h; ++End) {
      IsOneName = IsOneName && TextOf(aItems[End]) == First;
    }
    if (IsOneName) {
      AddKey(h, First);
      for (size_t k = Begin; k < End; ++k) AddSymbol(aItems[k]);
      continue;
    }
    aMixed.assign(aItems.begin() + static_cast<std::ptrdiff_t>(Begin), aItems.begin() + static_cast<std::ptrdiff_t>(End));
    std::stable_sort(aMixed.begin(), aMixed.end(), [&](U64 a, U64 b) { return TextOf(a) < TextOf(b); });
    for (size_t k = 0; k < aMixed.size(); ++k) {
      if (k == 0 || TextOf(aMixed[k]) != TextOf(aMixed[k - 1])) AddKey(h, TextOf(aMixed[k]));
      AddSymbol(aMixed[k]);
    }
  }
  std::vector<U64>().swap(aItems);
  if (pOrder) pOrder->NameTexts = std::move(RunTexts);
  const size_t NumKeys = m_aKeys.size();
  m_aKeys.push_back({~0u, 0, static_cast<U32>(m_aPlaces.size())});
  if (!m_aPlaces.empty()) m_List = std::move(Names.List);

  // The directory: about four names a prefix.
  U32 Bits = 0;
  while (Bits < 30 && (size_t{1} << (Bits + 2)) < NumKeys) ++Bits;
  m_Shift = 32 - Bits;
  m_aBuckets.assign((size_t{1} << Bits) + 1, 0);
  for (size_t k = 0; k < NumKeys; ++k) ++m_aBuckets[Bucket(m_aKeys[k].Hash) + 1];
  for (size_t b = 1; b < m_aBuckets.size(); ++b) m_aBuckets[b] += m_aBuckets[b - 1];
}

NAME_ORDER CNameIndex::OrderNames(const NAMES& Names, size_t First, size_t Count) {
  NAME_ORDER Out;
  // The folded texts of the run's names, one after the other; a symbol's own name is the
  // last of its names (see Collect).
  std::vector<U32> Ends(Count, 0), Begins(Count, 0);
  std::string Folded;
  std::vector<const char*> Texts(Count, nullptr);
  Out.NameTexts.assign(Count, NAME_ORDER::kNoText);  // the numbers of the names, until Build
  for (size_t k = 0; k < Names.aPlaces.size(); ++k) {
    const size_t Place = Names.aPlaces[k];
    if (Place < First || Place - First >= Count) continue;
    Texts[Place - First] = Names.AllTexts.data() + Names.aTexts[k];
    Out.NameTexts[Place - First] = static_cast<U32>(k);
  }
  for (size_t i = 0; i < Count; ++i) {
    Begins[i] = static_cast<U32>(Folded.size());
    for (const char* p = Texts[i]; p && *p; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c > 127) return {};
      Folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    Ends[i] = static_cast<U32>(Folded.size());
    if (Folded.size() >= 0xFFFFFFFFu) return {};
  }
  const auto TextOf = [&](U32 i) { return std::string_view(Folded).substr(Begins[i], Ends[i] - Begins[i]); };
  // The first eight bytes, read as one number, decide most comparisons.
  std::vector<U64> Heads(Count);
  for (size_t i = 0; i < Count; ++i) {
    const std::string_view t = TextOf(static_cast<U32>(i));
    U64 Head = 0;
    for (size_t b = 0; b < 8; ++b) Head = (Head << 8) | (b < t.size() ? static_cast<U8>(t[b]) : 0);
    Heads[i] = Head;
  }
  const auto Less = [&](U32 l, U32 r) { return Heads[l] != Heads[r] ? Heads[l] < Heads[r] : TextOf(l) < TextOf(r); };
  std::vector<U32> Run(Count);
  for (size_t i = 0; i < Count; ++i) Run[i] = static_cast<U32>(i);
  std::stable_sort(Run.begin(), Run.end(), Less);
  Out.Ranks.assign(Count, 0);
  Out.Order.resize(Count);
  U32 Rank = 0;
  for (size_t i = 0; i < Count; ++i) {
    if (i > 0 && Less(Run[i - 1], Run[i])) ++Rank;
    Out.Ranks[Run[i]] = Rank;
    Out.Order[i] = Run[i];
  }
  return Out;
}

QList<ELF_SYM_HANDLE> CNameIndex::Values(std::string_view Name) const {
  QList<ELF_SYM_HANDLE> Out;
  if (m_aPlaces.empty() || Name.empty() || Name.find('\0') != std::string_view::npos) return Out;
  const U32 h = Hash(Name);
  const size_t b = Bucket(h);
  const auto End = m_aKeys.begin() + m_aBuckets[b + 1];
  auto It = std::lower_bound(m_aKeys.begin() + m_aBuckets[b], End, h, [](const KEY& k, U32 v) { return k.Hash < v; });
  for (; It != End && It->Hash == h; ++It) {
    if (Text(*It) != Name) continue;
    const U32 Last = (It + 1)->First;
    Out.reserve(static_cast<qsizetype>(Last - It->First));
    for (U32 i = It->First; i < Last; ++i) Out.append(m_List[static_cast<qsizetype>(m_aPlaces[i])]);
    break;
  }
  return Out;
}
