/*
 * Builds a tree of elements and attributes from XML text and frees it again. The parser walks the
 * text once: it skips blanks, comments and declarations, then takes one tag at a time and either
 * links a new element at the current place or closes an open one. Names and values are copied into
 * fixed arrays in the nodes, so the text can be released after parsing. A parse failure discards
 * the whole tree, yet the caller still gets a document, with a null root, which it has to free.
 */
#include "base/MemoryMapReader.h"

#include "base/XmlAlloc.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameChar(char c) {
  return c == '!' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool SameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// m_pCur is the last element linked or closed, and m_IsCurOpen tells whether the next one becomes
// its child or its sibling. For <a><b/></a>, b is linked below a and stays current as a closed
// element; the end tag then climbs back to a.
class CParser {
public:
  CParser(const char* pText, size_t Len, MXML_DOCUMENT* pDoc) : m_p(pText), m_pEnd(pText + Len), m_pDoc(pDoc) {}

  // The tree, or null on failure (nothing left allocated then).
  MXML_NODE* Parse() {
    if (!_Run()) {
      MXML_FreeTree(m_pRoot);
      return nullptr;
    }
    return m_pRoot;
  }

private:
  bool _AtEnd() const { return m_p >= m_pEnd; }
  bool _StartsWith(const char* s) const {
    size_t n = std::strlen(s);
    return (size_t)(m_pEnd - m_p) >= n && std::memcmp(m_p, s, n) == 0;
  }
  // Every move through the text goes through here, which keeps NumLines right and m_p from passing
  // m_pEnd.
  void _Advance(size_t n = 1) {
    for (; n > 0 && m_p < m_pEnd; n--, m_p++) {
      if (*m_p == '\n') {
        m_pDoc->NumLines++;
      }
    }
  }
  void _SkipBlanks() {
    while (!_AtEnd() && IsBlank(*m_p)) {
      _Advance();
    }
  }
  // Moves behind the next occurrence of s, or to the end of the text.
  void _SkipPast(const char* s) {
    const size_t n = std::strlen(s);
    while (!_AtEnd() && !_StartsWith(s)) {
      _Advance();
    }
    _Advance(n);
  }
  void _SkipMisc() {
    for (;;) {
      _SkipBlanks();
      if (_StartsWith("<!--")) {
        _SkipPast("-->");
      } else if (_StartsWith("<!DOC")) {
        _SkipPast(">");
      } else if (_StartsWith("<?")) {
        _SkipPast("?>");
      } else {
        return;
      }
    }
  }
  // Reads a name, cut to MXML_MAX_TEXT characters: its full length.
  int _ReadName(char* acOut) {
    int Len = 0;
    while (!_AtEnd() && IsNameChar(*m_p)) {
      if (Len < MXML_MAX_TEXT) {
        acOut[Len] = *m_p;
      }
      Len++;
      _Advance();
    }
    // The returned length is capped as well: a name of 200 characters is consumed whole, but 127
    // are stored and 127 is returned.
    acOut[Len < MXML_MAX_TEXT ? Len : MXML_MAX_TEXT] = '\0';
    return Len < MXML_MAX_TEXT ? Len : MXML_MAX_TEXT;
  }

  bool _ReadAttributes(MXML_NODE* pNode) {
    MXML_ATTR* pLast = nullptr;
    for (;;) {
      _SkipBlanks();
      if (_AtEnd() || *m_p == '/' || *m_p == '>') {
        return true;
      }
      char acName[MXML_MAX_TEXT + 1];
      const int NameLen = _ReadName(acName);
      _SkipBlanks();
      if (_AtEnd() || *m_p != '=' || NameLen == 0) {
        // Not an attribute: the element keeps none, parsing goes on here.
        MXML_FreeAttributes(pNode->pAttrs);
        pNode->pAttrs = nullptr;
        // Only a "=" without a name before it is an error. In <a x="1" b> the lone b drops x as
        // well, and the tag is then accepted without attributes.
        return NameLen > 0 || _AtEnd() || *m_p != '=';
      }
      _Advance();
      _SkipBlanks();
      MXML_ATTR* pAttr = static_cast<MXML_ATTR*>(MXML_Alloc(sizeof(MXML_ATTR)));
      if (!pAttr) {
        return false;
      }
      // Zeroing supplies the terminators: acValue takes at most 127 characters into its 128
      // places.
      std::memset(pAttr, 0, sizeof(*pAttr));
      std::memcpy(pAttr->acName, acName, sizeof(acName));
      pAttr->NameLen = NameLen;
      // Linked before the value is read, so that after a missing closing quote the attribute is
      // freed with the tree.
      pAttr->pPrev = pLast;
      (pLast ? pLast->pNext : pNode->pAttrs) = pAttr;
      pLast = pAttr;
      if (!_AtEnd() && *m_p == '"') {
        _Advance();
        int Len = 0;
        while (!_AtEnd() && *m_p != '"') {
          if (Len < MXML_MAX_TEXT) {
            pAttr->acValue[Len++] = *m_p;
          }
          _Advance();
        }
        if (_AtEnd()) {
          return false;  // no closing quote
        }
        _Advance();
        pAttr->ValueLen = Len;
      }
    }
  }

  // Links a new element behind or below the current one.
  void _Link(MXML_NODE* pNode) {
    if (!m_pCur) {
      m_pRoot = pNode;
    } else if (m_IsCurOpen) {
      pNode->pParent = m_pCur;
      m_pCur->pFirstChild = pNode;
    } else {
      pNode->pParent = m_pCur->pParent;
      pNode->pPrev = m_pCur;
      m_pCur->pNext = pNode;
    }
    m_pCur = pNode;
  }

