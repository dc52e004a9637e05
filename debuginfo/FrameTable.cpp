/*
 * Decodes the call-frame entries of a .debug_frame or .eh_frame section and works out the register
 * rules that hold at an address. ELF_ReadFrameSection lets CFrameReader walk the section once and
 * fill a table of CIEs and FDEs, sorted by start address. ELF_FindFrameFde bisects that table, and
 * ELF_GetFrameRow lets CFrameRunner execute the CIE's instructions and then the FDE's, up to the
 * wanted address. The table holds offsets into the section and expression rules point into its
 * bytes, so these must stay in place while the table or a row is in use.
 */
#include "debuginfo/FrameTable.h"

#include <libdwarf/dwarf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

constexpr U64 kCieIdDebugFrame = ~0ull;  // a CIE's id in .debug_frame, sign-extended from its size

// Bounded reads of a frame section: every read is checked against an end
// offset; nothing outside [0, Size) is touched.
class CFrameBytes {
 public:
  explicit CFrameBytes(const ELF_FRAME_SECTION& s) : m_s(s) {}

  bool Fixed(U64 Pos, U32 N, U64 End, U64* pValue) const {
    // Pos is compared with End before the subtraction, so End - Pos cannot wrap. End itself must
    // not exceed the section size; the callers see to that. Pos is not moved, unlike in the LEB128
    // readers.
    if (N == 0 || N > 8 || Pos > End || End - Pos < N) return false;
    const U8* p = m_s.Data + Pos;
    U64 v = 0;
    // Byte i of the value, lowest first, comes from the mirrored position when big-endian: for the
    // bytes 12 34 and N 2, i 0 takes 0x34 and i 1 takes 0x12, giving 0x1234.
    for (U32 i = 0; i < N; ++i) v |= U64(p[m_s.BigEndian ? N - 1 - i : i]) << (8 * i);
    *pValue = v;
    return true;
  }

  // LEB128 numbers; a number running past End, or with bits beyond 64, fails.
  bool Uleb(U64& Pos, U64 End, U64* pValue) const {
    // Seven bits per byte, lowest group first, and the top bit says that more follow: 80 01 gives
    // 0 | 1 << 7 = 128. Pos has moved even when the read fails.
    U64 v = 0;
    for (U32 shift = 0, n = 0; Pos < End && n < 24; shift += 7, ++n) {
      const U8 b = m_s.Data[Pos++];
      const U64 bits = b & 0x7F;
      if (shift >= 64) {
        // Zero groups past bit 63 are harmless padding and are read over, up to 24 bytes in total.
        if (bits) return false;
      } else {
        // The shifts are multiples of 7, so only the tenth byte, at shift 63, is tested here; just
        // its lowest bit still fits.
        if (shift > 57 && (bits >> (64 - shift))) return false;
        v |= bits << shift;
      }
      if (!(b & 0x80)) {
        *pValue = v;
        return true;
      }
    }
    return false;
  }

  bool Sleb(U64& Pos, U64 End, I64* pValue) const {
    U64 v = 0;
    for (U32 shift = 0, n = 0; Pos < End && n < 24; shift += 7, ++n) {
      const U8 b = m_s.Data[Pos++];
      if (shift < 64) v |= U64(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        // Bit 0x40 of the last byte is the sign and is copied upwards: the single byte 7F gives
        // 0x7F | ~0 << 7 = -1. The test on shift also avoids a shift by 64 or more, which is
        // undefined.
        if (shift + 7 < 64 && (b & 0x40)) v |= ~0ull << (shift + 7);
        *pValue = static_cast<I64>(v);
        return true;
      }
    }
    return false;
  }

  // Does no check of its own; the caller has to compare Pos with its bound first.
  const U8* At(U64 Pos) const { return m_s.Data + Pos; }

 private:
  const ELF_FRAME_SECTION& m_s;
};

// Flips the sign bit and subtracts it again, so that 0xFFFFFFFF of size 4 becomes 0x7FFFFFFF -
// 0x80000000 = ~0, while 0x10 stays 0x10. Needs Size of at least 1 and no bits above it in v.
U64 SignExtend(U64 v, U32 Size) {
  if (Size >= 8) return v;
  const U64 sign = 1ull << (8 * Size - 1);
  return (v ^ sign) - sign;
}

// Always returns false, so a bool method can fail with a single return. The text is copied into
// the error, so callers may pass a temporary; a null pError just drops it.
bool Fail(ELF_FRAME_ERROR* pError, U32 Errno, const char* sText, U64 Offset) {
  if (pError) {
    char buf[96];
    std::snprintf(buf, sizeof buf, " (at offset 0x%llx)", static_cast<unsigned long long>(Offset));
    pError->DwarfErrno = Errno;
    pError->Text = std::string(sText) + buf;
  }
  return false;
}

// The length, CIE id and bounds of one entry.
struct ENTRY_PREFIX {
  U64 Start = 0;        // offset of the length field
  U64 Length = 0;
  U32 LengthSize = 4;
  // 4 when the length is preceded by the 0xFFFFFFFF mark of the 64-bit format, otherwise 0.
  U32 ExtensionSize = 0;
  U64 IdPos = 0;        // offset of the CIE id / CIE pointer
  U64 Id = 0;
  U64 AfterPrefix = 0;
  // Length counts from the id field, so the size of what stands before it is added: an entry at
  // 0x40 with length 0x1C ends at 0x40 + 0x1C + 4 = 0x60, in the 64-bit format at 0x68.
  U64 End() const { return Start + Length + LengthSize + ExtensionSize; }
};

