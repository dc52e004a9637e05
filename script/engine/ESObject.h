#pragma once
// The script engine's data: tagged values, interned names (atoms), objects
// with their flat property vectors, the class interface every script-visible
// class implements, and the engine's two thrown types.

#include <QHash>
#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Types.h"

class ESContext;
struct ESCode;
struct ESObject;

enum ES_TYPES : I32 {
  ES_UNDEFINED = 0,
  ES_NULL = 1,
  ES_BOOLEAN = 2,
  ES_NUMBER = 3,
  ES_STRING = 4,
  ES_OBJECT = 5,
  ES_HINT_DEFAULT = 6,  // the ToPrimitive hint without preference; never a value's type
  ES_ATOM = 7,
  ES_HOLE = 8,  // a deleted element in an array's element vector; never a value's type
};

// An interned string: its index in the process-wide atom table and its text.
struct ESAtom {
  I32 Index;
  QString Text;
  // The array index the text stands for ("0" ... "2147483646" written
  // without leading zeros), or -1; computed once when the atom is made.
  I64 ArrayIndex = -1;
  // Kept for the whole process: every atom that C++ code asked for by text.
  // The texts that scripts make as they run (concatenations, results of the
  // built-ins, names computed from values) are not, and are freed once no
  // live context holds them (ES_CollectAtoms).
  bool IsPinned = true;
  U32 Mark = 0;
  size_t Hash = 0;  // of the text, kept so that the table is rebuilt without hashing again
  // The hash state of the text's whole blocks (a text longer than ES_LONG_TEXT made by
  // ES_ConcatText), from which the hash of a text appended to it goes on.
  size_t Blocks = 0;
  bool HasBlocks = false;
};

// The largest array index: the names "0" to "2147483646" are elements.
constexpr I64 ES_MAX_ARRAY_INDEX = 2147483646;

// Long texts are hashed, compared, copied and converted this many code units
// at a time, with the continuation check asked before each window.
constexpr qsizetype ES_TEXT_WINDOW = qsizetype(1) << 16;

// Texts longer than this are hashed a block at a time and, made by concatenation,
// built in buffers shared by appends (ES_ConcatText).
constexpr qsizetype ES_LONG_TEXT = 256;

// Large blocks are handed back to the system this many bytes at a time: freeing
// hundreds of megabytes at once has the system unmap them in one go, tens of
// milliseconds that no continuation check can interrupt.
constexpr size_t ES_RELEASE_STEP = size_t(1) << 20;
// Fresh memory is written (or mapped for writing) this many bytes at a time
// between checks: each new page costs a fault, and on a loaded machine a
// megabyte of them took up to 65 ms.
constexpr size_t ES_MAP_STEP = size_t(1) << 18;

// One script datum, copied whole, never reference-counted.
struct ESValue {
  I32 Type = ES_UNDEFINED;
  // Always 0: with the type it fills a machine word, so that the
  // interpreter copies a value as two words instead of piecing the type's
  // word together from a register and the padding.
  I32 Spare = 0;
  union {
    double Num;
    const QString* Str;
    ESObject* Obj;
    ESAtom* Atom;
  };

  ESValue() : Num(0) {}
  static ESValue Undefined() { return ESValue(); }
  static ESValue Null() { ESValue v; v.Type = ES_NULL; return v; }
  static ESValue Number(double d) { ESValue v; v.Type = ES_NUMBER; v.Num = d; return v; }
  static ESValue Boolean(bool b) { ESValue v; v.Type = ES_BOOLEAN; v.Num = b ? 1.0 : 0.0; return v; }
  static ESValue FromAtom(ESAtom* a) { ESValue v; v.Type = ES_ATOM; v.Atom = a; return v; }
  static ESValue FromObject(ESObject* o) { ESValue v; v.Type = ES_OBJECT; v.Obj = o; return v; }
  static ESValue FromString(const QString* s) { ESValue v; v.Type = ES_STRING; v.Str = s; return v; }

