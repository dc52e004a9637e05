/*
 * Keeps intervals in a height-balanced search tree ordered by Start, where each node also holds
 * the largest End of its subtree to narrow overlap searches. Insertion descends recursively, then
 * rebalances and recomputes MaxEnd on the way back up. Intervals with the same Start share one
 * node: the one with the largest End sits in the node itself, the others in a side array sorted by
 * falling End. Nodes and arrays are allocated with calloc and realloc and released with free.
 */
#include "base/IntervalTree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

INTERVAL_NODE* AVL_NewNode(const INTERVAL* pInterval) {
  // Zeroed memory gives the new leaf null children, no side array and balance 0.
  INTERVAL_NODE* p = static_cast<INTERVAL_NODE*>(std::calloc(1, sizeof(INTERVAL_NODE)));
  if (p) {
    p->Interval = *pInterval;
    p->MaxEnd = pInterval->End;
  }
  return p;
}

// Looks only at the node and its direct children, so the children's MaxEnd must be right before
// this is called.
void AVL_UpdateNode(INTERVAL_NODE* pNode) {
  U64 m = pNode->Interval.End;
  if (pNode->pLeft) {
    m = std::max(m, pNode->pLeft->MaxEnd);
  }
  if (pNode->pRight) {
    m = std::max(m, pNode->pRight->MaxEnd);
  }
  pNode->MaxEnd = m;
}

int AVL_InsertInterval(INTERVAL_ARRAY* pArray, const INTERVAL* pInterval, U64 Pos) {
  if (!pArray || !pInterval) {
    return -1;
  }
  // Grows one item early: an array of capacity 4 holding 3 items goes to 8 before the fourth is
  // stored. On failure the old array stays intact.
  if (pArray->Count + 1 >= pArray->Capacity) {
    const U64 NewCap = pArray->Capacity ? pArray->Capacity * 2 : 4;
    INTERVAL* p = static_cast<INTERVAL*>(std::realloc(pArray->paItems, NewCap * sizeof(INTERVAL)));
    if (!p) {
      return -1;
    }
    pArray->paItems = p;
    pArray->Capacity = NewCap;
  }
  // A position past the end means append.
  Pos = std::min(Pos, pArray->Count);
  std::memmove(pArray->paItems + Pos + 1, pArray->paItems + Pos, (pArray->Count - Pos) * sizeof(INTERVAL));
  pArray->paItems[Pos] = *pInterval;
  pArray->Count++;
  return 0;
}

void AVL_FreeIntervals(INTERVAL_ARRAY* pArray) {
  if (pArray) {
    std::free(pArray->paItems);
    *pArray = INTERVAL_ARRAY{};
  }
}

int AVL_AddToNode(INTERVAL_NODE* pNode, const INTERVAL* pInterval) {
  if (!pNode->pSameStart) {
    pNode->pSameStart = static_cast<INTERVAL_ARRAY*>(std::calloc(1, sizeof(INTERVAL_ARRAY)));
    if (!pNode->pSameStart) {
      return -1;
    }
  }
  INTERVAL_ARRAY* pArr = pNode->pSameStart;
  // The new interval reaches further, so it takes the node's place and the old one moves to the
  // front of the array, where it has the largest End. With 10..20 in the node, adding 10..30
  // leaves 10..30 there and 10..20 at index 0.
  if (pInterval->End > pNode->Interval.End) {
    if (AVL_InsertInterval(pArr, &pNode->Interval, 0) != 0) {
      return -1;
    }
    pNode->Interval = *pInterval;
    AVL_UpdateNode(pNode);
    return 0;
  }
  U64 Pos = 0;
  while (Pos < pArr->Count && pArr->paItems[Pos].End > pInterval->End) {
    Pos++;
  }
  return AVL_InsertInterval(pArr, pInterval, Pos);
}

INTERVAL_NODE* AVL_RotateLeft(INTERVAL_NODE* pNode) {
  INTERVAL_NODE* r = pNode->pRight;
  pNode->pRight = r->pLeft;
  r->pLeft = pNode;
  // The old root is now a child of r, so it has to be updated first.
  AVL_UpdateNode(pNode);
  AVL_UpdateNode(r);
  return r;
}

INTERVAL_NODE* AVL_RotateRight(INTERVAL_NODE* pNode) {
  INTERVAL_NODE* l = pNode->pLeft;
  pNode->pLeft = l->pRight;
  l->pRight = pNode;
  AVL_UpdateNode(pNode);
  AVL_UpdateNode(l);
  return l;
}

