#include "base/XmlDocument.h"

#include "base/FilesAndPaths.h"
#include "base/LargePages.h"
#include "base/Log.h"
#include "platform/xml/XmlNesting.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <rapidxml/rapidxml_print.hpp>
#include <strings.h>

#include <QFile>

namespace {

constexpr int PARSE_FLAGS = rapidxml::parse_default | rapidxml::parse_validate_closing_tags;
// RapidXml descends recursively; deeper documents are refused before parsing.
constexpr int MAX_NESTING = 1000;

// Parses pDoc->Text in place; the nesting is counted first unless the text is a
// part of one already counted. On failure the document is emptied and the
// message and offset are returned through the pointers; false then.
bool ParseText(XML_DOCUMENT* pDoc, std::string* psMessage, qint64* pOffset, bool IsNestingCounted = false) {
  pDoc->Doc.clear();
  char* pStart = pDoc->Text.data();
  size_t Skip = 0;
  if (pDoc->Text.size() >= 4 && (U8)pStart[0] == 0xEF && (U8)pStart[1] == 0xBB && (U8)pStart[2] == 0xBF) {
    Skip = 3;  // UTF-8 byte-order mark
  }
  try {
    // The parser stops at the first NUL byte: text after one would be lost unseen.
    const size_t NumBytes = pDoc->Text.size() - 1;  // without the terminating NUL
    char* pNul = static_cast<char*>(std::memchr(pStart, 0, NumBytes));
    if (pNul && std::any_of(pNul, pStart + NumBytes, [](char c) { return c != 0; })) {
      throw rapidxml::parse_error("unexpected NUL character", pNul);
    }
    if (!IsNestingCounted && XML_IsNestedDeeperThan(pStart + Skip, MAX_NESTING)) {
      throw rapidxml::parse_error("elements nested too deeply", pStart + Skip);
    }
    pDoc->Doc.parse<PARSE_FLAGS>(pStart + Skip);
    return true;
  } catch (const rapidxml::parse_error& e) {
    *psMessage = e.what();
    const char* pWhere = e.where<char>();
    *pOffset = pWhere && pWhere >= pStart && pWhere <= pStart + pDoc->Text.size() ? pWhere - pStart : 0;
  } catch (...) {
    psMessage->clear();
    *pOffset = 0;
  }
  XML_FreeDocument(pDoc);
  return false;
}

void SetText(XML_DOCUMENT* pDoc, const char* p, size_t n) {
  pDoc->Doc.clear();
  pDoc->Text.assign(p, p + n);
  pDoc->Text.push_back('\0');
}

XML_NODE* FindBelow(XML_NODE* pNode, const char* sName, size_t NameLen, bool IsCaseSensitive) {
  XML_NODE* pHit = pNode->first_node(sName, NameLen, IsCaseSensitive);
  if (pHit) {
    return pHit;
  }
  for (XML_NODE* pChild = pNode->first_node(); pChild; pChild = pChild->next_sibling()) {
    if ((pHit = FindBelow(pChild, sName, NameLen, IsCaseSensitive))) {
      return pHit;
    }
  }
  return nullptr;
}

// Parses the file's text whole; a failure is reported with the file's path.
void ParseWhole(XML_DOCUMENT* pDoc, const QByteArray& Bytes, const QString& sPath) {
  SetText(pDoc, Bytes.constData(), (size_t)Bytes.size());
  std::string sMessage;
  qint64 Offset = 0;
  if (!ParseText(pDoc, &sMessage, &Offset)) {
    LogError(QStringLiteral("Error parsing xml document %1: %2 at position %3")
                 .arg(sPath, QString::fromStdString(sMessage))
                 .arg(Offset));
  }
}

bool NameIs(const char* p, size_t Len, const char* sName) {
  return Len == std::strlen(sName) && strncasecmp(p, sName, Len) == 0;
}

XML_NODE* FirstElement(XML_NODE* pNode) {
  XML_NODE* p = pNode ? pNode->first_node() : nullptr;
  while (p && p->type() != rapidxml::node_element) {
    p = p->next_sibling();
  }
  return p;
}

XML_NODE* NextElement(XML_NODE* pNode) {
  XML_NODE* p = pNode->next_sibling();
  while (p && p->type() != rapidxml::node_element) {
    p = p->next_sibling();
  }
  return p;
}

// An element to be parsed on its own: the offsets of its start tag, contents, end
// tag and end in the text, the length of its name; an empty element has no contents.
// A plain part is one the parser is known to take without trying it.
struct PART_SPAN {
  qsizetype Start = 0;
  qsizetype ContentStart = -1;
  qsizetype ContentEnd = -1;
  qsizetype End = 0;
  size_t NameLen = 0;
  bool IsPlain = true;
};

// The parser's blanks, and the characters it takes into element and attribute names.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsAttributeNameChar(char c) {
  return c != '\0' && !IsBlank(c) && c != '!' && c != '/' && c != '<' && c != '=' && c != '>' && c != '?';
}