// Builds the table in one walk over the section. A CIE is made either when the walk reaches it or
// earlier, when an FDE refers to it; m_CieAt remembers its index by offset, so it is stored once
// in both cases.
class CFrameReader {
 public:
  CFrameReader(const ELF_FRAME_SECTION& s, ELF_FRAME_TABLE* t, ELF_FRAME_ERROR* e) : m_s(s), m_b(s), m_t(t), m_e(e) {}

  int Read() {
    if (!m_s.Data || m_s.Size == 0) return DW_DLV_NO_ENTRY;
    // The table keeps entry and instruction offsets in 32 bits, so a larger section could not be
    // addressed.
    if (m_s.Size >= (1ull << 32)) {
      Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "frame section larger than 4 GiB", 0);
      return DW_DLV_ERROR;
    }
    U64 pos = 0;
    I64 curCie = -1;
    while (pos < m_s.Size) {
      ENTRY_PREFIX p;
      const int r = Prefix(pos, &p);
      if (r == DW_DLV_ERROR) return r;
      // A zero length ends the walk; nothing behind it is read.
      if (r == DW_DLV_NO_ENTRY) break;
      if (p.AfterPrefix >= m_s.Size) {
        Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "frame entry runs off the end of the section", pos);
        return DW_DLV_ERROR;
      }
      if (p.Id == CieIdValue()) {
        // The CIE may already be in the table because an FDE before it pointed forward to it.
        I64 c = FindCie(p.Start, curCie);
        if (c < 0) {
          if (!MakeCie(p, &c)) return DW_DLV_ERROR;
        }
        curCie = c;
        // The length is not zero here, so the end lies past pos and the walk moves on.
        pos = p.End();
        continue;
      }
      U64 ciePos = 0;
      if (!CiePosOf(p, &ciePos)) return DW_DLV_ERROR;
      I64 c = FindCie(ciePos, curCie);
      if (c < 0 && !MakeCieAt(ciePos, &c)) return DW_DLV_ERROR;
      curCie = c;
      if (!MakeFde(p, static_cast<U32>(c))) return DW_DLV_ERROR;
      pos = p.End();
    }
    if (m_t->Cies.empty()) {
      if (!m_t->Fdes.empty()) {
        Fail(m_e, DW_DLE_ORPHAN_FDE, "frame entries without a CIE", 0);
        return DW_DLV_ERROR;
      }
      // A section holding nothing but the zero terminator counts as having no entries, not as an
      // error.
      return DW_DLV_NO_ENTRY;
    }
    m_t->Fdes.shrink_to_fit();
    m_t->Cies.shrink_to_fit();
    // Compilers and linkers mostly lay the entries out in address order already.
    auto byStart = [](const ELF_FRAME_FDE& a, const ELF_FRAME_FDE& b) { return a.Start < b.Start; };
    // ELF_FindFrameFde bisects on this order. The sort is stable, so entries with equal starts
    // keep their section order and the lookup gives the same answer each time.
    if (!std::is_sorted(m_t->Fdes.begin(), m_t->Fdes.end(), byStart)) {
      std::stable_sort(m_t->Fdes.begin(), m_t->Fdes.end(), byStart);
    }
    return DW_DLV_OK;
  }

 private:
  U64 CieIdValue() const { return m_s.Eh ? 0 : kCieIdDebugFrame; }

  // Reads length and id of the entry at Pos. DW_DLV_OK means that *p is complete and the entry
  // ends within the section, DW_DLV_NO_ENTRY that the length is zero, and DW_DLV_ERROR that the
  // error is set.
  int Prefix(U64 Pos, ENTRY_PREFIX* p) {
    const U64 size = m_s.Size;
    if (Pos >= size) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "frame entry outside the section", Pos), DW_DLV_ERROR;
    if (size - Pos < 4) {
      Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "frame entry length runs off the end of the section", Pos);
      return DW_DLV_ERROR;
    }
    U64 length = 0, at = Pos;
    // Cannot fail, since at least four bytes were found to be left.
    m_b.Fixed(at, 4, size, &length);
    at += 4;
    p->LengthSize = 4;
    p->ExtensionSize = 0;
    // 0xFFFFFFFF is no length but the mark of the 64-bit format, where the real length follows in
    // eight bytes and the id is eight bytes wide too.
    if (length == 0xFFFFFFFFull) {
      if (!m_b.Fixed(at, 8, size, &length)) {
        Fail(m_e, DW_DLE_READ_LITTLEENDIAN_ERROR, "64-bit frame entry length runs off the end of the section", Pos);
        return DW_DLV_ERROR;
      }
      at += 8;
      p->LengthSize = 8;
      p->ExtensionSize = 4;
    }
    if (length == 0) return DW_DLV_NO_ENTRY;  // zero padding at the end
    // The length is compared with the size on its own first, so that the sum after it cannot wrap.
    if (length > size || length + p->LengthSize + p->ExtensionSize > size || at + p->LengthSize >= size) {
      Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "frame entry length runs off the end of the section", Pos);
      return DW_DLV_ERROR;
    }
    p->IdPos = at;
    U64 id = 0;
    m_b.Fixed(at, p->LengthSize, size, &id);
    // Extending makes the 32-bit id 0xFFFFFFFF equal to the 64-bit one, so a single constant
    // serves both formats.
    p->Id = SignExtend(id, p->LengthSize);
    // Equivalent to testing End() against the size, because the length counts from here.
    if (at + length > size) {
      Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "frame entry runs off the end of the section", Pos);
      return DW_DLV_ERROR;
    }
    p->Start = Pos;
    p->Length = length;
    p->AfterPrefix = at + p->LengthSize;
    return DW_DLV_OK;
  }

  I64 FindCie(U64 Offset, I64 Current) const {
    // Neighbouring FDEs mostly share a CIE, so the last one used is tried before the map.
    if (Current >= 0 && m_t->Cies[static_cast<size_t>(Current)].Offset == Offset) return Current;
    auto it = m_CieAt.find(Offset);
    return it == m_CieAt.end() ? -1 : static_cast<I64>(it->second);
  }

  // In .debug_frame the id is the CIE's offset in the section. In .eh_frame it is the distance
  // back from the id field itself: a field at 0x1C holding 0x1C means the CIE at 0.
  bool CiePosOf(const ENTRY_PREFIX& p, U64* pPos) {
    if (p.Id >= m_s.Size) {
      return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "frame entry's CIE pointer lies outside the section", p.Start);
    }
    if (!m_s.Eh) {
      *pPos = p.Id;
      return true;
    }
    // Without it a distance larger than the field's offset would wrap to a huge position.
    if (p.IdPos < p.Id) {
      return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "frame entry's CIE pointer lies before the section", p.Start);
    }
    *pPos = p.IdPos - p.Id;
    return true;
  }

  bool MakeCieAt(U64 Pos, I64* pIndex) {
    if (Pos >= m_s.Size) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "CIE outside the section", Pos);
    ENTRY_PREFIX p;
    const int r = Prefix(Pos, &p);
    if (r == DW_DLV_ERROR) return false;
    // Also keeps an FDE from being taken for a CIE when the pointer is wrong.
    if (r == DW_DLV_NO_ENTRY || p.Id != CieIdValue()) {
      return Fail(m_e, DW_DLE_FRAME_CIE_DECODE_ERROR, "frame entry's CIE pointer does not point at a CIE", Pos);
    }
    return MakeCie(p, pIndex);
  }

  static ELF_FRAME_AUG AugOf(const char* s, bool Eh) {
    if (!s[0]) return ELF_AUG_EMPTY;
    if (std::strcmp(s, "mti v1") == 0) return ELF_AUG_MTI;
    // In .eh_frame the letters after z describe the data and ZAugmentation reads them. In
    // .debug_frame only a bare z is known, as its data can be skipped by length alone.
    if (s[0] == 'z') return Eh ? ELF_AUG_Z : (s[1] ? ELF_AUG_UNKNOWN : ELF_AUG_IRIX_Z);
    // Matches the prefix only; MakeCie rejects anything that follows the two letters.
    if (std::strncmp(s, "eh", 2) == 0) return ELF_AUG_EH;
    if (std::strcmp(s, "armcc+") == 0) return ELF_AUG_ARMCC;
    if (std::strcmp(s, "HC") == 0) return ELF_AUG_METAWARE;
    return ELF_AUG_UNKNOWN;
  }

  // The fields have no offsets of their own, so at must pass over each in the order it is stored.
  // The CIE is added to the table only at the very end; a failure before that leaves the table as
  // it was.
  bool MakeCie(const ENTRY_PREFIX& p, I64* pIndex) {
    const U64 size = m_s.Size;
    U64 at = p.AfterPrefix;
    ELF_FRAME_CIE c;
    c.Offset = p.Start;
    c.AddrSize = m_s.AddrSize;
    if (at >= size || size - at <= 2) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "CIE header runs off the end", p.Start);
    c.Version = m_b.At(at)[0];
    if (c.Version != 1 && c.Version != 3 && c.Version != 4 && c.Version != 5) {
      return Fail(m_e, DW_DLE_FRAME_VERSION_BAD, ("CIE version " + std::to_string(c.Version) + " unknown").c_str(), p.Start);
    }
    ++at;
    const char* aug = reinterpret_cast<const char*>(m_b.At(at));
    // The search is limited to the section, so once a terminator is found the string functions
    // used on aug stay inside it.
    const void* nul = std::memchr(aug, 0, size - at);
    if (!nul) return Fail(m_e, DW_DLE_AUGMENTATION_STRING_OFF_END, "CIE augmentation string runs off the end", p.Start);
    at += static_cast<const char*>(nul) - aug + 1;
    if (at >= size) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "CIE header runs off the end", p.Start);
    c.Aug = AugOf(aug, m_s.Eh);
    // Version 4 carries its own address size and segment size; the other versions use the
    // section's address size. The segment size is checked but not kept.
    if (c.Version == 4) {
      if (at + 2 >= size) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "CIE header runs off the end", p.Start);
      c.AddrSize = m_b.At(at)[0];
      if (c.AddrSize < 1) return Fail(m_e, DW_DLE_ADDRESS_SIZE_ZERO, "CIE address size 0", p.Start);
      if (c.AddrSize > 8) return Fail(m_e, DW_DLE_ADDRESS_SIZE_ERROR, "CIE address size above 8", p.Start);
      const U8 segSize = m_b.At(at + 1)[0];
      at += 2;
      if (segSize > 8) return Fail(m_e, DW_DLE_SEGMENT_SIZE_BAD, "CIE segment size above 8", p.Start);
    }
    if (at + 2 >= size) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "CIE header runs off the end", p.Start);
    U64 codeAlign = 0;
    I64 dataAlign = 0;
    if (!m_b.Uleb(at, size, &codeAlign) || !m_b.Sleb(at, size, &dataAlign)) {
      return Fail(m_e, DW_DLE_LEB_IMPROPER, "CIE alignment factors run off the end", p.Start);
    }
    // Kept in a byte each, as the tables we match always have.
    c.CodeAlign = static_cast<U8>(codeAlign);
    c.DataAlign = static_cast<I8>(dataAlign);
    if (at + 1 >= size) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "CIE header runs off the end", p.Start);
    U64 ra = 0;
    // Version 1 has the register in a single byte, later versions as a LEB128 number.
    if (c.Version == 1) {
      ra = m_b.At(at)[0];
      ++at;
    } else if (!m_b.Uleb(at, size, &ra)) {
      return Fail(m_e, DW_DLE_LEB_IMPROPER, "CIE return address register runs off the end", p.Start);
    }
    if (ra > ELF_FRAME_TABLE_SIZE) return Fail(m_e, DW_DLE_CIE_RET_ADDR_REG_ERROR, "CIE return address register too high", p.Start);
    c.ReturnReg = static_cast<U32>(ra);
    switch (c.Aug) {
      case ELF_AUG_EMPTY:
      case ELF_AUG_MTI:
      case ELF_AUG_ARMCC:
        break;
      // The length in front lets the data be skipped without knowing what it holds.
      case ELF_AUG_IRIX_Z: {
        U64 len = 0;
        if (!m_b.Uleb(at, size, &len)) return Fail(m_e, DW_DLE_LEB_IMPROPER, "CIE augmentation length runs off the end", p.Start);
        if (len > size - at) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "CIE augmentation data too long", p.Start);
        at += len;
        break;
      }
      case ELF_AUG_EH:
        if (!m_s.Eh || aug[2]) return Fail(m_e, DW_DLE_FRAME_AUGMENTATION_UNKNOWN, "CIE augmentation unknown", p.Start);
        break;
      case ELF_AUG_Z:
        if (!ZAugmentation(aug, &at, &c, p.Start)) return false;
        break;
      default:
        // Nothing beyond the fields read so far can be understood: no instructions.
        at = p.End();
        break;
    }
    if (at > size || p.End() > size) return Fail(m_e, DW_DLE_DF_FRAME_DECODING_ERROR, "CIE runs off the end", p.Start);
    // A header longer than the CIE leaves it without initial instructions.
    c.InstrOff = static_cast<U32>(std::min(at, p.End()));
    c.InstrLen = static_cast<U32>(p.End() - c.InstrOff);
    *pIndex = static_cast<I64>(m_t->Cies.size());
    // The size before push_back is the index the new CIE is about to get, so the map entry has to
    // be made first.
    m_CieAt.emplace(c.Offset, static_cast<U32>(m_t->Cies.size()));
    m_t->Cies.push_back(c);
    return true;
  }

  // "z..." augmentation data of an .eh_frame CIE: the FDE pointer encoding
  // ("R"), the LSDA encoding ("L"), the personality routine ("P").
  bool ZAugmentation(const char* Aug, U64* pAt, ELF_FRAME_CIE* c, U64 Start) {
    const U64 size = m_s.Size;
    U64 len = 0;
    if (!m_b.Uleb(*pAt, size, &len)) return Fail(m_e, DW_DLE_LEB_IMPROPER, "CIE augmentation length runs off the end", Start);
    if (len > size - *pAt) return Fail(m_e, DW_DLE_AUG_DATA_LENGTH_BAD, "CIE augmentation data too long", Start);
    U64 cur = *pAt;
    const U64 end = *pAt + len;
    // The letters give the order of the data, so cur must pass over exactly what belongs to each
    // one. The caller goes on at the declared end, even if the letters used less.
    for (const char* s = Aug; *s; ++s) {
      switch (*s) {
        case 'z':
        case 'S':
          break;
        case 'L':
        case 'R':
          if (cur >= end) return Fail(m_e, DW_DLE_FRAME_AUGMENTATION_UNKNOWN, "CIE augmentation data too short", Start);
          // Kept because MakeFde needs it to read the address range. The byte for L is only passed
          // over.
          if (*s == 'R') c->FdeEncoding = m_b.At(cur)[0];
          ++cur;
          break;
        case 'P': {
          if (cur >= end) return Fail(m_e, DW_DLE_FRAME_AUGMENTATION_UNKNOWN, "CIE augmentation data too short", Start);
          const U8 enc = m_b.At(cur)[0];
          ++cur;
          U64 routine = 0;
          // Decoded just to learn how many bytes it takes; the value is dropped, so it need not be
          // made absolute.
          if (!EncodedPointer(&cur, end, enc, c->AddrSize, false, &routine, Start)) return false;
          break;
        }
        default:
          // The size of an unknown letter's data is not known either, so the letters after it
          // could not be matched to theirs.
          return Fail(m_e, DW_DLE_FRAME_AUGMENTATION_UNKNOWN, ("CIE augmentation \"" + std::string(Aug) + "\" unknown").c_str(),
                      Start);
      }
    }
    *pAt = end;
    return true;
  }

  // A pointer in one of the .eh_frame encodings; pc-relative ones are made
  // absolute with the section's address when PcRel is allowed.
  bool EncodedPointer(U64* pAt, U64 End, U8 Enc, U8 AddrSize, bool PcRel, U64* pValue, U64 Start) {
    // An omitted pointer takes up no bytes, so *pAt stays.
    if (Enc == DW_EH_PE_omit) {
      *pValue = 0;
      return true;
    }
    // Saved before reading, because a pc-relative value counts from the position of the pointer
    // itself and not from its end.
    const U64 field = *pAt;
    U64 v = 0;
    bool ok = true;
    U32 n = 0;
    // The low four bits give the format of the value, the bits of 0x70 what it is relative to.
    switch (Enc & 0x0F) {
      case DW_EH_PE_absptr: n = AddrSize; break;
      case DW_EH_PE_udata2:
      case DW_EH_PE_sdata2: n = 2; break;
      case DW_EH_PE_udata4:
      case DW_EH_PE_sdata4: n = 4; break;
      case DW_EH_PE_udata8:
      case DW_EH_PE_sdata8: n = 8; break;
      case DW_EH_PE_uleb128: ok = m_b.Uleb(*pAt, End, &v); break;
      case DW_EH_PE_sleb128: {
        I64 s = 0;
        ok = m_b.Sleb(*pAt, End, &s);
        v = static_cast<U64>(s);
        break;
      }
      default:
        return Fail(m_e, DW_DLE_FRAME_AUGMENTATION_UNKNOWN, "unknown pointer encoding", Start);
    }
    if (n) {
      ok = m_b.Fixed(*pAt, n, End, &v);
      if (ok) *pAt += n;
      // Narrow signed values need their sign before an address is added; eight bytes already fill
      // the value.
      if ((Enc & 0x0F) == DW_EH_PE_sdata2 || (Enc & 0x0F) == DW_EH_PE_sdata4) v = SignExtend(v, n);
    }
    if (!ok) return Fail(m_e, DW_DLE_READ_LITTLEENDIAN_ERROR, "encoded pointer runs off the end", Start);
    // With the section at 0x2000, a field at 0x20 and an sdata4 value of -0x1000, the result is
    // 0x2020 - 0x1000 = 0x1020. The unsigned sum may wrap, which is what makes negative distances
    // work.
    if (PcRel && (Enc & 0x70) == DW_EH_PE_pcrel) v += m_s.Addr + field;
    *pValue = v;
    return true;
  }

  bool MakeFde(const ENTRY_PREFIX& p, U32 CieIndex) {
    // The reference stays valid because only Fdes grows in here. The CIE decides how the range is
    // stored: its encoding, address size and augmentation.
    const ELF_FRAME_CIE& c = m_t->Cies[CieIndex];
    const U64 size = m_s.Size;
    U64 at = p.AfterPrefix;
    ELF_FRAME_FDE d;
    d.Offset = static_cast<U32>(p.Start);
    d.Cie = CieIndex;
    if (c.Aug == ELF_AUG_Z) {
      if (!EncodedPointer(&at, size, c.FdeEncoding, c.AddrSize, true, &d.Start, p.Start)) return false;
      // The length has the same format as the start but is a count of bytes, so it must not be
      // made pc-relative.
      if (!EncodedPointer(&at, size, c.FdeEncoding, c.AddrSize, false, &d.Length, p.Start)) return false;
      U64 len = 0;
      if (!m_b.Uleb(at, size, &len)) return Fail(m_e, DW_DLE_LEB_IMPROPER, "FDE augmentation length runs off the end", p.Start);
      if (at >= size || size - at <= len) return Fail(m_e, DW_DLE_AUG_DATA_LENGTH_BAD, "FDE augmentation data too long", p.Start);
      at += len;
    } else {
      // Covers start and length together, so the two reads below need no check of their own.
      if (at + 2ull * c.AddrSize > size) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "FDE range runs off the end", p.Start);
      m_b.Fixed(at, c.AddrSize, size, &d.Start);
      m_b.Fixed(at + c.AddrSize, c.AddrSize, size, &d.Length);
      at += 2ull * c.AddrSize;
    }
    switch (c.Aug) {
      case ELF_AUG_IRIX_Z: {
        U64 len = 0;
        if (!m_b.Uleb(at, size, &len)) return Fail(m_e, DW_DLE_LEB_IMPROPER, "FDE augmentation length runs off the end", p.Start);
        if (at + 4 > size) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "FDE augmentation runs off the end", p.Start);
        if (len > size - at) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "FDE augmentation data too long", p.Start);
        at += len;
        break;
      }
      // One address-sized field stands between the range and the instructions and is skipped.
      case ELF_AUG_EH:
        if (!m_s.Eh) return Fail(m_e, DW_DLE_FRAME_AUGMENTATION_UNKNOWN, "FDE augmentation unknown", p.Start);
        if (at + c.AddrSize > size) return Fail(m_e, DW_DLE_DEBUG_FRAME_LENGTH_BAD, "FDE runs off the end", p.Start);
        at += c.AddrSize;
        break;
      // A single such FDE fails the whole read, and ELF_ReadFrameSection then empties the table.
      case ELF_AUG_UNKNOWN:
        return Fail(m_e, DW_DLE_FRAME_AUGMENTATION_UNKNOWN, "FDE of a CIE with an unknown augmentation", p.Start);
      default:
        break;
    }
    if (at > size || p.End() > size) return Fail(m_e, DW_DLE_DF_FRAME_DECODING_ERROR, "FDE runs off the end", p.Start);
    // Otherwise the subtraction for InstrLen below would wrap to a huge length.
    if (p.End() < at) {
      return Fail(m_e, DW_DLE_DEBUG_FRAME_POSSIBLE_ADDRESS_BOTCH, "FDE shorter than its header", p.Start);
    }
    d.InstrOff = static_cast<U32>(at);
    d.InstrLen = static_cast<U32>(p.End() - at);
    m_t->Fdes.push_back(d);
    return true;
  }

  const ELF_FRAME_SECTION& m_s;
  CFrameBytes m_b;
  ELF_FRAME_TABLE* m_t;
  ELF_FRAME_ERROR* m_e;
  std::unordered_map<U64, U32> m_CieAt;
};

