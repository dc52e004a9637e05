#include "debuginfo/LazyIndexes.h"

#include <array>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "debuginfo/AbbrevAttrs.h"
#include "debuginfo/DebugInfoLoader.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/DieWalk.h"
#include "debuginfo/LineQueries.h"
#include "debuginfo/ProgramImage.h"
#include "debuginfo/SourceFileTable.h"
#include "debuginfo/SymbolAddresses.h"
#include "debuginfo/SymbolHandles.h"
#include "debuginfo/SymbolLookup.h"
#include "debuginfo/SymbolRelocation.h"
#include "debuginfo/SymbolScopes.h"
#include "debuginfo/SymbolSrcLocs.h"

namespace {

constexpr U32 TAG_COMPILE_UNIT = 0x11;

std::string _Key(const QString& s) { return s.toUtf8().toStdString(); }

// The names a symbol is found by: its own (kind 0) and, for a compile unit,
// the file name of its path (kind 1).
std::string_view _NameKey(ELF_SYM_HANDLE h, int Kind, std::string& Buf) {
  if (Kind == 0) {
    const char* s = ELF_GetSymName(h);
    return s ? s : "";
  }
  // The tag straight from the reader: caching it for every symbol of a
  // large program would cost more than reading it.
  if (ELF_GetSymTag(h) != TAG_COMPILE_UNIT) return {};
  const char* s = ELF_GetSymName(h);
  if (!s || !*s) return {};
  const QString Path = QString::fromUtf8(s);
  const QString File = ELFWRAP_GetFileNameOf(Path);
  if (File.isEmpty() || File == Path) return {};
  Buf = File.toUtf8().toStdString();
  return Buf;
}

// The names of a list's symbols that need the file's reader handle, read
// on the thread that may use it, in list order: two texts (kinds 1 and 0)
// for each symbol whose name the load did not note.
struct EARLY_NAMES {
  std::vector<ELF_SYM_HANDLE> Handles;
  std::vector<std::string> Texts;
  size_t Next = 0;  // the builder's place in Handles
};

EARLY_NAMES _ReadNamesNeedingReader(const ELF_SYM_LIST& List) {
  EARLY_NAMES Early;
  std::string Buf;
  for (ELF_SYM_HANDLE h : List) {
    if (!h || ELF_GetNotedSymName(h)) continue;
    Early.Handles.push_back(h);
    for (int Kind = 1; Kind >= 0; --Kind) Early.Texts.emplace_back(_NameKey(h, Kind, Buf));
  }
  return Early;
}

// The early names of the index being built on this thread.
thread_local EARLY_NAMES* t_pEarly = nullptr;

// _NameKey on a builder's thread: noted names, else the early ones.
std::string_view _NameKeyAhead(ELF_SYM_HANDLE h, int Kind, std::string&) {
  if (const char* s = ELF_GetNotedSymName(h)) return Kind == 0 ? std::string_view(s) : std::string_view();
  EARLY_NAMES& e = *t_pEarly;
  while (e.Next < e.Handles.size() && e.Handles[e.Next] != h) ++e.Next;
  if (e.Next >= e.Handles.size()) return {};
  const std::string& Text = e.Texts[2 * e.Next + (Kind == 0 ? 1 : 0)];
  if (Kind == 0) ++e.Next;
  return Text;
}

// Name indexes being built on threads of their own, with the tables they
// fill. Only the thread holding the symbol lock starts, awaits or forgets
// them; each builder touches nothing but its own table.
struct NAME_INDEX_BUILD {
  NAME_INDEX* pTable;
  std::thread Thread;
};

std::vector<NAME_INDEX_BUILD>& _NameIndexBuilds() {
  static std::vector<NAME_INDEX_BUILD> s_Builds;
  return s_Builds;
}

// Waits for the build of that table, if one runs.
void _AwaitNameIndex(const NAME_INDEX& Table) {
  std::vector<NAME_INDEX_BUILD>& Builds = _NameIndexBuilds();
  for (auto it = Builds.begin(); it != Builds.end(); ++it) {
    if (it->pTable != &Table) continue;
    it->Thread.join();
    Builds.erase(it);
    return;
  }
}

// A name index, built from its source list when a lookup finds it empty.
ELF_SYM_LIST _FindByName(NAME_INDEX& Table, const ELF_SYM_LIST& Source, const QString& sName) {
  _AwaitNameIndex(Table);
  if (Table.IsEmpty() && !Source.isEmpty()) ELFWRAP_IndexByName(Source, Table);
  return Table.Values(_Key(sName));
}

}  // namespace

