#include "views/registers/SvdReader.h"

#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/XmlDocument.h"
#include "expr/CTypeDesc.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <new>
#include <cstring>

namespace {

constexpr int MAX_CLUSTER_DEPTH = 16;
constexpr int MAX_WARNINGS_PER_FILE = 20;
constexpr U64 MAX_ARRAY_STEP = 1024;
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

// The first child element of each tag, found in one pass over the children.
class CSvdChildren {
public:
  explicit CSvdChildren(const XML_NODE* pNode) : m_pNode(pNode) {
    for (const XML_NODE* p = pNode ? pNode->first_node() : nullptr; p; p = p->next_sibling()) {
      if (p->type() == rapidxml::node_element) {
        const int Tag = TagOf(p);
        if (Tag < NUM_TAGS && !m_apFirst[Tag]) {
          m_apFirst[Tag] = p;
        }
      }
    }
  }
  const XML_NODE* Get(SVD_TAG Tag) const { return m_apFirst[Tag]; }
  // The first child spelt exactly as the tag's name.
  const XML_NODE* GetExact(SVD_TAG Tag) const {
    return m_apFirst[Tag] ? Child(m_pNode, TAG_NAMES[Tag], true) : nullptr;
  }

private:
  const XML_NODE* m_pNode;
  const XML_NODE* m_apFirst[NUM_TAGS] = {};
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

// An array element ("dim" present): its count, step and index texts.
struct SVD_ARRAY {
  U64 Count = 0;
  U64 Step = 0;
  QStringList Indexes;
  bool CanExpand() const { return Step != 0 && Step <= MAX_ARRAY_STEP && Count > 0; }
  QString IndexText(U64 i) const {
    return (i < static_cast<U64>(Indexes.size()) && !Indexes[static_cast<qsizetype>(i)].isEmpty())
               ? Indexes[static_cast<qsizetype>(i)]
               : QString::number(i);
  }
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

class CSvdReader {
public:
  CSvdReader(REG_TABLES* pTables, const QString& sPath, XML_PARTED_DOCUMENT* pDoc)
      : m_pT(pTables), m_sPath(sPath), m_pDoc(pDoc) {}

  void ReadDevice(XML_NODE* pRoot, bool IsCpuRoot);
  void ReadCpu(XML_NODE* pRoot);

private:
  U64 CoreBits() const { return m_pT->CoreRegBits; }
  void Warn(const QString& sText);
  bool Reserve(U64 NumItems);
  bool IsArray(const CSvdChildren& c, SVD_ARRAY* pArray);
  void ReadContainer(REG_ITEM* pItem, const CSvdChildren& c, bool WithRegisters);
  void ReadRegisters(REG_ITEM* pContainer, const XML_NODE* pNode, U64 Offset, I64 ArrayElement, int Depth);
  void ReadRegister(REG_ITEM* pReg, const CSvdChildren& c);
  void ReadFields(REG_ITEM* pReg, const CSvdChildren& c);
  void ReadField(REG_ITEM* pReg, const XML_NODE* pNode);
  bool AddField(REG_ITEM* pReg, std::unique_ptr<REG_ITEM> pField, I64 Offset, I64 Width);
  void AddRegister(REG_ITEM* pContainer, std::unique_ptr<REG_ITEM> pReg);
  void ReadPeripheral(REG_ITEM* pPeriph, const XML_NODE* pNode);
  void FilePeripheral(REG_ITEM* pContainer, std::unique_ptr<REG_ITEM> pPeriph, bool IsDerived);
  void Tidy(REG_ITEM* pContainer);
  std::unique_ptr<REG_ITEM> NewItem(I32 Kind, const QString& sName = QString());

