#pragma once
// How deeply the elements of an XML text nest, found by a flat scan, so that
// a recursive parser can refuse a hostile document before it descends.
// Header-only: the probe library and the application base both use it.

#include <cstring>

// True when the elements of the zero-terminated text nest deeper than
// MaxDepth. Only real markup counts: comments, CDATA sections, processing
// instructions, declarations, text and quoted attribute values are skipped,
// so a "/>" or "</" inside them cannot hide the nesting that follows. The
// count never falls short of a parser's depth up to the first syntax error.
inline bool XML_IsNestedDeeperThan(const char* p, int MaxDepth) {
  // Moves behind the next occurrence of sEnd, or to the terminating zero.
  auto SkipPast = [](const char* q, const char* sEnd) {
    const char* pHit = std::strstr(q, sEnd);
    return pHit ? pHit + std::strlen(sEnd) : q + std::strlen(q);
  };
  int Depth = 0;
  while (*p) {
    if (*p != '<') {
      p++;
      continue;
    }
    if (std::strncmp(p, "<!--", 4) == 0) {
      p = SkipPast(p + 4, "-->");
    } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
      p = SkipPast(p + 9, "]]>");
    } else if (p[1] == '?') {
      p = SkipPast(p + 2, "?>");
    } else if (p[1] == '!') {
      p = SkipPast(p + 2, ">");
    } else if (p[1] == '/') {
      Depth -= Depth > 0 ? 1 : 0;
      p = SkipPast(p + 2, ">");
    } else {
      // A start tag: its end is the first '>' outside quoted values.
      char Quote = 0;
      const char* q = p + 1;
      for (; *q && (Quote || *q != '>'); q++) {
        if (Quote) {
          Quote = *q == Quote ? 0 : Quote;
        } else if (*q == '"' || *q == '\'') {
          Quote = *q;
        }
      }
      const bool IsEmptyElement = *q == '>' && q[-1] == '/';
      if (!IsEmptyElement && ++Depth > MaxDepth) {
        return true;
      }
      p = *q ? q + 1 : q;
    }
  }
  return false;
}
