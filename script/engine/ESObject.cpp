#include "script/engine/ESObject.h"

#include <QHash>

#include <algorithm>
#include <memory>
#include <utility>

#include "script/engine/ESContext.h"

namespace {

// Atoms live for the whole process and are freed with the table at exit; an
// open-addressed table of (hash, atom) slots finds a text's atom, the vector
// an index's.
struct ESAtomTable {
  std::vector<std::unique_ptr<ESAtom>> ByIndex;
  struct Slot {
    size_t Hash = 0;
    ESAtom* Atom = nullptr;  // null: an empty slot
  };
  // A power of two long, at most half full; linear probing.
  std::vector<Slot> ByText;
  ESAtom* Cache[ESA_COUNT] = {};
  // The atoms of index texts by number, filled as they are asked for:
  // array elements are named by them, and a look-up by number spares
  // making the text and hashing it.
  std::vector<ESAtom*> ByNumber;
  bool Ready = false;
  std::vector<I32> FreeIndexes;  // of atoms that were collected
  I32 Live = 0;
  I64 ScriptMade = 0;  // atoms made for scripts since the last collection
  U32 Epoch = 0;       // the mark of the running collection
};

// Index texts up to this number are found through ByNumber (the natives'
// length cap; a pointer per number up to the largest asked for).
constexpr I64 NUMBER_CACHE = 4194304;

I64 ArrayIndexOf(QStringView s) {
  if (s.isEmpty() || s.size() > 10 || s[0] < QLatin1Char('0') || s[0] > QLatin1Char('9')) return -1;
  if (s.size() > 1 && s[0] == QLatin1Char('0')) return -1;
  I64 n = 0;
  for (QChar c : s) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    n = n * 10 + (c.unicode() - '0');
  }
  return n <= 2147483646 ? n : -1;
}

void RememberNumber(ESAtomTable& t, I64 n, ESAtom* a) {
  const size_t i = static_cast<size_t>(n);
  if (i >= t.ByNumber.size()) t.ByNumber.resize(i + 1);
  t.ByNumber[i] = a;
}

ESAtomTable& Table() {
  static ESAtomTable t;
  return t;
}

// A long text's hash is made of its windows' hashes, so that it can be taken
// a window at a time.
size_t WindowHash(size_t Hash, QStringView Window) {
  return (Hash ^ qHash(Window, QHashSeed::globalSeed())) * 0x100000001B3ull;
}

QStringView WindowAt(QStringView Text, qsizetype From) {
  return Text.mid(From, std::min(ES_TEXT_WINDOW, Text.size() - From));
}

size_t HashOf(QStringView Text) {
  if (Text.size() <= ES_TEXT_WINDOW) return qHash(Text, QHashSeed::globalSeed());
  size_t Hash = static_cast<size_t>(Text.size());
  for (qsizetype From = 0; From < Text.size(); From += ES_TEXT_WINDOW) Hash = WindowHash(Hash, WindowAt(Text, From));
  return Hash;
}

// The slot that holds the text's atom, or the empty slot where it belongs.
ESAtomTable::Slot& SlotOf(ESAtomTable& t, QStringView Text, size_t Hash) {
  const size_t Mask = t.ByText.size() - 1;
  for (size_t i = Hash & Mask;; i = (i + 1) & Mask) {
    ESAtomTable::Slot& s = t.ByText[i];
    if (!s.Atom || (s.Hash == Hash && QStringView(s.Atom->Text) == Text)) return s;
  }
}

// Doubles the slots (the first time makes 1,024) and places every atom anew.
void Grow(ESAtomTable& t) {
  std::vector<ESAtomTable::Slot> Old(t.ByText.empty() ? 1024 : t.ByText.size() * 2);
  Old.swap(t.ByText);
  const size_t Mask = t.ByText.size() - 1;
  for (const ESAtomTable::Slot& s : Old) {
    if (!s.Atom) continue;
    size_t i = s.Hash & Mask;
    while (t.ByText[i].Atom) i = (i + 1) & Mask;
    t.ByText[i] = s;
  }
}

