/*
 * Feeds libdwarf from an ELF image that is already loaded and turns libdwarf's errors into the
 * reader's own messages. ELF_DwarfInit first checks the DWARF 5 list sections, then hands libdwarf
 * a method table whose callbacks describe sections and return pointers straight into the image.
 * The hide flags set by that check are read by the section callback, so they have to be in place
 * before libdwarf is opened. Errors go through one delivery function, which adds the current error
 * context and then clears it. ELF_DwarfFinish closes the handle.
 */
#include "debuginfo/DwarfAccess.h"

#include "debuginfo/ElfReader.h"
#include "debuginfo/SymbolRelocation.h"

#include <cstring>
#include <memory>

namespace {

// libdwarf passes the object back as an untyped pointer, so every callback checks it against the
// file table here. For an unlisted pointer the callbacks fail or fall back to plain defaults, such
// as zero sections.
ELF_FILE* _File(void* pObj) {
  ELF_FILE* f = static_cast<ELF_FILE*>(pObj);
  return ELF_IsInTable(f) ? f : nullptr;
}

Dwarf_Small _PointerSize(void* pObj) { return ELF_DwarfLengthSize(pObj); }

// Checks the unit headers of a DWARF 5 list section (.debug_rnglists,
// .debug_loclists) the way libdwarf reads them when it loads the section.
// libdwarf of this generation frees memory twice when such a header is
// corrupt, so a section that would fail here is kept away from it.
bool _ListSectionValid(const ELF_FILE* f, const char* sName) {
  // A missing section counts as valid, and so does one of size 0 without data. Data that cannot be
  // had for a nonzero size fails.
  I32 n = ELF_FindSectionByName(f, sName);
  if (n < 0) return true;
  const U8* p = ELF_GetSectionData(f, static_cast<U32>(n));
  U64 size = ELF_GetSectionSize(f, static_cast<U32>(n));
  if (!p) return size == 0;
  U64 pos = 0;
  while (pos < size) {
    if (size - pos < 4) return false;
    // A first word of 0xFFFFFFFF announces the 64-bit DWARF format: the real length follows in 8
    // bytes and list offsets are 8 bytes wide. The values from 0xFFFFFFF0 up to it are reserved
    // and rejected.
    U64 length = ELF_Read32(f, p + pos);
    U64 offsetSize = 4;
    pos += 4;
    if (length == 0xFFFFFFFF) {
      if (size - pos < 8) return false;
      length = ELF_Read64(f, p + pos);
      offsetSize = 8;
      pos += 8;
    } else if (length >= 0xFFFFFFF0) {
      return false;
    }
    // The length counts from after the length field. Comparing it with the bytes left, instead of
    // adding it to pos, cannot overflow, and the minimum of 8 covers the fields read next:
    // version, two size bytes and the offset count.
    if (length > size - pos || length < 8) return false;
    U16 version = ELF_Read16(f, p + pos);
    U8 addrSize = p[pos + 2];
    U8 segSize = p[pos + 3];
    U64 count = ELF_Read32(f, p + pos + 4);
    if (version != 5 || (addrSize != 2 && addrSize != 4 && addrSize != 8) || segSize != 0) return false;
    // The offset table must fit in its unit. With length 20 and 4-byte offsets, (20 - 8) / 4
    // allows at most 3 entries; dividing avoids overflow from a huge count.
    if (count > (length - 8) / offsetSize) return false;
    pos += length;
  }
  return true;
}

// The last entry is the relocation callback. Leaving it null is what lets ELF_DwarfLoadSection
// hand out the const image.
const Dwarf_Obj_Access_Methods kMethods = {
    ELF_DwarfSectionInfo, ELF_DwarfByteOrder, ELF_DwarfLengthSize, _PointerSize,
    ELF_DwarfSectionCount, ELF_DwarfLoadSection, nullptr,
};

// Register rules: undefined and same-value pseudo registers, as our
// location records expect them (the frame table gives rows the same way).
void _SetFrameRules(Dwarf_Debug Dbg) {
  dwarf_set_frame_rule_table_size(Dbg, ELF_FRAME_TABLE_SIZE);
  dwarf_set_frame_undefined_value(Dbg, ELF_FRAME_UNDEFINED);
  dwarf_set_frame_same_value(Dbg, ELF_FRAME_SAME_VALUE);
  dwarf_set_frame_rule_initial_value(Dbg, ELF_FRAME_INITIAL_VALUE);
  dwarf_set_frame_cfa_value(Dbg, ELF_FRAME_CFA_COLUMN);
}

}  // namespace