void ELFWRAP_IndexByName(const ELF_SYM_LIST& List, NAME_INDEX& Table) { Table.Build(List, _NameKey); }

void ELFWRAP_IndexByNameAhead(const ELF_SYM_LIST& List, NAME_INDEX& Table, bool ReadNamesHere, NAME_ORDER* pOrder,
                              size_t OrderFirst, size_t OrderCount) {
  _AwaitNameIndex(Table);
  if (pOrder) *pOrder = NAME_ORDER{};
  auto Build = [&Table, pOrder, OrderFirst, OrderCount](NAME_INDEX::NAMES Names) {
    try {
      if (pOrder) *pOrder = NAME_INDEX::OrderNames(Names, OrderFirst, OrderCount);
    } catch (const std::bad_alloc&) {
      *pOrder = NAME_ORDER{};  // the names are ordered where they are shown, as without this
    }
    try {
      Table.Build(std::move(Names), pOrder && !pOrder->Order.empty() ? pOrder : nullptr, OrderFirst);
    } catch (const std::bad_alloc&) {
      Table.Clear();  // the first lookup builds it again, and reports what that meets
      if (pOrder) std::vector<U32>().swap(pOrder->NameTexts);
    }
  };
  try {
    _NameIndexBuilds().reserve(_NameIndexBuilds().size() + 1);
    if (ReadNamesHere) {
      // Only the names that need the reader handle are read here; the
      // thread reads those the load noted.
      auto Run = [&Table, List, Build, Early = _ReadNamesNeedingReader(List)]() mutable {
        NAME_INDEX::NAMES Names;
        t_pEarly = &Early;
        try {
          Names = Table.Collect(List, _NameKeyAhead);
        } catch (const std::bad_alloc&) {
          t_pEarly = nullptr;
          return;
        }
        t_pEarly = nullptr;
        Build(std::move(Names));
      };
      _NameIndexBuilds().push_back({&Table, std::thread(std::move(Run))});
    } else {
      _NameIndexBuilds().push_back({&Table, std::thread([&Table, List, Build] {
                                      NAME_INDEX::NAMES Names;
                                      try {
                                        Names = Table.Collect(List, _NameKey);
                                      } catch (const std::bad_alloc&) {
                                        return;
                                      }
                                      Build(std::move(Names));
                                    })});
    }
  } catch (const std::exception&) {
    // Without a thread (or the memory for the names) the index is built at
    // the first lookup, as without this.
  }
}

const NAME_ORDER* ELFWRAP_GetFuncNameOrder() {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  _AwaitNameIndex(s.SymsByName);
  const NAME_ORDER& o = s.FuncNameOrder;
  const size_t n = static_cast<size_t>(s.FuncList.size());
  return n > 0 && o.Order.size() == n && o.Ranks.size() == n ? &o : nullptr;
}

QString ELFWRAP_GetFuncNameInOrder(const NAME_ORDER& Order, size_t Place) {
  ELFWRAP_LOCK();
  const U32 Text = Place < Order.NameTexts.size() ? Order.NameTexts[Place] : NAME_ORDER::kNoText;
  if (Text == NAME_ORDER::kNoText) return QString();
  const std::string_view Name = ELFWRAP_State().SymsByName.TextAt(Text);
  return QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size()));
}

