#pragma once
// XML documents over RapidXml: a document owns its text, parses it in place
// and reports parse errors to the log; depth-first child search and number
// reading. The nodes point into the document's text and memory pool, so they
// live as long as the document.

#include "base/Types.h"

#include <QString>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <vector>

typedef rapidxml::xml_node<char> XML_NODE;

struct XML_DOCUMENT {
  rapidxml::xml_document<char> Doc;
  std::vector<char> Text;  // the text being parsed, zero-terminated
};

// Reads the whole file and parses it. A parse failure leaves an empty
// document and logs "Error parsing xml document <path>: <message> at
// position <offset>"; a missing file gives an empty document without a log.
void XML_ParseFile(XML_DOCUMENT* pDoc, const QString& sPath);
// Parses a copy of the text; a failure leaves an empty document, no log.
void XML_ParseBuffer(XML_DOCUMENT* pDoc, const char* pText, size_t NumBytes);
// The first node below pNode named sName (any node for null): the direct
// children first, then each child's subtree in order.
XML_NODE* XML_FindChild(XML_NODE* pNode, const char* sName, bool IsCaseSensitive);
// The number of direct child nodes (0 for null).
int XML_CountChildren(const XML_NODE* pNode);
// The node's value as a C-style number ("0x" hex, leading "0" octal, else
// decimal) when the whole text converts, else the default.
U64 XML_GetValueU64(const XML_NODE* pNode, U64 Default);
// A new, unattached element whose name and value are copies in the pool.
XML_NODE* XML_CreateNode(XML_DOCUMENT* pDoc, const char* sName, const char* sValue);
void XML_FreeDocument(XML_DOCUMENT* pDoc);
// The document as text (RapidXml's printing, indented).
std::string XML_Print(const XML_DOCUMENT* pDoc);
