#include "debuginfo/CallSites.h"

#include "debuginfo/DataLocations.h"
#include "debuginfo/DieAccess.h"
#include "debuginfo/ElfFile.h"
#include "debuginfo/SymbolHandles.h"

namespace {

// The scopes of a function below which its call sites lie, as deep as a
// function's blocks and inlined calls nest in practice.
constexpr int kMaxScopeDepth = 32;

bool _IsCallSite(U16 Tag) { return Tag == DW_TAG_call_site || Tag == DW_TAG_GNU_call_site; }

bool _IsCallSiteParam(U16 Tag) { return Tag == DW_TAG_call_site_parameter || Tag == DW_TAG_GNU_call_site_parameter; }

// The value of a DIE's own address or reference attribute; 0 without.
U64 _OwnValue(ELF_FILE* f, Dwarf_Die d, U16 Code) {
  CDwarfAttr a = ELF_GetOwnAttr(d, Code);
  bool Ok = false;
  const U64 v = a ? ELF_AttrValue(f, d, a, &Ok) : 0;
  return Ok ? v : 0;
}

// The return address of a call-site entry (DWARF 5's DW_AT_call_return_pc; the
// GNU entries give it as their low pc).
U64 _ReturnAddr(ELF_FILE* f, Dwarf_Die d) {
  return _OwnValue(f, d, ELF_GetDieTag(d) == DW_TAG_call_site ? DW_AT_call_return_pc : DW_AT_low_pc);
}

// The key of the call-site entry below d (in its blocks and inlined calls too)
// whose return address is Addr; 0 when there is none.
U64 _FindCallSite(ELF_FILE* f, Dwarf_Die d, U64 Addr, int Depth) {
  if (Depth > kMaxScopeDepth) return 0;
  const bool IsInfo = ELF_DieIsInfo(d);
  U64 Found = 0;
  for (Dwarf_Die c = ELF_GetFirstChild(f, d); c;) {
    const U16 Tag = ELF_GetDieTag(c);
    if (_IsCallSite(Tag) && (_ReturnAddr(f, c) & ~1ull) == Addr) {
      Found = ELF_GetDieKey(c);
    } else if (Tag == DW_TAG_lexical_block || Tag == DW_TAG_inlined_subroutine) {
      Found = _FindCallSite(f, c, Addr, Depth + 1);
    }
    if (Found != 0) {
      ELF_FreeDie(f, c);
      return Found;
    }
    c = ELF_NextSiblingFree(f, c, IsInfo);
  }
  return 0;
}

// The offsets that stand for a function: its own, and those of the entries it
// completes (its abstract origin, its declaration, and the origin's).
std::vector<U64> _FunctionOffsets(ELF_FILE* f, Dwarf_Die d) {
  std::vector<U64> a{ELF_GetDieOffset(d)};
  for (const U16 Code : {U16(DW_AT_abstract_origin), U16(DW_AT_specification)}) {
    if (const U64 Off = _OwnValue(f, d, Code)) a.push_back(Off);
  }
  if (a.size() > 1) {
    bool NotFound = false;
    if (Dwarf_Die Origin = ELF_LoadDieAt(f, a[1], ELF_DieIsInfo(d), &NotFound)) {
      if (const U64 Off = _OwnValue(f, Origin, DW_AT_specification)) a.push_back(Off);
      ELF_FreeDie(f, Origin);
    }
  }
  return a;
}

// Whether the call site names the callee as the function it calls.
bool _CallsCallee(ELF_FILE* f, Dwarf_Die Site, Dwarf_Die Callee) {
  U64 Origin = _OwnValue(f, Site, DW_AT_call_origin);
  if (Origin == 0) Origin = _OwnValue(f, Site, DW_AT_abstract_origin);
  if (Origin == 0) return false;
  for (const U64 Off : _FunctionOffsets(f, Callee)) {
    if (Off == Origin) return true;
  }
  return false;
}

// The register a parameter's location names; false for any other location.
bool _ParamReg(ELF_FILE* f, Dwarf_Die Param, U64* pReg) {
  std::vector<ELF_LOC_OP> Ops;
  if (!ELF_GetExprAttrOps(f, Param, DW_AT_location, &Ops) || Ops.size() != 1) return false;
  const U8 a = Ops[0].Atom;
  if (a >= DW_OP_reg0 && a <= DW_OP_reg31) {
    *pReg = a - DW_OP_reg0;
    return true;
  }
  *pReg = Ops[0].Op1;
  return a == DW_OP_regx;
}

// The value expression of the site's parameter in register Reg.
bool _ParamValue(ELF_FILE* f, Dwarf_Die Site, U64 Reg, std::vector<ELF_LOC_OP>* pOps) {
  const bool IsInfo = ELF_DieIsInfo(Site);
  for (Dwarf_Die c = ELF_GetFirstChild(f, Site); c; c = ELF_NextSiblingFree(f, c, IsInfo)) {
    U64 ParamReg = 0;
    if (!_IsCallSiteParam(ELF_GetDieTag(c)) || !_ParamReg(f, c, &ParamReg) || ParamReg != Reg) continue;
    const bool Ok = ELF_GetExprAttrOps(f, c, DW_AT_call_value, pOps) ||
                    ELF_GetExprAttrOps(f, c, DW_AT_GNU_call_site_value, pOps);
    ELF_FreeDie(f, c);
    return Ok;
  }
  return false;
}

}  // namespace

bool ELF_GetCallSiteValue(ELF_SYM_HANDLE Caller, U64 ReturnAddr, ELF_SYM_HANDLE Callee, U64 Reg,
                          std::vector<ELF_LOC_OP>* pOps) {
  pOps->clear();
  if (!ELF_IsValidHandle(Caller) || !ELF_IsValidHandle(Callee) || ELF_IsElfSymHandle(Caller) ||
      ELF_IsElfSymHandle(Callee) || ELF_GetHandleFile(Caller) != ELF_GetHandleFile(Callee)) {
    return false;
  }
  ELF_FILE* f = ELF_GetHandleFile(Caller);
  Dwarf_Die CallerDie = ELF_GetSymDie(Caller);
  Dwarf_Die CalleeDie = ELF_GetSymDie(Callee);
  if (!f || !f->Dbg || !CallerDie || !CalleeDie) return false;
  const U64 Addr = ReturnAddr & ~1ull;
  auto Known = f->CallSiteAt.find(Addr);
  if (Known == f->CallSiteAt.end()) Known = f->CallSiteAt.emplace(Addr, _FindCallSite(f, CallerDie, Addr, 0)).first;
  if (Known->second == 0) return false;
  bool NotFound = false;
  Dwarf_Die Site = ELF_LoadDieAt(f, Known->second & ELF_DIE_OFFSET_MASK, (Known->second & ELF_DIE_INFO_FLAG) != 0,
                                 &NotFound);
  if (!Site) return false;
  const bool Ok = _CallsCallee(f, Site, CalleeDie) && _ParamValue(f, Site, Reg, pOps);
  ELF_FreeDie(f, Site);
  return Ok;
}