void ELFWRAP_AwaitNameIndexes() {
  for (NAME_INDEX_BUILD& b : _NameIndexBuilds()) b.Thread.join();
  _NameIndexBuilds().clear();
}

void ELFWRAP_IndexByDeclLoc(const ELF_SYM_LIST& List) {
  ELFWRAP_STATE& st = ELFWRAP_State();
  for (auto it = List.crbegin(); it != List.crend(); ++it) {
    const ELF_SYM_HANDLE h = *it;
    if (!h || ELFWRAP_IsElfSymbol(h)) continue;
    Dwarf_Die d = ELF_GetSymDie(h);
    if (!d) continue;
    ELF_FILE* f = ELF_GetHandleFile(h);
    bool Found = false;
    const U64 Line = ELF_GetDieAttrUnsigned(f, d, DW_AT_decl_line, &Found);
    if (!Found || Line == 0) continue;
    const U32 File = ELFWRAP_GetSrcFileIdOfRawPath(ELF_GetDieFileName(f, d, DW_AT_decl_file));
    st.SymsByDeclLoc.Insert((static_cast<U64>(File) << 32) | static_cast<U32>(Line), h);
  }
}

void ELFWRAP_IndexByAddr(const ELF_SYM_LIST& List, std::unordered_map<U64, ELF_SYM_HANDLE>& Table) {
  for (auto it = List.crbegin(); it != List.crend(); ++it) {
    const U64 a = ELFWRAP_GetSymAddr(*it, false);
    if (a != ~0ull) Table[a] = *it;
  }
}

ELF_SYM_LIST ELFWRAP_FindSymsByNameHash(const QString& sName) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  return _FindByName(s.SymsByName, s.TopLevelSyms, sName);
}

ELF_SYM_LIST ELFWRAP_FindSymsByDeclLoc(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (s.SymsByDeclLoc.IsEmpty() && !s.TopLevelSyms.isEmpty()) ELFWRAP_IndexByDeclLoc(s.TopLevelSyms);
  return s.SymsByDeclLoc.Values(SRCLINE_Key(Loc));
}

ELF_SYM_LIST ELFWRAP_FindSymsAtAddr(U64 a) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (s.SymsByAddr.empty() && !s.TopLevelSyms.isEmpty()) ELFWRAP_IndexByAddr(s.TopLevelSyms, s.SymsByAddr);
  auto it = s.SymsByAddr.find(a);
  return it == s.SymsByAddr.end() ? ELF_SYM_LIST{} : ELF_SYM_LIST{it->second};
}

ELF_SYM_LIST ELFWRAP_FindTypesByName(const QString& sName) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  return _FindByName(s.TypesByName, s.TypeList, sName);
}

ELF_SYM_LIST ELFWRAP_FindEnumeratorsByName(const QString& sName) {
  constexpr U32 TAG_ENUMERATION_TYPE = 0x04;
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (!s.EnumeratorsIndexed && !s.TypeList.isEmpty()) {
    // Asking every type its tag costs as much as one search of the list: done once.
    ELF_SYM_LIST Enumerators;
    for (ELF_SYM_HANDLE T : s.TypeList) {
      if (!T || ELF_GetSymTag(T) != TAG_ENUMERATION_TYPE) continue;
      ELF_FILE* f = ELF_GetHandleFile(T);
      const Dwarf_Die d = ELF_GetSymDie(T);
      const U32 n = (f && d) ? ELF_GetNumMembers(f, d) : 0;
      for (U32 i = 0; i < n; ++i) Enumerators.append(ELF_GetRelatedSym(ELF_NavMember, T, i));
    }
    ELFWRAP_IndexByName(Enumerators, s.EnumeratorsByName);
    s.EnumeratorsIndexed = true;
  }
  return s.EnumeratorsByName.Values(_Key(sName));
}

ELF_SYM_LIST ELFWRAP_FindElfSymsByName(const QString& sName) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  return _FindByName(s.ElfSymsByName, s.ElfSymList, sName);
}

