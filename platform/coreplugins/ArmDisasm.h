#pragma once
// Thumb instruction decoding for Cortex-M (ARMv6-M, ARMv7-M, FPv4): length,
// flow classification and disassembly text, through Capstone.
//
// Text style: upper-case mnemonic, a tab, upper-case operands with
// hexadecimal digits in upper case after "0x"; optionally a tab and a
// trailing part (the symbol of a branch target as "<name>", or a comment
// "; [0x…] = 0x…" with the literal that a PC-relative load reads).

#include <cstdint>
#include <string>

#include "platform/coreplugins/CorePluginApi.h"

namespace CorePlugin {

struct ARM_DECODED {
  INST_INFO Info;       // length 0 when no instruction could be decoded
  std::string Mnemonic; // upper case
  std::string Operands; // upper case, branch targets as addresses
  uint32_t LiteralSize; // bytes read by a PC-relative load (0 for none)
  std::string Comment;  // shown after the operands as "; …"
};

// Decodes the Thumb instruction in Bytes (Avail bytes, 2 or 4) at Addr.
// False when the bytes hold no valid instruction.
bool ARM_Decode(uint64_t Addr, const uint8_t* pBytes, uint32_t Avail, ARM_DECODED* pOut);

// The length of the Thumb instruction that starts with the halfword: 2 or 4.
uint32_t ARM_InstLength(uint16_t FirstHalf);

// The facts of the 16-bit Thumb instruction Half at Addr outside an IT block
// when they need no full decode: loads and stores with an immediate or register
// offset, shifts, moves, adds, subtractions and compares of low registers or
// with an immediate, the data-processing group and PC-relative loads. False
// for every other halfword; where true, the facts are those of a full decode.
bool ARM_QuickInfo(uint64_t Addr, uint16_t Half, INST_INFO* pOut);

// The mnemonic and operand texts of such a halfword as a full decode writes
// them; false where ARM_QuickInfo gives no answer or the text needs a full decode.
bool ARM_QuickText(uint16_t Half, std::string* psMnemonic, std::string* psOperands);

// Decodes the instruction at Addr, reading its bytes through the host; the
// mnemonic and operand texts only when WithText.
bool ARM_DecodeAt(uint64_t Addr, ARM_DECODED* pOut, bool WithText = true);

// Full text of a decoded instruction: mnemonic, tab, operands, and the
// trailing part (branch symbol, literal comment) read through the host.
std::string ARM_FormatText(const ARM_DECODED& Inst);

}  // namespace CorePlugin
