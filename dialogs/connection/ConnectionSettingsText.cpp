/*
 * Parses a settings text into an XML tree that is searched by element name, and builds one element
 * with child values that is printed as text again. Reader and writer each own their document and
 * release it with XML_FreeDocument in the destructor, so a node got from Find must not outlive its
 * reader.
 */
#include "dialogs/connection/ConnectionSettingsText.h"

#include <QByteArray>

#include <cstring>

#include "base/Util.h"

namespace {

constexpr int MAX_PIECE_SIZE = 1024;  // with the terminating NUL

}  // namespace

CConnectionSettingsReader::CConnectionSettingsReader(const QString& sText) : m_pDoc(std::make_unique<XML_DOCUMENT>()) {
  const QByteArray Bytes = sText.toLocal8Bit();
  XML_ParseBuffer(m_pDoc.get(), Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

CConnectionSettingsReader::~CConnectionSettingsReader() { XML_FreeDocument(m_pDoc.get()); }

XML_NODE* CConnectionSettingsReader::Find(const char* sName, XML_NODE* pParent) const {
  return XML_FindChild(pParent != nullptr ? pParent : &m_pDoc->Doc, sName, true);
}

U64 CConnectionSettingsReader::GetNumber(const char* sName, U64 Default, XML_NODE* pParent) const {
  return XML_GetValueU64(Find(sName, pParent), Default);
}

QString CConnectionSettingsReader::GetText(const char* sName, XML_NODE* pParent) const {
  // The length comes from the node, so the value need not end with a NUL.
  const XML_NODE* pNode = Find(sName, pParent);
  return pNode != nullptr ? QString::fromLocal8Bit(pNode->value(), static_cast<qsizetype>(pNode->value_size()))
                          : QString();
}

CConnectionSettingsWriter::CConnectionSettingsWriter(const char* sElement)
    : m_pDoc(std::make_unique<XML_DOCUMENT>()), m_pElement(XML_CreateNode(m_pDoc.get(), sElement, nullptr)) {
  m_pDoc->Doc.append_node(m_pElement);
}

CConnectionSettingsWriter::~CConnectionSettingsWriter() { XML_FreeDocument(m_pDoc.get()); }

void CConnectionSettingsWriter::AddNumber(const char* sName, U64 Value) {
  // The longest value needs 19 bytes: "0x", 16 digits and the NUL.
  char acDigits[32];
  UTIL_FormatHexDigits(acDigits, Value, true, UTIL_CountHexDigits(Value));
  m_pElement->append_node(XML_CreateNode(m_pDoc.get(), sName, acDigits));
}

void CConnectionSettingsWriter::AddText(const char* sName, const QByteArray& sValue) {
  m_pElement->append_node(XML_CreateNode(m_pDoc.get(), sName, sValue.constData()));
}

QString CConnectionSettingsWriter::Print() const {
  // The document's printing ends its one element with a line break of its own.
  std::string sPrinted = XML_Print(m_pDoc.get());
  while (sPrinted.size() >= 2 && sPrinted.compare(sPrinted.size() - 2, 2, "\n\n") == 0) sPrinted.pop_back();
  // The NUL counts too: 1,023 bytes pass, 1,024 give an empty text. The length is taken before the
  // quotes are turned back, so a text that would fit only afterwards is refused as well.
  if (sPrinted.size() + 1 > static_cast<size_t>(MAX_PIECE_SIZE)) {
    return QString();
  }
  char acBuf[MAX_PIECE_SIZE];
  std::memcpy(acBuf, sPrinted.c_str(), sPrinted.size() + 1);
  // Each replacement shrinks six characters to one, so the text cannot outgrow acBuf.
  if (UTIL_ReplaceAll(MAX_PIECE_SIZE, acBuf, "&quot;", "\"") < 0) {
    return QString();
  }
  return QString::fromLocal8Bit(acBuf);
}