  bool IsString() const { return Type == ES_STRING || Type == ES_ATOM; }
  bool IsObject() const { return Type == ES_OBJECT; }
  // The text of a string or atom value.
  const QString& Text() const { return Type == ES_ATOM ? Atom->Text : *Str; }
  bool ToBoolean() const;
};

// Property attribute bits.
enum : U32 {
  ESP_READONLY = 0x1,
  ESP_DONTENUM = 0x2,
  ESP_DONTDELETE = 0x4,
  ESP_ARGUMENT = 0x8,
};

// A property entry; a null name marks a deleted entry (a hole).
struct ESProperty {
  ESAtom* Name = nullptr;
  U32 Attrs = 0;
  ESValue Value;
};

// Property vectors take their memory from a pool of the engine's own: blocks in size
// classes (16-byte steps up to 128 bytes, then four per doubling) carved from large chunks
// that the system backs with huge pages where it can, kept on a free list per class when a
// vector moves to a larger one, for the next vector of that class. Objects live as long as
// their context, so a script that makes many fills fresh memory: in large chunks it costs a
// page fault per chunk, not per page, and a small vector costs a list pop instead of a
// general allocation. Vectors larger than the largest block use the general allocator.
void* ES_AllocateProperties(size_t Bytes);
void ES_FreeProperties(void* p, size_t Bytes);
// The bytes of the block that a request of Bytes gets (all of it usable).
size_t ES_BlockBytes(size_t Bytes);

// A vector of trivially copyable entries in pool blocks: a pointer and two 32-bit
// counts, so that an object record stays small. It grows to twice its room, using
// the whole block it gets.
template <class T>
class ESPoolVector {
public:
  ESPoolVector() = default;
  ~ESPoolVector() { Free(); }
  ESPoolVector(const ESPoolVector&) = delete;
  ESPoolVector& operator=(const ESPoolVector&) = delete;
  ESPoolVector(ESPoolVector&& o) noexcept : m_p(o.m_p), m_Size(o.m_Size), m_Capacity(o.m_Capacity) {
    o.m_p = nullptr;
    o.m_Size = o.m_Capacity = 0;
  }
  ESPoolVector& operator=(ESPoolVector&& o) noexcept {
    swap(o);
    return *this;
  }

  size_t size() const { return m_Size; }
  size_t capacity() const { return m_Capacity; }
  bool empty() const { return m_Size == 0; }
  T* data() { return m_p; }
  const T* data() const { return m_p; }
  T* begin() { return m_p; }
  T* end() { return m_p + m_Size; }
  const T* begin() const { return m_p; }
  const T* end() const { return m_p + m_Size; }
  T& operator[](size_t i) { return m_p[i]; }
  const T& operator[](size_t i) const { return m_p[i]; }
  T& back() { return m_p[m_Size - 1]; }
  const T& back() const { return m_p[m_Size - 1]; }

  void reserve(size_t n) {
    if (n <= m_Capacity) return;
    if (n > 0xFFFFFFFFu) throw std::bad_alloc();
    const size_t Bytes = ES_BlockBytes(n * sizeof(T));
    T* p = static_cast<T*>(ES_AllocateProperties(Bytes));
    if (m_Size) std::memcpy(static_cast<void*>(p), m_p, m_Size * sizeof(T));
    Free();
    m_p = p;
    m_Capacity = static_cast<U32>(std::min<size_t>(Bytes / sizeof(T), 0xFFFFFFFFu));
  }
  void push_back(const T& v) {
    if (m_Size == m_Capacity) [[unlikely]] reserve(m_Capacity ? 2 * static_cast<size_t>(m_Capacity) : 1);
    m_p[m_Size++] = v;
  }
  // Appends n entries (room for them is there).
  void append(const T* p, size_t n) {
    if (n) std::memcpy(static_cast<void*>(m_p + m_Size), p, n * sizeof(T));
    m_Size += static_cast<U32>(n);
  }
  void pop_back() { m_Size--; }
  void swap(ESPoolVector& o) noexcept {
    std::swap(m_p, o.m_p);
    std::swap(m_Size, o.m_Size);
    std::swap(m_Capacity, o.m_Capacity);
  }

private:
  // Whole entries fill every block size: the room is found again from the count.
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 16 == 0);
  void Free() {
    if (m_p) ES_FreeProperties(m_p, ES_BlockBytes(m_Capacity * sizeof(T)));
  }
  T* m_p = nullptr;
  U32 m_Size = 0;
  U32 m_Capacity = 0;
};

