#include "views/registers/SvdReader.h"

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/XmlDocument.h"
#include "expr/CTypeDesc.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <new>
#include <unordered_map>
#include <cstring>

namespace {

constexpr int MAX_CLUSTER_DEPTH = 16;
constexpr int MAX_WARNINGS_PER_FILE = 20;
constexpr int MAX_NOTES_PER_FILE = 100;
// The most elements a chain of derived elements holds.
constexpr int MAX_DERIVATION_DEPTH = 16;
constexpr int ELF_CLASS_32 = 1;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether the node is named sName of Len characters (ASCII case folded unless exact).
bool NameIs(const XML_NODE* pNode, const char* sName, size_t Len, bool IsExact) {
  if (pNode->name_size() != Len) {
    return false;
  }
  const char* p = pNode->name();
  if (IsExact) {
    return memcmp(p, sName, Len) == 0;
  }
  for (size_t i = 0; i < Len; i++) {
    if (FoldAscii(p[i]) != FoldAscii(sName[i])) {
      return false;
    }
  }
  return true;
}

bool NameIs(const XML_NODE* pNode, const char* sName, bool IsExact) {
  return NameIs(pNode, sName, strlen(sName), IsExact);
}

// The first element from p on (p itself or a later sibling) named sName.
XML_NODE* ElementFrom(XML_NODE* p, const char* sName, bool IsExact) {
  const size_t Len = strlen(sName);
  for (; p; p = p->next_sibling()) {
    if (p->type() == rapidxml::node_element && NameIs(p, sName, Len, IsExact)) {
      return p;
    }
  }
  return nullptr;
}

// The first direct child element named sName (ASCII case folded unless exact).
XML_NODE* Child(const XML_NODE* pNode, const char* sName, bool IsExact = false) {
  return ElementFrom(pNode->first_node(), sName, IsExact);
}

XML_NODE* NextSibling(const XML_NODE* pNode, const char* sName) {
  return ElementFrom(pNode->next_sibling(), sName, false);
}

XML_NODE* LastChildElement(const XML_NODE* pNode) {
  XML_NODE* pLast = nullptr;
  for (XML_NODE* p = pNode->first_node(); p; p = p->next_sibling()) {
    if (p->type() == rapidxml::node_element) {
      pLast = p;
    }
  }
  return pLast;
}

// The element names the reader asks for by name.
enum SVD_TAG : int {
  TAG_NAME,
  TAG_DESCRIPTION,
  TAG_ACCESS,
  TAG_TYPE,
  TAG_SIZE,
  TAG_IS_CPU_MODE_ITEM,
  TAG_REGISTERS,
  TAG_ADDRESS_OFFSET,
  TAG_DIM,
  TAG_DIM_INCREMENT,
  TAG_DIM_INDEX,
  TAG_WRITE_CONSTRAINT,
  TAG_WRITE_AS_READ,
  TAG_USE_ENUMERATED_VALUES,
  TAG_RANGE,
  TAG_MINIMUM,
  TAG_MAXIMUM,
  TAG_READ_ACTION,
  TAG_MODIFIED_WRITE_VALUES,
  TAG_DISPLAY_NAME,
  TAG_GROUP_NAME,
  TAG_FIELDS,
  TAG_ALIAS_NAME,
  TAG_INDEX,
  TAG_ID,
  TAG_BIT_OFFSET,
  TAG_BIT_WIDTH,
  TAG_LSB,
  TAG_MSB,
  TAG_BIT_RANGE,
  TAG_ENUMERATED_VALUES,
  TAG_VALUE,
  TAG_BASE_ADDRESS,
  NUM_TAGS
};

// As written in the files, and in lower case below.
constexpr const char* TAG_NAMES[NUM_TAGS] = {
    "name",        "description",    "access",          "type",       "size",
    "iscpumodeitem", "registers",    "addressOffset",   "dim",        "dimIncrement",
    "dimIndex",    "writeConstraint", "writeAsRead",    "useEnumeratedValues", "range",
    "minimum",     "maximum",        "readAction",      "modifiedWriteValues", "displayName",
    "groupName",   "fields",         "aliasName",       "index",      "id",
    "bitOffset",   "bitWidth",       "lsb",             "msb",        "bitRange",
    "enumeratedValues", "value",     "baseAddress"};

// Whether the n characters at p are sLower (letters only) in any case.
bool IsLettersInAnyCase(const char* p, const char* sLower, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    U64 a = 0;
    U64 b = 0;
    memcpy(&a, p + i, 8);
    memcpy(&b, sLower + i, 8);
    if ((a | 0x2020202020202020ull) != b) {
      return false;
    }
  }
  for (; i < n; i++) {
    if ((p[i] | 0x20) != sLower[i]) {
      return false;
    }
  }
  return true;
}

// The tag of an element name (ASCII case folded), NUM_TAGS for a name the reader does
// not ask for.
int TagOf(const XML_NODE* pNode) {
  // The tags by length and first letter (any case): at most a few share a bucket.
  constexpr size_t MAX_LENGTH = 24;
  constexpr size_t PER_BUCKET = 4;
  struct BUCKETS {
    char aasLower[NUM_TAGS][MAX_LENGTH];
    I8 aaTags[MAX_LENGTH * 32][PER_BUCKET];
  };
  auto BucketOf = [](size_t Len, char First) { return Len * 32 + (static_cast<unsigned char>(First) & 31u); };
  static const BUCKETS s_Buckets = [&] {
    BUCKETS t{};
    for (auto& a : t.aaTags) {
      std::fill(std::begin(a), std::end(a), static_cast<I8>(-1));
    }
    for (int Tag = 0; Tag < NUM_TAGS; Tag++) {
      const size_t Len = strlen(TAG_NAMES[Tag]);
      for (size_t i = 0; i < Len; i++) {
        t.aasLower[Tag][i] = FoldAscii(TAG_NAMES[Tag][i]);
      }
      I8* pSlot = t.aaTags[BucketOf(Len, TAG_NAMES[Tag][0])];
      while (*pSlot >= 0) {
        pSlot++;
      }
      *pSlot = static_cast<I8>(Tag);
    }
    return t;
  }();
  const size_t Len = pNode->name_size();
  if (Len == 0 || Len >= MAX_LENGTH) {
    return NUM_TAGS;
  }
  const I8* pTags = s_Buckets.aaTags[BucketOf(Len, pNode->name()[0])];
  for (size_t i = 0; i < PER_BUCKET && pTags[i] >= 0; i++) {
    if (IsLettersInAnyCase(pNode->name(), s_Buckets.aasLower[pTags[i]], Len)) {
      return pTags[i];
    }
  }
  return NUM_TAGS;
}

// An element and the elements it derives from ("derivedFrom"), nearest first.
using SVD_CHAIN = QVarLengthArray<const XML_NODE*, 4>;

// The first child element of each tag, found in one pass over the children. Of a chain
// of elements, each tag comes from the first element that has it: a derived element's
// own children replace those of its base.
class CSvdChildren {
public:
  explicit CSvdChildren(const XML_NODE* pNode) : m_pNode(pNode) { Add(pNode, 0); }
  explicit CSvdChildren(const SVD_CHAIN& Chain) : m_pNode(Chain.value(0)) {
    for (qsizetype i = 0; i < Chain.size(); i++) {
      Add(Chain[i], static_cast<I8>(i));
    }
  }
  const XML_NODE* Get(SVD_TAG Tag) const { return m_apFirst[Tag]; }
  // The first child spelt exactly as the tag's name, in the element that has the tag.
  const XML_NODE* GetExact(SVD_TAG Tag) const {
    return m_apFirst[Tag] ? Child(m_apFirst[Tag]->parent(), TAG_NAMES[Tag], true) : nullptr;
  }
  // The place in the chain of the element that has the tag, -1 for none.
  int Level(SVD_TAG Tag) const { return m_apFirst[Tag] ? m_aLevels[Tag] : -1; }
  const XML_NODE* Node() const { return m_pNode; }

private:
  void Add(const XML_NODE* pNode, I8 Level) {
    for (const XML_NODE* p = pNode ? pNode->first_node() : nullptr; p; p = p->next_sibling()) {
      if (p->type() == rapidxml::node_element) {
        const int Tag = TagOf(p);
        if (Tag < NUM_TAGS && !m_apFirst[Tag]) {
          m_apFirst[Tag] = p;
          m_aLevels[Tag] = Level;
        }
      }
    }
  }
  const XML_NODE* m_pNode;
  const XML_NODE* m_apFirst[NUM_TAGS] = {};
  I8 m_aLevels[NUM_TAGS] = {};
};