// ---- The interpreter ----

void InitRule(Dwarf_Regtable_Entry3* r, U16 Reg) {
  r->dw_offset_relevant = 0;
  r->dw_value_type = DW_EXPR_OFFSET;
  r->dw_regnum = Reg;
  r->dw_offset_or_block_len = 0;
  r->dw_block_ptr = nullptr;
}

void InitRules(ELF_FRAME_ROW* r) {
  for (Dwarf_Regtable_Entry3& e : r->Regs) InitRule(&e, ELF_FRAME_INITIAL_VALUE);
  InitRule(&r->Cfa, ELF_FRAME_INITIAL_VALUE);
}

// Runs the instructions [Pos, End) of the section on the rules in *r, with
// the CIE's factors; Initial holds the rules DW_CFA_restore goes back to.
// With Search, stops before the first advance past Pc. *pLoc is the row's
// address.
class CFrameRunner {
 public:
  // Keeps references to the CIE and the section's bytes, so both have to outlive the runner.
  CFrameRunner(const ELF_FRAME_SECTION& s, const ELF_FRAME_CIE& c, ELF_FRAME_ERROR* e) : m_b(s), m_c(c), m_e(e) {}

  bool Run(U64 Pos, U64 End, const ELF_FRAME_ROW& Initial, bool Search, U64 Pc, ELF_FRAME_ROW* r, U64* pLoc) {
    const U64 code = m_c.CodeAlign;
    // The factor is usually negative. Extended to 64 bits and multiplied modulo 2^64 it still
    // comes out right: operand 2 with factor -8 gives -16.
    const U64 data = static_cast<U64>(m_c.DataAlign);
    U64 loc = *pLoc;
    // The remembered states share one vector per thread. stackBase marks where those of the
    // current run begin, so it never pops what lies below.
    std::vector<ELF_FRAME_ROW>& stack = Stack();
    const size_t stackBase = stack.size();
    // Cuts the vector back on every way out, including errors and an early stop between remember
    // and restore.
    struct STACK_GUARD {
      std::vector<ELF_FRAME_ROW>& s;
      size_t n;
      ~STACK_GUARD() { s.resize(n); }
    } guard{stack, stackBase};
    // Errors carry the offset where the instruction sequence begins, not that of the failing
    // instruction, as Pos keeps moving.
    const U64 start = Pos;
    auto fail = [&](U32 Errno, const char* sText) { return Fail(m_e, Errno, sText, start); };
    // Operand readers: false once the error is set.
    auto uleb = [&](U64* v) {
      return m_b.Uleb(Pos, End, v) || fail(DW_DLE_LEB_IMPROPER, "frame instruction operand runs off the end");
    };
    auto sleb = [&](I64* v) {
      return m_b.Sleb(Pos, End, v) || fail(DW_DLE_LEB_IMPROPER, "frame instruction operand runs off the end");
    };
    auto regNumber = [&](U64 n) {
      // Guards the index into Regs, so it has to run before the rule's address is taken.
      return n < ELF_FRAME_TABLE_SIZE || fail(DW_DLE_DF_REG_NUM_TOO_HIGH, "frame instruction register number too high");
    };
    // A register operand: its number in *pN, its rule in *pRule.
    auto reg = [&](U64* pN, Dwarf_Regtable_Entry3** pRule) {
      if (!uleb(pN) || !regNumber(*pN)) return false;
      *pRule = &r->Regs[*pN];
      return true;
    };
    // True means stop. A row holds from loc up to the next advance: at 0x100 with a step of 4 and
    // Pc 0x102, next is 0x104 and loc stays 0x100. For Pc 0x104 the run goes on, as the new row
    // begins there.
    auto advance = [&](U64 delta) {
      const U64 next = loc + delta * code;
      if (Search && next > Pc) return true;
      loc = next;
      return false;
    };
    while (Pos < End) {
      const U8 op = m_b.At(Pos)[0];
      ++Pos;
      U64 a = 0, b = 0;
      I64 s = 0;
      Dwarf_Regtable_Entry3* t = nullptr;
      // The top two bits select three instructions that carry their first operand in the low six
      // bits. If both are zero, the whole byte is the opcode and the second switch handles it.
      switch (op & 0xC0) {
        case DW_CFA_advance_loc:
          if (advance(op & 0x3F)) return Done(Pos, End, loc, pLoc, fail);
          continue;
        case DW_CFA_offset:
          if (!uleb(&a)) return false;
          // The register is saved at the CFA plus a factored offset. The six-bit number is not
          // compared with the table size, so the table must have at least 64 registers.
          SetOffset(&r->Regs[op & 0x3F], DW_EXPR_OFFSET, ELF_FRAME_CFA_COLUMN, a * data);
          continue;
        case DW_CFA_restore:
          // While the CIE's own instructions run, Initial holds the untouched start rules; for an
          // FDE it holds the result of the CIE.
          r->Regs[op & 0x3F] = Initial.Regs[op & 0x3F];
          continue;
        default:
          break;
      }
      switch (op) {
        case DW_CFA_nop:
        case DW_CFA_GNU_window_save:
          break;
        case DW_CFA_set_loc: {
          if (!m_b.Fixed(Pos, m_c.AddrSize, End, &a)) return fail(DW_DLE_READ_LITTLEENDIAN_ERROR, "DW_CFA_set_loc runs off the end");
          Pos += m_c.AddrSize;
          // The address may only grow; zero on either side is exempt, which lets a run start from
          // 0.
          if (a != 0 && loc != 0 && a <= loc) return fail(DW_DLE_DF_NEW_LOC_LESS_OLD_LOC, "DW_CFA_set_loc goes backwards");
          if (Search && a > Pc) return Done(Pos, End, loc, pLoc, fail);
          loc = a;
          break;
        }
        case DW_CFA_advance_loc1:
        case DW_CFA_advance_loc2:
        case DW_CFA_advance_loc4:
        case DW_CFA_MIPS_advance_loc8: {
          const U32 n = op == DW_CFA_advance_loc1 ? 1 : op == DW_CFA_advance_loc2 ? 2 : op == DW_CFA_advance_loc4 ? 4 : 8;
          if (!m_b.Fixed(Pos, n, End, &a)) return fail(DW_DLE_READ_LITTLEENDIAN_ERROR, "DW_CFA_advance_loc runs off the end");
          Pos += n;
          if (advance(a)) return Done(Pos, End, loc, pLoc, fail);
          break;
        }
        case DW_CFA_offset_extended:
        case DW_CFA_val_offset:
          if (!reg(&a, &t) || !uleb(&b)) return false;
          SetOffset(t, op == DW_CFA_val_offset ? DW_EXPR_VAL_OFFSET : DW_EXPR_OFFSET, ELF_FRAME_CFA_COLUMN, b * data);
          break;
        case DW_CFA_offset_extended_sf:
          if (!reg(&a, &t) || !sleb(&s)) return false;
          SetOffset(t, DW_EXPR_OFFSET, ELF_FRAME_CFA_COLUMN, static_cast<U64>(s) * data);
          break;
        case DW_CFA_val_offset_sf:
          if (!reg(&a, &t) || !sleb(&s)) return false;
          SetOffset(t, DW_EXPR_VAL_OFFSET, t->dw_regnum, static_cast<U64>(s) * data);  // the register part stays
          break;
        case DW_CFA_restore_extended:
          if (!reg(&a, &t)) return false;
          *t = Initial.Regs[a];
          break;
        case DW_CFA_undefined:
        case DW_CFA_same_value:
          if (!reg(&a, &t)) return false;
          // Undefined and same value are written as reserved register numbers in an ordinary
          // register rule.
          SetRegister(t, op == DW_CFA_undefined ? ELF_FRAME_UNDEFINED : ELF_FRAME_SAME_VALUE);
          break;
        case DW_CFA_register:
          // The register holding the value may be the one just past the table.
          if (!reg(&a, &t) || !uleb(&b)) return false;
          if (b > ELF_FRAME_TABLE_SIZE) return fail(DW_DLE_DF_REG_NUM_TOO_HIGH, "frame instruction register number too high");
          SetRegister(t, static_cast<U16>(b));
          break;
        case DW_CFA_remember_state:
          // Copies the whole row, so the later restore brings back the CFA rule along with the
          // registers.
          stack.push_back(*r);
          break;
        case DW_CFA_restore_state:
          // Compared with stackBase and not with empty, because states of an outer run may lie
          // below.
          if (stack.size() == stackBase) return fail(DW_DLE_DF_POP_EMPTY_STACK, "DW_CFA_restore_state without a remembered state");
          *r = stack.back();
          stack.pop_back();
          break;
        case DW_CFA_def_cfa:
          if (!uleb(&a) || !regNumber(a) || !uleb(&b)) return false;
          // The offset is in bytes and not scaled; only the signed form below is multiplied by the
          // data factor.
          SetOffset(&r->Cfa, DW_EXPR_OFFSET, static_cast<U16>(a), b);
          break;
        case DW_CFA_def_cfa_sf:
          if (!uleb(&a) || !regNumber(a) || !sleb(&s)) return false;
          SetOffset(&r->Cfa, DW_EXPR_OFFSET, static_cast<U16>(a), static_cast<U64>(s) * data);
          break;
        case DW_CFA_def_cfa_register:
          if (!uleb(&a) || !regNumber(a)) return false;
          r->Cfa.dw_regnum = static_cast<U16>(a);  // the offset stays
          break;
        case DW_CFA_def_cfa_offset:
        case DW_CFA_def_cfa_offset_sf:
        case DW_CFA_METAWARE_info:
          // The three share the store below and leave the CFA's register alone. Just the signed
          // form is scaled.
          if (op == DW_CFA_def_cfa_offset_sf) {
            if (!sleb(&s)) return false;
            a = static_cast<U64>(s) * data;
          } else if (!uleb(&a)) {
            return false;
          }
          r->Cfa.dw_offset_relevant = 1;
          r->Cfa.dw_value_type = DW_EXPR_OFFSET;
          r->Cfa.dw_offset_or_block_len = a;
          break;
        case DW_CFA_def_cfa_expression:
          if (!uleb(&a) || !SetBlock(&r->Cfa, DW_EXPR_EXPRESSION, &Pos, End, a, fail)) return false;
          break;
        case DW_CFA_expression:
        case DW_CFA_val_expression:
          if (!reg(&a, &t) || !uleb(&b)) return false;
          if (!SetBlock(t, op == DW_CFA_expression ? DW_EXPR_EXPRESSION : DW_EXPR_VAL_EXPRESSION, &Pos, End, b, fail)) return false;
          break;
        case DW_CFA_GNU_args_size:
          // The operand has to be read to reach the next instruction, though it changes no rule.
          if (!uleb(&a)) return false;
          break;
        default: {
          char text[64];
          std::snprintf(text, sizeof text, "frame instruction 0x%02x unknown", op);
          // Without knowing the operands there is no way to find the next instruction, so the run
          // cannot skip it.
          return fail(DW_DLE_DF_FRAME_DECODING_ERROR, text);
        }
      }
    }
    *pLoc = loc;
    return true;
  }