// Whether the start tag (its name, and pClose at its '>') is one the parser takes: a
// name, then attributes of the form name="value" or name='value' between blanks, then
// '>' or "/>". Character references are checked apart.
bool IsPlainStartTag(const char* pName, size_t NameLen, const char* pClose) {
  if (NameLen == 0 || *pClose != '>') {
    return false;
  }
  const char* q = pName + NameLen;
  if (q == pClose || (*q == '/' && q + 1 == pClose)) {
    return true;  // no attributes
  }
  while (IsBlank(*q)) {
    q++;
  }
  while (IsAttributeNameChar(*q)) {
    while (IsAttributeNameChar(*q)) {
      q++;
    }
    while (IsBlank(*q)) {
      q++;
    }
    if (*q++ != '=') {
      return false;
    }
    while (IsBlank(*q)) {
      q++;
    }
    const char Quote = *q;
    if ((Quote != '"' && Quote != '\'') || q >= pClose) {
      return false;
    }
    const void* pEnd = std::memchr(q + 1, Quote, static_cast<size_t>(pClose - q - 1));
    if (!pEnd) {
      return false;
    }
    q = static_cast<const char*>(pEnd) + 1;
    while (IsBlank(*q)) {
      q++;
    }
  }
  return q == pClose || (*q == '/' && q + 1 == pClose);
}

// Whether the end tag (its name as the scan ends it, at a blank or '>', and pClose at
// its '>') is "</name>" closing the element named sOpen, with nothing but blanks before
// the '>'. (The parser ends the name at '/' and '?' too, which sOpen cannot hold.)
bool IsPlainEndTag(const char* pName, size_t NameLen, const char* pClose, const char* sOpen, size_t OpenLen) {
  if (NameLen != OpenLen) {
    return false;
  }
  for (size_t i = 0; i < NameLen; i++) {
    if (pName[i] != sOpen[i]) {
      return false;
    }
  }
  for (const char* q = pName + NameLen; q != pClose; q++) {
    if (!IsBlank(*q)) {
      return false;
    }
  }
  return true;
}

