// The device's recording sources, run as job bodies on the device thread:
// the ZYM channel and the target power switch, high-speed sampling and the
// power trace, SWO, the simple instruction trace with its statistics, and
// the measurement of the core clock.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QByteArray>
#include <QMutexLocker>

#include "base/SysVars.h"
#include "platform/probe/ProbeApi.h"
#include "target/CoreLayer.h"
#include "target/Device.h"
#include "target/DeviceEvents.h"
#include "target/DeviceJobs.h"
#include "target/ProbeLock.h"

namespace {

// State of the recording sources of the one device.
struct RECORDING_STATE {
  bool IsZymStarted = false;
  bool IsHssStarted = false;
  bool IsPowerStarted = false;
  // Set by StartPowerTrace to 1000 or 1000000, depending on what the probe reports.
  U32 PowerTimeBase = 1000;
  std::atomic<bool> IsTraceEnabled{false};  // also read on the GUI thread
  std::atomic<bool> IsTraceStarted{false};  // also read on the GUI thread
  // Set by the first successful start and not cleared by a stop or by ResetRecordingState.
  // FlushSimpleInstTraceBuffer refuses to work before that.
  bool IsTraceStartedOnce = false;
  bool IsSwoStarted = false;
  bool IsTraceCacheFilled = false;
  // 0 stands for not measured. The SWO functions fall back to this value when the caller passes no
  // CPU clock.
  U32 MeasuredCoreHz = 0;
  // Starts as true, so a first configuration with default delays sends no adjust command.
  bool AreDelaysDefault = true;  // the sample delays applied last
  // Kept between calls so that the statistics buffer is only reallocated when a larger range comes
  // along.
  std::vector<U64> aStatScratch;
};

// The one instance is created on first use. Apart from the two atomic flags its fields have no
// protection of their own, so code that changes them belongs on the device thread.
RECORDING_STATE& State() {
  static RECORDING_STATE s;
  return s;
}

constexpr U32 kZymReadSize = 200000;
constexpr U32 kHssReadSize = 250000;
constexpr U32 kPowerReadSamples = 10000;
// Both the size that ReadSimpleInstTraceAsync requests and the upper limit that
// ReadSimpleInstTrace accepts; the two have to stay equal or the posted job is refused.
constexpr U32 kTraceReadPCs = 500000;
// Also the largest request that ReadSWOTrace accepts.
constexpr U32 kSwoReadSize = 4000;
constexpr U32 kDefaultDelay = 2000;
constexpr int kMaxHssBlocks = 511;

I64 SysVar(SYSVAR_INDEXES Id) { return SYSVAR_GetValue(&SysVarTable[Id]); }

int TraceSource() { return static_cast<int>(SysVar(VAR_TRACE_SOURCE)); }
// Maps the trace source to its capability index: source 1 to 3, source 2 to 4, and any other value
// to 5. The trace functions test this index before they use the probe.
int TraceCapIndex() { return TraceSource() == 1 ? 3 : (TraceSource() == 2 ? 4 : 5); }

// The text matches the capability that TraceCapIndex selects for the same source; a source other
// than 1 to 3 gives an empty text.
const char* TraceSourceText() {
  switch (TraceSource()) {
    case 1: return "hardware does not support tracing via trace pins";
    case 2: return "hardware does not support tracing via trace buffer";
    case 3: return "hardware does not support tracing via SWO";
    default: return "";
  }
}

const char* HssErrorText(int Code) {
  switch (Code) {
    case -2: return "Failed to allocate memory for one or more buffers on the debug probe side";
    case -3: return "Too many memory blocks specified";
    case -4: return "Target hardware does not support high speed sampling";
    default: return "Unspecified error";
  }
}

// A frequency as "%u %s" with kHz or MHz where it divides evenly.
void FormatFreq(U32 Hz, char* acOut, size_t Size) {
  if (Hz >= 1000 && Hz <= 999999 && Hz % 1000 == 0) {
    std::snprintf(acOut, Size, "%u %s", Hz / 1000, "kHz");
  } else if (Hz >= 1000000 && Hz % 1000000 == 0) {
    std::snprintf(acOut, Size, "%u %s", Hz / 1000000, "MHz");
  } else {
    std::snprintf(acOut, Size, "%u %s", Hz, "Hz");
  }
}

// Runs a probe call under the probe lock.
template <typename F>
auto WithProbe(F Call) {
  CProbeLock Probe;
  return Call();
}

}  // namespace

// The sample-adjust command of the trace delays within the port width.
const char* DEVICE_FormatTraceSampleAdjustCmd(const U32* paDelays, int PortWidth) {
  static char s_acCmd[256];
  // Widths other than 1 and 2 count as four lanes, so paDelays must then hold four values. With
  // one lane the loop below does not run and the short form is used.
  const int n = PortWidth == 1 ? 1 : (PortWidth == 2 ? 2 : 4);
  bool AllEqual = true;
  for (int i = 1; i < n; ++i) {
    AllEqual = AllEqual && paDelays[i] == paDelays[0];
  }
  char acText[512];
  int Len = std::snprintf(acText, sizeof(acText), "TraceSampleAdjust ");
  if (AllEqual) {
    std::snprintf(acText + Len, sizeof(acText) - static_cast<size_t>(Len), "TD = %d", static_cast<I32>(paDelays[0]));
  } else {
    for (int i = 0; i < n; ++i) {
      Len += std::snprintf(acText + Len, sizeof(acText) - static_cast<size_t>(Len), "TD%d = %d%s", i, static_cast<I32>(paDelays[i]),
                           i == 3 ? "" : " ");
    }
  }
  const size_t Cut = std::min(std::strlen(acText), sizeof(s_acCmd) - 1);  // at most 255 characters
  std::memcpy(s_acCmd, acText, Cut);
  s_acCmd[Cut] = 0;
  return s_acCmd;
}

// The probe command that fills the trace cache with the code of a range.
const char* DEVICE_FormatReadIntoTraceCacheCmd(U64 Addr, U32 Size) {
  static char s_acCmd[64];
  char acAddr[32];
  DEVICE_FormatCoreAddr(Addr, acAddr, sizeof(acAddr));
  std::snprintf(s_acCmd, sizeof(s_acCmd), "%s %s 0x%X", "ReadIntoTraceCache", acAddr, Size);
  return s_acCmd;
}

U32 CDevice::GetMeasuredCoreHz() const { return State().MeasuredCoreHz; }

// A new connection starts with no recording running and the core speed not yet
// measured; the trace's enabled flag and a running power trace stay.
void CDevice::ResetRecordingState() {
  RECORDING_STATE& s = State();
  s.IsTraceStarted = false;
  s.IsSwoStarted = false;
  s.IsZymStarted = false;
  s.IsHssStarted = false;
  s.MeasuredCoreHz = 0;
}
U32 CDevice::GetPowerTimeBase() const { return State().PowerTimeBase; }
bool CDevice::IsHSSActive() const { return State().IsHssStarted; }
bool CDevice::IsSimpleInstTraceEnabled() const { return State().IsTraceEnabled.load(); }
bool CDevice::IsSimpleInstTraceStarted() const { return State().IsTraceStarted.load(); }
// While disconnected the source counts as supported, since no capability can be known yet; only a
// connected target can rule it out.
bool CDevice::IsTraceSourceSupported() const { return !IsConnected() || GetCapability(TraceCapIndex()) != 0; }
bool CDevice::IsPowerTraceActive() const { return State().IsPowerStarted; }

// ---------------------------------------------------------------------------
// Posting

I32 CDevice::ReadZYMAsync() {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_READ_ZYM);
  Job.aParam[0] = 0;
  Job.aParam[1] = kZymReadSize;
  // The buffer has the same size as the requested count. ExecuteRecordingJob takes the smaller of
  // the two again before it reads.
  DEVICE_AllocJobParam(&Job, 0, kZymReadSize);
  return PostJob(&Job);
}