 private:
  template <class FAIL>
  static bool Done(U64 Pos, U64 End, U64 Loc, U64* pLoc, FAIL& fail) {
    if (Pos > End) return fail(DW_DLE_DF_FRAME_DECODING_ERROR, "frame instructions run off the end");
    *pLoc = Loc;
    return true;
  }

  static void SetOffset(Dwarf_Regtable_Entry3* t, U8 Type, U16 Reg, U64 Offset) {
    t->dw_offset_relevant = 1;
    t->dw_value_type = Type;
    t->dw_regnum = Reg;
    t->dw_offset_or_block_len = Offset;
  }

  // No offset is relevant here: the value is in the register itself, not in memory relative to it.
  static void SetRegister(Dwarf_Regtable_Entry3* t, U16 Reg) {
    t->dw_offset_relevant = 0;
    t->dw_value_type = DW_EXPR_OFFSET;
    t->dw_regnum = Reg;
    t->dw_offset_or_block_len = 0;
  }

  // An expression block of Len bytes at *pPos; the register part of the
  // rule stays as it was.
  template <class FAIL>
  bool SetBlock(Dwarf_Regtable_Entry3* t, U8 Type, U64* pPos, U64 End, U64 Len, FAIL& fail) const {
    // Compared with the bytes left rather than adding Len to the position, which could wrap for a
    // huge operand.
    if (Len > End - *pPos) return fail(DW_DLE_DF_FRAME_DECODING_ERROR, "frame expression runs off the end");
    t->dw_offset_relevant = 0;
    t->dw_value_type = Type;
    t->dw_offset_or_block_len = Len;
    // Points into the section instead of copying; the cast is needed because the libdwarf field is
    // not const.
    t->dw_block_ptr = const_cast<U8*>(m_b.At(*pPos));
    *pPos += Len;
    return true;
  }

