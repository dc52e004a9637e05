#pragma once
// Our own RISC-V decoder for the core support plug-in: RV32I/RV64I with the
// M, A and C extensions and Zicsr (fence, ecall/ebreak, mret/sret/wfi too).
// Gives the length, the flow classification and the disassembly text, with
// the usual pseudo-instructions (li, mv, not, neg, seqz, snez, beqz, bnez,
// blez, bgez, bltz, bgtz, j, jr, jal, ret, nop, csrr, csrw, csrs, csrc, ...).
//
// Text style: upper-case mnemonic, a tab, operands with the standard ABI
// register names; immediates in decimal up to 9 and in hexadecimal above
// (digits in upper case after "0x"); branch targets as full addresses.

#include <cstdint>
#include <string>

#include "platform/coreplugins/CorePluginApi.h"

namespace CorePlugin {

struct RV_DECODED {
  INST_INFO Info;        // length 0 when no instruction could be decoded
  std::string Mnemonic;  // upper case
  std::string Operands;
};

// ABI name of an integer register (x0 to x31).
const char* RV_RegName(uint32_t Reg);

// Decodes the instruction in Bytes (Avail bytes: 2 or 4) at Addr. False when
// the bytes hold no instruction this decoder knows.
bool RV_Decode(uint64_t Addr, const uint8_t* pBytes, uint32_t Avail, bool Rv64, RV_DECODED* pOut);

// Mnemonic, a tab and the operands.
std::string RV_FormatText(const RV_DECODED& Inst);

}  // namespace CorePlugin