ELF_SYM_LIST ELFWRAP_FindElfSymsAtAddr(U64 a) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  return s.ElfSymsAt(a);
}

namespace {

// The object pointer of a function. A copy of a function (inlined, or out of line) takes
// the attribute from its abstract origin, which names the origin's parameter, a
// parameter without a location: the copy's own parameter of that origin is the one.
ELF_SYM_HANDLE _OwnObjectPointer(ELF_SYM_HANDLE Func) {
  const ELF_SYM_HANDLE p = ELF_NavigateSym(ELF_NavObjectPointer, Func);
  if (!p || ELF_NavigateSym(ELF_NavParent, p) == Func) return p;
  for (U32 i = 0;; ++i) {
    const ELF_SYM_HANDLE c = ELF_GetRelatedSym(ELF_NavLocal, Func, i);
    if (!c) break;
    if (ELF_NavigateSym(ELF_NavAbstractOrigin, c) == p) return c;
  }
  return p;
}

}  // namespace

ELF_SYM_LIST ELFWRAP_FindLocalsByName(const QString& sName) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (sName == QLatin1String("this") && s.LocalScopeFunc) {
    const ELF_SYM_HANDLE p = _OwnObjectPointer(s.LocalScopeFunc);
    if (p) return {p};
  }
  return _FindByName(s.LocalSymsByName, s.LocalScopeSyms, sName);
}

ELF_SYM_HANDLE ELFWRAP_FindLocalAtAddr(U64 a) {
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (s.LocalScopeSyms.isEmpty()) return 0;
  if (s.LocalSymsByAddr.empty()) ELFWRAP_IndexByAddr(s.LocalScopeSyms, s.LocalSymsByAddr);
  auto it = s.LocalSymsByAddr.find(a);
  return it == s.LocalSymsByAddr.end() ? 0 : it->second;
}

ELF_SYM_HANDLE ELFWRAP_GetThisSymbol(ELF_SYM_HANDLE Func) {
  ELFWRAP_LOCK();
  if (!Func) Func = ELFWRAP_State().LocalScopeFunc;
  if (Func) {
    const ELF_SYM_HANDLE p = _OwnObjectPointer(Func);
    if (p) return p;
  }
  const ELF_SYM_LIST l = ELFWRAP_FindLocalsByName(QStringLiteral("this"));
  return l.isEmpty() ? 0 : l.first();
}

ELF_SYM_HANDLE ELFWRAP_FindEnclosingSym(ELF_SYM_HANDLE h, U32 NumTags, const U32* paTags,
                                        std::unordered_map<ELF_SYM_HANDLE, ELF_SYM_HANDLE>& Cache) {
  if (!h) return 0;
  ELFWRAP_LOCK();
  return ELFWRAP_Cached(Cache, h, [&] {
    const ELF_SYM_LIST l = ELFWRAP_FilterSymsByTag(ELFWRAP_GetEnclosingDies(h), NumTags, paTags);
    return l.isEmpty() ? ELF_SYM_HANDLE{0} : l.first();
  });
}

ELF_SYM_LIST ELFWRAP_GetSymsDeclaredNear(const CSrcLoc& Loc) {
  ELFWRAP_LOCK();
  const U32 P = ELFWRAP_GetPrevSrcLocWithCode(Loc).Line;
  ELF_SYM_LIST Result;
  for (I64 L = static_cast<I64>(Loc.Line) - 1; L >= static_cast<I64>(P); --L) {
    const CSrcLoc Probe{Loc.File, static_cast<U32>(L), 0, 0};
    Result = ELFWRAP_FindSymsByDeclLoc(Probe);
    if (!Result.isEmpty()) break;
    if (ELFWRAP_SrcLineHasCode(Probe)) {
      const ELF_SYM_HANDLE f = ELFWRAP_GetFuncAtAddr(ELFWRAP_GetSrcLocAddr(Probe), false);
      if (f && !ELFWRAP_IsElfSymbol(f)) {
        Result = {f};
        break;
      }
    }
  }
  if (!Result.isEmpty()) Result += ELFWRAP_GetEnclosingScopes(Result.first());
  return Result;
}

