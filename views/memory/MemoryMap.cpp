#include "views/memory/MemoryMap.h"

#include <QStringList>

#include <algorithm>
#include <vector>

#include "base/Log.h"
#include "base/XmlDocument.h"

namespace {

struct MEMMAP_STORE {
  std::vector<MEMORY_REGION> aLists[3];
  QStringList aSegmentNames;
};

MEMMAP_STORE& Store() {
  static MEMMAP_STORE s_Store;
  return s_Store;
}

bool IsListKind(int Kind) { return Kind >= REGION_SEGMENT && Kind <= REGION_SYMBOL; }

bool IsBeforeByStart(const MEMORY_REGION& a, const MEMORY_REGION& b) {
  return a.Start != b.Start ? a.Start < b.Start : a.Size > b.Size;
}

void SortByStart(std::vector<MEMORY_REGION>& List) { std::stable_sort(List.begin(), List.end(), IsBeforeByStart); }

// Neighbours of equal start and size collapse into the last of them, which keeps the
// name of the one merged into it.
void RemoveDuplicates(std::vector<MEMORY_REGION>& List) {
  for (size_t i = 0; i + 1 < List.size();) {
    MEMORY_REGION& Next = List[i + 1];
    if (List[i].Start == Next.Start && List[i].Size == Next.Size) {
      if (Next.MergedNameIndex == 0) {
        Next.MergedNameIndex = List[i].NameIndex;
      }
      List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

int DigitValue(QChar c) {
  const char16_t u = c.toLower().unicode();
  if (u >= u'0' && u <= u'9') {
    return u - u'0';
  }
  return u >= u'a' && u <= u'f' ? u - u'a' + 10 : -1;
}

// Decimal digits, or "0x" and hexadecimal digits; reading stops at the first other
// character; 32 bits kept.
U64 ParseSegmentNumber(const QString& sText) {
  const QString s = sText.trimmed();
  const bool IsHex = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
  const int Base = IsHex ? 16 : 10;
  U64 Value = 0;
  for (qsizetype i = IsHex ? 2 : 0; i < s.size(); ++i) {
    const int Digit = DigitValue(s[i]);
    if (Digit < 0 || Digit >= Base) {
      break;
    }
    Value = Value * static_cast<U64>(Base) + static_cast<U64>(Digit);
  }
  return Value & 0xFFFFFFFFull;
}

int ParseAccess(const QString& sText) {
  if (sText.compare(QLatin1String("ReadOnly"), Qt::CaseInsensitive) == 0) {
    return 1;
  }
  if (sText.compare(QLatin1String("WriteOnly"), Qt::CaseInsensitive) == 0) {
    return 4;
  }
  return sText.compare(QLatin1String("Read/Write"), Qt::CaseInsensitive) == 0 ? 2 : 0;
}

// One segment element; false (after a warning for a missing attribute) when it names
// no segment.
bool ParseSegment(XML_NODE* pNode, MEMORY_REGION* pOut, QString* psName) {
  static const char* const s_asAttrs[] = {"start", "size", "access", "name"};
  QString asValues[4];
  for (int i = 0; i < 4; ++i) {
    rapidxml::xml_attribute<char>* pAttr = pNode->first_attribute(s_asAttrs[i], 0, false);
    if (pAttr == nullptr) {
      LogWarning(QStringLiteral("Cannot parse segment description. '%1' attribute expected but missing.")
                     .arg(QLatin1String(s_asAttrs[i])));
      return false;
    }
    asValues[i] = QString::fromUtf8(pAttr->value(), static_cast<qsizetype>(pAttr->value_size()));
  }
  *pOut = MEMORY_REGION{};
  pOut->Kind = REGION_SEGMENT;
  pOut->Start = ParseSegmentNumber(asValues[0]);
  pOut->DisplayAddr = pOut->Start;
  pOut->Size = ParseSegmentNumber(asValues[1]);
  pOut->Access = ParseAccess(asValues[2]);
  *psName = asValues[3];
  return true;
}

}  // namespace

int MEMMAP_Clear(int Kind) {
  if (IsListKind(Kind)) {
    Store().aLists[Kind].clear();
    if (Kind == REGION_SEGMENT) {
      Store().aSegmentNames.clear();
    }
  }
  return 0;
}

int MEMMAP_AddRegion(const MEMORY_REGION* pRegion, const char* sName) {
  if (pRegion == nullptr || pRegion->Size == 0) {
    return -1;
  }
  if (!IsListKind(pRegion->Kind)) {
    LogWarning(QStringLiteral("cannot add region %1 to the memory map: unknown region type")
                   .arg(sName ? QString::fromUtf8(sName) : QStringLiteral("<?>")));
    return -1;
  }
  MEMORY_REGION Copy = *pRegion;
  if (Copy.Kind == REGION_SEGMENT) {
    Store().aSegmentNames << (sName ? QString::fromUtf8(sName) : QString());
    Copy.NameIndex = static_cast<I32>(Store().aSegmentNames.size() - 1);
  }
  Store().aLists[Copy.Kind].push_back(Copy);
  return 0;
}

int MEMMAP_LoadFile(const char* sPath) {
  if (sPath == nullptr || sPath[0] == 0) {
    return -1;
  }
  std::vector<MEMORY_REGION>& Segments = Store().aLists[REGION_SEGMENT];
  const size_t NumBefore = Segments.size();
  XML_DOCUMENT Doc;
  XML_ParseFile(&Doc, QString::fromLocal8Bit(sPath));
  XML_NODE* pRoot = Doc.Doc.first_node();
  for (XML_NODE* p = pRoot ? pRoot->first_node() : nullptr; p != nullptr; p = p->next_sibling()) {
    const QByteArray Name(p->name(), static_cast<qsizetype>(p->name_size()));
    MEMORY_REGION Region;
    QString sName;
    if (p->type() == rapidxml::node_element && Name.contains("MemorySegment") && ParseSegment(p, &Region, &sName)) {
      MEMMAP_AddRegion(&Region, sName.toUtf8().constData());
    }
  }
  XML_FreeDocument(&Doc);
  const int NumAdded = static_cast<int>(Segments.size() - NumBefore);
  SortByStart(Segments);
  RemoveDuplicates(Segments);
  MEMMAP_RebuildRegions();
  return NumAdded;
}

void MEMMAP_RebuildRegions() {
  SortByStart(Store().aLists[REGION_SEGMENT]);
  for (std::vector<MEMORY_REGION>& List : Store().aLists) {
    for (size_t i = 0; i < List.size(); ++i) {
      List[i].ListPos = static_cast<I32>(i);
    }
  }
}

int MEMMAP_GetRegionCount(int Kind) {
  if (Kind == REGION_ANY) {
    return MEMMAP_GetRegionCount(REGION_SEGMENT) + MEMMAP_GetRegionCount(REGION_SECTION) +
           MEMMAP_GetRegionCount(REGION_SYMBOL);
  }
  return IsListKind(Kind) ? static_cast<int>(Store().aLists[Kind].size()) : 0;
}

int MEMMAP_GetRegion(int Kind, int Index, MEMORY_REGION* pOut) {
  if (!IsListKind(Kind) || Index < 0 || static_cast<size_t>(Index) >= Store().aLists[Kind].size()) {
    return -1;
  }
  *pOut = Store().aLists[Kind][static_cast<size_t>(Index)];
  return 0;
}

QString MEMMAP_GetSegmentName(const MEMORY_REGION& Region) {
  return Store().aSegmentNames.value(Region.NameIndex);
}