QString RawText(const XML_NODE* pNode) { return QString::fromUtf8(pNode->value(), static_cast<qsizetype>(pNode->value_size())); }

QString Normalised(QString s) {
  while (s.contains(QLatin1String("  "))) {
    s.replace(QLatin1String("  "), QLatin1String(" "));
  }
  return s;
}

// The texts of one file: names and descriptions repeat from register to register (the
// same fields in many registers), so each distinct short text is made once and shared.
class CSvdTexts {
public:
  // The child's text, normalised, and simplified too where asked.
  QString Get(const XML_NODE* p, bool IsSimplified) {
    const char* pData = p->value();
    const qsizetype Size = static_cast<qsizetype>(p->value_size());
    if (Size > MAX_SHARED_SIZE) {
      return Make(pData, Size, IsSimplified);
    }
    QHash<QByteArray, QString>& Texts = m_aTexts[IsSimplified ? 1 : 0];
    const auto it = Texts.constFind(QByteArray::fromRawData(pData, Size));
    if (it != Texts.constEnd()) {
      return *it;
    }
    const QString s = Make(pData, Size, IsSimplified);
    Texts.insert(QByteArray(pData, Size), s);
    return s;
  }

private:
  static constexpr qsizetype MAX_SHARED_SIZE = 64;
  static QString Make(const char* pData, qsizetype Size, bool IsSimplified) {
    QString s = Normalised(QString::fromUtf8(pData, Size));
    return IsSimplified ? s.simplified() : s;
  }
  QHash<QByteArray, QString> m_aTexts[2];
};

// Sets *pText from the child's normalised text when the child exists.
bool ReadText(const CSvdChildren& c, SVD_TAG Tag, QString* pText, CSvdTexts* pTexts = nullptr,
              bool IsSimplified = false) {
  const XML_NODE* p = c.Get(Tag);
  if (!p) {
    return false;
  }
  if (pTexts) {
    *pText = pTexts->Get(p, IsSimplified);
  } else {
    *pText = Normalised(RawText(p));
    if (IsSimplified) {
      *pText = pText->simplified();
    }
  }
  return true;
}

// Sets one of the item's names from the child's normalised text when the child exists.
void ReadName(const CSvdChildren& c, SVD_TAG Tag, REG_ITEM* pItem, QString REG_NAMES::*pName,
              CSvdTexts* pTexts = nullptr) {
  QString s;
  if (ReadText(c, Tag, &s, pTexts)) {
    pItem->Names().*pName = s;
  }
}

// The plain forms of a number (decimal without a leading 0, or 0x and hex digits, with
// nothing around them) read straight from the text; false for any other form.
bool ParsePlainNumber(const char* s, size_t n, U64* pValue) {
  U64 v = 0;
  if (n > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    if (n > 18) {
      return false;
    }
    for (size_t i = 2; i < n; i++) {
      const char c = s[i];
      const int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
      if (d < 0) {
        return false;
      }
      v = v << 4 | static_cast<U64>(d);
    }
  } else {
    if (n == 0 || n > 19 || (s[0] == '0' && n > 1)) {
      return false;
    }
    for (size_t i = 0; i < n; i++) {
      if (s[i] < '0' || s[i] > '9') {
        return false;
      }
      v = v * 10 + static_cast<U64>(s[i] - '0');
    }
  }
  *pValue = v;
  return true;
}

// A present child with a valid number stores it and answers true; a present
// child without one stores 0; an absent child leaves the value.
bool ReadNumber(const CSvdChildren& c, SVD_TAG Tag, U64* pValue) {
  const XML_NODE* p = c.Get(Tag);
  if (!p) {
    return false;
  }
  if (!SvdParseNumber(p->value(), p->value_size(), pValue)) {
    *pValue = 0;
    return false;
  }
  return true;
}

// A flag with C prefixes only: set by any valid number but 0.
bool ReadFlag(const CSvdChildren& c, SVD_TAG Tag) {
  const XML_NODE* p = c.Get(Tag);
  bool Ok = false;
  const U64 v = p ? RawText(p).trimmed().toULongLong(&Ok, 0) : 0;
  return Ok && v != 0;
}

void ReadAccess(const CSvdChildren& c, I32* pAccess) {
  QString s;
  if (!ReadText(c, TAG_ACCESS, &s)) {
    return;
  }
  s = s.trimmed().toLower();
  if (s == QLatin1String("read-write") || s == QLatin1String("rw")) {
    *pAccess = AT_READ_WRITE;
  } else if (s == QLatin1String("read-only") || s == QLatin1String("ro")) {
    *pAccess = AT_READ_ONLY;
  } else if (s == QLatin1String("write-only") || s == QLatin1String("wo")) {
    *pAccess = AT_WRITE_ONLY;
  }
}

void ReadType(const CSvdChildren& c, I32* pBaseType) {
  QString s;
  if (ReadText(c, TAG_TYPE, &s)) {
    *pBaseType = CTypeInfo(ELF_CLASS_32, s.trimmed()).BaseCode;
  }
}

void ReadReadAction(const CSvdChildren& c, I32* pAction) {
  QString s;
  if (!ReadText(c, TAG_READ_ACTION, &s)) {
    return;
  }
  s = s.trimmed().toLower();
  static const struct {
    const char* sName;
    I32 Code;
  } s_aActions[] = {{"set", RA_SET}, {"clear", RA_CLEAR}, {"modify", RA_MODIFY}, {"modifyexternal", RA_MODIFY_EXTERNAL}};
  *pAction = RA_NONE;
  for (const auto& a : s_aActions) {
    if (s == QLatin1String(a.sName)) {
      *pAction = a.Code;
    }
  }
}

void ReadModifiedWriteValues(const CSvdChildren& c, I32* pValue) {
  QString s;
  if (!ReadText(c, TAG_MODIFIED_WRITE_VALUES, &s)) {
    return;
  }
  s = s.trimmed();
  static const char* const s_apNames[] = {"modify",      "oneToClear", "oneToSet", "oneToToggle", "zeroToClear",
                                          "zeroToSet",   "zeroToToggle", "clear",  "set"};
  if (s.isEmpty()) {
    *pValue = MWV_MODIFY;
    return;
  }
  for (int i = 0; i < static_cast<int>(sizeof(s_apNames) / sizeof(s_apNames[0])); i++) {
    if (s.compare(QLatin1String(s_apNames[i]), Qt::CaseInsensitive) == 0) {
      *pValue = i;
    }
  }
}

REG_WRITE_CONSTRAINT ReadConstraint(const CSvdChildren& c, U64 Bits, U64 CoreRegBits) {
  REG_WRITE_CONSTRAINT w = REG_DefaultConstraint(Bits, CoreRegBits);
  const XML_NODE* p = c.Get(TAG_WRITE_CONSTRAINT);
  if (!p) {
    return w;
  }
  const CSvdChildren Constraint(p);
  w.WriteAsRead = ReadFlag(Constraint, TAG_WRITE_AS_READ) ? 1 : 0;
  w.UseEnumeratedValues = ReadFlag(Constraint, TAG_USE_ENUMERATED_VALUES) ? 1 : 0;
  if (const XML_NODE* pRange = Constraint.GetExact(TAG_RANGE)) {
    const CSvdChildren Range(pRange);
    if (ReadNumber(Range, TAG_MINIMUM, &w.Minimum)) {
      ReadNumber(Range, TAG_MAXIMUM, &w.Maximum);
    }
  }
  return w;
}

// The forms of a field's bit range, in the order they are tried.
enum SVD_BIT_RANGE_FORM { RANGE_OFFSET_WIDTH, RANGE_LSB_MSB, RANGE_TEXT, NUM_RANGE_FORMS };