// Finds the elements named sChild below the first root's children named sParent by a
// flat scan of the tags. False where the markup does not scan cleanly or nests deeper
// than the parser may descend: the text is then parsed whole (and refused there). The
// one scan counts the nesting of the parts too, so they are parsed without counting,
// and tells the plain parts: those whose tags all have the simple forms the parser
// takes and close in order, with no comment, CDATA section, processing instruction or
// declaration (character references are looked for afterwards).
bool FindParts(const char* pText, const char* sParent, const char* sChild, std::vector<PART_SPAN>* pParts) {
  int Depth = 0;
  int NumRoots = 0;
  bool IsInHolder = false;  // in a child named sParent of the first root
  bool IsInPart = false;
  std::vector<std::pair<const char*, size_t>> Open;  // the names of the part's open elements
  const bool IsScanned = XML_ScanTags(pText, [&](XML_TAG_KIND Kind, const char* pTag, const char* pName,
                                                  size_t NameLen, const char* pAfter) {
    if (Kind == XML_TAG_OTHER) {
      if (IsInPart) {
        pParts->back().IsPlain = false;
      }
      return true;
    }
    if (Kind == XML_TAG_END) {
      if (Depth == 0) {
        return false;
      }
      if (IsInPart) {
        PART_SPAN& Part = pParts->back();
        Part.IsPlain = Part.IsPlain && !Open.empty() &&
                       IsPlainEndTag(pName, NameLen, pAfter - 1, Open.back().first, Open.back().second);
        if (!Open.empty()) {
          Open.pop_back();
        }
        if (Depth == 3) {
          Part.ContentEnd = pTag - pText;
          Part.End = pAfter - pText;
          IsInPart = false;
        }
      }
      IsInHolder = IsInHolder && Depth != 2;
      Depth--;
      return true;
    }
    const bool IsEmpty = Kind == XML_TAG_EMPTY;
    const int ElementDepth = Depth + 1;
    if (ElementDepth == 1) {
      NumRoots++;
    } else if (ElementDepth == 2 && !IsEmpty) {
      IsInHolder = NumRoots == 1 && NameIs(pName, NameLen, sParent);
    } else if (ElementDepth == 3 && IsInHolder && NameIs(pName, NameLen, sChild)) {
      PART_SPAN Span;
      Span.Start = pTag - pText;
      Span.End = pAfter - pText;
      Span.NameLen = NameLen;
      if (!IsEmpty) {
        Span.ContentStart = pAfter - pText;
        IsInPart = true;
        Open.clear();
      }
      pParts->push_back(Span);
    }
    if (IsInPart) {
      PART_SPAN& Part = pParts->back();
      Part.IsPlain = Part.IsPlain && IsPlainStartTag(pName, NameLen, pAfter - 1);
      if (!IsEmpty && Part.IsPlain) {
        Open.emplace_back(pName, NameLen);
      }
    }
    Depth += IsEmpty ? 0 : 1;
    return Depth <= MAX_NESTING;
  });
  if (!IsScanned || Depth != 0 || IsInPart) {
    return false;
  }
  // A numeric character reference may not convert: a part holding one is not plain.
  for (PART_SPAN& Part : *pParts) {
    const char* p = pText + Part.Start;
    const char* pEnd = pText + Part.End;
    while (Part.IsPlain && (p = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(pEnd - p)))) &&
           ++p < pEnd) {
      Part.IsPlain = *p != '#';
    }
  }
  return true;
}

// The parts' trees take their memory blocks from their document's free blocks, so that
// parsing one part after another reuses the same memory instead of giving it back to
// the system and faulting it in afresh. A block starts with its owner and size.
struct BLOCK_HEADER {
  XML_PARTED_DOCUMENT* pOwner;
  size_t Size;
  alignas(std::max_align_t) char acData[1];
};
constexpr size_t BLOCK_DATA_OFFSET = offsetof(BLOCK_HEADER, acData);
// The document whose part is being parsed on this thread.
thread_local XML_PARTED_DOCUMENT* t_pBlockOwner = nullptr;

void* AllocatePartBlock(size_t Size) {
  XML_PARTED_DOCUMENT* pOwner = t_pBlockOwner;
  char* p = nullptr;
  if (pOwner && !pOwner->FreeBlocks.empty() &&
      std::launder(reinterpret_cast<BLOCK_HEADER*>(pOwner->FreeBlocks.back().get()))->Size == Size) {
    p = pOwner->FreeBlocks.back().release();
    pOwner->FreeBlocks.pop_back();
  } else {
    p = new char[BLOCK_DATA_OFFSET + Size];
  }
  new (p) BLOCK_HEADER{pOwner, Size, {}};
  return p + BLOCK_DATA_OFFSET;
}

void FreePartBlock(void* pData) {
  char* p = static_cast<char*>(pData) - BLOCK_DATA_OFFSET;
  std::unique_ptr<char[]> Block(p);
  if (XML_PARTED_DOCUMENT* pOwner = std::launder(reinterpret_cast<BLOCK_HEADER*>(p))->pOwner) {
    pOwner->FreeBlocks.push_back(std::move(Block));
  }
}

// While it lives, the part's tree takes its blocks from the document's free blocks.
class CPartBlocks {
public:
  explicit CPartBlocks(XML_PARTED_DOCUMENT* pDoc) : m_pOld(t_pBlockOwner) { t_pBlockOwner = pDoc; }
  ~CPartBlocks() { t_pBlockOwner = m_pOld; }
  CPartBlocks(const CPartBlocks&) = delete;
  CPartBlocks& operator=(const CPartBlocks&) = delete;

private:
  XML_PARTED_DOCUMENT* m_pOld;
};