int ELF_DwarfSectionInfo(void* pObj, Dwarf_Half Index, Dwarf_Obj_Access_Section* s, int* pError) {
  ELF_FILE* f = _File(pObj);
  U32 n = Index & 0xFFFF;
  if (!f || !s || n >= ELF_GetNumSections(f)) {
    if (pError) *pError = ELF_DW_OBJECT_ACCESS;
    return DW_DLV_ERROR;
  }
  const ELF_SECTION_HEADER& sh = f->Sections[n];
  U64 addr = ELF_GetSectionAddrTranslated(f, n);
  s->addr = addr;
  s->type = sh.sh_type;
  // A translated address of all ones is reported with size 0, so libdwarf sees the section as
  // empty.
  s->size = addr == ~0ull ? 0 : ELF_GetSectionSize(f, n);
  s->name = ELF_GetSectionName(f, n);
  if (s->name && ((f->HideRnglists && std::strcmp(s->name, ".debug_rnglists") == 0) ||
                  (f->HideLoclists && std::strcmp(s->name, ".debug_loclists") == 0))) {
    // libdwarf finds debug sections by name, so another name hides this one while the section
    // count and all indexes stay unchanged.
    s->name = ".tavro.ignored";
  }
  s->link = sh.sh_link;
  s->info = sh.sh_info;
  s->entrysize = sh.sh_entsize;
  if (!s->name) s->name = "";
  return DW_DLV_OK;
}

Dwarf_Endianness ELF_DwarfByteOrder(void* pObj) {
  ELF_FILE* f = _File(pObj);
  return (f && ELF_GetDataEncoding(f) == 1) ? DW_OBJECT_MSB : DW_OBJECT_LSB;
}

Dwarf_Small ELF_DwarfLengthSize(void* pObj) {
  ELF_FILE* f = _File(pObj);
  return (f && ELF_GetFileClass(f) == 2) ? 8 : 4;
}

Dwarf_Unsigned ELF_DwarfSectionCount(void* pObj) {
  ELF_FILE* f = _File(pObj);
  return f ? ELF_GetNumSections(f) : 0;
}

int ELF_DwarfLoadSection(void* pObj, Dwarf_Half Index, Dwarf_Small** ppData, int* pError) {
  ELF_FILE* f = _File(pObj);
  U32 n = Index & 0xFFFF;
  // Type 8 is SHT_NOBITS in ELF: such a section occupies no bytes in the file, so there is nothing
  // to point at and the load fails.
  const U8* data = (f && n < ELF_GetNumSections(f) && f->Sections[n].sh_type != 8) ? ELF_GetSectionData(f, n) : nullptr;
  if (!data || !ppData) {
    if (pError) *pError = ELF_DW_OBJECT_ACCESS;
    return DW_DLV_ERROR;
  }
  // libdwarf reads the image in place; it never writes without a relocator.
  *ppData = const_cast<Dwarf_Small*>(data);
  return DW_DLV_OK;
}

// Several libdwarf errors can share one code, for example both macro errors give 23. Anything not
// listed becomes 24.
U32 ELF_MapDwarfErrno(Dwarf_Unsigned e) {
  switch (e) {
    case DW_DLE_ALLOC_FAIL: return 1;
    case DW_DLE_ELF_SECT_ERR: return 2;
    case DW_DLE_SECTION_SIZE_ERROR: return 3;
    case DW_DLE_OFFSET_BAD: return 4;
    case DW_DLE_DEBUG_LOC_SECTION_SHORT: return 5;
    case DW_DLE_ATTR_FORM_BAD: return 6;
    case DW_DLE_LOC_EXPR_BAD: return 7;
    case DW_DLE_DEBUG_INFO_NULL: return 8;
    case DW_DLE_CU_LENGTH_ERROR: return 9;
    case DW_DLE_VERSION_STAMP_ERROR: return 10;
    case DW_DLE_LINE_OFFSET_BAD: return 12;
    case DW_DLE_DEBUG_FRAME_LENGTH_BAD: return 13;
    case DW_DLE_LINE_FILE_NUM_BAD: return 14;
    case DW_DLE_DIR_INDEX_BAD: return 15;
    case DW_DLE_NO_CIE_FOR_FDE: return 18;
    case DW_DLE_FRAME_AUGMENTATION_UNKNOWN: return 19;
    case DW_DLE_DF_FRAME_DECODING_ERROR: return 20;
    case DW_DLE_FRAME_VERSION_BAD: return 21;
    case DW_DLE_DEBUG_RANGES_OFFSET_BAD: return 22;
    case DW_DLE_DEBUG_MACRO_INCONSISTENT: return 23;
    case DW_DLE_MACRO_OP_UNHANDLED: return 23;
    case DW_DLE_DBG_NULL:
    case DW_DLE_DIE_NULL:
    case DW_DLE_ATTR_NULL: return 25;
    case DW_DLE_ABBREV_MISSING:
    case DW_DLE_DIE_ABBREV_BAD: return 28;
    case DW_DLE_DIE_NO_CU_CONTEXT: return 33;
    default: return 24;
  }
}