bool ReadBitRangeForm(const CSvdChildren& c, int Form, I64* pOffset, I64* pWidth) {
  U64 a = 0;
  U64 b = 0;
  if (Form == RANGE_OFFSET_WIDTH && ReadNumber(c, TAG_BIT_OFFSET, &a) && ReadNumber(c, TAG_BIT_WIDTH, &b)) {
    *pOffset = a > 64 ? -1 : static_cast<I64>(a);
    *pWidth = b > 64 ? 0 : static_cast<I64>(b);
    return true;
  }
  if (Form == RANGE_LSB_MSB && ReadNumber(c, TAG_LSB, &a) && ReadNumber(c, TAG_MSB, &b)) {
    *pOffset = a > 64 ? -1 : static_cast<I64>(a);
    *pWidth = b > 64 ? 0 : static_cast<I64>(b) - static_cast<I64>(a) + 1;
    return true;
  }
  QString sRange;
  if (Form != RANGE_TEXT || !ReadText(c, TAG_BIT_RANGE, &sRange)) {
    return false;
  }
  sRange.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
  const qsizetype Colon = sRange.indexOf(QLatin1Char(':'));
  bool OkLow = false;
  bool OkHigh = true;
  const I64 Low = (Colon >= 0 ? sRange.mid(Colon + 1) : sRange).trimmed().toLongLong(&OkLow, 10);
  const I64 High = Colon >= 0 ? sRange.left(Colon).trimmed().toLongLong(&OkHigh, 10) : Low;
  if (OkLow && OkHigh && Low >= 0 && Low <= 64 && High >= 0 && High <= 64) {
    *pOffset = Low;
    *pWidth = High - Low + 1;
  }
  return true;
}

// A field's bit range from the first complete form. Of a derived field, the form that
// the nearest element of the chain uses is tried first (its missing parts from the base),
// so that a field's own lsb and msb replace the base's bitOffset and bitWidth.
void ReadBitRange(const CSvdChildren& c, I64* pOffset, I64* pWidth) {
  static const SVD_TAG s_aaFormTags[NUM_RANGE_FORMS][2] = {
      {TAG_BIT_OFFSET, TAG_BIT_WIDTH}, {TAG_LSB, TAG_MSB}, {TAG_BIT_RANGE, TAG_BIT_RANGE}};
  int First = RANGE_OFFSET_WIDTH;
  int Nearest = -1;
  for (int Form = 0; Form < NUM_RANGE_FORMS; Form++) {
    for (const SVD_TAG Tag : s_aaFormTags[Form]) {
      const int Level = c.Level(Tag);
      if (Level >= 0 && (Nearest < 0 || Level < Nearest)) {
        Nearest = Level;
        First = Form;
      }
    }
  }
  if (ReadBitRangeForm(c, First, pOffset, pWidth)) {
    return;
  }
  for (int Form = 0; Form < NUM_RANGE_FORMS; Form++) {
    if (Form != First && ReadBitRangeForm(c, Form, pOffset, pWidth)) {
      return;
    }
  }
}

// An array element ("dim" present): its count, step and index texts.
struct SVD_ARRAY {
  U64 Count = 0;
  U64 Step = 0;
  QStringList Indexes;
  QString IndexText(U64 i) const {
    return (i < static_cast<U64>(Indexes.size()) && !Indexes[static_cast<qsizetype>(i)].isEmpty())
               ? Indexes[static_cast<qsizetype>(i)]
               : QString::number(i);
  }
};

// What the array test finds: no array to expand (no "dim", or a count or step of 0: the
// element stands once, "%s" left in its names), an array to expand, or one refused.
enum SVD_ARRAY_KIND { ARRAY_NONE, ARRAY_EXPANDED, ARRAY_REFUSED };

// What the registers of one "registers" or "cluster" element are read with.
struct SVD_CONTEXT {
  U64 Offset = 0;         // added to each register's addressOffset
  I64 ArrayElement = -1;  // the element number of the enclosing cluster array, -1 outside one
  int Depth = 0;          // of cluster nesting
  // The register properties that the peripheral and the clusters hand down.
  U64 Size = 0;
  I32 Access = AT_READ_WRITE;
  U64 BaseAddress = 0;  // of the peripheral
};

bool ParseInt(const QString& s, I64* pValue) {
  bool Ok = false;
  *pValue = s.trimmed().toLongLong(&Ok, 0);
  return Ok;
}

int CountItems(const REG_ITEM& Item) {
  int n = 1;
  for (const auto& p : Item.Children) {
    n += CountItems(*p);
  }
  return n;
}

void Append(REG_ITEM* pParent, std::unique_ptr<REG_ITEM> pChild) {
  pChild->pParent = pParent;
  pParent->Children.push_back(std::move(pChild));
}

// An address from a base and an offset, the last address where the sum would wrap.
U64 AddressOf(U64 Base, U64 Offset) {
  U64 Address = 0;
  return __builtin_add_overflow(Base, Offset, &Address) ? ~0ull : Address;
}

QByteArray TrimmedBytes(const char* p, size_t n) { return QByteArray(p, static_cast<qsizetype>(n)).trimmed(); }

// The text of the element's "name" child, trimmed; empty without one.
QByteArray ElementName(const XML_NODE* pNode) {
  const XML_NODE* p = Child(pNode, "name");
  return p ? TrimmedBytes(p->value(), p->value_size()) : QByteArray();
}

bool HasElement(const XML_NODE* pNode, const char* sName) { return Child(pNode, sName) != nullptr; }

using SVD_CONTAINERS = QVarLengthArray<const XML_NODE*, 8>;

// Whether the element's "name" child, trimmed, is sName (compared in place).
bool IsNamed(const XML_NODE* pNode, const QByteArray& sName) {
  const XML_NODE* p = Child(pNode, "name");
  if (!p) {
    return false;
  }
  const char* pStart = p->value();
  const char* pEnd = pStart + p->value_size();
  auto IsBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (pStart < pEnd && IsBlank(*pStart)) {
    pStart++;
  }
  while (pEnd > pStart && IsBlank(pEnd[-1])) {
    pEnd--;
  }
  return pEnd - pStart == sName.size() && memcmp(pStart, sName.constData(), static_cast<size_t>(sName.size())) == 0;
}

// The element of that kind and name among the children of the containers.
const XML_NODE* FindNamed(const SVD_CONTAINERS& Containers, const char* sKind, const QByteArray& sName,
                          const XML_NODE* pExcept = nullptr) {
  for (const XML_NODE* pContainer : Containers) {
    for (XML_NODE* p = Child(pContainer, sKind); p; p = NextSibling(p, sKind)) {
      if (p != pExcept && IsNamed(p, sName)) {
        return p;
      }
    }
  }
  return nullptr;
}

// The elements that hold a peripheral's registers and clusters: every "registers" child.
SVD_CONTAINERS RegisterBlocks(const XML_NODE* pPeriph) {
  SVD_CONTAINERS Blocks;
  for (XML_NODE* p = Child(pPeriph, "registers"); p; p = NextSibling(p, "registers")) {
    Blocks.append(p);
  }
  return Blocks;
}

// The elements whose children share a scope with the element: all register blocks of
// the peripheral for an element of one, else the element's parent.
SVD_CONTAINERS ScopeOf(const XML_NODE* pNode) {
  const XML_NODE* pParent = pNode->parent();
  if (pParent && NameIs(pParent, "registers", false) && pParent->parent()) {
    return RegisterBlocks(pParent->parent());
  }
  SVD_CONTAINERS Scope;
  if (pParent) {
    Scope.append(pParent);
  }
  return Scope;
}

// The nearest enclosing "peripheral" element, null outside one.
const XML_NODE* PeripheralOf(const XML_NODE* pNode) {
  for (const XML_NODE* p = pNode->parent(); p; p = p->parent()) {
    if (p->type() == rapidxml::node_element && NameIs(p, "peripheral", false)) {
      return p;
    }
  }
  return nullptr;
}

// Of a derived cluster, the element whose registers and clusters are read: the first of
// the chain that has any.
const XML_NODE* ClusterContent(const SVD_CHAIN& Chain) {
  for (const XML_NODE* p : Chain) {
    if (HasElement(p, "register") || HasElement(p, "cluster")) {
      return p;
    }
  }
  return Chain[0];
}