void ELFWRAP_LoadMacros() {
  ELFWRAP_STATE& s = ELFWRAP_State();
  if (!s.MacroTable.empty()) return;
  const U32 n = ELF_GetNumMacros();
  for (U32 i = 0; i < n; ++i) {
    const char* t = ELF_GetMacro(i);
    if (!t || !*t) continue;
    const char* Blank = std::strchr(t, ' ');
    const std::string Name = Blank ? std::string(t, static_cast<size_t>(Blank - t)) : std::string(t);
    s.MacroTable[Name] = QString::fromUtf8(Blank ? Blank + 1 : "");
  }
}

namespace {

// The symbol's ranges as {start, end} pairs; their count (at most 100). On the stack:
// this is asked for every symbol of a long list.
using RANGE_PAIRS = std::array<U64, 200>;
U32 _ReadRanges(ELF_SYM_HANDLE h, RANGE_PAIRS& Pairs) {
  Pairs.fill(0);
  U32 n = 0;
  if (ELF_GetNumRelocations() > 0) {
    const I32 r = ELF_GetSymRangesTranslated(h, Pairs.data());
    n = r > 0 ? static_cast<U32>(r) : 0;
  } else {
    n = ELF_GetSymRanges(h, 100, Pairs.data());
  }
  return std::min<U32>(n, 100);
}

}  // namespace

QAddrRanges ELFWRAP_GetSymCodePieces(ELF_SYM_HANDLE h) {
  RANGE_PAIRS Pairs;
  const U32 n = h ? _ReadRanges(h, Pairs) : 0;
  QAddrRanges Out;
  for (U32 i = 0; i < n; ++i) {
    if (Pairs[2 * i + 1] > Pairs[2 * i]) Out.append({Pairs[2 * i], Pairs[2 * i + 1] - Pairs[2 * i]});
  }
  return Out;
}

namespace {

// The symbol's range from the Read pairs read for it.
CAddrRange _RangeOfPairs(U64* Pairs, U32 Read) {
  ELFWRAP_STATE& s = ELFWRAP_State();
  // Empty ranges hold no code (GCC writes them for inlined copies whose
  // first piece was optimised away): the code starts at the first non-empty one.
  U32 n = 0;
  for (U32 i = 0; i < 2 * Read; i += 2) {
    if (Pairs[i + 1] <= Pairs[i]) continue;
    Pairs[2 * n] = Pairs[i];
    Pairs[2 * n + 1] = Pairs[i + 1];
    ++n;
  }
  if (n == 0) return {};
  U32 Run = 1;
  while (Run < n && Pairs[2 * Run] == Pairs[2 * Run - 1]) ++Run;
  if (Run < n && !s.MultiPieceWarned) {
    LogToFileOnly(FILE_GetFileName(s.ProgramFilePath) +
                  QStringLiteral(" contains functions with multi-piece address ranges. These are currently not "
                                 "supported and reduced to first piece."));
    s.MultiPieceWarned = true;
  }
  U64 Start = Pairs[0];
  U64 End = Pairs[2 * Run - 1];
  // The GNU assembler writes a Thumb function's symbol value, odd, as its
  // DW_AT_low_pc: code starts at an even address.
  if ((Start & 1) && PROGIMG_Get().GetMinInstAlignment() >= 2) {
    Start &= ~1ull;
    End &= ~1ull;
  }
  return {Start, End > Start ? End - Start : 0};
}

}  // namespace

CAddrRange ELFWRAP_GetSymRange(ELF_SYM_HANDLE h) {
  RANGE_PAIRS Pairs;
  const U32 Read = _ReadRanges(h, Pairs);
  if (Read > 1) ELFWRAP_State().SeveralRangeSyms.insert(h);
  return _RangeOfPairs(Pairs.data(), Read);
}