  bool _Run() {
    for (;;) {
      _SkipMisc();
      if (_AtEnd()) {
        return true;
      }
      // Character data between tags ends the parse as a failure; only another tag may follow here.
      if (*m_p != '<') {
        return false;
      }
      _Advance();
      _SkipBlanks();
      const bool IsEndTag = !_AtEnd() && *m_p == '/';
      if (IsEndTag) {
        _Advance();
      }
      char acName[MXML_MAX_TEXT + 1];
      const int NameLen = _ReadName(acName);
      if (NameLen == 0) {
        return false;
      }
      if (IsEndTag) {
        _SkipBlanks();
        if (_AtEnd() || *m_p != '>' || !m_pCur) {
          return false;
        }
        _Advance();
        if (m_IsCurOpen && SameName(acName, m_pCur->acName)) {
          m_IsCurOpen = false;  // an element without children
        } else if (m_pCur->pParent && SameName(acName, m_pCur->pParent->acName)) {
          m_pCur = m_pCur->pParent;
          m_IsCurOpen = false;
        } else {
          return false;
        }
        continue;
      }
      MXML_NODE* pNode = static_cast<MXML_NODE*>(MXML_Alloc(sizeof(MXML_NODE)));
      if (!pNode) {
        return false;
      }
      std::memset(pNode, 0, sizeof(*pNode));
      std::memcpy(pNode->acName, acName, sizeof(acName));
      pNode->NameLen = NameLen;
      // The node joins the tree before its attributes are read, because a failure frees only what
      // hangs on m_pRoot.
      _Link(pNode);
      if (!_ReadAttributes(pNode)) {
        return false;
      }
      bool IsClosed = false;
      if (!_AtEnd() && *m_p == '/') {
        IsClosed = true;
        _Advance();
      }
      _SkipBlanks();
      if (_AtEnd() || *m_p != '>') {
        return false;
      }
      _Advance();
      m_IsCurOpen = !IsClosed;
    }
  }

  const char* m_p;
  const char* m_pEnd;
  MXML_DOCUMENT* m_pDoc;
  MXML_NODE* m_pRoot = nullptr;
  MXML_NODE* m_pCur = nullptr;
  bool m_IsCurOpen = false;
};

}  // namespace

MXML_DOCUMENT* MXML_ReadText(const char* pText, U32 NumBytes) {
  if (!pText || NumBytes == 0) {
    return nullptr;
  }
  MXML_DOCUMENT* pDoc = static_cast<MXML_DOCUMENT*>(MXML_Alloc(sizeof(MXML_DOCUMENT)));
  if (!pDoc) {
    return nullptr;
  }
  pDoc->pRoot = nullptr;
  pDoc->NumLines = 0;
  CParser Parser(pText, NumBytes, pDoc);
  pDoc->pRoot = Parser.Parse();
  return pDoc;
}

MXML_DOCUMENT* MXML_ReadFile(const char* sPath) {
  if (!sPath) {
    return nullptr;
  }
  FILE* f = std::fopen(sPath, "rb");
  if (!f) {
    return nullptr;
  }
  MXML_DOCUMENT* pDoc = nullptr;
  long Size = -1;
  // The upper limit keeps Size + 1 within U32. An empty file and a failed ftell, which returns -1,
  // both end without a document.
  if (std::fseek(f, 0, SEEK_END) == 0 && (Size = std::ftell(f)) > 0 && Size < 0x7FFFFFFF && std::fseek(f, 0, SEEK_SET) == 0) {
    char* pBuf = static_cast<char*>(MXML_Alloc((U32)Size + 1));
    if (pBuf) {
      const size_t Got = std::fread(pBuf, 1, (size_t)Size, f);
      pBuf[Got] = '\0';
      if (Got > 0) {
        pDoc = MXML_ReadText(pBuf, (U32)Got);
      }
      MXML_Free(pBuf);
    }
  }
  std::fclose(f);
  return pDoc;
}

void MXML_FreeAttributes(MXML_ATTR* pAttr) {
  while (pAttr) {
    MXML_ATTR* pNext = pAttr->pNext;
    MXML_Free(pAttr);
    pAttr = pNext;
  }
}

void MXML_FreeTree(MXML_NODE* pNode) {
  // Without recursion, so that deep nesting cannot exhaust the stack: the
  // children of a node are moved into the sibling chain behind it.
  while (pNode) {
    if (MXML_NODE* pChild = pNode->pFirstChild) {
      pNode->pFirstChild = nullptr;
      MXML_NODE* pLast = pChild;
      while (pLast->pNext) {
        pLast = pLast->pNext;
      }
      // With children B and C and a sibling D, the chain behind the node becomes B, C, D. The
      // node's pNext must therefore be read after this step, and before the node is freed.
      pLast->pNext = pNode->pNext;
      pNode->pNext = pChild;
    }
    MXML_NODE* pNext = pNode->pNext;
    MXML_FreeAttributes(pNode->pAttrs);
    MXML_Free(pNode);
    pNode = pNext;
  }
}

void MXML_FreeDocument(MXML_DOCUMENT* pDoc) {
  if (pDoc) {
    MXML_FreeTree(pDoc->pRoot);
    MXML_Free(pDoc);
  }
}

// The first attribute with that name wins. The result points into the attribute itself and is gone
// once the tree is freed; a null node or name gives null.
const char* MXML_GetAttribute(const MXML_NODE* pNode, const char* sName) {
  for (const MXML_ATTR* p = pNode && sName ? pNode->pAttrs : nullptr; p; p = p->pNext) {
    if (SameName(p->acName, sName)) {
      return p->acValue;
    }
  }
  return nullptr;
}