class CSvdReader {
public:
  CSvdReader(REG_TABLES* pTables, const QString& sPath, XML_PARTED_DOCUMENT* pDoc)
      : m_pT(pTables), m_sPath(sPath), m_pDoc(pDoc) {}

  void ReadDevice(XML_NODE* pRoot, bool IsCpuRoot);
  void ReadCpu(XML_NODE* pRoot);

private:
  // A peripheral parsed apart from the one being read, for derivations that name it.
  struct SIDE_PART {
    std::unique_ptr<XML_DOCUMENT> pDoc;
    const XML_NODE* pWhole = nullptr;
  };

  U64 CoreBits() const { return m_pT->CoreRegBits; }
  void Warn(const QString& sText);
  void Note(const XML_NODE* pNode, const QString& sText);
  bool Reserve(U64 NumItems);
  SVD_ARRAY_KIND ReadArray(const CSvdChildren& c, const QString& sName, const U64* pStart, SVD_ARRAY* pArray);
  SVD_CHAIN ChainOf(const XML_NODE* pNode, const char* sKind);
  const XML_NODE* FindBase(const XML_NODE* pNode, const char* sKind, const QByteArray& sBase);
  const XML_NODE* FindByPath(const QList<QByteArray>& Parts, const char* sKind, const XML_NODE* pPeriph);
  const XML_NODE* WholePeripheral(const QByteArray& sName);
  void IndexPeripherals();
  void ReadContainer(REG_ITEM* pItem, const CSvdChildren& c, bool WithRegisters);
  void ReadRegisters(REG_ITEM* pContainer, const XML_NODE* pNode, const SVD_CONTEXT& Context);
  void ReadCluster(REG_ITEM* pContainer, const XML_NODE* pNode, const SVD_CONTEXT& Context, U64* pClusterOffset);
  void ReadRegister(REG_ITEM* pReg, const CSvdChildren& c);
  void ReadFields(REG_ITEM* pReg, const CSvdChildren& c);
  void ReadField(REG_ITEM* pReg, const XML_NODE* pNode);
  bool AddField(REG_ITEM* pReg, std::unique_ptr<REG_ITEM> pField, I64 Offset, I64 Width);
  void AddRegister(REG_ITEM* pContainer, std::unique_ptr<REG_ITEM> pReg);
  void ReadPeripheral(REG_ITEM* pPeriph, const XML_NODE* pNode);
  void FilePeripherals(REG_ITEM* pContainer, std::unique_ptr<REG_ITEM> pPeriph, const XML_NODE* pNode,
                       bool IsDerived);
  void FilePeripheral(REG_ITEM* pContainer, std::unique_ptr<REG_ITEM> pPeriph, bool IsDerived);
  void Tidy(REG_ITEM* pContainer);
  std::unique_ptr<REG_ITEM> NewItem(I32 Kind, const QString& sName = QString());

  REG_TABLES* m_pT;
  QString m_sPath;
  XML_PARTED_DOCUMENT* m_pDoc;  // the peripherals' contents are parsed one at a time
  CSvdTexts m_Texts;
  int m_NumWarnings = 0;
  int m_NumNotes = 0;
  U64 m_NumSteps = 0;
  U64 m_NumFileItems = 0;
  bool m_IsFull = false;
  // The peripheral being read: its element in the outline and parsed whole.
  const XML_NODE* m_pPeriphs = nullptr;
  const XML_NODE* m_pOutline = nullptr;
  const XML_NODE* m_pWhole = nullptr;
  // The bases found for derived elements of the peripheral being read, and the elements
  // noted in the log file (both by element, so emptied with each peripheral).
  QHash<const XML_NODE*, const XML_NODE*> m_Bases;
  QSet<const XML_NODE*> m_Noted;
  // The file's peripherals by name (made when a derivation names one), and those parsed apart.
  QHash<QByteArray, const XML_NODE*> m_PeriphsByName;
  bool m_IsIndexed = false;
  std::unordered_map<const XML_NODE*, SIDE_PART> m_SideParts;
};

void CSvdReader::Warn(const QString& sText) {
  if (++m_NumWarnings <= MAX_WARNINGS_PER_FILE) {
    LogWarning(m_sPath + QLatin1String(": ") + sText);
  } else if (m_NumWarnings == MAX_WARNINGS_PER_FILE + 1) {
    LogWarning(m_sPath + QLatin1String(": further problems are not reported"));
  }
}

// One line in the log file per element (an element read again, in a cluster array, is
// noted once), and a bounded number per file.
void CSvdReader::Note(const XML_NODE* pNode, const QString& sText) {
  if (m_Noted.contains(pNode)) {
    return;
  }
  m_Noted.insert(pNode);
  if (++m_NumNotes <= MAX_NOTES_PER_FILE) {
    LogToFileOnly(m_sPath + QLatin1String(": ") + sText);
  } else if (m_NumNotes == MAX_NOTES_PER_FILE + 1) {
    LogToFileOnly(m_sPath + QLatin1String(": further problems are not noted"));
  }
}

// Counts new items against the limits of the tree and of the file: false (with one
// warning) once one is reached.
bool CSvdReader::Reserve(U64 NumItems) {
  const bool IsFileFull = m_NumFileItems + NumItems > SVD_MAX_FILE_ITEMS;
  if (m_IsFull || IsFileFull || m_pT->NumItems + NumItems > SVD_MAX_ITEMS || ++m_NumSteps > SVD_MAX_ITEMS) {
    if (!m_IsFull) {
      m_IsFull = true;
      LogWarning(m_sPath + QStringLiteral(": more than %1 register items; the rest is skipped")
                               .arg(IsFileFull ? SVD_MAX_FILE_ITEMS : SVD_MAX_ITEMS));
    }
    return false;
  }
  m_pT->NumItems += NumItems;
  m_NumFileItems += NumItems;
  return true;
}

std::unique_ptr<REG_ITEM> CSvdReader::NewItem(I32 Kind, const QString& sName) {
  auto p = std::make_unique<REG_ITEM>();
  p->Kind = Kind;
  p->Name = sName;
  p->Size = CoreBits();
  return p;
}

// The array test. pStart: the address of element 0 (null for a field), whose last
// element must not lie past the end of the core's address space.
SVD_ARRAY_KIND CSvdReader::ReadArray(const CSvdChildren& c, const QString& sName, const U64* pStart,
                                     SVD_ARRAY* pArray) {
  if (!c.GetExact(TAG_DIM)) {
    return ARRAY_NONE;
  }
  ReadNumber(c, TAG_DIM, &pArray->Count);
  ReadNumber(c, TAG_DIM_INCREMENT, &pArray->Step);
  if (pArray->Count == 0 || pArray->Step == 0) {
    return ARRAY_NONE;
  }
  if (pArray->Count > SVD_MAX_ARRAY_ELEMENTS) {
    Note(c.Node(), QStringLiteral("array \"%1\" has %2 elements, more than %3; it is skipped")
                       .arg(sName)
                       .arg(pArray->Count)
                       .arg(SVD_MAX_ARRAY_ELEMENTS));
    return ARRAY_REFUSED;
  }
  U64 Span = 0;
  U64 Last = 0;
  const U64 MaxAddress = CoreBits() <= 32 ? 0xFFFFFFFFull : ~0ull;
  if (pStart && (__builtin_mul_overflow(pArray->Step, pArray->Count - 1, &Span) ||
                 __builtin_add_overflow(*pStart, Span, &Last) || Last > MaxAddress)) {
    Note(c.Node(), QStringLiteral("array \"%1\" of %2 elements %3 apart passes the end of the address space; "
                                  "it is skipped")
                       .arg(sName)
                       .arg(pArray->Count)
                       .arg(pArray->Step));
    return ARRAY_REFUSED;
  }
  QString sIndex;
  ReadText(c, TAG_DIM_INDEX, &sIndex);
  const qsizetype Dash = sIndex.indexOf(QLatin1Char('-'));
  I64 First = 0;
  I64 LastIndex = 0;
  if (Dash >= 0 && ParseInt(sIndex.left(Dash), &First) && ParseInt(sIndex.mid(Dash + 1), &LastIndex)) {
    // The range may end at the largest index: the count stops before it could wrap.
    for (I64 i = First; i <= LastIndex && static_cast<U64>(pArray->Indexes.size()) < pArray->Count; i++) {
      pArray->Indexes.append(QString::number(i));
      if (i == LastIndex) {
        break;
      }
    }
  } else if (!sIndex.isEmpty()) {
    pArray->Indexes = sIndex.split(QLatin1Char(','));
  }
  return ARRAY_EXPANDED;
}