I32 CDevice::WriteZYMAsync(U32 NumBytes, const U8* paData) {
  if (!paData || NumBytes == 0) {
    return -1;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_WRITE_ZYM);
  Job.aParam[0] = 0;
  Job.aParam[1] = NumBytes;
  DEVICE_SetJobParam(&Job, 0, NumBytes, paData);
  return PostJob(&Job);
}

// paAddrRanges holds Cnt pairs of start and end address, 16 bytes a pair. The interval and the
// flags are sign-extended into the parameters and cut back to int by the job body, so a negative
// value survives the trip. The count is checked only when the job runs, in StartHSS.
I32 CDevice::StartHSSAsync(U32 Cnt, const U64* paAddrRanges, I32 IntervalUs, I32 Flags) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_START_HSS);
  Job.aParam[0] = Cnt;
  Job.aParam[1] = static_cast<U64>(static_cast<I64>(IntervalUs));
  Job.aParam[2] = static_cast<U64>(static_cast<I64>(Flags));
  if (paAddrRanges && Cnt) {
    DEVICE_SetJobParam(&Job, 0, Cnt * 16, paAddrRanges);
  }
  return PostJob(&Job);
}

I32 CDevice::ReadHSSAsync() {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_READ_HSS);
  Job.aParam[0] = kHssReadSize;
  DEVICE_AllocJobParam(&Job, 0, kHssReadSize);
  return PostJob(&Job);
}

I32 CDevice::StartPowerTraceAsync(U32 ChannelMask, U32 FreqHz) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_START_POWER_TRACE);
  Job.aParam[0] = ChannelMask;
  Job.aParam[1] = FreqHz;
  Job.aParam[2] = 2;
  Job.aParam[3] = 1;
  return PostJob(&Job);
}

I32 CDevice::ReadPowerTraceAsync() {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_READ_POWER_TRACE);
  Job.aParam[0] = kPowerReadSamples;
  // A sample takes 8 bytes, so 10000 samples need 80000 bytes; the job body divides the buffer
  // size by 8 again to get the count.
  DEVICE_AllocJobParam(&Job, 0, kPowerReadSamples * 8);
  return PostJob(&Job);
}

I32 CDevice::FlushPowerTraceAsync() { return PostSimpleJob(JT_FLUSH_POWER_TRACE); }

I32 CDevice::StartSWOTraceAsync(U32 CpuHz, U32 SWOHz) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_START_SWO_TRACE);
  Job.aParam[0] = CpuHz;
  Job.aParam[1] = SWOHz;
  Job.aParam[2] = 1;
  return PostJob(&Job);
}

I32 CDevice::ReadSWOTraceAsync() {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_READ_SWO_TRACE);
  Job.aParam[0] = 0;
  Job.aParam[1] = kSwoReadSize;
  DEVICE_AllocJobParam(&Job, 0, kSwoReadSize);
  return PostJob(&Job);
}

I32 CDevice::GetCompatibleSWOSpeedsAsync(U32 CpuHz) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_SWO_GET_COMPAT_SPEEDS);
  Job.aParam[0] = CpuHz;
  Job.aParam[1] = 10;
  // Ten speeds of 4 bytes need 40 of the 41 bytes. The job body limits the request to ten entries
  // to match.
  DEVICE_AllocJobParam(&Job, 0, 41);
  return PostJob(&Job);
}

I32 CDevice::StartSimpleInstTraceAsync() { return PostSimpleJob(JT_START_SIMPLE_TRACE); }
I32 CDevice::StopSimpleInstTraceAsync() { return PostSimpleJob(JT_STOP_SIMPLE_TRACE); }
I32 CDevice::DisableSimpleInstTraceAsync() { return PostSimpleJob(JT_DISABLE_SIMPLE_TRACE); }
I32 CDevice::FlushSimpleInstTraceBufferAsync() { return PostSimpleJob(JT_FLUSH_STRACE_BUFFER); }
I32 CDevice::MeasureCoreSpeedAsync() { return PostSimpleJob(JT_MEASURE_CORE_SPEED); }

I32 CDevice::ReadSimpleInstTraceAsync(bool WithTimestamps) {
  DEVICE_JOB Job = DEVICE_MakeJob(JT_READ_SIMPLE_TRACE);
  Job.aParam[0] = kTraceReadPCs;
  Job.aParam[1] = WithTimestamps ? 1 : 0;
  // 500000 entries of 8 bytes make 4000000 bytes. The probe delivers 32-bit PCs, which
  // ReadSimpleInstTrace widens into this buffer.
  DEVICE_AllocJobParam(&Job, 0, kTraceReadPCs * 8);
  // Whether buffer 1 exists decides in ReadSimpleInstTrace which probe call is used; without it no
  // timestamps are read.
  if (WithTimestamps) {
    DEVICE_AllocJobParam(&Job, 1, kTraceReadPCs * 16);
  }
  return PostJob(&Job);
}

// Sizes the two result buffers from the ranges before posting. Returns -1 without ranges, or when
// a buffer would be larger than a 32-bit size can express.
I32 CDevice::ReadSimpleTraceInstStatsAsync(U32 Cnt, const U64* paAddrRanges) {
  if (Cnt == 0 || !paAddrRanges) {
    return -1;
  }
  U64 n = 0;
  for (U32 i = 0; i < Cnt; ++i) {
    const U64 Start = paAddrRanges[2 * i];
    const U64 End = paAddrRanges[2 * i + 1];
    // One entry for each 2 bytes plus one spare per range. A range of 16 bytes counts 9 although
    // at most 8 values are written for it. The spare is needed: ReadSimpleTraceInstStats stops
    // when the values would reach the end of the buffer, so 8 values do not go into 8 entries.
    n += End > Start ? (End - Start) / 2 + 1 : 1;
  }
  if (n * 8 > 0xFFFFFFFFull) {
    return -1;
  }
  DEVICE_JOB Job = DEVICE_MakeJob(JT_READ_INST_STATS);
  Job.aParam[0] = Cnt;
  Job.aParam[1] = n;
  DEVICE_SetJobParam(&Job, 0, Cnt * 16, paAddrRanges);
  DEVICE_AllocJobParam(&Job, 1, static_cast<U32>(n * 8));
  DEVICE_AllocJobParam(&Job, 2, static_cast<U32>(n * 8));
  return PostJob(&Job);
}

bool CDevice::IsTraceCacheFilled() const { return State().IsTraceCacheFilled; }

I32 CDevice::ReadIntoTraceCacheAsync(U64 Addr, U32 Size) {
  // Without the capability of the selected trace source no command is posted.
  if (GetCapability(TraceCapIndex()) == 0) {
    return -1;
  }
  State().IsTraceCacheFilled = true;
  return ExecProbeCmdAsync(DEVICE_FormatReadIntoTraceCacheCmd(Addr, Size));
}

// ---------------------------------------------------------------------------
// Job bodies