ESAtom* Find(QStringView Text) {
  ESAtomTable& t = Table();
  if (t.ByText.empty()) return nullptr;
  return SlotOf(t, Text, HashOf(Text)).Atom;
}

// Finds the text's atom by its hash or makes one, its text from MakeText. An
// atom asked for by C++ code is pinned; one made for a script is not.
template <class MakeText>
ESAtom* Intern(QStringView Text, size_t Hash, bool IsPinned, MakeText&& Make);

// Makes the text's atom in the empty slot where it belongs.
template <class MakeText>
ESAtom* MakeAtom(ESAtomTable::Slot& s, size_t Hash, bool IsPinned, MakeText&& Make) {
  ESAtomTable& t = Table();
  I32 Index = static_cast<I32>(t.ByIndex.size());
  if (!t.FreeIndexes.empty()) {
    Index = t.FreeIndexes.back();
    t.FreeIndexes.pop_back();
  }
  auto a = std::make_unique<ESAtom>(ESAtom{Index, Make(), -1});
  a->ArrayIndex = ArrayIndexOf(a->Text);
  a->IsPinned = IsPinned;
  a->Hash = Hash;
  if (!IsPinned) t.ScriptMade++;
  s = ESAtomTable::Slot{Hash, a.get()};
  if (Index == static_cast<I32>(t.ByIndex.size())) {
    t.ByIndex.push_back(std::move(a));
  } else {
    t.ByIndex[static_cast<size_t>(Index)] = std::move(a);
  }
  t.Live++;
  return s.Atom;
}

template <class MakeText>
ESAtom* Intern(QStringView Text, size_t Hash, bool IsPinned, MakeText&& Make) {
  ESAtomTable& t = Table();
  if (2 * (t.ByIndex.size() + 1) > t.ByText.size()) Grow(t);
  ESAtomTable::Slot& s = SlotOf(t, Text, Hash);
  if (s.Atom) {
    if (IsPinned) s.Atom->IsPinned = true;
    return s.Atom;
  }
  return MakeAtom(s, Hash, IsPinned, std::forward<MakeText>(Make));
}

// The hash of a long text, taken a window at a time; false when the script was stopped.
bool HashInWindows(QStringView Text, ESContext* pCtx, size_t& Hash) {
  Hash = static_cast<size_t>(Text.size());
  for (qsizetype From = 0; From < Text.size(); From += ES_TEXT_WINDOW) {
    if (!pCtx->NativeContinueNow()) return false;
    Hash = WindowHash(Hash, WindowAt(Text, From));
  }
  return true;
}

} // namespace

int ES_EqualInWindows(QStringView a, QStringView b, ESContext* pCtx) {
  if (a.data() == b.data()) return 1;
  for (qsizetype From = 0; From < a.size(); From += ES_TEXT_WINDOW) {
    if (!pCtx->NativeContinueNow()) return -1;
    if (WindowAt(a, From) != WindowAt(b, From)) return 0;
  }
  return 1;
}

ESAtom* ES_Intern(const QString& Text) {
  return Intern(Text, HashOf(Text), true, [&] { return Text; });
}

ESAtom* ES_Intern(QStringView Text) {
  return Intern(Text, HashOf(Text), true, [&] { return Text.toString(); });
}

ESAtom* ES_InternScriptText(const QString& Text) {
  return Intern(Text, HashOf(Text), false, [&] { return Text; });
}

ESAtom* ES_InternScriptText(const QString& Text, ESContext* pCtx) {
  if (Text.size() <= ES_TEXT_WINDOW) return ES_InternScriptText(Text);
  size_t Hash = 0;
  if (!HashInWindows(Text, pCtx, Hash)) return nullptr;
  ESAtomTable& t = Table();
  if (2 * (t.ByIndex.size() + 1) > t.ByText.size()) Grow(t);
  const size_t Mask = t.ByText.size() - 1;
  for (size_t i = Hash & Mask;; i = (i + 1) & Mask) {
    ESAtomTable::Slot& s = t.ByText[i];
    if (!s.Atom) return MakeAtom(s, Hash, false, [&] { return Text; });
    if (s.Hash != Hash || s.Atom->Text.size() != Text.size()) continue;
    const int Equal = ES_EqualInWindows(s.Atom->Text, Text, pCtx);
    if (Equal < 0) return nullptr;
    if (Equal) return s.Atom;
  }
}