static void _Deliver(U32 Code, const char* sFunction, U32 Line, const char* sText, void* pErrArg) {
  ELF_MSG_CALLBACK cb = ELF_GetMessageCallback();
  if (!cb) {
    ELF_ClearErrorContext();
    return;
  }
  // The record lives on the stack, so its pointer is valid only during the callback. At most four
  // context entries are copied, stopping at the first null one.
  ELF_MSG_RECORD r{};
  r.Code = Code;
  r.Flags = ELF_MSG_WARNING;
  r.Line = Line;
  r.Text = sText;
  r.Function = sFunction;
  if (ELF_HasErrorContext()) {
    U32 n = 0;
    while (n < 4 && ELF_GetErrorContext(static_cast<int>(n))) {
      r.Context[n] = ELF_GetErrorContext(static_cast<int>(n));
      ++n;
    }
    r.NumContext = n;
  }
  cb(&r, pErrArg);
  // The context belongs to one message; left in place, it would be attached to the next, unrelated
  // one.
  ELF_ClearErrorContext();
}

void ELF_OnDwarfError(Dwarf_Error Error, Dwarf_Ptr pErrArg) {
  if (!ELF_GetMessageCallback()) {
    return;
  }
  Dwarf_Unsigned e = dwarf_errno(Error);
  const char* msg = dwarf_errmsg(Error);
  _Deliver(ELF_MapDwarfErrno(e), "libdwarf", 0, msg ? msg : "", pErrArg);
}

void ELF_RaiseDwarfError(U32 Code, const char* sFunction) {
  _Deliver(Code, sFunction, 0, "", ELF_HasErrorContext() ? ELF_GetContextMarker() : nullptr);
}

// Takes a libdwarf error number and maps it, whereas ELF_RaiseDwarfError expects a code that is
// already mapped.
void ELF_RaiseDwarfErrno(Dwarf_Unsigned Errno, const char* sFunction, const char* sText) {
  _Deliver(ELF_MapDwarfErrno(Errno), sFunction, 0, sText ? sText : "",
           ELF_HasErrorContext() ? ELF_GetContextMarker() : nullptr);
}

// Passes Result through unchanged, so a libdwarf call can be wrapped in place. The error is freed
// only after delivery, since the message text may belong to it, and is then nulled so that it is
// not freed twice.
int ELF_DwarfCheck(Dwarf_Debug Dbg, int Result, Dwarf_Error* pError) {
  if (Result == DW_DLV_ERROR && pError && *pError) {
    ELF_OnDwarfError(*pError, ELF_HasErrorContext() ? ELF_GetContextMarker() : nullptr);
    dwarf_dealloc_error(Dbg, *pError);
    *pError = nullptr;
  }
  return Result;
}

int ELF_DwarfInit(ELF_FILE* f) {
  if (!ELF_IsInTable(f)) {
    return -1;
  }
  // Must precede dwarf_object_init_b, which already asks for section names while opening.
  f->HideRnglists = !_ListSectionValid(f, ".debug_rnglists");
  f->HideLoclists = !_ListSectionValid(f, ".debug_loclists");
  if (f->HideRnglists) ELF_ReportWarning(22, ".debug_rnglists has a corrupt unit header and is ignored");
  if (f->HideLoclists) ELF_ReportWarning(5, ".debug_loclists has a corrupt unit header and is ignored");
  // libdwarf keeps a pointer to this structure, so the file object must stay at its address while
  // the handle is open.
  f->DwarfAccess.object = f;
  f->DwarfAccess.methods = &kMethods;
  // The reader frees every libdwarf record it takes itself, so libdwarf's
  // own bookkeeping of handed-out records (a search tree per allocation)
  // is not needed; it costs a large part of the load time.
  dwarf_set_de_alloc_flag(0);
  Dwarf_Error err = nullptr;
  int res = dwarf_object_init_b(&f->DwarfAccess, ELF_OnDwarfError, nullptr, DW_GROUPNUMBER_ANY, &f->Dbg, &err);
  if (res != DW_DLV_OK) {
    if (res == DW_DLV_ERROR && err) {
      ELF_OnDwarfError(err, nullptr);
      dwarf_dealloc_error(nullptr, err);
    }
    f->Dbg = nullptr;
    // Returns 1 when libdwarf finds no debug information, -1 on failure and 0 on success.
    return res == DW_DLV_NO_ENTRY ? 1 : -1;
  }
  _SetFrameRules(f->Dbg);
  return 0;
}

// Does nothing for a null file or a handle that is not open, and clearing the handle makes a
// second call harmless.
void ELF_DwarfFinish(ELF_FILE* f) {
  if (f && f->Dbg) {
    dwarf_object_finish(f->Dbg, nullptr);
    f->Dbg = nullptr;
  }
}