  static std::vector<ELF_FRAME_ROW>& Stack() {
    // One per thread, so parallel lookups do not mix their states, and its memory is reused from
    // call to call.
    static thread_local std::vector<ELF_FRAME_ROW> s;
    return s;
  }

  CFrameBytes m_b;
  const ELF_FRAME_CIE& m_c;
  ELF_FRAME_ERROR* m_e;
};

}  // namespace

int ELF_ReadFrameSection(const ELF_FRAME_SECTION& Section, ELF_FRAME_TABLE* pTable, ELF_FRAME_ERROR* pError) {
  // Copied first because the reader works on the table's own section, and ELF_GetFrameRow later
  // uses it again to run the instructions.
  pTable->Section = Section;
  pTable->Cies.clear();
  pTable->Fdes.clear();
  CFrameReader reader(pTable->Section, pTable, pError);
  const int r = reader.Read();
  // Covers the case of no entries as well, so a table is either fully read or empty.
  if (r != DW_DLV_OK) {
    pTable->Cies.clear();
    pTable->Fdes.clear();
    pTable->Cies.shrink_to_fit();
    pTable->Fdes.shrink_to_fit();
  }
  return r;
}

I64 ELF_FindFrameFde(const ELF_FRAME_TABLE& t, U64 Pc) {
  // The same bisection as libdwarf's lookup, so that overlapping entries
  // (of code the linker dropped, all at 0) give the same answer. An entry's
  // end is not added up: it may lie at the top of the address space.
  I64 low = 0, high = static_cast<I64>(t.Fdes.size()) - 1;
  while (low <= high) {
    const I64 middle = (low + high) / 2;
    const ELF_FRAME_FDE& d = t.Fdes[static_cast<size_t>(middle)];
    if (Pc < d.Start) {
      high = middle - 1;
    } else if (Pc - d.Start >= d.Length) {
      low = middle + 1;
    } else {
      return middle;
    }
  }
  return -1;
}