// The whole file (empty when it cannot be read). A large file's text goes into memory
// the kernel may back with huge pages, so that reading tens of megabytes costs a few
// dozen page faults rather than thousands.
QByteArray ReadLargeFile(const QString& sPath) {
  QFile File(sPath);
  if (!File.open(QIODevice::ReadOnly)) {
    return QByteArray();
  }
  const qint64 Size = File.size();
  if (Size < 4 * qint64{LARGE_PAGE_BYTES} || Size > (qint64{1} << 40)) {
    return File.readAll();
  }
  QByteArray Bytes(Size, Qt::Uninitialized);
  LARGE_AdviseHugePages(Bytes.data(), static_cast<size_t>(Size));
  qint64 Done = 0;
  for (qint64 n = 0; Done < Size && (n = File.read(Bytes.data() + Done, Size - Done)) > 0;) {
    Done += n;
  }
  Bytes.truncate(Done);
  if (Done == Size) {
    Bytes += File.readAll();  // what the file gained meanwhile
  }
  return Bytes;
}

// Parses the text split at the parts: the outline, then each part on its own (so that
// one that does not parse sends the file to the whole parse). False where it cannot.
bool ParseInParts(XML_PARTED_DOCUMENT* pDoc, const char* sParent, const char* sChild) {
  const char* pText = pDoc->Text.constData();
  qsizetype Skip = 0;
  if (pDoc->Text.startsWith("\xEF\xBB\xBF")) {
    Skip = 3;  // UTF-8 byte-order mark
  }
  std::vector<PART_SPAN> Spans;
  if (!FindParts(pText + Skip, sParent, sChild, &Spans)) {
    return false;
  }
  // The outline: the text without the parts' contents.
  QByteArray Outline;
  qsizetype From = Skip;
  for (const PART_SPAN& s : Spans) {
    if (s.ContentStart >= 0) {
      Outline.append(pText + From, s.ContentStart + Skip - From);
      From = s.ContentEnd + Skip;
    }
  }
  Outline.append(pText + From, pDoc->Text.size() - From);
  SetText(&pDoc->Outline, Outline.constData(), (size_t)Outline.size());
  std::string sMessage;
  qint64 Offset = 0;
  if (!ParseText(&pDoc->Outline, &sMessage, &Offset)) {
    return false;
  }
  // The outline's elements of the parts, in the order of the text.
  size_t i = 0;
  XML_NODE* pRoot = FirstElement(&pDoc->Outline.Doc);
  for (XML_NODE* pHolder = FirstElement(pRoot); pHolder; pHolder = NextElement(pHolder)) {
    if (!NameIs(pHolder->name(), pHolder->name_size(), sParent)) {
      continue;
    }
    for (XML_NODE* p = FirstElement(pHolder); p; p = NextElement(p)) {
      if (!NameIs(p->name(), p->name_size(), sChild)) {
        continue;
      }
      if (i >= Spans.size()) {
        return false;
      }
      const PART_SPAN& s = Spans[i++];
      if (s.ContentStart < 0) {
        continue;
      }
      const XML_PART_TEXT Part{s.Start + Skip, s.End - s.Start};
      pDoc->Parts.insert(p, Part);
      if (s.IsPlain) {
        // Known to parse; it must still be the outline's element.
        if (s.NameLen != p->name_size() || std::strncmp(pText + Part.Start + 1, p->name(), s.NameLen) != 0) {
          return false;
        }
        continue;
      }
      // Any other part is tried now, so that one that does not parse sends the file to the
      // whole parse before anything is read.
      const CPartBlocks Blocks(pDoc);
      SetText(&pDoc->Part, pText + Part.Start, (size_t)Part.Length);
      const XML_NODE* pWhole =
          ParseText(&pDoc->Part, &sMessage, &Offset, true) ? FirstElement(&pDoc->Part.Doc) : nullptr;
      if (!pWhole || pWhole->name_size() != p->name_size() ||
          std::strncmp(pWhole->name(), p->name(), pWhole->name_size()) != 0) {
        return false;
      }
    }
  }
  return i == Spans.size();
}

}  // namespace

void XML_ParseFile(XML_DOCUMENT* pDoc, const QString& sPath) {
  if (!pDoc) {
    return;
  }
  ParseWhole(pDoc, FILE_ReadBytes(sPath, 0), sPath);  // the whole file, empty when unreadable
}

