#pragma once
// XML documents over RapidXml: a document owns its text, parses it in place
// and reports parse errors to the log; depth-first child search and number
// reading. The nodes point into the document's text and memory pool, so they
// live as long as the document.

#include "base/Types.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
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

// A large document read one part at a time, so that its whole tree never stands
// at once: the elements named by the parse (a kind of child of a kind of child of
// the root) stand empty in the outline, with their attributes, until
// XML_GetWholeElement parses the one asked for. Where the text cannot be split
// (or any part of it does not parse) the outline is the whole document, parsed
// and reported as XML_ParseFile does; the answer is the same tree either way.
struct XML_PART_TEXT {
  qsizetype Start = 0;  // of the element's text in the file's text
  qsizetype Length = 0;
};
struct XML_PARTED_DOCUMENT {
  XML_PARTED_DOCUMENT();
  XML_PARTED_DOCUMENT(const XML_PARTED_DOCUMENT&) = delete;
  XML_PARTED_DOCUMENT& operator=(const XML_PARTED_DOCUMENT&) = delete;

  // The memory blocks of the parts' trees, kept from one part to the next (before Part:
  // the part's tree gives its blocks back here when it goes).
  std::vector<std::unique_ptr<char[]>> FreeBlocks;
  XML_DOCUMENT Outline;
  XML_DOCUMENT Part;  // the last element parsed whole
  QByteArray Text;    // the file's text
  QHash<const XML_NODE*, XML_PART_TEXT> Parts;  // by the outline's empty element
};
// Reads the file with the contents of the elements named sChild below the root's
// children named sParent (names in any case) left for later.
void XML_ParseFileInParts(XML_PARTED_DOCUMENT* pDoc, const QString& sPath, const char* sParent, const char* sChild);
// The element of the outline with all its contents: itself where it was parsed
// whole, else its part parsed afresh (valid until the next call).
XML_NODE* XML_GetWholeElement(XML_PARTED_DOCUMENT* pDoc, XML_NODE* pNode);
// The same element parsed into a document of the caller's, where it stays valid while
// other parts are asked for: itself where it was parsed whole.
XML_NODE* XML_ParseWholeElementInto(const XML_PARTED_DOCUMENT* pDoc, XML_NODE* pNode, XML_DOCUMENT* pInto);
// The document as text (RapidXml's printing, indented).
std::string XML_Print(const XML_DOCUMENT* pDoc);