bool ELFWRAP_GetKeptSymRange(ELF_SYM_HANDLE h, CAddrRange* pOut) {
  if (ELF_GetNumRelocations() > 0) return false;
  // One pair: asked for every function of the lists the open builds.
  U64 Pair[2] = {0, 0};
  // An ELF symbol's one range is its record's.
  if (ELFWRAP_IsElfSymbol(h)) {
    if (ELF_GetSymRanges(h, 1, Pair) != 1) return false;
  } else if (!ELF_GetKeptSymRange(h, Pair)) {
    return false;
  }
  *pOut = _RangeOfPairs(Pair, 1);
  return true;
}

void ELFWRAP_SortSymsByKind(ELF_SYM_LIST& List) {
  if (List.size() < 2) return;
  ELF_SYM_LIST First, Elf;
  for (ELF_SYM_HANDLE h : List) {
    if (ELFWRAP_IsElfSymbol(h)) {
      Elf.append(h);
    } else if (ELFWRAP_GetSymTag(h) == DW_TAG_inlined_subroutine) {
      First.prepend(h);
    } else {
      First.append(h);
    }
  }
  List = First + Elf;
}

QString ELFWRAP_BuildScopeText(ELF_SYM_HANDLE h) {
  if (ELFWRAP_IsElfSymbol(h)) return ELFWRAP_GetSymSrcFileName(h);
  const U32 OwnTag = ELFWRAP_GetSymTag(h);
  bool Seen = OwnTag == 0x02 || OwnTag == 0x11 || OwnTag == 0x39;
  QString Text;
  for (ELF_SYM_HANDLE sc : ELFWRAP_GetEnclosingScopes(h)) {
    const U32 Tag = ELFWRAP_GetSymTag(sc);
    QString Name = ELFWRAP_GetSymName(sc, 0);
    if (Tag == 0x11) {
      if (Seen) continue;
      Name = ELFWRAP_GetFileNameOf(Name);
      Seen = true;
    } else if (Tag == 0x02 || Tag == 0x39) {
      Seen = true;
    }
    if (Text.isEmpty()) {
      Text = Name;
    } else {
      Text = Name + QStringLiteral("::") + Text;
    }
  }
  return Text;
}

namespace {

// The unit that a variable stands in directly, when it completes no declaration elsewhere
// (it points at no earlier declaration and at no abstract instance); else 0. Its scope is
// then the unit's file name alone.
ELF_SYM_HANDLE _DirectUnitOf(ELF_SYM_HANDLE h) {
  if (ELFWRAP_IsElfSymbol(h)) return 0;
  ELF_FILE* f = ELF_GetHandleFile(h);
  Dwarf_Die d = f ? ELF_GetSymDie(h) : nullptr;
  if (!d || ELF_GetDieTag(d) != DW_TAG_variable) return 0;
  const ELF_DIE_INFO* pInfo = ELF_GetDieInfo(f, ELF_GetDieKey(d));
  if (!pInfo || !pInfo->ParentOffset || ELF_GetDieSpecTarget(f, pInfo)) return 0;
  const bool IsInfo = ELF_DieIsInfo(d);
  if (ELF_GetDieTagByOffset(f, pInfo->ParentOffset, IsInfo) != DW_TAG_compile_unit) return 0;
  if (ELF_HasOwnAttr(f, d, DW_AT_specification) || ELF_HasOwnAttr(f, d, DW_AT_abstract_origin)) return 0;
  Dwarf_Die Unit = ELF_FindDie(f, pInfo->ParentOffset, IsInfo);
  return Unit ? ELF_GetDieHandle(f, Unit) : 0;
}

}  // namespace

