#include "script/engine/ESObject.h"

#include <QHash>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "base/LargePages.h"
#include "script/engine/ESBuiltins.h"
#include "script/engine/ESContext.h"

namespace {

struct ESAtomSlot {
  size_t Hash;
  ESAtom* Atom;  // null: an empty slot
};

// Slots that start empty, taken from the system as zeroed pages: a large table
// costs nothing until its slots are used.
class ESAtomSlots {
public:
  ESAtomSlots() = default;
  explicit ESAtomSlots(size_t Count)
      : m_p(static_cast<ESAtomSlot*>(std::calloc(Count, sizeof(ESAtomSlot)))), m_Count(Count) {
    if (!m_p) throw std::bad_alloc();
  }
  ESAtomSlots(ESAtomSlots&& o) noexcept : m_p(std::move(o.m_p)), m_Count(std::exchange(o.m_Count, 0)) {}
  ESAtomSlots& operator=(ESAtomSlots&& o) noexcept {
    m_p = std::move(o.m_p);
    m_Count = std::exchange(o.m_Count, 0);
    return *this;
  }
  ESAtomSlot& operator[](size_t i) { return m_p.get()[i]; }
  const ESAtomSlot& operator[](size_t i) const { return m_p.get()[i]; }
  size_t size() const { return m_Count; }
  bool empty() const { return m_Count == 0; }

private:
  struct Free {
    void operator()(ESAtomSlot* p) const { std::free(p); }
  };
  std::unique_ptr<ESAtomSlot, Free> m_p;
  size_t m_Count = 0;
};

// Atoms live for the whole process and are freed with the table at exit; an
// open-addressed table of (hash, atom) slots finds a text's atom, the vector
// an index's.
struct ESAtomTable {
  std::vector<std::unique_ptr<ESAtom>> ByIndex;
  // A power of two long, at most half full; linear probing.
  ESAtomSlots ByText;
  // While the table grows: the slots of the smaller table, moved into ByText a
  // few at every new atom, so that no single look-up pays for placing them all.
  // Look-ups that miss in ByText try them. Moved: the slots before it are placed.
  ESAtomSlots Moving;
  size_t Moved = 0;
  size_t Released = 0;  // bytes at the start of Moving handed back to the system
  // The atoms of index texts by number, filled as they are asked for:
  // array elements are named by them, and a look-up by number spares
  // making the text and hashing it.
  std::vector<ESAtom*> ByNumber;
  bool Ready = false;
  std::vector<I32> FreeIndexes;  // of atoms that were collected
  I32 Live = 0;
  I64 ScriptMade = 0;  // atoms made for scripts since the last collection
  U32 Epoch = 0;       // the mark of the running collection
  // The buffers that long texts are built in (ES_ConcatText): each held with its used
  // part as its size; a new buffer takes the place of the oldest.
  static constexpr size_t BUFFERS = 8;
  QString Buffers[BUFFERS];
  size_t NextBuffer = 0;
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
  return n <= ES_MAX_ARRAY_INDEX ? n : -1;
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

QStringView WindowAt(QStringView Text, qsizetype From) {
  return Text.mid(From, std::min(ES_TEXT_WINDOW, Text.size() - From));
}

// A long text's hash is made of its blocks' hashes and then that of the rest, so that
// it can be taken a window at a time, and so that the hash of a text made by appending
// to another goes on from the other's blocks: only what follows them is hashed again.
constexpr qsizetype HASH_BLOCK = 64;  // divides ES_TEXT_WINDOW
constexpr size_t HASH_START = 0xcbf29ce484222325ull;
constexpr size_t HASH_FACTOR = 0x100000001B3ull;

qsizetype WholeBlocks(qsizetype Size) { return Size / HASH_BLOCK * HASH_BLOCK; }

// Folds whole blocks into the state.
size_t FoldBlocks(size_t State, QStringView Blocks) {
  for (qsizetype From = 0; From < Blocks.size(); From += HASH_BLOCK)
    State = (State ^ qHash(Blocks.mid(From, HASH_BLOCK), QHashSeed::globalSeed())) * HASH_FACTOR;
  return State;
}

size_t FinishHash(size_t State, QStringView Rest, qsizetype Size) {
  return (State ^ qHash(Rest, QHashSeed::globalSeed()) ^ static_cast<size_t>(Size)) * HASH_FACTOR;
}

size_t HashOf(QStringView Text) {
  if (Text.size() <= ES_LONG_TEXT) return qHash(Text, QHashSeed::globalSeed());
  const qsizetype Whole = WholeBlocks(Text.size());
  return FinishHash(FoldBlocks(HASH_START, Text.first(Whole)), Text.sliced(Whole), Text.size());
}

// Folds whole blocks into the state a window at a time; when they are longer than
// a window, with the continuation check asked before each. False when stopped.
bool FoldInWindows(size_t& State, QStringView Blocks, ESContext* pCtx) {
  const bool Ask = Blocks.size() > ES_TEXT_WINDOW;
  for (qsizetype From = 0; From < Blocks.size(); From += ES_TEXT_WINDOW) {
    if (Ask && !pCtx->NativeContinueNow()) return false;
    State = FoldBlocks(State, WindowAt(Blocks, From));
  }
  return true;
}

// The atom whose text Same finds equal (Same answers 1 equal, 0 not, -1 stop),
// or null with Empty set to the slot of ByText where the text belongs; Stopped
// tells a stop from a miss.
template <class SameText>
ESAtom* Probe(ESAtomTable& t, size_t Hash, SameText&& Same, ESAtomSlot*& Empty, bool& Stopped) {
  Stopped = false;
  // One table's chain for the hash: the atom, or null at the chain's empty slot.
  // The slots before Skip are passed over as taken (in the smaller table: those
  // placed already, whose memory may have been handed back).
  const auto Walk = [&](ESAtomSlots& Slots, size_t Skip, ESAtomSlot*& End) -> ESAtom* {
    const size_t Size = Slots.size();
    size_t i = std::max(Hash & (Size - 1), Skip);
    for (size_t Left = Size - Skip; Left > 0; Left--) {
      ESAtomSlot& s = Slots[i];
      i = i + 1 == Size ? Skip : i + 1;
      if (!s.Atom) {
        End = &s;
        return nullptr;
      }
      if (s.Hash != Hash) continue;
      const int r = Same(s.Atom);
      if (r != 0) {
        Stopped = r < 0;
        return r > 0 ? s.Atom : nullptr;
      }
    }
    return nullptr;
  };
  ESAtom* a = Walk(t.ByText, 0, Empty);
  // A slot of the smaller table that was placed already was found above.
  if (a || Stopped || t.Moving.empty()) return a;
  ESAtomSlot* OldEnd = nullptr;
  return Walk(t.Moving, t.Moved, OldEnd);
}

ESAtom* ProbeText(ESAtomTable& t, QStringView Text, size_t Hash, ESAtomSlot*& Empty) {
  bool Stopped = false;
  return Probe(t, Hash, [Text](const ESAtom* a) { return QStringView(a->Text) == Text ? 1 : 0; }, Empty, Stopped);
}

void Place(ESAtomSlots& Slots, const ESAtomSlot& s) {
  const size_t Mask = Slots.size() - 1;
  size_t i = s.Hash & Mask;
  while (Slots[i].Atom) i = (i + 1) & Mask;
  Slots[i] = s;
}

// Places up to Count more slots of the smaller table, handing the memory of the
// placed ones back a step at a time, so that freeing the table at the end costs
// little.
void MoveSome(ESAtomTable& t, size_t Count) {
  for (; Count > 0 && t.Moved < t.Moving.size(); Count--, t.Moved++) {
    if (t.Moving[t.Moved].Atom) Place(t.ByText, t.Moving[t.Moved]);
  }
  const size_t Placed = t.Moved * sizeof(ESAtomSlot);
  if (Placed >= t.Released + ES_RELEASE_STEP && t.Moved < t.Moving.size()) {
    ES_ReleasePages(reinterpret_cast<char*>(&t.Moving[0]) + t.Released, Placed - t.Released, nullptr);
    t.Released = Placed;
  }
  if (t.Moved == t.Moving.size() && !t.Moving.empty()) {
    t.Moving = ESAtomSlots();
    t.Moved = 0;
    t.Released = 0;
  }
}

// Slots of the smaller table placed at each new atom: the growth ends long before
// the table is half full again.
constexpr size_t MOVE_PER_ATOM = 8;

// Doubles the slots (the first time makes 1,024); the atoms move over as new ones come.
void Grow(ESAtomTable& t) {
  MoveSome(t, t.Moving.size());
  ESAtomSlots Larger(t.ByText.empty() ? 1024 : t.ByText.size() * 2);
  std::swap(Larger, t.ByText);
  t.Moving = std::move(Larger);
  t.Moved = 0;
  t.Released = 0;
}

ESAtom* Find(QStringView Text) {
  ESAtomTable& t = Table();
  if (t.ByText.empty()) return nullptr;
  ESAtomSlot* Empty = nullptr;
  return ProbeText(t, Text, HashOf(Text), Empty);
}

// Finds the text's atom by its hash or makes one, its text from MakeText. An
// atom asked for by C++ code is pinned; one made for a script is not.
template <class MakeText>
ESAtom* Intern(QStringView Text, size_t Hash, bool IsPinned, MakeText&& Make);

// Makes the text's atom in the empty slot where it belongs; then moves a few
// slots on when the table grows (which can fill that slot: the atom is placed
// first).
template <class MakeText>
ESAtom* MakeAtom(ESAtomSlot& s, size_t Hash, bool IsPinned, MakeText&& Make) {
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
  s = ESAtomSlot{Hash, a.get()};
  ESAtom* pMade = a.get();
  if (Index == static_cast<I32>(t.ByIndex.size())) {
    t.ByIndex.push_back(std::move(a));
  } else {
    t.ByIndex[static_cast<size_t>(Index)] = std::move(a);
  }
  t.Live++;
  if (!t.Moving.empty()) MoveSome(t, MOVE_PER_ATOM);
  return pMade;
}

template <class MakeText>
ESAtom* Intern(QStringView Text, size_t Hash, bool IsPinned, MakeText&& Make) {
  ESAtomTable& t = Table();
  if (2 * (t.ByIndex.size() + 1) > t.ByText.size()) Grow(t);
  ESAtomSlot* Empty = nullptr;
  if (ESAtom* a = ProbeText(t, Text, Hash, Empty)) {
    if (IsPinned) a->IsPinned = true;
    return a;
  }
  return MakeAtom(*Empty, Hash, IsPinned, std::forward<MakeText>(Make));
}

// The hash of a long text, taken a window at a time; false when the script was stopped.
bool HashInWindows(QStringView Text, ESContext* pCtx, size_t& Hash) {
  size_t State = HASH_START;
  const qsizetype Whole = WholeBlocks(Text.size());
  if (!FoldInWindows(State, Text.first(Whole), pCtx)) return false;
  Hash = FinishHash(State, Text.sliced(Whole), Text.size());
  return true;
}

// Copies a text into room that is there already, a window at a time with the
// continuation check before each when it is long; false when stopped.
bool CopyChecked(ESContext* pCtx, QChar* pTo, QStringView Text) {
  const bool Ask = Text.size() > ES_TEXT_WINDOW;
  for (qsizetype From = 0; From < Text.size(); From += ES_TEXT_WINDOW) {
    if (Ask && !pCtx->NativeContinueNow()) return false;
    const QStringView w = WindowAt(Text, From);
    std::copy(w.begin(), w.end(), pTo + From);
  }
  return true;
}

// Left followed by Right in one of the buffers that long texts are built in. When Left
// ends where its buffer's used part ends, Right is written in place after it; when the
// buffer goes on with Right already (the same text built again), that part is taken as
// it is; otherwise both go into a new buffer with room to grow. The result shares the
// buffer. False when the script was stopped.
bool JoinInBuffer(ESContext* pCtx, const QString& Left, QStringView Right, QString& Out) {
  ESAtomTable& t = Table();
  const qsizetype n = Left.size();
  const qsizetype Size = n + Right.size();
  for (QString& Held : t.Buffers) {
    if (Held.isNull() || Held.constData() != Left.constData() || Held.size() < n) continue;
    if (Held.size() == n && Held.data_ptr().freeSpaceAtEnd() >= Right.size()) {
      if (!CopyChecked(pCtx, const_cast<QChar*>(Held.constData()) + n, Right)) return false;
      Held.data_ptr().size = Size;
      Out = Held;
      return true;
    }
    if (Held.size() >= Size && QStringView(Held).sliced(n, Right.size()) == Right) {
      Out = Held;
      Out.data_ptr().size = Size;
      return true;
    }
    break;
  }
  // A text built again from its start is found in the buffer it was built in before.
  for (const QString& Held : t.Buffers) {
    if (Held.size() >= Size && QStringView(Held).first(n) == QStringView(Left) &&
        QStringView(Held).sliced(n, Right.size()) == Right) {
      Out = Held;
      Out.data_ptr().size = Size;
      return true;
    }
  }
  // Twice the room, and at most a few megabytes more than the text: a long text that
  // grows moves seldom either way.
  QString Whole;
  Whole.reserve(Size + std::min(Size, qsizetype(1) << 22));
  if (!ES_AppendChecked(pCtx, Whole, Left) || !ES_AppendChecked(pCtx, Whole, Right)) {
    ES_ReleaseText(Whole, pCtx);
    return false;
  }
  t.Buffers[t.NextBuffer++ % ESAtomTable::BUFFERS] = Whole;
  Out = std::move(Whole);
  return true;
}

} // namespace

namespace {

// The pool of property vectors. Block sizes: 16 to 128 bytes in steps of 16, then four
// sizes in each doubling (5, 6, 7 and 8 quarters of its start) up to 64 KB, so that a
// vector made to its exact length wastes little.
struct PropertyPool {
  static constexpr size_t SMALLEST = 16;
  static constexpr int SIZES = 44;  // the largest: 64 KB
  static constexpr size_t LARGEST = size_t(1) << 16;
  static constexpr size_t CHUNK = size_t(1) << 21;
  struct FreeBlock {
    FreeBlock* Next;
  };
  FreeBlock* Free[SIZES] = {};
  U64 NonEmpty = 0;      // bit k: Free[k] holds blocks
  char* Rest = nullptr;  // the part of the newest chunk not handed out yet
  size_t RestSize = 0;

