#pragma once
// An AVL tree of address intervals with overlap queries. Intervals with the
// same start share a node: the node keeps the one with the largest end, the
// others in an array ordered by descending end.

#include "base/Types.h"

struct INTERVAL {
  U64 Start;
  U64 End;  // both ends belong to the interval
  void* pData;
};

struct INTERVAL_ARRAY {
  U64 Count;
  U64 Capacity;
  INTERVAL* paItems;
};

struct INTERVAL_NODE {
  I32 Balance;  // height of the right subtree - height of the left one
  U64 MaxEnd;   // the largest end in the subtree
  INTERVAL Interval;
  INTERVAL_ARRAY* pSameStart;  // made on first need
  INTERVAL_NODE* pLeft;
  INTERVAL_NODE* pRight;
};

struct INTERVAL_TREE {
  U64 NumIntervals;
  INTERVAL_NODE* pRoot;
};

// Inserts [Start, End] with data 1: 0, or -1 without a tree or memory.
int AVL_Insert(INTERVAL_TREE* pTree, U64 Start, U64 End);
// The same with the caller's data, which the overlap queries hand back with the interval.
int AVL_InsertWithData(INTERVAL_TREE* pTree, U64 Start, U64 End, void* pData);
// Appends the stored intervals that overlap [a, b] as the search finds them:
// a left subtree is visited only when its largest end is greater than a.
int AVL_FindOverlaps(const INTERVAL_NODE* pNode, U64 a, U64 b, INTERVAL_ARRAY* pOut);
// Frees a subtree with its interval arrays: 0, or -1 for no node.
int AVL_FreeTree(INTERVAL_NODE* pNode);
// Frees a whole tree and empties its record.
void AVL_FreeAll(INTERVAL_TREE* pTree);
// Inserts a copy at the position: 0, or -1 when memory runs out.
int AVL_InsertInterval(INTERVAL_ARRAY* pArray, const INTERVAL* pInterval, U64 Pos);
void AVL_FreeIntervals(INTERVAL_ARRAY* pArray);

// The building blocks of the insertion.
INTERVAL_NODE* AVL_NewNode(const INTERVAL* pInterval);
int AVL_AddToNode(INTERVAL_NODE* pNode, const INTERVAL* pInterval);
// Inserts below *ppNode; *pGrew tells whether the subtree became higher.
int AVL_InsertNode(INTERVAL_NODE** ppNode, const INTERVAL* pInterval, bool* pGrew);
INTERVAL_NODE* AVL_RotateLeft(INTERVAL_NODE* pNode);
INTERVAL_NODE* AVL_RotateRight(INTERVAL_NODE* pNode);
void AVL_UpdateNode(INTERVAL_NODE* pNode);