QString ELFWRAP_GetScopeText(ELF_SYM_HANDLE h) {
  if (!h) return {};
  ELFWRAP_LOCK();
  ELFWRAP_STATE& s = ELFWRAP_State();
  const auto it = s.ScopeTextCache.find(h);
  if (it != s.ScopeTextCache.end()) return it->second;
  // The many globals of a unit share one text, kept once for the unit.
  if (const ELF_SYM_HANDLE Unit = _DirectUnitOf(h)) {
    return ELFWRAP_Cached(s.UnitScopeTextCache, Unit,
                          [Unit] { return ELFWRAP_GetFileNameOf(ELFWRAP_GetSymName(Unit, 0)); });
  }
  return ELFWRAP_Cached(s.ScopeTextCache, h, [h] { return ELFWRAP_BuildScopeText(h); });
}

bool ELFWRAP_QualifyName(QString& sName, ELF_SYM_HANDLE h, int Mode) {
  if (sName.isEmpty()) return false;
  if (Mode == 2) {
    if (ELFWRAP_FindSymsByName(sName, true, true, false, false, true).size() < 2) return false;
  } else if (Mode != 1) {
    return false;
  }
  const QString Scope = ELFWRAP_GetScopeText(h);
  if (Scope.isEmpty()) return false;
  sName = Scope + QStringLiteral("::") + sName;
  return true;
}

QString ELFWRAP_GetSymNameText(ELF_SYM_HANDLE h) {
  const char* s = ELF_GetSymName(h);
  QString Name = QString::fromUtf8(s ? s : "");
  // The name's own test first: it spares the other names a look-up of their tag.
  if (s && ELF_IsBuiltinFileName(s) && ELFWRAP_GetSymTag(h) == TAG_COMPILE_UNIT) {
    const U32 File = ELFWRAP_GetAddrSrcFileId(ELFWRAP_GetSymAddrRange(h).Start);
    if (File != 0xFFFFFFFFu) {
      const QString Path = ELFWRAP_GetSrcFilePath(File);
      if (!Path.isEmpty()) Name = Path;
    }
  }
  return Name;
}

namespace {

// The source file id of a DIE's file attribute Attr, read through libdwarf.
U32 _DieFileId(ELF_FILE* f, Dwarf_Die d, U16 Attr) {
  const char* sFile = ELF_GetDieFileName(f, d, Attr);
  return sFile ? ELFWRAP_GetSrcFileIdOfRawPath(sFile) : 0xFFFFFFFFu;
}

// The same for a function's own DW_AT_decl_file of the value kept at load:
// the path depends only on the unit and the value, so each pair is read once.
U32 _KeptDeclFileId(ELF_FILE* f, Dwarf_Die d, U64 Key, U32 Value) {
  const U32 Unit = ELF_GetUnitOrdinalOfKey(f, Key);
  if (Unit == ~0u) return _DieFileId(f, d, DW_AT_decl_file);
  const U64 MemoKey = (static_cast<U64>(Unit) << 32) | Value;
  return ELFWRAP_Cached(ELFWRAP_State().DeclFileIds, MemoKey, [&] { return _DieFileId(f, d, DW_AT_decl_file); });
}

}  // namespace

CSrcLoc ELFWRAP_GetDieSrcLoc(ELF_SYM_HANDLE h, int Kind) {
  if (!h || ELFWRAP_IsElfSymbol(h)) return {};
  Dwarf_Die d = ELF_GetSymDie(h);
  if (!d) return {};
  ELF_FILE* f = ELF_GetHandleFile(h);
  const bool Call = Kind == DIE_LOC_CALL_SITE;
  // A function's own declaration attributes were kept at load.
  const ELF_FUNC_FACTS* k = Call ? nullptr : ELF_GetSymFuncFacts(h);
  const U16 Kept = k ? k->Flags : 0;
  bool Found = (Kept & FUNC_FACT_DECL_LINE) != 0;
  const U64 Line = Found ? k->DeclLine : ELF_GetDieAttrUnsigned(f, d, Call ? DW_AT_call_line : DW_AT_decl_line, &Found);
  if (!Found || Line == 0) return {};
  bool HasCol = (Kept & FUNC_FACT_DECL_COLUMN) != 0;
  const U64 Col =
      HasCol ? k->DeclColumn : ELF_GetDieAttrUnsigned(f, d, Call ? DW_AT_call_column : DW_AT_decl_column, &HasCol);
  U32 File = (Kept & FUNC_FACT_DECL_FILE) ? _KeptDeclFileId(f, d, k->Key, k->DeclFile)
                                          : _DieFileId(f, d, Call ? DW_AT_call_file : DW_AT_decl_file);
  if (File == 0xFFFFFFFFu) {
    File = ELFWRAP_State().AddrSrcLocs.Oldest(ELFWRAP_GetSymAddr(h, false), CSrcLoc{}).File;
  }
  return {File, static_cast<U32>(Line), HasCol ? static_cast<U32>(Col) : 0, 0};
}

