#pragma once
// Reading and writing the pieces of the connection settings text (the probe settings
// document of the device): one element per piece, its values as element texts, integers
// as "0x" and upper-case hexadecimal digits.

#include <QString>

#include <memory>

#include "base/Types.h"
#include "base/XmlDocument.h"

// A parsed settings text; a text that does not parse has no elements, so every lookup
// gives its default.
class CConnectionSettingsReader {
public:
  explicit CConnectionSettingsReader(const QString& sText);
  ~CConnectionSettingsReader();
  CConnectionSettingsReader(const CConnectionSettingsReader&) = delete;
  CConnectionSettingsReader& operator=(const CConnectionSettingsReader&) = delete;

  // The first element of the name below pParent (the whole document for null), depth-first.
  XML_NODE* Find(const char* sName, XML_NODE* pParent = nullptr) const;
  // Its value as a number with the base of its prefix, else the default.
  U64 GetNumber(const char* sName, U64 Default, XML_NODE* pParent = nullptr) const;
  // Its element text; empty when missing.
  QString GetText(const char* sName, XML_NODE* pParent = nullptr) const;

private:
  std::unique_ptr<XML_DOCUMENT> m_pDoc;
};

// Builds one element of a settings piece.
class CConnectionSettingsWriter {
public:
  explicit CConnectionSettingsWriter(const char* sElement);
  ~CConnectionSettingsWriter();
  CConnectionSettingsWriter(const CConnectionSettingsWriter&) = delete;
  CConnectionSettingsWriter& operator=(const CConnectionSettingsWriter&) = delete;

  void AddNumber(const char* sName, U64 Value);  // "0x" and as few digits as needed
  void AddText(const char* sName, const QByteArray& sValue);
  // The element as the XML printer writes it (a tab per level, a line break after each
  // element) with "&quot;" turned back into a double quote; empty when it exceeds
  // 1,024 bytes.
  QString Print() const;

private:
  std::unique_ptr<XML_DOCUMENT> m_pDoc;
  XML_NODE* m_pElement;
};
