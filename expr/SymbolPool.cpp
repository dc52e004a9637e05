/*
 * Builds pending value objects in the blocks of one shared pool; the deleter's flag decides how
 * each is destroyed.
 */
#include "expr/SymbolPool.h"

#include <new>

#include "base/BlockPool.h"

namespace {

CBlockPool& _Pool() {
  static CBlockPool s_Pool(sizeof(CSymbol));
  return s_Pool;
}

}  // namespace

void SYM_DELETER::operator()(CSymbol* p) const {
  if (!p) return;
  if (!IsPooled) {
    delete p;
    return;
  }
  // Placement new needs an explicit destructor call before the block is freed.
  p->~CSymbol();
  _Pool().Free(p);
}

CSymbolPtr SYM_MakePooledPending(ELF_SYM_HANDLE H, int Index) {
  void* pMemory = _Pool().Allocate();
  CSymbolPtr p(new (pMemory) CSymbol(), SYM_DELETER{true});
  p->SetPending(H, Index);
  return p;
}

size_t SYM_GetNumPooled() { return _Pool().GetNumLive(); }