bool CDevice::ExecuteRecordingJob(DEVICE_JOB* j, I32* pResult) {
  U64* p = j->aParam;
  I32 r;
  switch (j->Type) {
    case JT_START_ZYM: r = StartZYM(); break;
    case JT_STOP_ZYM: r = StopZYM(); break;
    case JT_FLUSH_ZYM: r = -1; break;
    case JT_READ_ZYM: {
      // The smaller of the requested size and the buffer size is used, so a request larger than
      // its buffer cannot write past the end.
      const int n = ReadZYM(static_cast<U32>(p[0]), std::min<U32>(static_cast<U32>(p[1]), j->aBufSize[0]),
                            static_cast<U8*>(j->apBuf[0]));
      j->aResult[0] = static_cast<U64>(static_cast<I64>(n));
      r = n < 0 ? -1 : 0;
      break;
    }
    case JT_WRITE_ZYM: {
      const int n = WriteZYM(static_cast<U32>(p[0]), std::min<U32>(static_cast<U32>(p[1]), j->aBufSize[0]),
                             static_cast<U8*>(j->apBuf[0]));
      j->aResult[0] = static_cast<U64>(static_cast<I64>(n));
      j->aResult[1] = j->aResult[0];
      // Writing 0 bytes counts as a failure here, because WriteZYM answers most refusals with 0.
      r = n > 0 ? 0 : -1;
      break;
    }
    case JT_START_HSS:
      r = StartHSS(static_cast<U32>(p[0]), static_cast<const U64*>(j->apBuf[0]), static_cast<int>(p[1]),
                   static_cast<int>(p[2]));
      break;
    case JT_STOP_HSS: r = StopHSS(); break;
    case JT_READ_HSS: {
      const int n = ReadHSS(std::min<U32>(static_cast<U32>(p[0]), j->aBufSize[0]), static_cast<U8*>(j->apBuf[0]));
      j->aResult[0] = static_cast<U64>(n);
      // ReadHSS returns 0 for refusals and errors too, so this job does not fail; an empty read
      // has to be recognised by aResult[0]. The same holds for the power trace read.
      r = 0;
      break;
    }
    case JT_START_POWER_TRACE: {
      const int f = StartPowerTrace(static_cast<U32>(p[0]), static_cast<U32>(p[1]), static_cast<U32>(p[2]),
                                    static_cast<U32>(p[3]));
      // The sampling frequency that the probe chose, which may differ from the requested one, or a
      // negative error code.
      j->aResult[1] = static_cast<U64>(static_cast<I64>(f));
      r = f < 0 ? -1 : 0;
      break;
    }
    case JT_STOP_POWER_TRACE: r = StopPowerTrace(); break;
    case JT_FLUSH_POWER_TRACE: r = FlushPowerTrace(); break;
    case JT_READ_POWER_TRACE: {
      const U32 n = std::min<U32>(static_cast<U32>(p[0]), j->aBufSize[0] / 8);
      j->aResult[0] = static_cast<U64>(ReadPowerTrace(n, static_cast<U64*>(j->apBuf[0])));
      r = 0;
      break;
    }
    case JT_ENABLE_SIMPLE_TRACE: r = EnableSimpleInstTrace(); break;
    case JT_DISABLE_SIMPLE_TRACE: r = DisableSimpleInstTrace(); break;
    case JT_START_SIMPLE_TRACE: r = StartSimpleInstTrace() < 0 ? -1 : 0; break;
    case JT_STOP_SIMPLE_TRACE: r = StopSimpleInstTrace() < 0 ? -1 : 0; break;
    case JT_FLUSH_STRACE_BUFFER: r = FlushSimpleInstTraceBuffer(); break;
    case JT_READ_SIMPLE_TRACE: {
      int NumTS = 0;
      const U32 Want = static_cast<U32>(p[0]);
      const int n = j->apBuf[0] ? ReadSimpleInstTrace(Want, static_cast<U64*>(j->apBuf[0]), j->apBuf[1], &NumTS) : -1;
      j->aResult[0] = static_cast<U64>(static_cast<I64>(n));
      // 1 when fewer instructions came back than were asked for, that is, when the trace held no
      // more; a full read leaves it at 0.
      j->aResult[1] = n >= 0 && static_cast<U32>(n) < Want ? 1 : 0;
      // Hands out the flag and clears it in one step, so a step made meanwhile is reported with
      // the next read. It is cleared even if this read failed.
      j->aResult[2] = m_IsSteppedSinceTraceRead.exchange(false) ? 1 : 0;
      j->aResult[3] = static_cast<U64>(NumTS);
      r = n < 0 ? -1 : 0;
      break;
    }
    case JT_READ_INST_STATS: {
      U64 TotalFetch = 0;
      U64 TotalSkip = 0;
      const int n = ReadSimpleTraceInstStats(static_cast<U32>(p[0]), static_cast<const U64*>(j->apBuf[0]),
                                             static_cast<U32>(p[1]), static_cast<U64*>(j->apBuf[1]),
                                             static_cast<U64*>(j->apBuf[2]), &TotalFetch, &TotalSkip);
      j->aResult[0] = static_cast<U64>(static_cast<I64>(n));
      j->aResult[1] = TotalFetch;
      j->aResult[2] = TotalSkip;
      r = n < 0 ? -1 : 0;
      break;
    }
    case JT_START_SWO_TRACE:
      r = StartSWOTrace(static_cast<U32>(p[0]), static_cast<U32>(p[1]), static_cast<U32>(p[2]));
      break;
    case JT_STOP_SWO_TRACE: r = StopSWOTrace(static_cast<U32>(p[0])); break;
    case JT_READ_SWO_TRACE: {
      const int n = ReadSWOTrace(static_cast<U32>(p[0]), std::min<U32>(static_cast<U32>(p[1]), j->aBufSize[0]),
                                 static_cast<U8*>(j->apBuf[0]));
      j->aResult[0] = static_cast<U64>(static_cast<I64>(n));
      r = n < 0 ? -1 : 0;
      break;
    }
    case JT_SWO_GET_COMPAT_SPEEDS: {
      // The limit of ten matches the buffer from GetCompatibleSWOSpeedsAsync.
      const int n = GetCompatibleSWOSpeeds(static_cast<U32>(p[0]), std::min<U32>(static_cast<U32>(p[1]), 10),
                                           static_cast<U32*>(j->apBuf[0]));
      j->aResult[0] = static_cast<U64>(static_cast<I64>(n));
      r = n < 0 ? -1 : 0;
      break;
    }
    case JT_MEASURE_CORE_SPEED: {
      const int Hz = MeasureCoreSpeed();
      j->aResult[0] = static_cast<U64>(static_cast<I64>(Hz));
      r = Hz < 0 ? -1 : 0;
      break;
    }
    default: return false;
  }
  *pResult = r;
  return true;
}

// ZYM and high-speed sampling are stopped on the probe, which needs the connection to be still
// marked as open: their stop functions return early without it. For SWO and the instruction trace
// only the flags are reset.
void CDevice::StopRecordingsOnExit() {
  if (State().IsZymStarted) {
    StopZYM();
  }
  if (State().IsHssStarted) {
    StopHSS();
  }
  State().IsSwoStarted = false;
  State().IsTraceStarted = false;
}

// ---------------------------------------------------------------------------
// ZYM channel and target power

int CDevice::ExecRecordingCmd(const char* sCmd, U32 ErrSize, bool IsZym) {
  std::vector<char> acError(ErrSize, 0);
  const int r = ExecTriloCmd(sCmd, ErrSize, acError.data(), 1);
  if (acError[0] && IsZym && r != 0) {
    LogWarnMsg("Trilo API call failed: %s", acError.data());
    return -1;
  }
  return acError[0] && r != 0 ? 1 : 0;
}

int CDevice::InitZYMCtrlBlockAddr() {
  // All ones means that no address is configured; no command is sent then. Otherwise the low 32
  // bits go out in hex, for example "SetZYMAddr 0x20000000".
  if (m_Config.ZymCtrlBlockAddr == ~0ull) {
    return 0;
  }
  char acCmd[1024];
  std::snprintf(acCmd, sizeof(acCmd), "%s 0x%x", "SetZYMAddr", static_cast<U32>(m_Config.ZymCtrlBlockAddr));
  return ExecRecordingCmd(acCmd, 513, true);
}

