#pragma once
// The small XML reader of memory-map files: a plain tree of elements and
// their attributes, built in one pass over the text. It takes elements with
// double-quoted attributes, comments, <!DOC...> declarations and <?...?>
// processing instructions; names are made of "!", digits and letters.

#include "base/Types.h"

constexpr int MXML_MAX_TEXT = 127;

struct MXML_ATTR {
  char acName[MXML_MAX_TEXT + 1];
  char acValue[MXML_MAX_TEXT + 1];
  int NameLen;
  int ValueLen;
  MXML_ATTR* pPrev;
  MXML_ATTR* pNext;
};

struct MXML_NODE {
  char acName[MXML_MAX_TEXT + 1];
  int NameLen;
  MXML_ATTR* pAttrs;
  MXML_NODE* pParent;
  MXML_NODE* pPrev;
  MXML_NODE* pFirstChild;
  MXML_NODE* pNext;
};

struct MXML_DOCUMENT {
  MXML_NODE* pRoot;  // null when parsing failed
  int NumLines;      // line feeds passed
};

// Null when the file cannot be opened, is empty, or memory runs out; a
// document without root when the text is malformed.
MXML_DOCUMENT* MXML_ReadFile(const char* sPath);
// Parses a text (the same as a file's contents).
MXML_DOCUMENT* MXML_ReadText(const char* pText, U32 NumBytes);
// Releases an element with its following siblings, their descendants and attributes.
void MXML_FreeTree(MXML_NODE* pNode);
void MXML_FreeAttributes(MXML_ATTR* pAttr);
void MXML_FreeDocument(MXML_DOCUMENT* pDoc);
// The value of the attribute named so (compared without regard to case), or null.
const char* MXML_GetAttribute(const MXML_NODE* pNode, const char* sName);