size_t ES_AtomHash(QStringView Text) { return HashOf(Text); }

void ES_PrefetchAtom(size_t Hash) {
  const ESAtomTable& t = Table();
  if (!t.ByText.empty()) __builtin_prefetch(&t.ByText[Hash & (t.ByText.size() - 1)]);
}

ESAtom* ES_InternHashed(QStringView Text, size_t Hash) {
  return Intern(Text, Hash, false, [&] { return Text.toString(); });
}

I64 ES_ScriptAtomsMade() { return Table().ScriptMade; }

void ES_MarkAtom(ESAtom* pAtom) {
  if (pAtom) pAtom->Mark = Table().Epoch;
}

// Marks what every live context holds, frees the other script atoms and places the
// survivors in a fresh text table; their indexes stay, and freed ones are used again.
void ES_CollectAtoms() {
  ESAtomTable& t = Table();
  t.Epoch++;
  if (t.Epoch == 0) {
    for (auto& a : t.ByIndex)
      if (a) a->Mark = 0;
    t.Epoch = 1;
  }
  ESContext::MarkAllContexts();
  for (auto& a : t.ByIndex) {
    if (!a || a->IsPinned || a->Mark == t.Epoch) continue;
    const I64 n = a->ArrayIndex;
    if (n >= 0 && static_cast<size_t>(n) < t.ByNumber.size() && t.ByNumber[static_cast<size_t>(n)] == a.get()) {
      t.ByNumber[static_cast<size_t>(n)] = nullptr;
    }
    t.FreeIndexes.push_back(a->Index);
    a.reset();
    t.Live--;
  }
  size_t Size = 1024;
  while (Size < 2 * (t.ByIndex.size() + 1)) Size *= 2;
  std::vector<ESAtomTable::Slot> Slots(Size);
  const size_t Mask = Size - 1;
  for (auto& a : t.ByIndex) {
    if (!a) continue;
    const size_t Hash = a->Hash;
    size_t i = Hash & Mask;
    while (Slots[i].Atom) i = (i + 1) & Mask;
    Slots[i] = ESAtomTable::Slot{Hash, a.get()};
  }
  t.ByText.swap(Slots);
  t.ScriptMade = 0;
}

ESAtom* ES_FindAtom(QStringView Text) { return Find(Text); }

void ES_InitAtoms() {
  ESAtomTable& t = Table();
  if (t.Ready) return;
  t.Ready = true;
  for (int i = 0; i < 100; i++) t.Cache[i] = ES_Intern(QString::number(i));
  static const char* const Names[] = {"null",   "true",        "callee",    "eval", "arguments",
                                      "false",  "length",      "constructor", "prototype", "index"};
  for (int i = ESA_NULL; i < ESA_COUNT; i++) t.Cache[i] = ES_Intern(QString::fromLatin1(Names[i - ESA_NULL]));
}

void ES_FreeAtoms() {
  ESAtomTable& t = Table();
  for (ESAtom*& a : t.Cache) a = nullptr;
  t.ByText.clear();
  t.ByNumber.clear();
  t.ByIndex.clear();
  t.FreeIndexes.clear();
  t.Live = 0;
  t.ScriptMade = 0;
  t.Ready = false;
}

ESAtom* ES_WellKnown(int Which) {
  ESAtomTable& t = Table();
  if (!t.Ready) ES_InitAtoms();
  return t.Cache[Which];
}