bool CDevice::AddZYMSearchRange(U64 Start, U32 Size) {
  // The list is shared between the threads that add ranges and the device thread that starts ZYM,
  // hence the mutex here and in GetZYMSearchRanges, which hands out a copy.
  QMutexLocker Lock(&m_DeviceMutex);
  if (m_aZYMSearchRanges.size() >= DEVICE_MAX_ZYM_SEARCH_RANGES) {
    return false;
  }
  m_aZYMSearchRanges.append(qMakePair(Start, Size));
  return true;
}

QList<QPair<U64, U32>> CDevice::GetZYMSearchRanges() {
  QMutexLocker Lock(&m_DeviceMutex);
  return m_aZYMSearchRanges;
}

// The ranges of the configuration, then those the project added.
int CDevice::InitZYMSearchRanges() {
  QList<QPair<U64, U32>> aRanges;
  const int n = std::min<int>(m_Config.NumZymRanges, DEV_CONFIG_MAX_ZYM_RANGES);
  for (int i = 0; i < n; ++i) {
    aRanges.append(qMakePair(m_Config.aZymRanges[i].Start, static_cast<U32>(m_Config.aZymRanges[i].Size)));
  }
  aRanges += GetZYMSearchRanges();
  if (aRanges.isEmpty()) {
    return 0;
  }
  QByteArray Cmd("SetZYMSearchRanges");
  for (int i = 0; i < aRanges.size(); ++i) {
    // Start and size are separated by a blank and the ranges by a comma. Two ranges give
    // "SetZYMSearchRanges 0x20000000 0x10000, 0x10000000 0x8000".
    Cmd += (i == 0 ? " " : ", ") + QByteArray("0x") + QByteArray::number(static_cast<U32>(aRanges[i].first), 16).toUpper() +
           " 0x" + QByteArray::number(aRanges[i].second, 16).toUpper();
  }
  return ExecRecordingCmd(Cmd.constData(), 513, true);
}

int CDevice::StartZYM() {
  if (!m_IsConnected.load()) {
    LogDebugMsg("StartZYM: Not connected");
    return -1;
  }
  if (GetCapability(DEVICE_CAP_BMA) == 0) {
    LogDebugMsg("StartZYM: not supported");
    return -1;
  }
  // Ranges and control block address are sent before the start command, so that they are in place
  // when it runs. Their results are not checked: a refused setting logs its warning and the start
  // is still tried.
  InitZYMSearchRanges();
  InitZYMCtrlBlockAddr();
  LogDebugMsg("Starting ZYM");
  int r = WithProbe([&] { return TRILO_ZYMERMINAL_Control(0, nullptr); });
  if (r != 0) {
    LogWarnMsg("StartZYM: TRILO API call failed: %s", "");
    return -1;
  }
  State().IsZymStarted = true;
  return 0;
}

// Stopping when nothing was started is no error and returns 0. A failed probe call only gives a
// warning, and the flag is cleared regardless, so a later StartZYM begins from a known state.
int CDevice::StopZYM() {
  if (!m_IsConnected.load()) {
    LogDebugMsg("StopZYM: Not connected");
    return -1;
  }
  if (!State().IsZymStarted) {
    LogDebugMsg("StopZYM: ZYM not started");
    return 0;
  }
  LogDebugMsg("Stopping ZYM");
  int r = WithProbe([&] { return TRILO_ZYMERMINAL_Control(1, nullptr); });
  State().IsZymStarted = false;
  if (r != 0) {
    LogWarnMsg("StopZYM: TRILO API call failed");
  }
  return 0;
}

int CDevice::ReadZYM(U32 BuffIdx, U32 NumBytes, U8* paData) {
  if (!paData) {
    LogWarnMsg("ReadZYM: invalid data buffer");
    return -1;
  }
  if (NumBytes == 0) {
    LogWarnMsg("ReadZYM: invalid transfer size: %d bytes", static_cast<int>(NumBytes));
    return -1;
  }
  const char* sRefusal = nullptr;
  // The first condition that fails decides the message. These refusals are logged as debug
  // messages, unlike bad arguments and probe errors, which are warnings.
  if (SysVar(VAR_ZYM_ENABLED) == 0) {
    sRefusal = "ReadZYM: not enabled";
  } else if (!State().IsZymStarted) {
    sRefusal = "ReadZYM: not started";
  } else if (!m_IsConnected.load()) {
    sRefusal = "ReadZYM: not connected";
  } else if (!HasBMACapability()) {
    sRefusal = "ReadZYM: target does not support background memory access";
  }
  if (sRefusal) {
    LogDebugMsg("%s", sRefusal);
    return -1;
  }
  int r = WithProbe([&] { return TRILO_ZYMERMINAL_Read(BuffIdx, paData, NumBytes); });
  if (r < 0) {
    LogWarnMsg("ReadZYM: TRILO API call failed");
    return -1;
  }
  return r;
}

// Returns the number of bytes the probe accepted. Refusals and probe errors give 0, a target
// without background memory access gives -1; the job body treats both as failure.
int CDevice::WriteZYM(U32 BuffIdx, U32 NumBytes, U8* paData) {
  if (!paData) {
    LogWarnMsg("WriteZYM: invalid data buffer");
    return 0;
  }
  if (NumBytes == 0) {
    LogWarnMsg("WriteZYM: invalid transfer size");
    return 0;
  }
  const char* sRefusal = nullptr;
  if (!m_IsConnected.load()) {
    sRefusal = "WriteZYM: Not connected";
  } else if (SysVar(VAR_ZYM_ENABLED) == 0) {
    sRefusal = "WriteZYM: not enabled";
  } else if (!State().IsZymStarted) {
    sRefusal = "WriteZYM: not started";
  }
  if (sRefusal) {
    LogDebugMsg("%s", sRefusal);
    return 0;
  }
  if (!HasBMACapability()) {
    LogDebugMsg("WriteZYM: target does not support background memory access");
    return -1;
  }
  int r = WithProbe([&] { return TRILO_ZYMERMINAL_Write(BuffIdx, paData, NumBytes); });
  if (r < 0) {
    LogWarnMsg("WriteZYM: TRILO API call failed");
    return 0;
  }
  return r;
}

bool CDevice::TurnOnTargetPower() {
  char acCmd[64];
  std::snprintf(acCmd, sizeof(acCmd), "%s=1", "SupplyPower");
  return ExecRecordingCmd(acCmd, 256, false) == 1;
}

void CDevice::TurnOffTargetPower() {
  char acCmd[64];
  std::snprintf(acCmd, sizeof(acCmd), "%s=0", "SupplyPower");
  ExecRecordingCmd(acCmd, 256, false);
}

// ---------------------------------------------------------------------------
// High-speed sampling and power trace

int CDevice::StartHSS(U32 Cnt, const U64* paAddrRanges, int IntervalUs, int Flags) {
  if (!paAddrRanges || Cnt == 0 || Cnt > kMaxHssBlocks) {
    LogWarnMsg("StartHSS: invalid address range input");
    return -1;
  }
  if (!m_IsConnected.load()) {
    LogDebugMsg("StartHSS: not connected");
    return -1;
  }
  std::vector<TRILO_HSS_MEM_BLOCK_DESC> aBlocks(Cnt);
  for (U32 i = 0; i < Cnt; ++i) {
    aBlocks[i].Addr = static_cast<VZ_U32>(paAddrRanges[2 * i]);
    // The end address is exclusive: 0x20000000 to 0x20000004 gives a block of 4 bytes. Addresses
    // and sizes are cut to 32 bits.
    aBlocks[i].NumBytes = static_cast<VZ_U32>(paAddrRanges[2 * i + 1] - paAddrRanges[2 * i]);
    aBlocks[i].Flags = 0;
    aBlocks[i].Reserved = 0;
  }
  LogDebugMsg("Starting HSS");
  // A negative interval is treated as 0.
  const int Period = std::max(IntervalUs, 0);
  int r = WithProbe([&] { return TRILO_HSS_Start(aBlocks.data(), static_cast<int>(Cnt), Period, Flags); });
  if (r != 0) {
    LogWarnMsg("StartHSS: %s", HssErrorText(r));
    return -1;
  }
  State().IsHssStarted = true;
  return 0;
}

