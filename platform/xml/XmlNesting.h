#pragma once
// A flat scan of the tags of an XML text, and how deeply its elements nest, so
// that a recursive parser can refuse a hostile document before it descends.
// Header-only: the probe library and the application base both use it.

#include <cstddef>
#include <cstring>

// XML_TAG_OTHER: a comment, CDATA section, processing instruction or declaration.
enum XML_TAG_KIND { XML_TAG_START, XML_TAG_EMPTY, XML_TAG_END, XML_TAG_OTHER };

// Visits the tags of the zero-terminated text in order: OnTag(Kind, pTag, pName,
// NameLen, pAfter) gets the tag's '<', its name and the character behind its '>'
// and answers false to stop. Only real markup counts: comments, CDATA sections,
// processing instructions and declarations are skipped whole (and visited as
// XML_TAG_OTHER, without a name), text and quoted attribute values are skipped,
// so a "/>" or "</" inside them cannot hide the tags that follow. False
// when OnTag stopped or the text ends inside a construct (a start tag cut short
// is still visited, with pAfter at the end of the text).
namespace xml_scan {

// What each character ends while the tags are scanned.
enum : unsigned char { ENDS_END_NAME = 1, ENDS_START_NAME = 2, ENDS_TAG_RUN = 4 };
struct CHAR_CLASSES {
  unsigned char a[256];
};
constexpr CHAR_CLASSES MakeCharClasses() {
  CHAR_CLASSES t{};
  for (const char c : {'\0', ' ', '\t', '\r', '\n', '>'}) {
    t.a[static_cast<unsigned char>(c)] |= ENDS_END_NAME | ENDS_START_NAME;
  }
  t.a[static_cast<unsigned char>('/')] |= ENDS_START_NAME;
  t.a[static_cast<unsigned char>('?')] |= ENDS_START_NAME;
  // A start tag's text runs to its '>', a quote or the end of the text.
  for (const char c : {'\0', '"', '\'', '>'}) {
    t.a[static_cast<unsigned char>(c)] |= ENDS_TAG_RUN;
  }
  return t;
}
inline constexpr CHAR_CLASSES CHARS = MakeCharClasses();

// The first character at or behind q in the class.
inline const char* SkipTo(const char* q, unsigned char Class) {
  while (!(CHARS.a[static_cast<unsigned char>(*q)] & Class)) {
    q++;
  }
  return q;
}

}  // namespace xml_scan

template <typename ON_TAG>
inline bool XML_ScanTags(const char* p, ON_TAG&& OnTag) {
  using namespace xml_scan;
  // Behind the next occurrence of sEnd, or null.
  auto SkipPast = [](const char* q, const char* sEnd, size_t EndLen) -> const char* {
    const char* pHit = std::strstr(q, sEnd);
    return pHit ? pHit + EndLen : nullptr;
  };
  auto SkipPastChar = [](const char* q, char c) -> const char* {
    const char* pHit = std::strchr(q, c);
    return pHit ? pHit + 1 : nullptr;
  };
  while ((p = std::strchr(p, '<'))) {
    const char* pTag = p;
    const char c = p[1];
    if (c == '!' || c == '?') {
      if (c == '?') {
        p = SkipPast(p + 2, "?>", 2);
      } else if (p[2] == '-' && p[3] == '-') {
        p = SkipPast(p + 4, "-->", 3);
      } else if (std::strncmp(p + 2, "[CDATA[", 7) == 0) {
        p = SkipPast(p + 9, "]]>", 3);
      } else {
        p = SkipPastChar(p + 2, '>');
      }
      if (p && !OnTag(XML_TAG_OTHER, pTag, pTag + 1, 0, p)) {
        return false;
      }
    } else if (c == '/') {
      // The name ends at a blank or the '>' (or the end of the text).
      const char* pName = p + 2;
      const char* pNameEnd = SkipTo(pName, ENDS_END_NAME);
      p = *pNameEnd == '>' ? pNameEnd + 1 : SkipPastChar(pNameEnd, '>');
      if (p && !OnTag(XML_TAG_END, pTag, pName, static_cast<size_t>(pNameEnd - pName), p)) {
        return false;
      }
    } else {
      // A start tag: its end is the first '>' outside quoted values.
      const char* pName = p + 1;
      const size_t NameLen = static_cast<size_t>(SkipTo(pName, ENDS_START_NAME) - pName);
      const char* q = pName + NameLen;
      while (*(q = SkipTo(q, ENDS_TAG_RUN)) == '"' || *q == '\'') {
        const char* pQuoteEnd = std::strchr(q + 1, *q);
        if (!pQuoteEnd) {
          q += std::strlen(q);  // the text ends inside the tag
          break;
        }
        q = pQuoteEnd + 1;
      }
      const bool IsEmptyElement = *q == '>' && q[-1] == '/';
      p = *q ? q + 1 : q;
      if (!OnTag(IsEmptyElement ? XML_TAG_EMPTY : XML_TAG_START, pTag, pName, NameLen, p) || !*q) {
        return false;
      }
    }
    if (!p) {
      return false;
    }
  }
  return true;
}

// True when the elements of the zero-terminated text nest deeper than
// MaxDepth. The count never falls short of a parser's depth up to the first
// syntax error.
inline bool XML_IsNestedDeeperThan(const char* p, int MaxDepth) {
  int Depth = 0;
  bool IsDeeper = false;
  XML_ScanTags(p, [&](XML_TAG_KIND Kind, const char*, const char*, size_t, const char*) {
    if (Kind == XML_TAG_END) {
      Depth -= Depth > 0 ? 1 : 0;
    } else if (Kind == XML_TAG_START && ++Depth > MaxDepth) {
      IsDeeper = true;
    }
    return !IsDeeper;
  });
  return IsDeeper;
}