CSrcLoc ELFWRAP_DeriveInlineCallSrcLoc(ELF_SYM_HANDLE h) {
  const U64 A = ELFWRAP_GetSymAddr(h, false);
  if (A == ~0ull) return {};
  const ELF_SYM_HANDLE F = ELFWRAP_GetParentFunc(h);
  if (!F) return {};
  const CAddrRange r = ELFWRAP_GetSymAddrRange(F);
  const CSrcLoc First = ELFWRAP_GetAddrSrcLoc(r.Start);
  const U32 LastLine = ELFWRAP_GetAddrLastSrcLoc(ELFWRAP_GetPrevMappedAddr(r.End())).Line;
  const QList<CSrcLoc> l = ELFWRAP_GetAddrSrcLocs(A);
  for (auto it = l.crbegin(); it != l.crend(); ++it) {
    if (it->File == First.File && it->Line >= First.Line && it->Line <= LastLine) return *it;
  }
  return {};
}

CSrcLoc ELFWRAP_ComputeFuncSrcLoc(ELF_SYM_HANDLE H) {
  ELF_SYM_HANDLE G = H;
  if (H && !ELFWRAP_IsElfSymbol(H) && ELF_IsSymDeclaration(H)) {
    G = ELF_NavigateSym(ELF_NavDefinition, H);
  }
  if (!G) return {};
  if (ELFWRAP_GetSymTag(G) == DW_TAG_inlined_subroutine) {
    const CSrcLoc c = ELFWRAP_GetInlineCallSrcLoc(G);
    if (c.Line != 0 && c.File != 0 && c.File != 0xFFFFFFFFu) return c;
  }
  CSrcLoc K;
  const U64 a = ELFWRAP_GetSymAddr(G, false);
  if (a != ~0ull && ELFWRAP_AddrHasSrcInfo(a)) K = ELFWRAP_GetAddrSrcLoc(a);
  const CSrcLoc D = ELFWRAP_GetDieSrcLoc(G, DIE_LOC_DECLARATION);
  if (D.IsValid() && D.File == K.File) return D;
  if (K.IsValid()) return K;
  const ELF_SYM_HANDLE P = ELFWRAP_GetParentFunc(G);
  if (P) {
    const CSrcLoc PD = ELFWRAP_GetDieSrcLoc(P, DIE_LOC_DECLARATION);
    if (PD.IsValid()) return PD;
  }
  return {};
}

const char* ELFWRAP_GetRegNameText(U32 R, U64 Context) {
  (void)Context;
  thread_local char t_acBuf[2048];
  if (R == 1035) return "same as caller";
  if (R == 1034) return "<undefined>";
  const PROGIMG_PROVIDER& Img = PROGIMG_Get();
  const int Index = Img.MapDwarfRegister(R);
  const QStringList Names = Img.GetRegNames(Index);
  if (!Names.isEmpty() && !Names.first().isEmpty()) {
    std::snprintf(t_acBuf, sizeof t_acBuf, "%s", Names.first().toUtf8().constData());
  } else {
    std::snprintf(t_acBuf, sizeof t_acBuf, "R%u", R);
  }
  return t_acBuf;
}