// Unlike StopZYM, this returns -1 when nothing is running. Once the probe has been asked to stop,
// the flag is cleared even if the call fails.
int CDevice::StopHSS() {
  if (!m_IsConnected.load()) {
    LogDebugMsg("StopHSS: Not connected");
    return -1;
  }
  if (!State().IsHssStarted) {
    LogDebugMsg("StopHSS: hss data capture not active");
    return -1;
  }
  LogDebugMsg("Stopping HSS");
  int r = WithProbe([&] { return TRILO_HSS_Stop(); });
  State().IsHssStarted = false;
  if (r < 0) {
    LogWarnMsg("StopHSS: TRILO API call failed");
    return -1;
  }
  return 0;
}

// Returns the number of bytes read. 0 stands for no data as well as for a refusal or an error, so
// callers cannot tell them apart by the result.
int CDevice::ReadHSS(U32 Cnt, U8* paData) {
  const char* sRefusal = nullptr;
  if (!paData) {
    sRefusal = "ReadHSS: invalid data buffer";
  } else if (Cnt == 0) {
    LogDebugMsg("ReadHSS: invalid transfer size: %d bytes", 0);
    return 0;
  } else if (!State().IsHssStarted) {
    sRefusal = "ReadHSS: not started";
  } else if (!m_IsConnected.load()) {
    sRefusal = "ReadHSS: not connected";
  }
  if (sRefusal) {
    LogDebugMsg("%s", sRefusal);
    return 0;
  }
  int r = WithProbe([&] { return TRILO_HSS_Read(paData, Cnt); });
  if (r < 0) {
    LogWarnMsg("ReadHSS: TRILO API call failed");
    return 0;
  }
  return r;
}

// Checks the channels against what the probe offers, configures, then starts. The probe may pick
// another frequency than the one requested; that is reported but does not stop the start. Returns
// the frequency in use, or a negative value.
int CDevice::StartPowerTrace(U32 ChannelMask, U32 FreqHz, U32 RefSelect, U32 EnableCond) {
  if (!m_IsConnected.load()) {
    LogDebugMsg("StartPowerTrace: not connected");
    return -1;
  }
  // The first word carries the size of the array in bytes, three words of 4; aSetup below does the
  // same with six words, 24 bytes.
  U32 aCaps[3] = {12, 0, 0};
  int r = WithProbe([&] { return TRILO_POWERTRACE_Control(4, nullptr, aCaps); });
  // Any requested channel outside the supported mask refuses the whole start: a request of 0x3
  // against a mask of 0x1 leaves 0x2.
  if (r < 0 || (ChannelMask & ~aCaps[1]) != 0) {
    if (!m_Config.Quiet) {
      LogErrorMsg("StartPowerTrace: not all of the selected channels are supported.");
    }
    return -1;
  }
  U32 aSetup[6] = {24, ChannelMask, FreqHz, RefSelect, EnableCond, (aCaps[2] & 0x2) ? 0x2u : 0u};
  int Chosen = WithProbe([&] { return TRILO_POWERTRACE_Control(0, aSetup, nullptr); });
  if (Chosen < 0) {
    LogErrorMsg("StartPowerTrace: configuration returned error code %d", Chosen);
    return -1;
  }
  if (static_cast<U32>(Chosen) != FreqHz) {
    char acWant[21] = "";
    char acGot[21];
    // A requested value of 2 to the power of 31 or more, negative as a signed number, is left out
    // of the message.
    if (static_cast<I32>(FreqHz) >= 0) {
      FormatFreq(FreqHz, acWant, sizeof(acWant));
    }
    FormatFreq(static_cast<U32>(Chosen), acGot, sizeof(acGot));
    LogErrorMsg("The requested power sampling frequency (%s) is not supported. Selecting %s", acWant, acGot);
  }
  // Follows the same capability bit as the last word of aSetup, so the reported time base fits the
  // configuration just sent.
  State().PowerTimeBase = (aCaps[2] & 0x2) ? 1000000 : 1000;
  LogDebugMsg("Starting Power Trace");
  r = WithProbe([&] { return TRILO_POWERTRACE_Control(1, nullptr, nullptr); });
  if (r < 0) {
    char acText[128];
    std::snprintf(acText, sizeof(acText), "Power sampling could not be started. Trilo error code: %d", r);
    LogErrorMsg("StartPowerTrace: %s", acText);
    return r;
  }
  State().IsPowerStarted = true;
  return Chosen;
}

int CDevice::StopPowerTrace() {
  if (!m_IsConnected.load()) {
    LogDebugMsg("StopPowerTrace: Not connected");
    return -1;
  }
  if (!State().IsPowerStarted) {
    LogDebugMsg("StopPowerTrace: power tracing not active");
    return -1;
  }
  LogDebugMsg("Stopping Power Trace");
  int r = WithProbe([&] { return TRILO_POWERTRACE_Control(2, nullptr, nullptr); });
  // Cleared before the result is examined, so after a failed stop ReadPowerTrace refuses to read
  // and a new start is needed.
  State().IsPowerStarted = false;
  if (r < 0) {
    LogWarnMsg("StopPowerTrace: TRILO API call failed");
    return -1;
  }
  return 0;
}

// Needs a connection but no running power trace, unlike the read and the stop.
int CDevice::FlushPowerTrace() {
  if (!m_IsConnected.load()) {
    LogDebugMsg("FlushPowerTrace: Not connected");
    return -1;
  }
  LogDebugMsg("Flushing Trilo's power trace buffer");
  int r = WithProbe([&] { return TRILO_POWERTRACE_Control(3, nullptr, nullptr); });
  if (r < 0) {
    LogWarnMsg("FlushPowerTrace: TRILO API call failed");
    return -1;
  }
  return 0;
}