// The element and the elements it derives from. A base that cannot be found, or one that
// leads back into the chain, ends the chain with a line in the log file.
SVD_CHAIN CSvdReader::ChainOf(const XML_NODE* pNode, const char* sKind) {
  SVD_CHAIN Chain;
  Chain.append(pNode);
  for (const XML_NODE* p = pNode; Chain.size() < MAX_DERIVATION_DEPTH;) {
    const rapidxml::xml_attribute<char>* pAttr = p->first_attribute("derivedFrom");
    if (!pAttr) {
      break;
    }
    const QByteArray sBase = TrimmedBytes(pAttr->value(), pAttr->value_size());
    const XML_NODE* pBase = FindBase(p, sKind, sBase);
    if (!pBase || Chain.contains(pBase)) {
      Note(p, QStringLiteral("%1 \"%2\" derives from \"%3\", %4; it is read without it")
                  .arg(QLatin1String(sKind), QString::fromUtf8(ElementName(p)), QString::fromUtf8(sBase),
                       pBase ? QStringLiteral("which derives from it") : QStringLiteral("which is not found")));
      break;
    }
    Chain.append(pBase);
    p = pBase;
  }
  return Chain;
}

// The element a derived one names: a plain name within its own scope, or a path of names
// from a peripheral ("UART0.CR", "DMA.CH.CTRL", "GPIOA.MODER.MODE0"), or from the element's
// own peripheral when the path's first name is no peripheral of the file.
const XML_NODE* CSvdReader::FindBase(const XML_NODE* pNode, const char* sKind, const QByteArray& sBase) {
  const auto it = m_Bases.constFind(pNode);
  if (it != m_Bases.constEnd()) {
    return *it;
  }
  const XML_NODE* pBase = nullptr;
  if (!sBase.contains('.')) {
    pBase = sBase.isEmpty() ? nullptr : FindNamed(ScopeOf(pNode), sKind, sBase, pNode);
  } else {
    const QList<QByteArray> Parts = sBase.split('.');
    const XML_NODE* pPeriph = WholePeripheral(Parts[0]);
    pBase = pPeriph ? FindByPath(Parts.mid(1), sKind, pPeriph) : nullptr;
    const XML_NODE* pOwn = PeripheralOf(pNode);
    if (!pBase && pOwn) {
      pBase = FindByPath(Parts, sKind, pOwn);
    }
  }
  m_Bases.insert(pNode, pBase);
  return pBase;
}

// Follows the names from the peripheral's registers down through clusters and registers
// (a register's fields for the last name of a field); a peripheral without registers of
// its own is searched in the peripheral it derives from.
const XML_NODE* CSvdReader::FindByPath(const QList<QByteArray>& Parts, const char* sKind, const XML_NODE* pPeriph) {
  SVD_CONTAINERS Scope = RegisterBlocks(pPeriph);
  for (int Depth = 0; Scope.isEmpty() && Depth < MAX_DERIVATION_DEPTH; Depth++) {
    const rapidxml::xml_attribute<char>* pAttr = pPeriph->first_attribute("derivedFrom");
    pPeriph = pAttr ? WholePeripheral(TrimmedBytes(pAttr->value(), pAttr->value_size())) : nullptr;
    if (!pPeriph) {
      return nullptr;
    }
    Scope = RegisterBlocks(pPeriph);
  }
  for (qsizetype i = 0; i + 1 < Parts.size(); i++) {
    if (const XML_NODE* pCluster = FindNamed(Scope, "cluster", Parts[i])) {
      Scope = {pCluster};
    } else if (const XML_NODE* pReg = FindNamed(Scope, "register", Parts[i])) {
      const XML_NODE* pFields = Child(pReg, "fields");
      if (!pFields) {
        return nullptr;
      }
      Scope = {pFields};
    } else {
      return nullptr;
    }
  }
  return Parts.isEmpty() ? nullptr : FindNamed(Scope, sKind, Parts.last());
}

// The peripheral of that name parsed whole: the one being read, or one parsed apart
// (kept while the file is read); null when the file has none of that name.
const XML_NODE* CSvdReader::WholePeripheral(const QByteArray& sName) {
  if (!m_IsIndexed) {
    IndexPeripherals();
  }
  const XML_NODE* pOutline = m_PeriphsByName.value(sName);
  if (!pOutline) {
    return nullptr;
  }
  if (pOutline == m_pOutline) {
    return m_pWhole;
  }
  SIDE_PART& Part = m_SideParts[pOutline];
  if (!Part.pDoc) {
    Part.pDoc = std::make_unique<XML_DOCUMENT>();
    Part.pWhole = XML_ParseWholeElementInto(m_pDoc, const_cast<XML_NODE*>(pOutline), Part.pDoc.get());
  }
  return Part.pWhole;
}

// The names of the file's peripherals (each parsed apart once; the last of a name wins).
void CSvdReader::IndexPeripherals() {
  m_IsIndexed = true;
  for (XML_NODE* p = m_pPeriphs ? Child(m_pPeriphs, "peripheral") : nullptr; p; p = NextSibling(p, "peripheral")) {
    if (p == m_pOutline) {
      m_PeriphsByName.insert(ElementName(m_pWhole), p);
      continue;
    }
    XML_DOCUMENT Doc;
    if (const XML_NODE* pWhole = XML_ParseWholeElementInto(m_pDoc, p, &Doc)) {
      m_PeriphsByName.insert(ElementName(pWhole), p);
    }
  }
}

void CSvdReader::ReadContainer(REG_ITEM* pItem, const CSvdChildren& c, bool WithRegisters) {
  ReadText(c, TAG_NAME, &pItem->Name, &m_Texts);
  ReadText(c, TAG_DESCRIPTION, &pItem->Description, &m_Texts, true);
  ReadAccess(c, &pItem->Access);
  ReadType(c, &pItem->BaseType);
  ReadNumber(c, TAG_SIZE, &pItem->Size);
  pItem->IsCpuModeItem = ReadFlag(c, TAG_IS_CPU_MODE_ITEM) ? 1 : 0;
  const XML_NODE* pRegs = WithRegisters ? c.Get(TAG_REGISTERS) : nullptr;
  if (pRegs) {
    for (const auto& p : pItem->Children) {
      m_pT->Forget(p.get());
    }
    pItem->Children.clear();
    // Every "registers" element, in document order.
    SVD_CONTEXT Context;
    Context.Size = pItem->Size;
    Context.Access = pItem->Access;
    Context.BaseAddress = pItem->BaseAddress;
    for (const XML_NODE* p = pRegs; p && !m_IsFull; p = NextSibling(p, "registers")) {
      ReadRegisters(pItem, p, Context);
    }
  }
}

void CSvdReader::ReadRegisters(REG_ITEM* pContainer, const XML_NODE* pNode, const SVD_CONTEXT& Context) {
  // Every visit counts, so that nested empty cluster arrays end too.
  if (!Reserve(0)) {
    return;
  }
  for (XML_NODE* p = Child(pNode, "register"); p && !m_IsFull; p = NextSibling(p, "register")) {
    auto pReg = NewItem(RIT_REGISTER, pContainer->Name);
    pReg->Description = pContainer->Description;
    pReg->BaseType = pContainer->BaseType;
    pReg->Access = Context.Access;
    pReg->Size = Context.Size == 0 ? CoreBits() : Context.Size;
    pReg->WriteConstraint = REG_DefaultConstraint(pReg->Size, CoreBits());
    const CSvdChildren Children(ChainOf(p, "register"));
    ReadRegister(pReg.get(), Children);
    pReg->AddressOffset += Context.Offset;
    if (Context.ArrayElement >= 0) {
      pReg->Name += QLatin1Char('_') + QString::number(Context.ArrayElement);
    }
    SVD_ARRAY Array;
    const U64 Start = AddressOf(Context.BaseAddress, pReg->AddressOffset);
    const SVD_ARRAY_KIND Kind = ReadArray(Children, pReg->Name, &Start, &Array);
    if (Kind == ARRAY_EXPANDED) {
      const U64 NumPerElement = static_cast<U64>(CountItems(*pReg));
      for (U64 i = 0; i < Array.Count && Reserve(NumPerElement); i++) {
        auto pElem = REG_CopyItem(*pReg);
        const QString sIndex = Array.IndexText(i);
        pElem->Name.replace(QLatin1String("%s"), sIndex);
        if (pElem->pNames) {
          pElem->pNames->DisplayName.replace(QLatin1String("%s"), sIndex);
        }
        pElem->AddressOffset += Array.Step * i;
        AddRegister(pContainer, std::move(pElem));
      }
    } else if (Kind == ARRAY_NONE && Reserve(1)) {
      AddRegister(pContainer, std::move(pReg));
    }
  }
  U64 ClusterOffset = 0;
  for (XML_NODE* p = Child(pNode, "cluster"); p && !m_IsFull; p = NextSibling(p, "cluster")) {
    ReadCluster(pContainer, p, Context, &ClusterOffset);
  }
}