using ESProperties = ESPoolVector<ESProperty>;
// An array's elements by index (ESObject::Elems).
using ESElements = ESPoolVector<ESValue>;

// The call record of a function object.
struct ESFunction {
  I32 Params = 0;
  I32 Locals = 0;
  ESCode* Code = nullptr;    // null for natives
  ESObject* Scope = nullptr; // the scope chain captured at creation
};

class ESClass;

// An object record; scope-chain nodes use the same record (proto = next
// node, value = the scope object). The records of a context sit in its
// batches, which are walked to visit them all.
struct ESObject {
  ESObject* Proto = nullptr;
  ESValue Value;
  ESFunction* Function = nullptr;
  ESFunction* Construct = nullptr;
  ESClass* Cls = nullptr;
  ESProperties Props;
  // An array's elements written in order from index 0 while the length was its only
  // entry, by index, without names or attributes (they have none): an element
  // deleted later is a hole (ES_HOLE), and one written again goes to Props, at
  // the end. In insertion order they stand between the first entry of Props
  // (the length) and the others. Only arrays have them (ESNativeArray's Put).
  ESElements Elems;
  // Long vectors are found through an index by name. Entries are only ever
  // appended or cleared in place, so the index catches up with the vector
  // at each look-up and checks the entry it names.
  // The index grows without a pause: when it would rehash, a table of twice the
  // room takes the new names and the old one's names move over a few at each
  // insertion (look-ups that miss in the new one try the old one meanwhile).
  struct NameIndex {
    using Table = QHash<const ESAtom*, I32>;
    Table Now;
    Table Old;
    Table::const_iterator Next;  // the first name of Old not moved yet
    I32* Find(const ESAtom* Name);
    void Insert(const ESAtom* Name, I32 At);
  };
  std::unique_ptr<NameIndex> Index;
  I32 NativeId = -1;
  I32 Indexed = 0;
  static constexpr size_t INDEX_FROM = 12;

  // The own entry with that name in Props, or null (elements in Elems are not
  // entries: see OwnValue).
  ESProperty* FindOwn(const ESAtom* Name) {
    if (Props.size() >= INDEX_FROM) return FindIndexed(Name);
    for (ESProperty& p : Props) {
      if (p.Name == Name) return &p;
    }
    return nullptr;
  }
  ESProperty* FindIndexed(const ESAtom* Name);
  // The element at index n held in Elems, or null (a hole, or not there).
  ESValue* DenseElement(U64 n) {
    return n < Elems.size() && Elems[static_cast<size_t>(n)].Type != ES_HOLE ? &Elems[static_cast<size_t>(n)] : nullptr;
  }
  ESValue* DenseElement(const ESAtom* Name) {
    return Name->ArrayIndex >= 0 ? DenseElement(static_cast<U64>(Name->ArrayIndex)) : nullptr;
  }
  // True when an element put at index n goes to the end of Elems: the next one in
  // order while the length is the only entry of Props.
  bool AppendsDense(U64 n) const;
  // The value of an own property (an element of Elems or an entry), or null.
  ESValue* OwnValue(const ESAtom* Name) {
    if (!Elems.empty()) {
      if (ESValue* e = DenseElement(Name)) return e;
    }
    ESProperty* p = FindOwn(Name);
    return p ? &p->Value : nullptr;
  }
  // True when the object has the name as its own enumerable property.
  bool HasOwnEnumerable(const ESAtom* Name) {
    if (!Elems.empty() && DenseElement(Name)) return true;
    const ESProperty* p = FindOwn(Name);
    return p && !(p->Attrs & ESP_DONTENUM);
  }
  // The element with that name where elements written in order sit (at their
  // index in a plain object, after the length in an array), or null.
  ESProperty* InPlaceElement(const ESAtom* Name) {
    const I64 n = Name->ArrayIndex;
    if (n < 0 || static_cast<U64>(n) >= Props.size()) return nullptr;
    const size_t Slot = static_cast<size_t>(n);
    if (Props[Slot].Name == Name) return &Props[Slot];
    return Slot + 1 < Props.size() && Props[Slot + 1].Name == Name ? &Props[Slot + 1] : nullptr;
  }
  bool DeleteProperty(const ESAtom* Name);
  bool DeleteIndex(I64 n);

private:
  // Deletes the element at n of Elems (there), dropping holes at the end.
  void DeleteDense(size_t n);
};