void XML_ParseFileInParts(XML_PARTED_DOCUMENT* pDoc, const QString& sPath, const char* sParent, const char* sChild) {
  if (!pDoc || !sParent || !sChild) {
    return;
  }
  pDoc->Parts.clear();
  XML_FreeDocument(&pDoc->Part);
  pDoc->Text = ReadLargeFile(sPath);
  if (!ParseInParts(pDoc, sParent, sChild)) {
    pDoc->Parts.clear();
    XML_FreeDocument(&pDoc->Part);
    ParseWhole(&pDoc->Outline, pDoc->Text, sPath);
  }
}

XML_NODE* XML_GetWholeElement(XML_PARTED_DOCUMENT* pDoc, XML_NODE* pNode) {
  const auto it = pDoc && pNode ? pDoc->Parts.constFind(pNode) : QHash<const XML_NODE*, XML_PART_TEXT>::const_iterator();
  if (!pDoc || !pNode || it == pDoc->Parts.constEnd()) {
    return pNode;
  }
  const CPartBlocks Blocks(pDoc);
  SetText(&pDoc->Part, pDoc->Text.constData() + it->Start, (size_t)it->Length);
  std::string sMessage;
  qint64 Offset = 0;
  ParseText(&pDoc->Part, &sMessage, &Offset, true);  // it parsed when the file was read
  return FirstElement(&pDoc->Part.Doc);
}

XML_NODE* XML_ParseWholeElementInto(const XML_PARTED_DOCUMENT* pDoc, XML_NODE* pNode, XML_DOCUMENT* pInto) {
  const auto it = pDoc && pNode ? pDoc->Parts.constFind(pNode) : QHash<const XML_NODE*, XML_PART_TEXT>::const_iterator();
  if (!pDoc || !pNode || !pInto || it == pDoc->Parts.constEnd()) {
    return pNode;
  }
  XML_ParseBuffer(pInto, pDoc->Text.constData() + it->Start, static_cast<size_t>(it->Length));
  return FirstElement(&pInto->Doc);
}

XML_PARTED_DOCUMENT::XML_PARTED_DOCUMENT() { Part.Doc.set_allocator(&AllocatePartBlock, &FreePartBlock); }

void XML_ParseBuffer(XML_DOCUMENT* pDoc, const char* pText, size_t NumBytes) {
  if (!pDoc) {
    return;
  }
  SetText(pDoc, pText ? pText : "", pText ? NumBytes : 0);
  std::string sMessage;
  qint64 Offset = 0;
  ParseText(pDoc, &sMessage, &Offset);
}

XML_NODE* XML_FindChild(XML_NODE* pNode, const char* sName, bool IsCaseSensitive) {
  if (!pNode) {
    return nullptr;
  }
  return FindBelow(pNode, sName, sName ? std::strlen(sName) : 0, IsCaseSensitive);
}

int XML_CountChildren(const XML_NODE* pNode) {
  int n = 0;
  for (const XML_NODE* p = pNode ? pNode->first_node() : nullptr; p; p = p->next_sibling()) {
    n++;
  }
  return n;
}

U64 XML_GetValueU64(const XML_NODE* pNode, U64 Default) {
  if (!pNode) {
    return Default;
  }
  const std::string sText(pNode->value(), pNode->value_size());
  if (sText.empty() || !(sText[0] >= '0' && sText[0] <= '9')) {
    return Default;  // no sign, no blanks
  }
  errno = 0;
  char* pEnd = nullptr;
  const unsigned long long v = std::strtoull(sText.c_str(), &pEnd, 0);
  if (errno != 0 || !pEnd || *pEnd != '\0') {
    return Default;
  }
  return v;
}

XML_NODE* XML_CreateNode(XML_DOCUMENT* pDoc, const char* sName, const char* sValue) {
  if (!pDoc || !sName) {
    return nullptr;
  }
  try {
    char* pName = pDoc->Doc.allocate_string(sName);
    char* pValue = sValue ? pDoc->Doc.allocate_string(sValue) : nullptr;
    return pDoc->Doc.allocate_node(rapidxml::node_element, pName, pValue);
  } catch (...) {
    return nullptr;
  }
}

void XML_FreeDocument(XML_DOCUMENT* pDoc) {
  if (!pDoc) {
    return;
  }
  pDoc->Doc.clear();
  pDoc->Text.clear();
  pDoc->Text.shrink_to_fit();
}

std::string XML_Print(const XML_DOCUMENT* pDoc) {
  std::string s;
  if (pDoc) {
    rapidxml::print(std::back_inserter(s), pDoc->Doc);
  }
  return s;
}
