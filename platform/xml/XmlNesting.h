#pragma once
// A flat scan of the tags of an XML text, and how deeply its elements nest, so
// that a recursive parser can refuse a hostile document before it descends.
// Header-only: the probe library and the application base both use it.

#include <cstddef>
#include <cstring>

enum XML_TAG_KIND { XML_TAG_START, XML_TAG_EMPTY, XML_TAG_END };

// Visits the tags of the zero-terminated text in order: OnTag(Kind, pTag, pName,
// NameLen, pAfter) gets the tag's '<', its name and the character behind its '>'
// and answers false to stop. Only real markup counts: comments, CDATA sections,
// processing instructions, declarations, text and quoted attribute values are
// skipped, so a "/>" or "</" inside them cannot hide the tags that follow. False
// when OnTag stopped or the text ends inside a construct (a start tag cut short
// is still visited, with pAfter at the end of the text).
template <typename ON_TAG>
inline bool XML_ScanTags(const char* p, ON_TAG&& OnTag) {
  // Behind the next occurrence of sEnd, or null.
  auto SkipPast = [](const char* q, const char* sEnd) -> const char* {
    const char* pHit = std::strstr(q, sEnd);
    return pHit ? pHit + std::strlen(sEnd) : nullptr;
  };
  while ((p = std::strchr(p, '<'))) {
    const char* pTag = p;
    if (std::strncmp(p, "<!--", 4) == 0) {
      p = SkipPast(p + 4, "-->");
    } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
      p = SkipPast(p + 9, "]]>");
    } else if (p[1] == '?') {
      p = SkipPast(p + 2, "?>");
    } else if (p[1] == '!') {
      p = SkipPast(p + 2, ">");
    } else if (p[1] == '/') {
      const char* pName = p + 2;
      p = SkipPast(pName, ">");
      if (p && !OnTag(XML_TAG_END, pTag, pName, std::strcspn(pName, " \t\r\n>"), p)) {
        return false;
      }
    } else {
      // A start tag: its end is the first '>' outside quoted values.
      const char* pName = p + 1;
      const size_t NameLen = std::strcspn(pName, " \t\r\n/>?");
      char Quote = 0;
      const char* q = pName + NameLen;
      for (; *q && (Quote || *q != '>'); q++) {
        if (Quote) {
          Quote = *q == Quote ? 0 : Quote;
        } else if (*q == '"' || *q == '\'') {
          Quote = *q;
        }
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