// A cluster makes no item: its registers are read into the container, at the cluster's
// offset, with the size and access it sets for them.
void CSvdReader::ReadCluster(REG_ITEM* pContainer, const XML_NODE* pNode, const SVD_CONTEXT& Context,
                             U64* pClusterOffset) {
  const SVD_CHAIN Chain = ChainOf(pNode, "cluster");
  const CSvdChildren Children(Chain);
  U64 v = 0;
  if (ReadNumber(Children, TAG_ADDRESS_OFFSET, &v)) {
    *pClusterOffset = Context.Offset + v;
  }
  if (Context.Depth >= MAX_CLUSTER_DEPTH) {
    Warn(QStringLiteral("clusters nested deeper than %1 levels are skipped").arg(MAX_CLUSTER_DEPTH));
    return;
  }
  SVD_CONTEXT Inner = Context;
  Inner.Depth++;
  Inner.ArrayElement = -1;
  Inner.Offset = *pClusterOffset;
  ReadNumber(Children, TAG_SIZE, &Inner.Size);
  ReadAccess(Children, &Inner.Access);
  const XML_NODE* pContent = ClusterContent(Chain);
  QString sName;
  ReadText(Children, TAG_NAME, &sName);
  SVD_ARRAY Array;
  const U64 Start = AddressOf(Context.BaseAddress, *pClusterOffset);
  const SVD_ARRAY_KIND Kind = ReadArray(Children, sName, &Start, &Array);
  if (Kind == ARRAY_EXPANDED) {
    for (U64 i = 0; i < Array.Count && !m_IsFull; i++) {
      Inner.Offset = *pClusterOffset + Array.Step * i;
      Inner.ArrayElement = static_cast<I64>(i);
      ReadRegisters(pContainer, pContent, Inner);
    }
  } else if (Kind == ARRAY_NONE) {
    ReadRegisters(pContainer, pContent, Inner);
  }
}

void CSvdReader::ReadRegister(REG_ITEM* pReg, const CSvdChildren& c) {
  ReadContainer(pReg, c, false);
  pReg->WriteConstraint = ReadConstraint(c, pReg->Size, CoreBits());
  ReadReadAction(c, &pReg->ReadAction);
  ReadModifiedWriteValues(c, &pReg->ModifiedWriteValues);
  ReadName(c, TAG_DISPLAY_NAME, pReg, &REG_NAMES::DisplayName, &m_Texts);
  ReadName(c, TAG_GROUP_NAME, pReg, &REG_NAMES::GroupName, &m_Texts);
  ReadFields(pReg, c);
  ReadNumber(c, TAG_ADDRESS_OFFSET, &pReg->AddressOffset);
  ReadName(c, TAG_ALIAS_NAME, pReg, &REG_NAMES::AliasName);
  if (const XML_NODE* pIndex = c.Get(TAG_INDEX)) {
    bool Ok = false;
    const U64 v = RawText(pIndex).trimmed().toULongLong(&Ok, 0);
    pReg->Index = (Ok && v <= 0xFFFFFFFFull) ? static_cast<I32>(static_cast<U32>(v)) : 0;
  }
  ReadName(c, TAG_ID, pReg, &REG_NAMES::Id);
  // The span covered by the fields.
  const U64 Size = std::min<U64>(pReg->Size, 64);
  U32 Low = 63;
  U32 High = 0;
  for (const auto& p : pReg->Children) {
    Low = std::min<U32>(Low, p->BitOffset);
    High = std::max<U32>(High, p->BitOffset + p->BitWidth - 1u);
  }
  if (pReg->Children.empty() || High < Low) {
    pReg->FieldLowBit = 0;
    pReg->FieldWidth = static_cast<U8>(Size);
  } else {
    pReg->FieldLowBit = static_cast<U8>(Low);
    pReg->FieldWidth = static_cast<U8>(High - Low + 1);
  }
  pReg->FieldMask = REG_MakeMask(pReg->FieldWidth, pReg->FieldLowBit);
}

void CSvdReader::ReadFields(REG_ITEM* pReg, const CSvdChildren& c) {
  const XML_NODE* pFields = c.Get(TAG_FIELDS);
  if (!pFields) {
    return;
  }
  pReg->Children.clear();  // copied from the container, never entered
  XML_NODE* pFirst = Child(pFields, "field");
  size_t NumFields = 0;
  for (XML_NODE* p = pFirst; p; p = NextSibling(p, "field")) {
    NumFields++;
  }
  pReg->Children.reserve(NumFields);  // one element each where no field is an array
  for (XML_NODE* p = pFirst; p && !m_IsFull; p = NextSibling(p, "field")) {
    ReadField(pReg, p);
  }
}

void CSvdReader::ReadField(REG_ITEM* pReg, const XML_NODE* pNode) {
  auto pField = std::make_unique<REG_ITEM>();
  pField->Kind = RIT_FIELD;
  pField->Access = pReg->Access;
  pField->ReadAction = pReg->ReadAction;
  pField->ModifiedWriteValues = pReg->ModifiedWriteValues;
  pField->WriteConstraint = pReg->WriteConstraint;
  const SVD_CHAIN Chain = ChainOf(pNode, "field");
  const CSvdChildren c(Chain);
  ReadText(c, TAG_NAME, &pField->Name, &m_Texts);
  ReadText(c, TAG_DESCRIPTION, &pField->Description, &m_Texts, true);
  ReadAccess(c, &pField->Access);
  ReadType(c, &pField->BaseType);
  I64 Offset = -1;
  I64 Width = 0;
  ReadBitRange(c, &Offset, &Width);
  if (const XML_NODE* pEnums = c.Get(TAG_ENUMERATED_VALUES)) {
    U64 Value = 0;
    REG_ENUM_VALUE e;
    for (XML_NODE* p = Child(pEnums, "enumeratedValue"); p; p = NextSibling(p, "enumeratedValue")) {
      const CSvdChildren Enum(p);
      ReadText(Enum, TAG_NAME, &e.Name, &m_Texts);
      ReadText(Enum, TAG_DESCRIPTION, &e.Description, &m_Texts, true);
      ReadNumber(Enum, TAG_VALUE, &Value);
      pField->EnumValues.insert(Value, e);
    }
  }
  const U64 ConstraintBits = Width > 0 ? static_cast<U64>(Width) : 0;
  pField->WriteConstraint = ReadConstraint(c, ConstraintBits, CoreBits());
  ReadReadAction(c, &pField->ReadAction);
  ReadModifiedWriteValues(c, &pField->ModifiedWriteValues);
  SVD_ARRAY Array;
  const SVD_ARRAY_KIND Kind = ReadArray(c, pField->Name, nullptr, &Array);
  if (Kind == ARRAY_EXPANDED) {
    for (U64 i = 0; i < Array.Count; i++) {
      auto pElem = REG_CopyItem(*pField);
      pElem->Name.replace(QLatin1String("%s"), Array.IndexText(i));
      if (!AddField(pReg, std::move(pElem), Offset + static_cast<I64>(Array.Step * i), Width)) {
        break;
      }
    }
  } else if (Kind == ARRAY_NONE) {
    AddField(pReg, std::move(pField), Offset, Width);
  }
}