int CDevice::ReadPowerTrace(U32 NumSamples, U64* paOutSamples) {
  if (!paOutSamples) {
    LogDebugMsg("ReadPowerTrace: invalid data buffer");
    return 0;
  }
  if (NumSamples == 0) {
    LogDebugMsg("ReadPowerTrace: invalid transfer size: %u samples", NumSamples);
    return 0;
  }
  if (!State().IsPowerStarted) {
    LogDebugMsg("ReadPowerTrace: not started");
    return 0;
  }
  if (!m_IsConnected.load()) {
    LogDebugMsg("ReadPowerTrace: not connected");
    return 0;
  }
  // The samples are read straight into the caller's buffer as probe items; the job reckons 8 bytes
  // for each.
  auto* paItems = reinterpret_cast<TRILO_POWERTRACE_DATA_ITEM*>(paOutSamples);
  int r = WithProbe([&] { return TRILO_POWERTRACE_Read(paItems, NumSamples); });
  if (r < 0) {
    LogWarnMsg("ReadPowerTrace: TRILO API call failed");
    return 0;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Simple instruction trace

int CDevice::EnableSimpleInstTrace() {
  // The flag is set even without a connection, so the wish is kept for later. With one, the start
  // is queued as a job of its own rather than run here.
  State().IsTraceEnabled = true;
  if (m_IsConnected.load() && !State().IsTraceStarted) {
    PostSimpleJob(JT_START_SIMPLE_TRACE);
  }
  return 0;
}

int CDevice::DisableSimpleInstTrace() {
  if (!State().IsTraceEnabled) {
    LogDebugMsg("DisableSimpleInstTrace: simple instruction trace already disabled");
    return -1;
  }
  // Cleared before the stop job is posted. StopSimpleInstTrace does not look at this flag, so the
  // stop still takes effect, while a start job that runs from now on is refused.
  State().IsTraceEnabled = false;
  if (m_IsConnected.load()) {
    PostSimpleJob(JT_STOP_SIMPLE_TRACE);
  }
  return 0;
}

// Sends port width, sample delays, trace source and timestamp setting to the probe.
// StartSimpleInstTrace calls it right before the start, so changed system variables take effect
// with the next start and not in a running trace.
int CDevice::ApplySimpleInstTraceConfig() {
  const int Width = static_cast<int>(SysVar(VAR_TRACE_PORT_WIDTH));
  char acCmd[64];
  std::snprintf(acCmd, sizeof(acCmd), "%s=%d", "PortWidth", Width);
  {
    CProbeLock Probe;
    TRILO_STRACE_Config(acCmd);
  }
  U32 aDelays[4];
  const int n = Width == 1 ? 1 : (Width == 2 ? 2 : 4);
  bool AreDefault = true;
  for (int i = 0; i < 4; ++i) {
    aDelays[i] = static_cast<U32>(SysVar(static_cast<SYSVAR_INDEXES>(VAR_TRACE_PORT_DELAY_0 + i)));
    // All four delays are read, but only those of lanes within the port width count. With width 2
    // the values 2000, 2000, 1500, 1500 are the default.
    AreDefault = AreDefault && (i >= n || aDelays[i] == kDefaultDelay);
  }
  // The command is left out only if the delays are default now and were default last time. Going
  // from 1800 back to 2000 therefore sends "TD = 2000" once, to undo the earlier setting; the next
  // start with 2000 sends nothing.
  if (!(AreDefault && State().AreDelaysDefault)) {
    char acReply[256];
    ExecTriloCmd(DEVICE_FormatTraceSampleAdjustCmd(aDelays, Width), sizeof(acReply), acReply, 1);
  }
  State().AreDelaysDefault = AreDefault;
  char acReply[256];
  std::snprintf(acCmd, sizeof(acCmd), "%s=%d", "SelectTraceSource", TraceSource() == 1 ? 1 : 0);
  ExecTriloCmd(acCmd, sizeof(acReply), acReply, 1);
  std::snprintf(acCmd, sizeof(acCmd), "%s=%d", "TRACE_SetEnableTimestamps",
                SysVar(VAR_TRACE_TIMESTAMPS_ENABLED) != 0 && TraceSource() == 1 ? 1 : 0);
  ExecTriloCmd(acCmd, sizeof(acReply), acReply, 0);
  return 0;
}

// Withdraws the capability of the selected source, and index 5 with it, and announces both
// changes. Later starts are then refused by the capability check instead of failing at the probe
// again. If the capability is already gone, nothing is announced a second time.
void CDevice::OnStartSimpleInstTraceFailed() {
  const int Idx = TraceCapIndex();
  if (GetCapability(Idx) == 0) {
    return;
  }
  SetCapability(Idx, 0);
  SetCapability(5, 0);
  DEVEVT_Post(DEVEVT_CAPABILITY_CHANGED, static_cast<U64>(Idx), 0);
  DEVEVT_Post(DEVEVT_CAPABILITY_CHANGED, 5, 0);
  SetErrorMsg(DEVICE_ERR_ITRACE, TraceSourceText());
}

// Needs a connection, the capability, the enabled flag and source 1 or 2. A trace that is already
// running is left as it is and counts as success, without the configuration being sent again.
int CDevice::StartSimpleInstTrace() {
  if (!m_IsConnected.load()) {
    SetErrorMsg(DEVICE_ERR_ITRACE, "not connected");
    return -1;
  }
  if (GetCapability(TraceCapIndex()) == 0) {
    SetErrorMsg(DEVICE_ERR_ITRACE, TraceSourceText());
    return -1;
  }
  RECORDING_STATE& s = State();
  if (!s.IsTraceEnabled || (TraceSource() != 1 && TraceSource() != 2)) {
    SetErrorMsg(DEVICE_ERR_ITRACE, "instruction tracing disabled");
    return -1;
  }
  if (s.IsTraceStarted) {
    LogDebugMsg("StartSimpleInstTrace: trace already started");
    return 0;
  }
  ApplySimpleInstTraceConfig();
  int r = WithProbe([&] { return TRILO_STRACE_Start(); });
  if (r < 0) {
    s.IsTraceStarted = false;
    {
      CProbeLock Probe;
      TRILO_STRACE_Stop(0);
    }
    OnStartSimpleInstTraceFailed();
    return r;
  }
  s.IsTraceStarted = true;
  s.IsTraceStartedOnce = true;
  return 0;
}

// Returns -1 without calling the probe when there is no connection, no capability, no running
// trace or a lost connection. Once the probe call has been made, the flag is cleared whatever its
// result.
int CDevice::StopSimpleInstTrace() {
  if (!m_IsConnected.load()) {
    LogDebugMsg("StopSimpleInstTrace: not connected");
    return -1;
  }
  if (GetCapability(TraceCapIndex()) == 0) {
    SetErrorMsg(DEVICE_ERR_ITRACE, TraceSourceText());
    return -1;
  }
  if (!State().IsTraceStarted) {
    LogDebugMsg("StopSimpleInstTrace: instruction trace not started");
    return -1;
  }
  if (m_IsConnectionLost.load()) {
    return -1;
  }
  int r = WithProbe([&] { return TRILO_STRACE_Stop(0); });
  State().IsTraceStarted = false;
  return r < 0 ? r : 0;
}

int CDevice::FlushSimpleInstTraceBuffer() {
  if (!m_IsConnected.load()) {
    return -1;
  }
  if (GetCapability(TraceCapIndex()) == 0) {
    SetErrorMsg(DEVICE_ERR_ITRACE, TraceSourceText());
    return -1;
  }
  // Source 3 is SWO; restarting the instruction trace would interfere with it.
  if (TraceSource() == 3) {
    SetErrorMsg(DEVICE_ERR_ITRACE, "Instruction trace cannot be used while SWO trace is active");
    return -1;
  }
  RECORDING_STATE& s = State();
  if (!s.IsTraceStartedOnce) {
    return -1;
  }
  const bool WasRunning = s.IsTraceStarted;
  // Empties the buffer by stopping and starting the trace. The lock is held over the whole
  // sequence, so no other thread's probe call sees the state in between. A trace that was not
  // running is stopped again at the end, which is why IsTraceStarted needs no change.
  CProbeLock Probe;
  TRILO_STRACE_Stop(0);
  const int r = TRILO_STRACE_Start();
  if (WasRunning) {
    return r < 0 ? -1 : 0;
  }
  return TRILO_STRACE_Stop(0) < 0 ? -1 : 0;
}

// Reads up to NumInsts program counters into paPCs, which must have room for them, and returns
// their number. Timestamps are read only if pOutInfo is given. The target has to be halted, and
// the trace both started and enabled.
int CDevice::ReadSimpleInstTrace(U32 NumInsts, U64* paPCs, void* pOutInfo, int* pOutNumTS) {
  if (NumInsts < 1 || NumInsts > kTraceReadPCs) {
    SetErrorMsg(DEVICE_ERR_ITRACE, "Invalid read size");
    return -1;
  }
  if (!m_IsConnected.load()) {
    return -1;
  }
  const char* sRefusal = nullptr;
  if (!State().IsTraceStarted) {
    sRefusal = "ReadSimpleInstTrace: instruction trace not started";
  } else if (GetCapability(TraceCapIndex()) == 0) {
    SetErrorMsg(DEVICE_ERR_ITRACE, TraceSourceText());
    return -1;
  } else if (!State().IsTraceEnabled) {
    sRefusal = "ReadSimpleInstTrace: instruction trace diasabled";
  } else if (!IsTargetHalted()) {
    sRefusal = "ReadSimpleInstTrace :target not halted";
  }
  if (sRefusal) {
    LogDebugMsg("%s", sRefusal);
    return -1;
  }
  int NumTS = 0;
  // The probe writes 32-bit values while the caller's array has 64-bit entries, hence the
  // intermediate copy.
  std::vector<U32> aPCs(NumInsts);
  auto* paInfo = static_cast<TRILO_STRACE_TIMESTAMP_INFO*>(pOutInfo);
  int n = WithProbe([&] {
    return paInfo ? TRILO_STRACE_ReadEx(aPCs.data(), NumInsts, paInfo, &NumTS, 0)
                  : TRILO_STRACE_Read(aPCs.data(), NumInsts);
  });
  // The counts come from the probe and are limited to what was requested, so the copy below stays
  // within both arrays. The comparison is signed, so that a negative error code is not taken for a
  // large count.
  if (n > static_cast<int>(NumInsts)) {
    LogDebugMsg("ReadSimpleInstTrace: invalid PC sample count. #samples requested: %u, #samples returned: %u",
                NumInsts, static_cast<U32>(n));
    n = static_cast<int>(NumInsts);
  }
  // No more timestamps are reported than instructions: with 100 PCs and 120 timestamps the count
  // becomes 100.
  if (n >= 0 && NumTS > n) {
    LogDebugMsg("ReadSimpleInstTrace: invalid timestamp sample count. #PC samples returned: %u, #timestamp samples "
                "returned: %u",
                static_cast<U32>(n), static_cast<U32>(NumTS));
    NumTS = n;
  }
  if (pOutNumTS) {
    *pOutNumTS = NumTS;
  }
  if (n < 0) {
    SetErrorMsg(DEVICE_ERR_ITRACE, "TRILO API call failed");
    return -1;
  }
  if (n == 0) {
    LogDebugMsg("ReadSimpleInstTrace: 0 instructions read");
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    paPCs[i] = aPCs[static_cast<size_t>(i)];
  }
  return n;
}

// Reads fetch and skip counts for each address range and packs them one after the other into the
// two output arrays. Returns the number of entries written to each. The totals are set to 0 first,
// so they are defined on every early return.
int CDevice::ReadSimpleTraceInstStats(U32 nAddrRanges, const U64* paAddrRanges, U32 BufSize, U64* paFetchStat,
                                      U64* paSkipStat, U64* pOutTotalFetchCnt, U64* pOutTotalSkipCnt) {
  *pOutTotalFetchCnt = 0;
  *pOutTotalSkipCnt = 0;
  if (!paAddrRanges || !paFetchStat || !paSkipStat) {
    return -1;
  }
  if (nAddrRanges == 0) {
    LogWarnMsg("ReadSimpleInstTraceInstStats: invalid request size");
    return -1;
  }
  if (!m_IsConnected.load()) {
    LogDebugMsg("ReadSimpleInstTraceInstStats: not connected");
    return -1;
  }
  if (!State().IsTraceStarted) {
    LogDebugMsg("ReadSimpleInstTraceInstStats: instruction trace not started");
    return -1;
  }
  if (GetCapability(DEVICE_CAP_STREAMING_TRACE) == 0) {
    SetErrorMsg(DEVICE_ERR_TRACE_STATS, "hardware does not support streaming trace");
    return -1;
  }
  std::vector<U64>& aScratch = State().aStatScratch;
  U32 Written = 0;
  for (U32 i = 0; i < nAddrRanges; ++i) {
    const U64 Start = paAddrRanges[2 * i];
    const U64 End = paAddrRanges[2 * i + 1];
    // Ranges that are unset, reversed or shorter than 2 bytes are skipped. A skipped range leaves
    // no gap in the output: the next one continues at Written.
    if (Start == ~0ull || End <= Start || End - Start <= 1) {
      continue;
    }
    // One value for each 2 bytes of address range. The probe's buffer holds the fetch counts and
    // their total, then the skip counts and their total, which makes 2 * d + 2 entries: 18 for a
    // range of 16 bytes.
    const U64 d = (End - Start) / 2;
    const U64 Entries = 2 * d + 2;
    if (Entries * 8 >= 1000000000ull) {
      const U32 AddrSize = CORE_GetStaticInfo().AddrSize;
      LogWarnMsg("LTRACE read request exceeds buffer size limit @ 0x%0*llX", static_cast<int>(AddrSize * 2),
                 static_cast<unsigned long long>(Start));
      continue;
    }
    // The buffer only grows; a smaller range reuses it as it is.
    if (aScratch.size() <= Entries) {
      aScratch.assign(static_cast<size_t>(Entries) + 1, 0);
    }
    const U32 Start32 = static_cast<U32>(Start);
    const U32 Count = static_cast<U32>(Entries);
    int e = WithProbe([&] { return TRILO_STRACE_GetInstStats(aScratch.data(), Start32, Count, 8, 9); });
    if (e <= 0) {
      continue;
    }
    // The number of values follows from what the probe returned, but never exceeds the range. With
    // 18 entries returned, n is 18 / 2 - 1 = 8: fetch counts at 0 to 7, their total at 8, skip
    // counts at 9 to 16 and their total at 17.
    const U64 n = std::min<U64>(static_cast<U64>(e) / 2 - 1, d);
    *pOutTotalFetchCnt = aScratch[n];
    *pOutTotalSkipCnt = aScratch[2 * n + 1];
    // Stops at the first range that does not fit. Ranges copied before it stay valid and are
    // counted in the result.
    if (Written + n >= BufSize) {
      SetErrorMsg(DEVICE_ERR_TRACE_STATS, "request exceeds output buffer size");
      break;
    }
    for (U64 k = 0; k < n; ++k) {
      paFetchStat[Written + k] = aScratch[k];
      paSkipStat[Written + k] = aScratch[n + 1 + k];
    }
    Written += static_cast<U32>(n);
  }
  return static_cast<int>(Written);
}

// ---------------------------------------------------------------------------
// SWO

int CDevice::StartSWOTrace(U32 CpuHz, U32 SWOHz, U32 PortMask) {
  const char* sRefusal = nullptr;
  if (!m_IsConnected.load()) {
    sRefusal = "not connected";
  } else if (m_Config.TargetIF != 1) {
    sRefusal = "target interface not set to SWD";
  } else if (GetCapability(DEVICE_CAP_SWO) == 0) {
    sRefusal = "SWO trace not supported";
  } else if (State().IsTraceStarted) {
    sRefusal = "SWO trace cannot be used in conjunction with instruction trace";
  }
  if (sRefusal) {
    SetErrorMsg(DEVICE_ERR_SWO, sRefusal);
    return -1;
  }
  // Held to the end of the function, so that disabling, clock selection and enabling form one
  // sequence for other threads.
  CProbeLock Probe;
  if (VEZOVUZE_SWO_DisableTarget(0xFFFFFFFF) < 0) {
    LogWarnMsg("VEZOVUZE_SWO_DisableTarget: Trilo API call failed");
    return -1;
  }
  if (VEZOVUZE_SWO_Control(2, nullptr) < 0) {
    return -1;
  }
  // The measured value is 0 until MeasureCoreSpeed has succeeded on this connection; the start
  // then fails for lack of a clock.
  const U32 Cpu = CpuHz ? CpuHz : State().MeasuredCoreHz;
  if (Cpu == 0) {
    SetErrorMsg(DEVICE_ERR_SWO, "SWO trace cannot be started: invalid core frequency");
    return -1;
  }
  U32 Swo = SWOHz;
  if (Swo == 0) {
    U32 aSpeeds[10] = {};
    if (VEZOVUZE_SWO_GetCompatibleSpeeds(Cpu, 0, aSpeeds, 10) > 0) {
      Swo = aSpeeds[0];
    }
  }
  if (VEZOVUZE_SWO_EnableTarget(Cpu, Swo, 0, PortMask) < 0) {
    SetErrorMsg(DEVICE_ERR_SWO, "Trilo API call failed");
    return -1;
  }
  State().IsSwoStarted = true;
  return 0;
}

int CDevice::StopSWOTrace(U32 PortMask) {
  const char* sRefusal = nullptr;
  if (!m_IsConnected.load()) {
    sRefusal = "not connected";
  } else if (m_IsConnectionLost.load()) {
    sRefusal = "connection lost";
  } else if (GetCapability(DEVICE_CAP_SWO) == 0) {
    sRefusal = "SWO trace not supported";
  } else if (State().IsTraceStarted) {
    sRefusal = "SWO trace cannot be used in conjunction with instruction trace";
  }
  if (sRefusal) {
    SetErrorMsg(DEVICE_ERR_SWO, sRefusal);
    return -1;
  }
  // Nothing to stop is reported as success.
  if (!State().IsSwoStarted) {
    LogDebugMsg("StopSWOTrace: SWO trace not started");
    return 0;
  }
  CProbeLock Probe;
  if (VEZOVUZE_SWO_DisableTarget(PortMask) < 0) {
    LogWarnMsg("VEZOVUZE_SWO_DisableTarget: Trilo API call failed.");
    return -1;
  }
  // Reached only when the probe has confirmed the stop; after a failed call SWO still counts as
  // started and the stop can be repeated.
  State().IsSwoStarted = false;
  return 0;
}

// Returns the probe's result for the given port, or -1 when the request is refused. At most 4000
// bytes can be read at once. Missing capability and a running instruction trace set the
// user-visible error; the other refusals only go to the debug log.
int CDevice::ReadSWOTrace(U32 Port, U32 NumBytes, U8* paData) {
  const char* sDebug = nullptr;
  if (!paData) {
    sDebug = "ReadSWOTrace: invaid data buffer";
  } else if (NumBytes == 0 || NumBytes > kSwoReadSize) {
    sDebug = "ReadSWOTrace: invalid read request size";
  } else if (!m_IsConnected.load()) {
    sDebug = "ReadSWOTrace: not connected.";
  } else if (GetCapability(DEVICE_CAP_SWO) == 0) {
    SetErrorMsg(DEVICE_ERR_SWO, "SWO trace not supported");
    return -1;
  } else if (!State().IsSwoStarted) {
    sDebug = "ReadSWOTrace: SWO trace not started";
  } else if (State().IsTraceStarted) {
    SetErrorMsg(DEVICE_ERR_SWO, "SWO trace cannot be used in conjunction with instruction trace");
    return -1;
  }
  if (sDebug) {
    LogDebugMsg("%s", sDebug);
    return -1;
  }
  CProbeLock Probe;
  int n = VEZOVUZE_SWO_ReadStimulus(static_cast<int>(Port), paData, NumBytes);
  if (n != 0) {
    VEZOVUZE_SWO_Control(2, &n);
  } else {
    LogDebugMsg("ReadSWOTrace: 0 bytes read");
  }
  return n;
}

// Fills paItems with speeds for the CPU clock and returns how many entries are valid. Without a
// given or measured clock the probe is not asked and the result is -1.
int CDevice::GetCompatibleSWOSpeeds(U32 CpuHz, U32 NumItems, U32* paItems) {
  const U32 Cpu = CpuHz ? CpuHz : State().MeasuredCoreHz;
  const char* sRefusal = nullptr;
  if (!paItems || NumItems == 0) {
    sRefusal = "GetCompatibleSWOFreqs: invalid input buffer";
  } else if (!m_IsConnected.load()) {
    sRefusal = "GetCompatibleSWOFreqs: not connected";
  } else if (GetCapability(DEVICE_CAP_SWO) == 0) {
    sRefusal = "GetCompatibleSWOFreqs: SWO not supported";
  }
  if (sRefusal) {
    LogDebugMsg("%s", sRefusal);
    return -1;
  }
  if (Cpu) {
    CProbeLock Probe;
    const int n = VEZOVUZE_SWO_GetCompatibleSpeeds(Cpu, 0, paItems, NumItems);
    if (n > 0) {
      // Limited to the size of the caller's array, so the result can be used directly as its
      // number of entries.
      return std::min<int>(n, static_cast<int>(NumItems));
    }
  }
  LogDebugMsg("Could not find compatible SWO frequencies for CPU clock given.");
  return -1;
}

// ---------------------------------------------------------------------------
// Core clock and capabilities

int CDevice::MeasureCoreSpeed() {
  if (m_RamStart == ~0ull) {
    SetErrorMsg(DEVICE_ERR_SWO, "MeasureCoreSpeed: invalid RAM address");
    return -1;
  }
  if (!m_IsConnected.load()) {
    LogDebugMsg("MeasureCoreSpeed: not connected");
    return -1;
  }
  if (!IsTargetHalted()) {
    LogDebugMsg("MeasureCoreSpeed: not halted");
    return -1;
  }
  if (m_RamStart != 0) {
    int Hz = WithProbe([&] { return VEZOVUZE_MeasureCPUSpeedEx(static_cast<VZ_U32>(m_RamStart), 1, 1); });
    if (Hz > 0) {
      State().MeasuredCoreHz = static_cast<U32>(Hz);
      LogInfoMsg("Core speed measured at %d Hz", Hz);
      return Hz;
    }
  }
  SetErrorMsg(DEVICE_ERR_SWO, "could not determine core frequency");
  return -1;
}

bool CDevice::ReadSWOTraceCapability() {
  // Clears the old SWO error first, so a text found after the call belongs to this check.
  SetErrorMsg(DEVICE_ERR_SWO, "");
  // Without a connection nothing speaks against the capability, so it is reported as present;
  // ReadStreamingTraceCapability does the same.
  if (!m_IsConnected.load()) {
    return true;
  }
  // The top byte of the core ID selects the family: 0x06000000 gives 6, which is accepted. Only
  // then are the interface and finally the probe checked, and the first failure decides the error
  // text.
  const U32 Family = m_CoreId >> 24;
  const char* sError;
  if (Family == 1 || Family == 3 || Family == 6 || Family == 14) {
    if (m_Config.TargetIF == 1) {
      CProbeLock Probe;
      if (VEZOVUZE_EMU_HasCapEx(VEZOVUZE_EMU_CAP_EX_SWO) != 0) {
        return true;
      }
      sError = "Trilo emulator does not support SWO.";
    } else {
      sError = "SWO trace: target interface not set to SWD";
    }
  } else {
    sError = "SWO trace: not a Cortex-M target device";
  }
  SetErrorMsg(DEVICE_ERR_SWO, sError);
  return false;
}

bool CDevice::ReadStreamingTraceCapability() {
  SetErrorMsg(DEVICE_ERR_TRACE_STATS, "");
  if (!m_IsConnected.load()) {
    return true;
  }
  // Older library versions are turned down before the probe is asked.
  if (m_LibVersion < 61000) {
    return false;
  }
  U32 aWords[8] = {};
  CProbeLock Probe;
  if (VEZOVUZE_RAWTRACE_Control(4, aWords) < 0) {
    return false;
  }
  // The answer is bit 5 of the first word: 0x20 gives true, 0x1F gives false.
  return (aWords[0] >> 5) & 1;
}