namespace {

// Balances after a double rotation, from the balance of the middle node.
void SetDoubleRotationBalances(INTERVAL_NODE* pNewRoot, I32 MiddleBalance) {
  // Balance is right height minus left height. The middle node's subtrees are split between the
  // two sides: if its right one was higher (1), the left side received the lower one and ends at
  // -1.
  pNewRoot->pLeft->Balance = MiddleBalance == 1 ? -1 : 0;
  pNewRoot->pRight->Balance = MiddleBalance == -1 ? 1 : 0;
  pNewRoot->Balance = 0;
}

// The left subtree of *ppNode grew by one.
void LeftGrew(INTERVAL_NODE** ppNode, bool* pGrew) {
  INTERVAL_NODE* n = *ppNode;
  if (n->Balance == 1) {
    // The growth filled the lower side, so the height of this subtree is unchanged and the
    // ancestors need no balancing.
    n->Balance = 0;
    *pGrew = false;
  } else if (n->Balance == 0) {
    n->Balance = -1;
    *pGrew = true;
  } else {
    INTERVAL_NODE* l = n->pLeft;
    if (l->Balance == -1) {
      *ppNode = AVL_RotateRight(n);
      n->Balance = 0;
      (*ppNode)->Balance = 0;
    } else {
      // Read before the rotations, because the middle node becomes the new root and its balance is
      // overwritten.
      const I32 Middle = l->pRight->Balance;
      n->pLeft = AVL_RotateLeft(l);
      *ppNode = AVL_RotateRight(n);
      SetDoubleRotationBalances(*ppNode, Middle);
    }
    *pGrew = false;
  }
}

void RightGrew(INTERVAL_NODE** ppNode, bool* pGrew) {
  INTERVAL_NODE* n = *ppNode;
  if (n->Balance == -1) {
    n->Balance = 0;
    *pGrew = false;
  } else if (n->Balance == 0) {
    n->Balance = 1;
    *pGrew = true;
  } else {
    INTERVAL_NODE* r = n->pRight;
    if (r->Balance == 1) {
      *ppNode = AVL_RotateLeft(n);
      n->Balance = 0;
      (*ppNode)->Balance = 0;
    } else {
      const I32 Middle = r->pLeft->Balance;
      n->pRight = AVL_RotateRight(r);
      *ppNode = AVL_RotateLeft(n);
      SetDoubleRotationBalances(*ppNode, Middle);
    }
    *pGrew = false;
  }
}

}  // namespace

// ppNode is the link that holds the subtree, so that a rotation can put another root in its place.
// pGrew tells the caller whether the subtree became higher; it is false when allocation fails or
// an existing node takes the interval.
int AVL_InsertNode(INTERVAL_NODE** ppNode, const INTERVAL* pInterval, bool* pGrew) {
  INTERVAL_NODE* n = *ppNode;
  if (!n) {
    *ppNode = AVL_NewNode(pInterval);
    *pGrew = *ppNode != nullptr;
    return *ppNode ? 0 : -1;
  }
  int r = 0;
  if (pInterval->Start == n->Interval.Start) {
    *pGrew = false;
    return AVL_AddToNode(n, pInterval);
  }
  if (pInterval->Start < n->Interval.Start) {
    r = AVL_InsertNode(&n->pLeft, pInterval, pGrew);
    if (*pGrew) {
      LeftGrew(ppNode, pGrew);
    }
  } else {
    r = AVL_InsertNode(&n->pRight, pInterval, pGrew);
    if (*pGrew) {
      RightGrew(ppNode, pGrew);
    }
  }
  // Needed even without growth, since a larger End further down must reach every ancestor's
  // MaxEnd.
  AVL_UpdateNode(*ppNode);
  return r;
}

int AVL_Insert(INTERVAL_TREE* pTree, U64 Start, U64 End) {
  return AVL_InsertWithData(pTree, Start, End, reinterpret_cast<void*>(1));
}

int AVL_InsertWithData(INTERVAL_TREE* pTree, U64 Start, U64 End, void* pData) {
  if (!pTree) {
    return -1;
  }
  const INTERVAL Interval = {Start, End, pData};
  bool Grew = false;
  if (AVL_InsertNode(&pTree->pRoot, &Interval, &Grew) != 0) {
    return -1;
  }
  // Counts intervals, not nodes: those sharing a Start are counted one by one.
  pTree->NumIntervals++;
  return 0;
}

// Appends to pOut without clearing it. Results come in rising Start, and for equal starts with the
// largest End first.
int AVL_FindOverlaps(const INTERVAL_NODE* pNode, U64 a, U64 b, INTERVAL_ARRAY* pOut) {
  if (!pNode || !pOut) {
    return 0;
  }
  if (pNode->pLeft && pNode->pLeft->MaxEnd > a) {
    AVL_FindOverlaps(pNode->pLeft, a, b, pOut);
  }
  if (pNode->Interval.End >= a && pNode->Interval.Start <= b) {
    AVL_InsertInterval(pOut, &pNode->Interval, pOut->Count);
    const INTERVAL_ARRAY* pSame = pNode->pSameStart;
    for (U64 i = 0; pSame && i < pSame->Count; i++) {
      const INTERVAL& It = pSame->paItems[i];
      // The array is sorted by falling End, so once one item ends before a, the rest do too.
      if (It.End < a || It.Start > b) {
        break;
      }
      AVL_InsertInterval(pOut, &It, pOut->Count);
    }
  }
  if (pNode->pRight && b > pNode->Interval.Start) {
    AVL_FindOverlaps(pNode->pRight, a, b, pOut);
  }
  return 0;
}

// Children go before their parent, whose links are needed to reach them. The -1 for a null node
// merely ends the recursion.
int AVL_FreeTree(INTERVAL_NODE* pNode) {
  if (!pNode) {
    return -1;
  }
  AVL_FreeTree(pNode->pLeft);
  AVL_FreeTree(pNode->pRight);
  AVL_FreeIntervals(pNode->pSameStart);
  std::free(pNode->pSameStart);
  std::free(pNode);
  return 0;
}

void AVL_FreeAll(INTERVAL_TREE* pTree) {
  if (pTree) {
    // Resetting the tree afterwards leaves no dangling root, so it can be filled again.
    AVL_FreeTree(pTree->pRoot);
    *pTree = INTERVAL_TREE{};
  }
}