// The base of every script-visible class.
class ESClass {
public:
  explicit ESClass(const char* sName) : m_sName(sName) {}
  virtual ~ESClass() = default;
  virtual void Get(ESValue& Out, ESContext* pCtx, ESObject* pObj, ESAtom* pName);
  virtual void Put(ESContext* pCtx, ESObject* pObj, ESAtom* pName, const ESValue& v);
  virtual bool Reserved1(ESContext*, ESObject*, ESAtom*) { return false; }
  virtual bool Reserved2(ESContext*, ESObject*, ESAtom*) { return false; }
  virtual bool Reserved3(ESContext*, ESObject*, ESAtom*) { return false; }
  virtual ESValue Reserved4(ESContext*, ESObject*, ESAtom*) { return ESValue(); }
  // Runs a native function; the result goes into pArgs[0].
  virtual void Call(ESContext* pCtx, ESObject* pFunc, ESObject* pThis, I32 ArgCount, ESValue* pArgs);
  // The new object, or null when the class cannot construct.
  virtual ESObject* Construct(ESContext* pCtx, ESObject* pCtor, I32 ArgCount, ESValue* pArgs);
  virtual ESObject* Install(ESContext* pCtx);
  const char* Name() const { return m_sName; }

private:
  const char* m_sName;
};

// Base Get and Put on raw vectors, used where no class override can apply. With a
// context, a large vector grows in steps between its checks (ES_RoomForOne); stopped
// first, the entry is not added.
void ES_GetRaw(ESValue& Out, ESObject* pObj, const ESAtom* pName);
void ES_PutRaw(ESObject* pObj, ESAtom* pName, const ESValue& v, ESContext* pCtx = nullptr);
// Makes room for one more entry of a large vector in steps between checks; false
// when the script was stopped first (the entry is then not to be added).
bool ES_RoomForOne(ESContext* pCtx, ESProperties& Props);
bool ES_RoomForOne(ESContext* pCtx, ESElements& Elems);
// Has the system map the pages of [p, p + Size) for writing a step at a time, asking the
// context's check before each step after the first (mapping many pages takes a while);
// a hint that changes no data. False when the script was stopped.
bool ES_PopulateInSteps(ESContext* pCtx, void* p, size_t Size);

// A native function descriptor.
struct ES_NATIVE_FUNC {
  ESAtom* PropName;
  ESAtom* FuncName;
  I32 Length;
  I32 NativeId;
};

// A script error on its way to ESContext::Evaluate.
struct ESException {
  ESValue Value;
};

// An internal error of the engine.
struct ESFatalError {
  QString Message;
};