// Only fields that lie within 64 bits are kept.
bool CSvdReader::AddField(REG_ITEM* pReg, std::unique_ptr<REG_ITEM> pField, I64 Offset, I64 Width) {
  if (Offset < 0 || Width < 1 || Offset + Width > 64) {
    Warn(QStringLiteral("field \"%1\" of register \"%2\" has no valid bit range; it is skipped")
             .arg(pField->Name, pReg->Name));
    return false;
  }
  if (!Reserve(1)) {
    return false;
  }
  pField->BitOffset = static_cast<U8>(Offset);
  pField->BitWidth = static_cast<U8>(Width);
  pField->Mask = REG_MakeMask(static_cast<U32>(Width), static_cast<U32>(Offset));
  Append(pReg, std::move(pField));
  return true;
}

// A register with a group name files into the register group of that name
// below the container (made when missing).
void CSvdReader::AddRegister(REG_ITEM* pContainer, std::unique_ptr<REG_ITEM> pReg) {
  if (!pReg->GroupName().isEmpty()) {
    REG_ITEM* pGroup = nullptr;
    for (const auto& p : pContainer->Children) {
      if (p->Kind == RIT_REG_GROUP && p->Name == pReg->GroupName()) {
        pGroup = p.get();
        break;
      }
    }
    if (!pGroup) {
      auto pNew = NewItem(RIT_REG_GROUP, pReg->GroupName());
      m_pT->NumItems++;
      pGroup = pNew.get();
      Append(pContainer, std::move(pNew));
    }
    pContainer = pGroup;
  }
  REG_ITEM* p = pReg.get();
  Append(pContainer, std::move(pReg));
  m_pT->Enter(p);
  const bool IsCore = pContainer->Kind == RIT_CPU_GROUP ||
                      (pContainer->Kind == RIT_REG_GROUP && pContainer->pParent &&
                       pContainer->pParent->Kind == RIT_CPU_GROUP);
  if (IsCore && p->Id().isEmpty() && p->Index >= 0 && !m_pT->CoreRegs.contains(p->Index, p)) {
    m_pT->CoreRegs.insert(p->Index, p);
  }
}

void CSvdReader::ReadPeripheral(REG_ITEM* pPeriph, const XML_NODE* pNode) {
  const CSvdChildren c(pNode);
  // The base address first: the register arrays are checked against it.
  ReadName(c, TAG_GROUP_NAME, pPeriph, &REG_NAMES::GroupName);
  ReadNumber(c, TAG_BASE_ADDRESS, &pPeriph->BaseAddress);
  ReadContainer(pPeriph, c, true);
}

// A peripheral array files one peripheral per element, each its own copy at its own base
// address; the first element is the peripheral read, whose registers are in the tables.
void CSvdReader::FilePeripherals(REG_ITEM* pContainer, std::unique_ptr<REG_ITEM> pPeriph, const XML_NODE* pNode,
                                 bool IsDerived) {
  SVD_ARRAY Array;
  const SVD_ARRAY_KIND Kind = ReadArray(CSvdChildren(pNode), pPeriph->Name, &pPeriph->BaseAddress, &Array);
  if (Kind == ARRAY_REFUSED) {
    m_pT->Forget(pPeriph.get());
    return;
  }
  if (Kind == ARRAY_NONE) {
    FilePeripheral(pContainer, std::move(pPeriph), IsDerived);
    return;
  }
  const QString sName = pPeriph->Name;
  const U64 BaseAddress = pPeriph->BaseAddress;
  const U64 NumPerElement = static_cast<U64>(CountItems(*pPeriph));
  std::vector<std::unique_ptr<REG_ITEM>> Elements;
  Elements.push_back(std::move(pPeriph));
  for (U64 i = 1; i < Array.Count && Reserve(NumPerElement); i++) {
    Elements.push_back(REG_CopyItem(*Elements[0]));
  }
  for (size_t i = 0; i < Elements.size(); i++) {
    Elements[i]->Name = QString(sName).replace(QLatin1String("%s"), Array.IndexText(i));
    Elements[i]->BaseAddress = BaseAddress + Array.Step * i;
    FilePeripheral(pContainer, std::move(Elements[i]), IsDerived);
  }
}

void CSvdReader::FilePeripheral(REG_ITEM* pContainer, std::unique_ptr<REG_ITEM> pPeriph, bool IsDerived) {
  REG_ITEM* p = pPeriph.get();
  if (IsDerived) {
    m_pT->Enter(p);
  } else {
    m_pT->EnterReplacing(p);
  }
  REG_ITEM* pGroup = m_pT->Find(RIT_PERIPH_GROUP, p->GroupName());
  if (!pGroup) {
    auto pNew = NewItem(RIT_PERIPH_GROUP, p->GroupName());
    pGroup = pNew.get();
    m_pT->EnterReplacing(pGroup);
    Append(pContainer, std::move(pNew));
  }
  Append(pGroup, std::move(pPeriph));
}

// Groups of one member and the unnamed group dissolve into single
// peripherals; both lists are sorted by name, the last of equal names kept.
void CSvdReader::Tidy(REG_ITEM* pContainer) {
  std::vector<std::unique_ptr<REG_ITEM>> Groups;
  std::vector<std::unique_ptr<REG_ITEM>> Singles;
  std::vector<std::unique_ptr<REG_ITEM>> Old = std::move(pContainer->Children);
  pContainer->Children.clear();
  for (auto& p : Old) {
    if (p->Kind == RIT_PERIPH_GROUP && (p->Children.size() == 1 || p->Name.isEmpty())) {
      m_pT->Items[RIT_PERIPH_GROUP].remove(p->Name, p.get());
      for (auto& pMember : p->Children) {
        Singles.push_back(std::move(pMember));
      }
    } else if (p->Kind == RIT_PERIPH_GROUP) {
      Groups.push_back(std::move(p));
    } else if (p->Kind == RIT_PERIPHERAL) {
      Singles.push_back(std::move(p));
    } else {
      m_pT->Forget(p.get());
    }
  }
  auto Keep = [this, pContainer](std::vector<std::unique_ptr<REG_ITEM>>* pList) {
    std::stable_sort(pList->begin(), pList->end(), [](const auto& a, const auto& b) { return a->Name < b->Name; });
    for (size_t i = 0; i < pList->size(); i++) {
      auto& p = (*pList)[i];
      const bool IsShadowed = i + 1 < pList->size() && (*pList)[i + 1]->Name == p->Name;
      if (p->Name.isEmpty() || IsShadowed) {
        m_pT->Forget(p.get());
      } else {
        Append(pContainer, std::move(p));
      }
    }
  };
  Keep(&Groups);
  Keep(&Singles);
}

