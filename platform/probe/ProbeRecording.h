#pragma once
// The probe library's recording features on a backend that reports its
// core's execution through run observers (the emulated target): the ZYM
// channel, SWO, the simple instruction trace with its statistics,
// high-speed sampling and the power trace. A backend without run observers
// (a GDB remote peer) offers none of them; the library's functions then give
// their "not supported" answers.
//
// ZYM control block (our layout, laid out by tests/programs/common/zym.h; all
// words little-endian 32-bit, the block 4-byte aligned in target RAM):
//   offset  0: 16-byte id "TAVRO ZYM CTRL" padded with zeros
//   offset 16: number of up buffers (target to host), NU
//   offset 20: number of down buffers (host to target), ND
//   offset 24: NU then ND buffer descriptors of 24 bytes each:
//              name address, buffer address, size, write offset, read offset, flags
// The writer of a buffer moves only its write offset, the reader only its
// read offset; one byte stays free so that equal offsets mean empty.
//
// SWO: every ITM stimulus-port write becomes a software-source packet of the
// SWO stream (header (port << 3) | size code 1, 2 or 3 for 1, 2 or 4 bytes,
// then the bytes, least significant first); reading a port decodes the
// packets of the stream.
//
// High-speed sampling: every period of emulated time (cycles of the core's
// nominal clock) one sample is recorded: the U64 cycle count, then the bytes
// of each block in block order.
//
// Trace events (TRILO_STRACE_Control): command kTraceCmdAddEvent adds an event
// (a TRACE_EVENT), kTraceCmdRemoveAll removes them all. While the trace runs, a
// start event begins recording when the instruction at its address executes and a
// stop event ends it after that instruction; with a start event the trace waits
// for it, without one it records from its start. Not offered without run observers.
//
// Power trace: the figures are emulated, not measured. Each sample of
// channel 0 gives the mean current over its period from a fixed model of
// the core's activity: kPowerSleep_uA while the core executes WFI or WFE,
// kPowerRun_uA while it executes other instructions, plus kPowerPeriph_uA
// per ITM write in the period, and kPowerHalted_uA for time without
// execution. RefValue is the sample's emulated time in microseconds.

#include <cstddef>
#include <string>

#include "base/Types.h"

namespace probe {

class CProbeBackend;

constexpr U32 kPowerRun_uA = 12000;
constexpr U32 kPowerSleep_uA = 1500;
constexpr U32 kPowerPeriph_uA = 50;
constexpr U32 kPowerHalted_uA = 8000;
constexpr U32 kPowerMaxHz = 100000;
// The trace-event commands and their 40-byte record.
constexpr U32 kTraceCmdAddEvent = 0;
constexpr U32 kTraceCmdRemoveAll = 2;
struct TRACE_EVENT {
  U32 SizeOfStruct;
  U8 Type;
  U8 IsStop;
  U8 aPad[2];
  U64 Addr;
  U8 aRest[24];
};
static_assert(sizeof(TRACE_EVENT) == 40, "trace event is a 40-byte record");
// Events the trace holds at most.
constexpr size_t kMaxTraceEvents = 256;

// Instructions the trace keeps for its reader; older ones give way.
constexpr size_t kTraceCapacity = (4u << 20) - 1;

// Probe commands of the recording features ("SetZYMAddr", "SetZYMSearchRanges",
// "SupplyPower"): true when the key is one of them, error text in Error.
bool RECORDING_Command(const std::string& Key, const std::string& Value, std::string& Error);
// Drops every recording (the backend goes away).
void RECORDING_Detach(CProbeBackend* pBackend);
// The power switch of the target supply as last commanded (true = on).
bool RECORDING_IsTargetPowerOn();

}  // namespace probe