ESAtom* ES_AtomForIndex(I64 n) {
  if (n >= 0 && n < 100) return ES_WellKnown(static_cast<int>(n));
  if (n < 0 || n >= NUMBER_CACHE) return ES_Intern(QString::number(n));
  ESAtomTable& t = Table();
  if (static_cast<size_t>(n) < t.ByNumber.size() && t.ByNumber[static_cast<size_t>(n)])
    return t.ByNumber[static_cast<size_t>(n)];
  ESAtom* a = ES_Intern(QString::number(n));
  RememberNumber(t, n, a);
  return a;
}

ESAtom* ES_FindIndexAtom(U32 n) {
  if (n < 100) return ES_WellKnown(static_cast<int>(n));
  if (n >= NUMBER_CACHE) return ES_FindAtom(QString::number(n));
  ESAtomTable& t = Table();
  if (n < t.ByNumber.size() && t.ByNumber[n]) return t.ByNumber[n];
  ESAtom* a = ES_FindAtom(QString::number(n));
  if (a) RememberNumber(t, n, a);
  return a;
}

ESAtom* ES_AtomByIndex(I32 Index) {
  ESAtomTable& t = Table();
  if (Index < 0 || Index >= static_cast<I32>(t.ByIndex.size())) return nullptr;
  return t.ByIndex[static_cast<size_t>(Index)].get();
}

I32 ES_AtomCount() { return Table().Live; }

ESProperty* ESObject::FindIndexed(const ESAtom* Name) {
  const I32 Size = static_cast<I32>(Props.size());
  if (!Index || Indexed > Size) {
    Index = std::make_unique<QHash<const ESAtom*, I32>>();
    Index->reserve(Size * 2);
    Indexed = 0;
  }
  for (; Indexed < Size; Indexed++) {
    const ESAtom* a = Props[static_cast<size_t>(Indexed)].Name;
    if (!a) continue;
    auto it = Index->find(a);
    if (it == Index->end())
      Index->insert(a, Indexed);
    else if (Props[static_cast<size_t>(it.value())].Name != a)
      it.value() = Indexed;  // the earlier entry was deleted
  }
  auto it = Index->constFind(Name);
  if (it == Index->constEnd()) return nullptr;
  ESProperty& p = Props[static_cast<size_t>(it.value())];
  return p.Name == Name ? &p : nullptr;
}

bool ESObject::DeleteProperty(const ESAtom* Name) {
  ESProperty* p = FindOwn(Name);
  if (!p) return true;
  if (p->Attrs & ESP_DONTDELETE) return false;
  *p = ESProperty();
  return true;
}

bool ESObject::DeleteIndex(I32 n) { return DeleteProperty(ES_AtomForIndex(n)); }

void ES_GetRaw(ESValue& Out, ESObject* pObj, const ESAtom* pName) {
  for (ESObject* o = pObj; o; o = o->Proto) {
    if (ESProperty* p = o->FindOwn(pName)) {
      Out = p->Value;
      return;
    }
  }
  Out = ESValue();
}

void ES_PutRaw(ESObject* pObj, ESAtom* pName, const ESValue& v) {
  if (ESProperty* p = pObj->FindOwn(pName)) {
    if (!(p->Attrs & ESP_READONLY)) p->Value = v;
    return;
  }
  // The vector grows geometrically: a fixed step made filling a large array
  // quadratic.
  pObj->Props.push_back(ESProperty{pName, 0, v});
}

void ESClass::Get(ESValue& Out, ESContext*, ESObject* pObj, ESAtom* pName) { ES_GetRaw(Out, pObj, pName); }

void ESClass::Put(ESContext*, ESObject* pObj, ESAtom* pName, const ESValue& v) { ES_PutRaw(pObj, pName, v); }

void ESClass::Call(ESContext*, ESObject*, ESObject*, I32, ESValue* pArgs) { pArgs[0] = ESValue(); }

ESObject* ESClass::Construct(ESContext*, ESObject*, I32, ESValue*) { return nullptr; }

ESObject* ESClass::Install(ESContext* pCtx) { return pCtx->InstallObject(QString::fromLatin1(m_sName)); }