// The process-wide atom table.
ESAtom* ES_Intern(const QString& Text);  // an atom made from it shares its data
ESAtom* ES_Intern(QStringView Text);
// Interning many texts at once: each text's hash, a hint that brings its
// place in the table into the cache ahead of use, and interning by hash.
size_t ES_AtomHash(QStringView Text);
// 1 when two texts of one length are equal, 0 when not, compared a window at a
// time with the continuation check asked before each; -1 when the script was stopped.
int ES_EqualInWindows(QStringView a, QStringView b, ESContext* pCtx);
void ES_PrefetchAtom(size_t Hash);
// A text that a running script made: a new atom is not pinned.
ESAtom* ES_InternHashed(QStringView Text, size_t Hash);
ESAtom* ES_InternScriptText(const QString& Text);
// The same for a text of any length made while a script runs: a long text is
// hashed and compared with an equal one in the table a window at a time, asking
// the context's continuation check before each window. Null when the script was
// stopped (the caller then answers a value the stopped evaluation never uses).
// The text itself is given up: when the table holds an equal text already (or
// the script was stopped), its memory is handed back a step at a time.
ESAtom* ES_InternScriptText(QString&& Text, ESContext* pCtx);
// The atom of Left followed by Right, a text longer than ES_LONG_TEXT made while a script
// runs (pLeft: Left's atom, or null). Appending to a text that was itself built so copies
// and hashes only what is appended: the result shares the buffer of the left text. Long
// parts are copied, hashed and compared a window at a time with the continuation check
// before each; null when the script was stopped.
ESAtom* ES_ConcatText(ESContext* pCtx, ESAtom* pLeft, const QString& Left, QStringView Right);
// Hands the whole pages inside [p, p + Size) back to the system a step at a time
// (they read as zero afterwards; the bytes around them are left as they are),
// asking the context's continuation check before each step when there is a
// context. False when the script was stopped before the end.
bool ES_ReleasePages(void* p, size_t Size, ESContext* pCtx);
// Empties a text; a large one that holds its data alone is handed back a step at
// a time first (ES_ReleasePages).
void ES_ReleaseText(QString& Text, ESContext* pCtx);
// Frees the atoms that are not pinned and that no live context holds. Only
// between evaluations: ESContext calls it where no script runs.
void ES_CollectAtoms();
// Atoms made for scripts since the last collection.
I64 ES_ScriptAtomsMade();
// Marks one atom as held (during a collection).
void ES_MarkAtom(ESAtom* pAtom);
// The atom of a text if it was ever interned, else null (interns nothing).
ESAtom* ES_FindAtom(QStringView Text);
ESAtom* ES_AtomForIndex(I64 n);
ESAtom* ES_AtomByIndex(I32 Index);  // the atom at a table index (code operands)
I32 ES_AtomCount();                 // atoms that exist now
// The atom of an index's text if it was ever interned, else null.
ESAtom* ES_FindIndexAtom(U32 n);
void ES_InitAtoms();
void ES_FreeAtoms();

// Well-known atoms (cache positions 100 to 107, and the two beside the cache).
enum ES_WELL_KNOWN {
  ESA_NULL = 100,
  ESA_TRUE,
  ESA_CALLEE,
  ESA_EVAL,
  ESA_ARGUMENTS,
  ESA_FALSE,
  ESA_LENGTH,
  ESA_CONSTRUCTOR,
  ESA_PROTOTYPE,
  ESA_INDEX,
  ESA_COUNT
};
// The well-known atoms by cache position, filled by ES_InitAtoms (null before it
// and after ES_FreeAtoms): read on every array access, so without a call.
inline ESAtom* g_ESWellKnown[ESA_COUNT] = {};
ESAtom* ES_WellKnownSlow(int Which);
inline ESAtom* ES_WellKnown(int Which) {
  ESAtom* a = g_ESWellKnown[Which];
  return a ? a : ES_WellKnownSlow(Which);
}

inline bool ESObject::AppendsDense(U64 n) const {
  return n == Elems.size() && Props.size() == 1 && Props[0].Name == ES_WellKnown(ESA_LENGTH);
}