void CSvdReader::ReadDevice(XML_NODE* pRoot, bool IsCpuRoot) {
  REG_ITEM* pDevice = nullptr;
  REG_ITEM* pContainer = nullptr;
  XML_NODE* pHolder = nullptr;
  if (!IsCpuRoot) {
    auto pNew = NewItem(RIT_DEVICE, QStringLiteral("device"));
    ReadContainer(pNew.get(), CSvdChildren(pRoot), true);
    pDevice = pNew.get();
    m_pT->Items[RIT_DEVICE].replace(QStringLiteral("device"), pDevice);
    m_pT->Devices.push_back(std::move(pNew));
    if (m_pT->Items.value(RIT_PERIPH_ROOT).isEmpty()) {
      auto pRootItem = NewItem(RIT_PERIPH_ROOT, QStringLiteral("Peripherals"));
      pRootItem->Description = QStringLiteral("Memory-Mapped Registers");
      m_pT->EnterReplacing(pRootItem.get());
      m_pT->TopItems.push_back(std::move(pRootItem));
    }
    pContainer = m_pT->Find(RIT_PERIPH_ROOT, QStringLiteral("Peripherals"));
    if (!pContainer) {
      LogWarning(QStringLiteral("failed to retrieve SVD file peripheral root node"));
      return;
    }
    pHolder = pRoot;
  } else {
    pContainer = m_pT->Find(RIT_CPU_GROUP, QStringLiteral("Peripherals"));
    if (!pContainer) {
      LogToFileOnly(QStringLiteral("this SVD file does not seem to contain a CPU peripherals group"));
      return;
    }
    const XML_NODE* pGroups = Child(pRoot, "groups");
    pHolder = pGroups ? LastChildElement(pGroups) : nullptr;
  }
  const XML_NODE* pPeriphs = pHolder ? Child(pHolder, "peripherals") : nullptr;
  m_pPeriphs = pPeriphs;
  for (int Pass = 0; Pass < 2 && pPeriphs; Pass++) {
    for (XML_NODE* p = Child(pPeriphs, "peripheral"); p && !m_IsFull; p = NextSibling(p, "peripheral")) {
      const rapidxml::xml_attribute<char>* pDerived = p->first_attribute("derivedFrom");
      if ((Pass == 1) != (pDerived != nullptr)) {
        continue;
      }
      std::unique_ptr<REG_ITEM> pPeriph;
      if (pDerived) {
        const REG_ITEM* pBase = m_pT->Find(
            RIT_PERIPHERAL, QString::fromUtf8(pDerived->value(), static_cast<qsizetype>(pDerived->value_size())));
        if (!pBase || !Reserve(static_cast<U64>(CountItems(*pBase)))) {
          continue;
        }
        pPeriph = REG_CopyItem(*pBase);
      } else if (!Reserve(pDevice ? static_cast<U64>(CountItems(*pDevice)) : 1)) {
        continue;
      } else if (pDevice) {
        pPeriph = REG_CopyItem(*pDevice);
        pPeriph->Size = pPeriph->Size == 0 ? CoreBits() : pPeriph->Size;
      } else {
        pPeriph = NewItem(RIT_PERIPHERAL);
      }
      pPeriph->Kind = RIT_PERIPHERAL;
      if (!pDerived) {
        if (pPeriph->pNames) {
          pPeriph->pNames->GroupName.clear();
        }
        pPeriph->BaseAddress = 0;
      }
      const XML_NODE* pWhole = XML_GetWholeElement(m_pDoc, p);
      if (!pWhole) {
        continue;
      }
      // The elements of the last peripheral may share their addresses with this one's.
      m_Bases.clear();
      m_Noted.clear();
      m_pOutline = p;
      m_pWhole = pWhole;
      ReadPeripheral(pPeriph.get(), pWhole);
      FilePeripherals(pContainer, std::move(pPeriph), pWhole, pDerived != nullptr);
    }
  }
  m_pOutline = nullptr;
  m_pWhole = nullptr;
  Tidy(pContainer);
  m_pT->Files.insert(m_sPath.toLower(), IsCpuRoot ? 0 : 1);
}

void CSvdReader::ReadCpu(XML_NODE* pRoot) {
  REG_ITEM* pCpu = m_pT->Find(RIT_CPU_ROOT, QStringLiteral("CPU"));
  if (!pCpu) {
    auto pNew = NewItem(RIT_CPU_ROOT, QStringLiteral("CPU"));
    pNew->Description = QStringLiteral("CPU Registers");
    pCpu = pNew.get();
    m_pT->EnterReplacing(pCpu);
    m_pT->TopItems.insert(m_pT->TopItems.begin(), std::move(pNew));
  }
  if (const XML_NODE* pGroups = Child(pRoot, "groups")) {
    for (XML_NODE* p = Child(pGroups, "group"); p && !m_IsFull; p = NextSibling(p, "group")) {
      if (p->first_attribute("derivedFrom") || !Reserve(1)) {
        continue;
      }
      auto pGroup = NewItem(RIT_CPU_GROUP);
      // The registers find their group (and so the core index) through the parent.
      pGroup->pParent = pCpu;
      ReadContainer(pGroup.get(), CSvdChildren(p), true);
      m_pT->Enter(pGroup.get());
      Append(pCpu, std::move(pGroup));
    }
  }
  m_pT->Files.insert(m_sPath.toLower(), 0);
}

// Parses the file, the contents of the device's peripherals when they are read; null
// (with the reason logged) when it cannot be read.
XML_NODE* OpenSvd(XML_PARTED_DOCUMENT* pDoc, const QString& sPath) {
  if (QFileInfo(sPath).size() < 10) {
    LogToFileOnly(QStringLiteral("not an SVD file: file size too small"));
    return nullptr;
  }
  XML_ParseFileInParts(pDoc, sPath, "peripherals", "peripheral");
  for (XML_NODE* p = pDoc->Outline.Doc.first_node(); p; p = p->next_sibling()) {
    if (p->type() == rapidxml::node_element) {
      return p;
    }
  }
  return nullptr;
}

}  // namespace

bool SvdParseNumber(const QString& sText, U64* pValue) {
  QString s = sText.trimmed();
  s.remove(QLatin1Char('+'));
  U64 Scale = 1;
  if (!s.isEmpty()) {
    static const struct {
      char c;
      U64 Scale;
    } s_aScales[] = {{'k', 1000ull}, {'m', 1000000ull}, {'g', 1000000000ull}, {'t', 1000000000000ull}};
    const QChar Last = s.back().toLower();
    for (const auto& e : s_aScales) {
      if (Last == QLatin1Char(e.c)) {
        Scale = e.Scale;
        s.chop(1);
      }
    }
  }
  bool Ok = false;
  U64 v = 0;
  if (s.startsWith(QLatin1Char('#'))) {
    v = s.mid(1).toULongLong(&Ok, 2);
  }
  if (!Ok) {
    v = s.toULongLong(&Ok, 0);
  }
  if (!Ok || (Scale > 1 && v > ~0ull / Scale)) {
    return false;
  }
  *pValue = v * Scale;
  return true;
}

bool SvdParseNumber(const char* pText, size_t Size, U64* pValue) {
  return ParsePlainNumber(pText, Size, pValue) ||
         SvdParseNumber(QString::fromUtf8(pText, static_cast<qsizetype>(Size)), pValue);
}

namespace {

void ReadDeviceRoot(REG_TABLES* pTables, const QString& sPath, XML_PARTED_DOCUMENT* pDoc, XML_NODE* pRoot) {
  CSvdReader Reader(pTables, sPath, pDoc);
  if (NameIs(pRoot, "device", false)) {
    Reader.ReadDevice(pRoot, false);
  } else if (NameIs(pRoot, "cpu", false)) {
    Reader.ReadDevice(pRoot, true);
  } else {
    char acMsg[512];
    LogWarning(QString::fromUtf8(MSG_Format(127, acMsg, sizeof(acMsg), sPath.toUtf8().constData())));
  }
}

void ReadCpuRoot(REG_TABLES* pTables, const QString& sPath, XML_PARTED_DOCUMENT* pDoc, XML_NODE* pRoot) {
  if (!NameIs(pRoot, "cpu", false)) {
    LogToFileOnly(QStringLiteral("skipping ") + sPath + QStringLiteral(": not a CMSIS CPU register set description file"));
    return;
  }
  CSvdReader(pTables, sPath, pDoc).ReadCpu(pRoot);
}

// Parses the file once and hands its root to each reader in turn.
void ReadWith(REG_TABLES* pTables, const QString& sPath,
              std::initializer_list<void (*)(REG_TABLES*, const QString&, XML_PARTED_DOCUMENT*, XML_NODE*)> Readers) {
  try {
    XML_PARTED_DOCUMENT Doc;
    XML_NODE* pRoot = OpenSvd(&Doc, sPath);
    if (!pRoot) {
      return;
    }
    for (auto pfRead : Readers) {
      pfRead(pTables, sPath, &Doc, pRoot);
    }
  } catch (const std::bad_alloc&) {
    LogWarning(QStringLiteral("out of memory"));
  }
}

}  // namespace

void SvdReadDeviceFile(REG_TABLES* pTables, const QString& sPath) { ReadWith(pTables, sPath, {ReadDeviceRoot}); }

void SvdReadCpuFile(REG_TABLES* pTables, const QString& sPath) { ReadWith(pTables, sPath, {ReadCpuRoot}); }

void SvdReadFile(REG_TABLES* pTables, const QString& sPath, bool IsCpuFirst) {
  if (IsCpuFirst) {
    ReadWith(pTables, sPath, {ReadCpuRoot, ReadDeviceRoot});
  } else {
    ReadWith(pTables, sPath, {ReadDeviceRoot, ReadCpuRoot});
  }
}