  void Push(int k, void* p) {
    auto* b = static_cast<FreeBlock*>(p);
    b->Next = Free[k];
    Free[k] = b;
    NonEmpty |= U64(1) << k;
  }
  void* Pop(int k) {
    FreeBlock* b = Free[k];
    Free[k] = b->Next;
    if (!Free[k]) NonEmpty &= ~(U64(1) << k);
    return b;
  }
};

// One pool per thread (scripts run on one thread; a test may run engines on others),
// never handed back: its blocks serve the next vectors and records, of any context.
PropertyPool& Pool() {
  static thread_local PropertyPool t;
  return t;
}

// The class of the smallest block of at least Bytes (1 to LARGEST).
int SizeClass(size_t Bytes) {
  if (Bytes <= 128) return Bytes == 0 ? 0 : static_cast<int>((Bytes - 1) / 16);
  const int e = 63 - __builtin_clzll(static_cast<unsigned long long>(Bytes - 1));  // 2^e < Bytes <= 2^(e+1)
  const int q = static_cast<int>((Bytes - 1) >> (e - 2)) - 4;                     // 0 to 3
  return 8 + (e - 7) * 4 + q;
}

size_t ClassBytes(int k) {
  if (k < 8) return static_cast<size_t>(k + 1) * 16;
  const int e = 7 + (k - 8) / 4;
  return static_cast<size_t>(5 + (k - 8) % 4) << (e - 2);
}

char* NewChunk() {
  void* p = LARGE_Alloc(PropertyPool::CHUNK);
  if (!p) throw std::bad_alloc();
  return static_cast<char*>(p);
}

}  // namespace

size_t ES_BlockBytes(size_t Bytes) {
  return Bytes > PropertyPool::LARGEST ? Bytes : ClassBytes(SizeClass(Bytes));
}

namespace {

// Hands the Size bytes at p to the free lists, in the largest blocks that fit.
void FreeInBlocks(PropertyPool& Pool_, char* p, size_t Size) {
  while (Size >= PropertyPool::SMALLEST) {
    int j = SizeClass(Size);
    if (ClassBytes(j) > Size) j--;
    Pool_.Push(j, p);
    p += ClassBytes(j);
    Size -= ClassBytes(j);
  }
}

}  // namespace

void* ES_AllocateProperties(size_t Bytes) {
  if (Bytes > PropertyPool::LARGEST) return ::operator new(Bytes);
  const int k = SizeClass(Bytes);
  PropertyPool& Pool_ = Pool();
  if (Pool_.Free[k]) return Pool_.Pop(k);
  const size_t Size = ClassBytes(k);
  // Memory used before (freed by vectors that grew, or by contexts that ended) is
  // taken before fresh memory, which costs the system a page fault and zeroing: the
  // smallest larger free block is split.
  if (const U64 Larger = Pool_.NonEmpty & ~((U64(2) << k) - 1)) {
    const int j = __builtin_ctzll(Larger);
    char* p = static_cast<char*>(Pool_.Pop(j));
    FreeInBlocks(Pool_, p + Size, ClassBytes(j) - Size);
    return p;
  }
  if (Pool_.RestSize < Size) {
    // What is left of the old chunk goes to the free lists of the sizes it holds.
    FreeInBlocks(Pool_, Pool_.Rest, Pool_.RestSize);
    Pool_.Rest = NewChunk();
    Pool_.RestSize = PropertyPool::CHUNK;
  }
  void* p = Pool_.Rest;
  Pool_.Rest += Size;
  Pool_.RestSize -= Size;
  return p;
}

void ES_FreeProperties(void* p, size_t Bytes) {
  if (Bytes > PropertyPool::LARGEST) {
    ::operator delete(p);
    return;
  }
  Pool().Push(SizeClass(Bytes), p);
}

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

bool ES_ReleasePages(void* p, size_t Size, ESContext* pCtx) {
  static const uintptr_t Page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t From = (reinterpret_cast<uintptr_t>(p) + Page - 1) & ~(Page - 1);
  const uintptr_t To = (reinterpret_cast<uintptr_t>(p) + Size) & ~(Page - 1);
  for (uintptr_t At = From; At < To; At += ES_RELEASE_STEP) {
    if (pCtx && !pCtx->NativeContinueNow()) return false;
    madvise(reinterpret_cast<void*>(At), std::min<uintptr_t>(ES_RELEASE_STEP, To - At), MADV_DONTNEED);
  }
  return true;
}

void ES_ReleaseText(QString& Text, ESContext* pCtx) {
  const size_t Bytes = static_cast<size_t>(Text.capacity()) * sizeof(QChar);
  if (Bytes >= 4 * ES_RELEASE_STEP && Text.isDetached())
    ES_ReleasePages(const_cast<QChar*>(Text.constData()), Bytes, pCtx);
  Text = QString();
}

namespace {

// The atom of a text made while a script runs, found by its hash (the table grows
// first when it must); a long text is compared a window at a time with the
// continuation check before each. Null when absent (Empty is then the slot where the
// text belongs) or when the script was stopped (Stopped).
ESAtom* FindScriptText(size_t Hash, const QString& Text, ESContext* pCtx, ESAtomSlot*& Empty, bool& Stopped) {
  ESAtomTable& t = Table();
  if (2 * (t.ByIndex.size() + 1) > t.ByText.size()) Grow(t);
  const auto Same = [&](const ESAtom* pAtom) {
    if (pAtom->Text.size() != Text.size()) return 0;
    if (pAtom->Text.constData() == Text.constData()) return 1;
    if (Text.size() <= ES_TEXT_WINDOW) return QStringView(pAtom->Text) == QStringView(Text) ? 1 : 0;
    return ES_EqualInWindows(pAtom->Text, Text, pCtx);
  };
  return Probe(t, Hash, Same, Empty, Stopped);
}

}  // namespace

ESAtom* ES_InternScriptText(QString&& Text, ESContext* pCtx) {
  if (Text.size() <= ES_TEXT_WINDOW) return ES_InternScriptText(Text);
  size_t Hash = 0;
  if (!HashInWindows(Text, pCtx, Hash)) {
    ES_ReleaseText(Text, pCtx);
    return nullptr;
  }
  ESAtomSlot* Empty = nullptr;
  bool Stopped = false;
  ESAtom* a = FindScriptText(Hash, Text, pCtx, Empty, Stopped);
  if (a || Stopped) {
    ES_ReleaseText(Text, pCtx);
    return a;
  }
  return MakeAtom(*Empty, Hash, false, [&] { return std::move(Text); });
}

ESAtom* ES_ConcatText(ESContext* pCtx, ESAtom* pLeft, const QString& Left, QStringView Right) {
  QString Text;
  if (!JoinInBuffer(pCtx, Left, Right, Text)) return nullptr;
  const qsizetype Size = Text.size();
  // The hash goes on from the blocks of the left atom where they are known.
  size_t State = HASH_START;
  qsizetype From = 0;
  if (pLeft && pLeft->HasBlocks && pLeft->Text.size() == Left.size()) {
    State = pLeft->Blocks;
    From = WholeBlocks(Left.size());
  }
  const qsizetype Whole = WholeBlocks(Size);
  if (!FoldInWindows(State, QStringView(Text).sliced(From, Whole - From), pCtx)) return nullptr;
  const size_t Hash = FinishHash(State, QStringView(Text).sliced(Whole), Size);
  ESAtomSlot* Empty = nullptr;
  bool Stopped = false;
  ESAtom* a = FindScriptText(Hash, Text, pCtx, Empty, Stopped);
  if (Stopped) return nullptr;
  if (!a) a = MakeAtom(*Empty, Hash, false, [&] { return std::move(Text); });
  a->Blocks = State;
  a->HasBlocks = true;
  return a;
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
  ESAtomSlots Slots(Size);
  for (auto& a : t.ByIndex) {
    if (a) Place(Slots, ESAtomSlot{a->Hash, a.get()});
  }
  t.ByText = std::move(Slots);
  t.Moving = ESAtomSlots();
  t.Moved = 0;
  t.Released = 0;
  t.ScriptMade = 0;
  // The buffers go with the last texts that use them.
  for (QString& Held : t.Buffers) Held = QString();
}

ESAtom* ES_FindAtom(QStringView Text) { return Find(Text); }

void ES_InitAtoms() {
  ESAtomTable& t = Table();
  if (t.Ready) return;
  t.Ready = true;
  // Room for many atoms and every cached index, reserved and not yet touched (the
  // system maps the pages as they are used): copying millions of entries to a
  // larger vector would hold up the built-in that makes the next atom.
  t.ByIndex.reserve(size_t(1) << 24);
  t.ByNumber.reserve(static_cast<size_t>(NUMBER_CACHE));
  for (int i = 0; i < 100; i++) g_ESWellKnown[i] = ES_Intern(QString::number(i));
  static const char* const Names[] = {"null",   "true",        "callee",    "eval", "arguments",
                                      "false",  "length",      "constructor", "prototype", "index"};
  for (int i = ESA_NULL; i < ESA_COUNT; i++) g_ESWellKnown[i] = ES_Intern(QString::fromLatin1(Names[i - ESA_NULL]));
}

void ES_FreeAtoms() {
  ESAtomTable& t = Table();
  for (ESAtom*& a : g_ESWellKnown) a = nullptr;
  t.ByText = ESAtomSlots();
  t.Moving = ESAtomSlots();
  t.Moved = 0;
  t.Released = 0;
  t.ByNumber.clear();
  t.ByIndex.clear();
  t.FreeIndexes.clear();
  t.Live = 0;
  t.ScriptMade = 0;
  for (QString& Held : t.Buffers) Held = QString();
  t.Ready = false;
}

ESAtom* ES_WellKnownSlow(int Which) {
  if (!Table().Ready) ES_InitAtoms();
  return g_ESWellKnown[Which];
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

I32* ESObject::NameIndex::Find(const ESAtom* Name) {
  auto it = Now.find(Name);
  if (it != Now.end()) return &it.value();
  if (Old.isEmpty()) return nullptr;
  auto o = Old.find(Name);
  return o != Old.end() ? &o.value() : nullptr;
}

void ESObject::NameIndex::Insert(const ESAtom* Name, I32 At) {
  // Names moved over per insertion: the old table is empty long before the new
  // one is full.
  constexpr int MOVE_PER_INSERT = 8;
  if (Old.isEmpty() && Now.size() >= 4096 && Now.size() + 1 > static_cast<qsizetype>(Now.capacity() / 2)) {
    Old.swap(Now);
    Now.reserve(Old.size() * 2);
    Next = Old.constBegin();
  }
  Now.insert(Name, At);
  if (Old.isEmpty()) return;
  for (int i = 0; i < MOVE_PER_INSERT && Next != Old.constEnd(); i++, ++Next) {
    // A name of Old that is in Now already was updated there.
    if (!Now.contains(Next.key())) Now.insert(Next.key(), Next.value());
  }
  if (Next == Old.constEnd()) Old = Table();
}

ESProperty* ESObject::FindIndexed(const ESAtom* Name) {
  const I32 Size = static_cast<I32>(Props.size());
  // An element written in order sits at its index (a plain object) or right
  // after the length, at index + 1 (an array). Names are unique within an
  // object, so it is found there and stays out of the index: growing an array
  // then never rehashes a table the size of the array in one go.
  if (ESProperty* p = InPlaceElement(Name)) return p;
  // So is an array's length, in its first entry: an array of elements written in order
  // then needs no index at all.
  const ESAtom* pLength = ES_WellKnown(ESA_LENGTH);
  if (Props[0].Name == pLength && Name == pLength) return &Props[0];
  if (Indexed > Size) {
    Index.reset();
    Indexed = 0;
  }
  for (; Indexed < Size; Indexed++) {
    const ESAtom* a = Props[static_cast<size_t>(Indexed)].Name;
    if (!a || (a->ArrayIndex >= 0 && (a->ArrayIndex == Indexed || a->ArrayIndex + 1 == Indexed))) continue;
    if (Indexed == 0 && a == pLength) continue;
    if (!Index) Index = std::make_unique<NameIndex>();
    if (I32* At = Index->Find(a)) {
      if (Props[static_cast<size_t>(*At)].Name != a) *At = Indexed;  // the earlier entry was deleted
    } else {
      Index->Insert(a, Indexed);
    }
  }
  const I32* At = Index ? Index->Find(Name) : nullptr;
  if (!At) return nullptr;
  ESProperty& p = Props[static_cast<size_t>(*At)];
  return p.Name == Name ? &p : nullptr;
}

void ESObject::DeleteDense(size_t n) {
  Elems[n].Type = ES_HOLE;
  // Holes at the end go: an element written there again is the next one in order.
  while (!Elems.empty() && Elems.back().Type == ES_HOLE) Elems.pop_back();
}

bool ESObject::DeleteProperty(const ESAtom* Name) {
  if (!Elems.empty() && DenseElement(Name)) {
    DeleteDense(static_cast<size_t>(Name->ArrayIndex));
    return true;
  }
  ESProperty* p = FindOwn(Name);
  if (!p) return true;
  if (p->Attrs & ESP_DONTDELETE) return false;
  *p = ESProperty();
  return true;
}

bool ESObject::DeleteIndex(I64 n) {
  if (n >= 0 && DenseElement(static_cast<U64>(n))) {
    DeleteDense(static_cast<size_t>(n));
    return true;
  }
  // A name never interned is no property of any object.
  const ESAtom* pName = n >= 0 && n <= 0xFFFFFFFFll ? ES_FindIndexAtom(static_cast<U32>(n)) : ES_AtomForIndex(n);
  return !pName || DeleteProperty(pName);
}

void ES_GetRaw(ESValue& Out, ESObject* pObj, const ESAtom* pName) {
  for (ESObject* o = pObj; o; o = o->Proto) {
    if (const ESValue* v = o->OwnValue(pName)) {
      Out = *v;
      return;
    }
  }
  Out = ESValue();
}

void ES_PutRaw(ESObject* pObj, ESAtom* pName, const ESValue& v, ESContext* pCtx) {
  if (!pObj->Elems.empty()) {
    if (ESValue* e = pObj->DenseElement(pName)) {
      *e = v;
      return;
    }
  }
  if (ESProperty* p = pObj->FindOwn(pName)) {
    if (!(p->Attrs & ESP_READONLY)) p->Value = v;
    return;
  }
  // The vector grows geometrically: a fixed step made filling a large array
  // quadratic.
  if (ES_RoomForOne(pCtx, pObj->Props)) pObj->Props.push_back(ESProperty{pName, 0, v});
}

void ESClass::Get(ESValue& Out, ESContext*, ESObject* pObj, ESAtom* pName) { ES_GetRaw(Out, pObj, pName); }

namespace {

// Makes room for one more entry. A large vector that is full moves to one twice its
// size a step of fresh memory at a time, with the continuation check asked before each,
// and the old one is handed back in steps: at millions of entries one move maps
// and copies hundreds of megabytes. False when the script was stopped before the
// move was done (the entry is then not added; the stopped evaluation goes no further).
template <class T>
bool RoomForOne(ESContext* pCtx, ESPoolVector<T>& Entries) {
  constexpr size_t STEP = ES_MAP_STEP / sizeof(T);
  if (!pCtx || Entries.size() < Entries.capacity() || Entries.size() * sizeof(T) < 4 * ES_RELEASE_STEP) return true;
  ESPoolVector<T> Larger;
  Larger.reserve(2 * Entries.capacity());
  for (size_t From = 0; From < Entries.size(); From += STEP) {
    if (!pCtx->NativeContinueNow()) return false;
    Larger.append(Entries.data() + From, std::min(STEP, Entries.size() - From));
  }
  Entries.swap(Larger);
  ES_ReleasePages(Larger.data(), Larger.capacity() * sizeof(T), pCtx);
  return true;
}

}  // namespace

bool ES_RoomForOne(ESContext* pCtx, ESProperties& Props) { return RoomForOne(pCtx, Props); }

bool ES_RoomForOne(ESContext* pCtx, ESElements& Elems) { return RoomForOne(pCtx, Elems); }

namespace {

// Asks the system to map the pages of a large fresh buffer at once, before
// it is written in order: a page fault for each page costs several times
// the writes themselves. A hint only; nothing changes when it fails.
void PopulateForWriting(void* p, size_t Size) {
  const uintptr_t Page = 4096;
  const uintptr_t From = (reinterpret_cast<uintptr_t>(p) + Page - 1) & ~(Page - 1);
  const uintptr_t To = (reinterpret_cast<uintptr_t>(p) + Size) & ~(Page - 1);
  if (To > From + 16 * Page) LARGE_PrefaultWrite(reinterpret_cast<void*>(From), To - From);
}

}  // namespace

bool ES_PopulateInSteps(ESContext* pCtx, void* p, size_t Size) {
  char* const pFrom = static_cast<char*>(p);
  for (size_t Done = 0; Done < Size; Done += ES_MAP_STEP) {
    if (Done > 0 && !pCtx->NativeContinueNow()) return false;
    PopulateForWriting(pFrom + Done, std::min(ES_MAP_STEP, Size - Done));
  }
  return true;
}

void ESClass::Put(ESContext* pCtx, ESObject* pObj, ESAtom* pName, const ESValue& v) {
  ES_PutRaw(pObj, pName, v, pCtx);
}

void ESClass::Call(ESContext*, ESObject*, ESObject*, I32, ESValue* pArgs) { pArgs[0] = ESValue(); }

ESObject* ESClass::Construct(ESContext*, ESObject*, I32, ESValue*) { return nullptr; }

ESObject* ESClass::Install(ESContext* pCtx) { return pCtx->InstallObject(QString::fromLatin1(m_sName)); }