int ELF_GetFrameRow(const ELF_FRAME_TABLE& t, U32 Fde, U64 Pc, ELF_FRAME_ROW* pRow, ELF_FRAME_ERROR* pError) {
  if (Fde >= t.Fdes.size()) {
    Fail(pError, DW_DLE_FDE_NULL, "no such frame entry", 0);
    return DW_DLV_ERROR;
  }
  const ELF_FRAME_FDE& d = t.Fdes[Fde];
  // The caller may pass an index that did not come from ELF_FindFrameFde, so the range is tested
  // again.
  if (Pc < d.Start || Pc - d.Start >= d.Length) {
    Fail(pError, DW_DLE_PC_NOT_IN_FDE_RANGE, "address outside the frame entry", d.Offset);
    return DW_DLV_ERROR;
  }
  const ELF_FRAME_CIE& c = t.Cies[d.Cie];
  CFrameRunner runner(t.Section, c, pError);
  // The CIE's initial instructions make the row every FDE of it starts from.
  ELF_FRAME_ROW initial;
  InitRules(&initial);
  ELF_FRAME_ROW cie = initial;
  U64 loc = 0;
  // Without Search all instructions run and Pc is ignored. The address starts at 0 and is thrown
  // away, as only the rules matter.
  if (!runner.Run(c.InstrOff, U64(c.InstrOff) + c.InstrLen, initial, false, 0, &cie, &loc)) return DW_DLV_ERROR;
  *pRow = cie;
  loc = d.Start;
  // Passing cie as Initial makes DW_CFA_restore go back to the CIE's rules. For Start 0x1000 and
  // code factor 1, with an advance of 1, a CFA offset of 16 and an advance of 3, Pc 0x1002 stops
  // at the second advance: the CFA offset is 16 and RowPc 0x1001.
  if (!runner.Run(d.InstrOff, U64(d.InstrOff) + d.InstrLen, cie, true, Pc, pRow, &loc)) return DW_DLV_ERROR;
  pRow->RowPc = loc;
  return DW_DLV_OK;
}
