#include "script/engine/ESObject.h"

#include <QHash>

#include <memory>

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

size_t HashOf(QStringView Text) { return qHash(Text, QHashSeed::globalSeed()); }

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

// Finds the text's atom by its hash or makes one, its text from MakeText.
template <class MakeText>
ESAtom* Intern(QStringView Text, size_t Hash, MakeText&& Make) {
  ESAtomTable& t = Table();
  if (2 * (t.ByIndex.size() + 1) > t.ByText.size()) Grow(t);
  ESAtomTable::Slot& s = SlotOf(t, Text, Hash);
  if (s.Atom) return s.Atom;
  auto a = std::make_unique<ESAtom>(ESAtom{static_cast<I32>(t.ByIndex.size()), Make(), -1});
  a->ArrayIndex = ArrayIndexOf(a->Text);
  s = ESAtomTable::Slot{Hash, a.get()};
  t.ByIndex.push_back(std::move(a));
  return s.Atom;
}

} // namespace

ESAtom* ES_Intern(const QString& Text) {
  return Intern(Text, HashOf(Text), [&] { return Text; });
}

ESAtom* ES_Intern(QStringView Text) {
  return Intern(Text, HashOf(Text), [&] { return Text.toString(); });
}

size_t ES_AtomHash(QStringView Text) { return HashOf(Text); }

void ES_PrefetchAtom(size_t Hash) {
  const ESAtomTable& t = Table();
  if (!t.ByText.empty()) __builtin_prefetch(&t.ByText[Hash & (t.ByText.size() - 1)]);
}

ESAtom* ES_InternHashed(QStringView Text, size_t Hash) {
  return Intern(Text, Hash, [&] { return Text.toString(); });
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

I32 ES_AtomCount() { return static_cast<I32>(Table().ByIndex.size()); }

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