  REG_TABLES* m_pT;
  QString m_sPath;
  XML_PARTED_DOCUMENT* m_pDoc;  // the peripherals' contents are parsed one at a time
  CSvdTexts m_Texts;
  int m_NumWarnings = 0;
  U64 m_NumSteps = 0;
  bool m_IsFull = false;
};

void CSvdReader::Warn(const QString& sText) {
  if (++m_NumWarnings <= MAX_WARNINGS_PER_FILE) {
    LogWarning(m_sPath + QLatin1String(": ") + sText);
  } else if (m_NumWarnings == MAX_WARNINGS_PER_FILE + 1) {
    LogWarning(m_sPath + QLatin1String(": further problems are not reported"));
  }
}

// Counts new items against the limit of the tree: false (with one warning)
// once it is reached.
bool CSvdReader::Reserve(U64 NumItems) {
  if (m_IsFull || m_pT->NumItems + NumItems > SVD_MAX_ITEMS || ++m_NumSteps > SVD_MAX_ITEMS) {
    if (!m_IsFull) {
      m_IsFull = true;
      LogWarning(m_sPath + QStringLiteral(": more than %1 register items; the rest is skipped").arg(SVD_MAX_ITEMS));
    }
    return false;
  }
  m_pT->NumItems += NumItems;
  return true;
}

std::unique_ptr<REG_ITEM> CSvdReader::NewItem(I32 Kind, const QString& sName) {
  auto p = std::make_unique<REG_ITEM>();
  p->Kind = Kind;
  p->Name = sName;
  p->Size = CoreBits();
  return p;
}

bool CSvdReader::IsArray(const CSvdChildren& c, SVD_ARRAY* pArray) {
  if (!c.GetExact(TAG_DIM)) {
    return false;
  }
  ReadNumber(c, TAG_DIM, &pArray->Count);
  ReadNumber(c, TAG_DIM_INCREMENT, &pArray->Step);
  if (pArray->Count > SVD_MAX_DIM) {
    Warn(QStringLiteral("array of %1 elements cut to %2").arg(pArray->Count).arg(SVD_MAX_DIM));
    pArray->Count = SVD_MAX_DIM;
  }
  QString sIndex;
  ReadText(c, TAG_DIM_INDEX, &sIndex);
  const qsizetype Dash = sIndex.indexOf(QLatin1Char('-'));
  I64 First = 0;
  I64 Last = 0;
  if (Dash >= 0 && ParseInt(sIndex.left(Dash), &First) && ParseInt(sIndex.mid(Dash + 1), &Last)) {
    // The range may end at the largest index: the count stops before it could wrap.
    for (I64 i = First; i <= Last && static_cast<U64>(pArray->Indexes.size()) < pArray->Count; i++) {
      pArray->Indexes.append(QString::number(i));
      if (i == Last) {
        break;
      }
    }
  } else if (!sIndex.isEmpty()) {
    pArray->Indexes = sIndex.split(QLatin1Char(','));
  }
  return true;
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
    ReadRegisters(pItem, pRegs, 0, -1, 0);
  }
}

void CSvdReader::ReadRegisters(REG_ITEM* pContainer, const XML_NODE* pNode, U64 Offset, I64 ArrayElement,
                               int Depth) {
  // Every visit counts, so that nested empty cluster arrays end too.
  if (!Reserve(0)) {
    return;
  }
  for (XML_NODE* p = Child(pNode, "register"); p && !m_IsFull; p = NextSibling(p, "register")) {
    auto pReg = NewItem(RIT_REGISTER, pContainer->Name);
    pReg->Description = pContainer->Description;
    pReg->BaseType = pContainer->BaseType;
    pReg->Access = pContainer->Access;
    pReg->Size = pContainer->Size == 0 ? CoreBits() : pContainer->Size;
    pReg->WriteConstraint = REG_DefaultConstraint(pReg->Size, CoreBits());
    const CSvdChildren Children(p);
    ReadRegister(pReg.get(), Children);
    pReg->AddressOffset += Offset;
    if (ArrayElement >= 0) {
      pReg->Name += QLatin1Char('_') + QString::number(ArrayElement);
    }
    SVD_ARRAY Array;
    if (IsArray(Children, &Array) && Array.CanExpand()) {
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
    } else if (Reserve(1)) {
      AddRegister(pContainer, std::move(pReg));
    }
  }
  U64 ClusterOffset = 0;
  for (XML_NODE* p = Child(pNode, "cluster"); p && !m_IsFull; p = NextSibling(p, "cluster")) {
    U64 v = 0;
    const CSvdChildren Children(p);
    if (ReadNumber(Children, TAG_ADDRESS_OFFSET, &v)) {
      ClusterOffset = Offset + v;
    }
    if (Depth >= MAX_CLUSTER_DEPTH) {
      Warn(QStringLiteral("clusters nested deeper than %1 levels are skipped").arg(MAX_CLUSTER_DEPTH));
      continue;
    }
    SVD_ARRAY Array;
    if (IsArray(Children, &Array) && Array.CanExpand()) {
      for (U64 i = 0; i < Array.Count && !m_IsFull; i++) {
        ReadRegisters(pContainer, p, ClusterOffset + Array.Step * i, static_cast<I64>(i), Depth + 1);
      }
    } else {
      ReadRegisters(pContainer, p, ClusterOffset, -1, Depth + 1);
    }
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
  const CSvdChildren c(pNode);
  ReadText(c, TAG_NAME, &pField->Name, &m_Texts);
  ReadText(c, TAG_DESCRIPTION, &pField->Description, &m_Texts, true);
  ReadAccess(c, &pField->Access);
  ReadType(c, &pField->BaseType);
  I64 Offset = -1;
  I64 Width = 0;
  U64 a = 0;
  U64 b = 0;
  QString sRange;
  if (ReadNumber(c, TAG_BIT_OFFSET, &a) && ReadNumber(c, TAG_BIT_WIDTH, &b)) {
    Offset = a > 64 ? -1 : static_cast<I64>(a);
    Width = b > 64 ? 0 : static_cast<I64>(b);
  } else if (ReadNumber(c, TAG_LSB, &a) && ReadNumber(c, TAG_MSB, &b)) {
    Offset = a > 64 ? -1 : static_cast<I64>(a);
    Width = b > 64 ? 0 : static_cast<I64>(b) - static_cast<I64>(a) + 1;
  } else if (ReadText(c, TAG_BIT_RANGE, &sRange)) {
    sRange.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const qsizetype Colon = sRange.indexOf(QLatin1Char(':'));
    bool OkLow = false;
    bool OkHigh = true;
    const I64 Low = (Colon >= 0 ? sRange.mid(Colon + 1) : sRange).trimmed().toLongLong(&OkLow, 10);
    const I64 High = Colon >= 0 ? sRange.left(Colon).trimmed().toLongLong(&OkHigh, 10) : Low;
    if (OkLow && OkHigh && Low >= 0 && Low <= 64 && High >= 0 && High <= 64) {
      Offset = Low;
      Width = High - Low + 1;
    }
  }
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
  if (IsArray(c, &Array) && Array.CanExpand()) {
    for (U64 i = 0; i < Array.Count; i++) {
      auto pElem = REG_CopyItem(*pField);
      pElem->Name.replace(QLatin1String("%s"), Array.IndexText(i));
      if (!AddField(pReg, std::move(pElem), Offset + static_cast<I64>(Array.Step * i), Width)) {
        break;
      }
    }
  } else {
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
  ReadContainer(pPeriph, c, true);
  ReadName(c, TAG_GROUP_NAME, pPeriph, &REG_NAMES::GroupName);
  ReadNumber(c, TAG_BASE_ADDRESS, &pPeriph->BaseAddress);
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
      ReadPeripheral(pPeriph.get(), pWhole);
      FilePeripheral(pContainer, std::move(pPeriph), pDerived != nullptr);
    }
  }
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
