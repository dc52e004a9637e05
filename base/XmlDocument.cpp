#include "base/XmlDocument.h"

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "platform/xml/XmlNesting.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <rapidxml/rapidxml_print.hpp>

namespace {

constexpr int PARSE_FLAGS = rapidxml::parse_default | rapidxml::parse_validate_closing_tags;
// RapidXml descends recursively; deeper documents are refused before parsing.
constexpr int MAX_NESTING = 1000;

// Parses pDoc->Text in place. On failure the document is emptied and the
// message and offset are returned through the pointers; false then.
bool ParseText(XML_DOCUMENT* pDoc, std::string* psMessage, qint64* pOffset) {
  pDoc->Doc.clear();
  char* pStart = pDoc->Text.data();
  size_t Skip = 0;
  if (pDoc->Text.size() >= 4 && (U8)pStart[0] == 0xEF && (U8)pStart[1] == 0xBB && (U8)pStart[2] == 0xBF) {
    Skip = 3;  // UTF-8 byte-order mark
  }
  try {
    if (XML_IsNestedDeeperThan(pStart + Skip, MAX_NESTING)) {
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

}  // namespace

void XML_ParseFile(XML_DOCUMENT* pDoc, const QString& sPath) {
  if (!pDoc) {
    return;
  }
  const QByteArray Bytes = FILE_ReadBytes(sPath, 0);  // the whole file, empty when unreadable
  SetText(pDoc, Bytes.constData(), (size_t)Bytes.size());
  std::string sMessage;
  qint64 Offset = 0;
  if (!ParseText(pDoc, &sMessage, &Offset)) {
    LogError(QStringLiteral("Error parsing xml document %1: %2 at position %3")
                 .arg(sPath, QString::fromStdString(sMessage))
                 .arg(Offset));
  }
}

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
