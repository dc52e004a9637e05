// The recording functions of the probe library over run observers of the
// backend: ZYM channel, SWO, simple instruction trace and statistics,
// high-speed sampling and power trace (layouts in ProbeRecording.h).
#include "platform/probe/ProbeRecording.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/probe/EmuTarget.h"
#include "platform/probe/ProbeApi.h"
#include "platform/probe/ProbeLibrary.h"

namespace probe {
namespace {

constexpr char kZymId[] = "TAVRO ZYM CTRL";
constexpr U32 kZymHeader = 24;
constexpr U32 kZymDesc = 24;
constexpr size_t kSwoCapacity = 1u << 20;     // bytes of the SWO stream
constexpr size_t kHssCapacity = 16u << 20;    // bytes of samples
constexpr size_t kPowerCapacity = 1u << 20;   // samples
constexpr int kSwoCmdFlush = 2;
constexpr U64 kItmTer = 0xE0000E00;  // trace enable (one bit per stimulus port)
constexpr U64 kItmTcr = 0xE0000E80;  // trace control (bit 0: ITM on)
constexpr VZ_U32 kRawTraceCmdCaps = 4;
constexpr VZ_U32 kRawTraceCapStreaming = 1u << 5;

CProbeBackend* Target(CProbeCall& call) { return call->Target(); }
bool WriteU32(CProbeBackend* t, U64 addr, U32 v);

bool IsCortexM(CProbeCall& call) {
  const DEVICE_DESC* d = call->Device();
  return d && d->arch == CoreArch::CortexM;
}

U32 Clock(CProbeCall& call) {
  CProbeBackend* t = Target(call);
  return t && t->CoreClock() ? t->CoreClock() : 1000000;
}

// ---- SWO ----

class CSwoObserver : public IEmuRunObserver {
 public:
  U32 portMask = 0;
  void OnItmWrite(int port, U32 value, unsigned size, U64) override {
    if (port < 0 || port > 31 || !(portMask & (1u << port))) return;
    std::lock_guard<std::mutex> lk(m);
    const U8 code = size == 1 ? 1 : (size == 2 ? 2 : 3);
    const unsigned n = size == 1 ? 1 : (size == 2 ? 2 : 4);
    if (stream.size() + n + 1 > kSwoCapacity) return;  // overflow: the packet is lost
    stream.push_back(static_cast<U8>((port << 3) | code));
    for (unsigned i = 0; i < n; ++i) stream.push_back(static_cast<U8>(value >> (8 * i)));
  }
  // Decodes the complete packets of the stream into the port queues.
  void Decode() {
    std::lock_guard<std::mutex> lk(m);
    size_t i = 0;
    while (i < stream.size()) {
      const U8 h = stream[i];
      const unsigned code = h & 3u;
      if (code == 0) {  // synchronisation or overflow packets: one byte
        ++i;
        continue;
      }
      const unsigned n = code == 3 ? 4 : code;
      if (i + 1 + n > stream.size()) break;
      auto& q = ports[(h >> 3) & 31u];
      q.insert(q.end(), stream.begin() + static_cast<long>(i) + 1, stream.begin() + static_cast<long>(i + 1 + n));
      i += 1 + n;
    }
    stream.erase(stream.begin(), stream.begin() + static_cast<long>(i));
  }
  void Clear() {
    std::lock_guard<std::mutex> lk(m);
    stream.clear();
    for (auto& q : ports) q.clear();
  }
  std::mutex m;
  std::deque<U8> stream;
  std::deque<U8> ports[32];
};

// ---- Simple instruction trace ----

// The run thread writes one compact record per fetched instruction into a
// ring allocated at the start and never waits for a reader; everything else
// (the fetch and skip counts, the records' hand-over) happens when the trace
// is read. The counts are kept up to date from the oldest records before the
// ring writes over them: once per slice, on the run thread, where no reader
// has done it in time. A record is handed over once the next one comes (or
// the slice ends): until then the core may still tell that its instruction
// did not execute. ("The run thread" is whichever thread executes the core:
// the target's run thread, or a thread single-stepping the halted core; the
// target's engine lock lets only one of them run at a time.)
// The trace events, shared by the device thread (which changes them) and the run
// thread (which reads them at every instruction): a fixed table of atomics. While the
// table changes its count is 0, so the run thread sees no half-written event.
struct TRACE_GATE {
  std::atomic<U32> count{0};
  std::atomic<U64> addr[kMaxTraceEvents];
  std::atomic<U8> isStop[kMaxTraceEvents];
  std::atomic<bool> recording{true};
  std::vector<TRACE_EVENT> events;  // device thread: the events added

  // Publishes the events; recording waits for a start event when there is one.
  void Publish() {
    count.store(0, std::memory_order_release);
    bool hasStart = false;
    const size_t n = std::min(events.size(), kMaxTraceEvents);
    for (size_t i = 0; i < n; ++i) {
      addr[i].store(events[i].Addr, std::memory_order_relaxed);
      isStop[i].store(events[i].IsStop, std::memory_order_relaxed);
      hasStart = hasStart || events[i].IsStop == 0;
    }
    recording.store(!hasStart, std::memory_order_relaxed);
    count.store(static_cast<U32>(n), std::memory_order_release);
  }
  // Run thread: whether the instruction at pc is recorded.
  bool Records(U64 pc) {
    const U32 n = count.load(std::memory_order_acquire);
    bool on = recording.load(std::memory_order_relaxed);
    for (U32 i = 0; i < n; ++i) {
      if (addr[i].load(std::memory_order_relaxed) != pc) continue;
      if (isStop[i].load(std::memory_order_relaxed)) {
        recording.store(false, std::memory_order_relaxed);
        return on;  // the stop instruction itself ends the recording
      }
      on = true;
      recording.store(true, std::memory_order_relaxed);
    }
    return on;
  }
};

TRACE_GATE& Gate() {
  static TRACE_GATE g;
  return g;
}

class CTraceObserver : public IEmuRunObserver {
 public:
  struct RECORD {
    U64 cycle;
    U32 pc;
    U32 skipped;  // fetched, not executed
  };
  // One slot more than the records kept: the slot the run thread may be
  // writing is never one a reader takes.
  static constexpr U64 kRingSize = kTraceCapacity + 1;
  static constexpr U64 kMask = kRingSize - 1;
  static_assert((kRingSize & kMask) == 0, "the ring's size is a power of two");

  // Fetch counts of the device's flash in an array (code elsewhere, in RAM,
  // in a hash table): counting keeps up with the core.
  // The array covers the flash region the core starts in, from its start
  // address on, up to kMaxCountedFlash bytes.
  explicit CTraceObserver(const DEVICE_DESC* device) : ring(new RECORD[kRingSize]) {
    if (!device) return;
    for (const MEM_REGION& f : device->flash) {
      const U64 start = device->resetAddr >= f.addr && device->resetAddr - f.addr < f.size ? device->resetAddr : f.addr;
      if (start != f.addr || device->resetAddr == 0 || &f == &device->flash.back()) {
        codeStart = static_cast<U32>(start);
        codeCounts.assign(std::min<size_t>(f.addr + static_cast<U64>(f.size) - start, kMaxCountedFlash) / 2, 0);
        return;
      }
    }
  }
  bool WantsInstructions() const override { return true; }
  void OnInstruction(U64 pc, U32, U64 cycle) override {
    Publish();
    if (!Gate().Records(pc)) return;
    ring[head.load(std::memory_order_relaxed) & kMask] = RECORD{cycle, static_cast<U32>(pc), 0};
    written = true;
  }
  void OnNotExecuted() override {
    if (written) ring[head.load(std::memory_order_relaxed) & kMask].skipped = 1;
  }
  void OnSliceEnd(U64) override {
    Publish();
    FoldBeforeOverwrite();
  }
  void OnHalt(U64) override {
    Publish();
    FoldBeforeOverwrite();
  }
  // Run thread: hands the record written last over to readers.
  void Publish() {
    if (!written) return;
    written = false;
    head.store(head.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  // Run thread: folds the counts when half the ring is unfolded; waits for a
  // reader that holds the lock only when the ring is about to write over
  // records that were never counted.
  void FoldBeforeOverwrite() {
    const U64 h = head.load(std::memory_order_relaxed);
    if (h - folded.load(std::memory_order_relaxed) < kRingSize / 2) return;
    std::unique_lock<std::mutex> lk(m, std::try_to_lock);
    if (!lk.owns_lock() && h - folded.load(std::memory_order_relaxed) >= kRingSize * 3 / 4) lk.lock();
    if (lk.owns_lock()) Fold();
  }
  // Counts the records not counted yet; with m held. Before the run thread
  // can write over one of them it waits for m (above).
  void Fold() {
    const U64 h = head.load(std::memory_order_acquire);
    const size_t n = codeCounts.size();
    U64* counts = codeCounts.data();
    for (U64 i = folded.load(std::memory_order_relaxed); i < h; ++i) {
      const RECORD& r = ring[i & kMask];
      const U32 pc = r.pc;
      const size_t at = static_cast<size_t>(pc - codeStart) >> 1;
      if (pc >= codeStart && at < n) {
        ++counts[at];
      } else {
        ++fetches[pc];
      }
      if (r.skipped) {
        ++skips[pc];
        ++skipped;
      }
    }
    folded.store(h, std::memory_order_relaxed);
  }
  // Moves up to n of the oldest kept records to pcs (and their time stamps
  // to info); with m held.
  U32 Take(U32* pcs, TRILO_STRACE_TIMESTAMP_INFO* info, U32 n) {
    Fold();
    const U64 h = folded.load(std::memory_order_relaxed);
    if (h - tail > kTraceCapacity) tail = h - kTraceCapacity;  // the oldest gave way
    U32 count = static_cast<U32>(std::min<U64>(n, h - tail));
    for (U32 i = 0; i < count; ++i) {
      const RECORD& r = ring[(tail + i) & kMask];
      pcs[i] = r.pc;
      if (info) info[i].Cycles = r.cycle;
    }
    // Records the run thread wrote over (or is writing: the slot of record
    // head - kRingSize) while they were copied give way too.
    std::atomic_thread_fence(std::memory_order_acquire);
    const U64 now = head.load(std::memory_order_relaxed);
    const U64 firstSafe = now >= kRingSize ? now - kRingSize + 1 : 0;
    const U64 lost = firstSafe > tail ? std::min<U64>(count, firstSafe - tail) : 0;
    if (lost > 0) {
      count -= static_cast<U32>(lost);
      std::memmove(pcs, pcs + lost, count * sizeof *pcs);
      if (info) std::memmove(info, info + lost, count * sizeof *info);
    }
    for (U32 i = 0; info && i < count; ++i) {
      info[i].InstIndex = i;
      info[i].Reserved = 0;
    }
    tail += count + lost;
    return count;
  }
  std::unique_ptr<RECORD[]> ring;
  std::atomic<U64> head{0};    // records handed over (run thread)
  bool written = false;        // run thread: the record at head is written, not handed over yet
  std::mutex m;                // the reader's side below
  std::atomic<U64> folded{0};  // records counted in fetches
  U64 tail = 0;                // records handed to readers or given way
  static constexpr size_t kMaxCountedFlash = 2u << 20;
  U32 codeStart = 0;
  std::vector<U64> codeCounts;  // by halfword from codeStart
  std::unordered_map<U32, U64> fetches;  // elsewhere
  std::unordered_map<U32, U64> skips;    // of the conditional instructions only: few
  U64 skipped = 0;                       // records counted that did not execute
  U64 Fetches(U32 pc) const {
    const size_t at = static_cast<size_t>(pc - codeStart) >> 1;
    if (pc >= codeStart && at < codeCounts.size()) return codeCounts[at];
    auto it = fetches.find(pc);
    return it == fetches.end() ? 0 : it->second;
  }
  U64 Skips(U32 pc) const {
    auto it = skips.find(pc);
    return it == skips.end() ? 0 : it->second;
  }
};

// ---- High-speed sampling ----

class CHssObserver : public IEmuRunObserver {
 public:
  CHssObserver(CProbeBackend* target, std::vector<TRILO_HSS_MEM_BLOCK_DESC> blocks, U64 period, U32 clockHz)
      : m_target(target), m_blocks(std::move(blocks)), m_period(std::max<U64>(period, 1)), m_clock(std::max<U32>(clockHz, 1)) {
    for (const auto& b : m_blocks) m_sampleSize += b.NumBytes;
  }
  bool WantsInstructions() const override { return true; }
  void OnInstruction(U64, U32, U64 cycle) override {
    if (m_next == ~0ull) m_next = cycle;
    if (cycle < m_next) return;
    m_next += m_period * ((cycle - m_next) / m_period + 1);
    Sample(cycle);
  }
  // The probe goes on reading the blocks while the core stands: one more sample
  // at the halt gives the memory as the core left it, unless the last sample
  // was taken at that very cycle.
  void OnHalt(U64 cycle) override {
    if (m_next != ~0ull && cycle > m_lastCycle) Sample(cycle);
  }
  size_t SampleBytes() const { return 4 + m_sampleSize; }
  std::mutex m;
  std::deque<U8> data;

 private:
  // A sample is the probe's 32-bit microsecond stamp (it wraps) and the blocks'
  // bytes; its stamp comes at least a microsecond after the one before.
  void Sample(U64 cycle) {
    std::vector<U8> sample(4 + m_sampleSize);
    U32 stamp = static_cast<U32>(static_cast<unsigned __int128>(cycle) * 1000000u / m_clock);
    // Two samples in one microsecond, or one taken at the halt right after a sample that was
    // moved on a microsecond for that reason: the stamp follows the one before.
    if (m_hasStamp && static_cast<I32>(stamp - m_lastStamp) <= 0) stamp = m_lastStamp + 1;
    m_hasStamp = true;
    m_lastStamp = stamp;
    m_lastCycle = cycle;
    std::memcpy(sample.data(), &stamp, 4);
    size_t at = 4;
    for (const auto& b : m_blocks) {
      m_target->ObserverRead(b.Addr, b.NumBytes, sample.data() + at);
      at += b.NumBytes;
    }
    std::lock_guard<std::mutex> lk(m);
    if (data.size() + sample.size() <= kHssCapacity) data.insert(data.end(), sample.begin(), sample.end());
  }
  CProbeBackend* m_target;
  std::vector<TRILO_HSS_MEM_BLOCK_DESC> m_blocks;
  U64 m_period;
  U32 m_clock;
  U64 m_next = ~0ull;
  U64 m_lastCycle = 0;
  U32 m_lastStamp = 0;
  bool m_hasStamp = false;
  size_t m_sampleSize = 0;
};

// ---- Power trace (emulated figures) ----

class CPowerObserver : public IEmuRunObserver {
 public:
  CPowerObserver(CProbeBackend* target, bool isArm, U32 clockHz, U32 freqHz)
      : m_target(target), m_isArm(isArm), m_clock(clockHz), m_period(std::max<U64>(clockHz / freqHz, 1)) {}
  bool WantsInstructions() const override { return true; }
  void OnInstruction(U64 pc, U32 size, U64 cycle) override {
    if (m_start == ~0ull) {
      m_start = cycle;
      m_last = cycle;
    }
    // Cycles without execution since the last instruction: the core was halted.
    if (cycle > m_last + 1) Account(cycle - m_last - 1, kPowerHalted_uA);
    Account(1, IsSleep(pc, size) ? kPowerSleep_uA : kPowerRun_uA);
    m_last = cycle;
  }
  void OnItmWrite(int, U32, unsigned, U64) override { m_periphEvents++; }
  std::mutex m;
  std::deque<TRILO_POWERTRACE_DATA_ITEM> samples;

 private:
  void Account(U64 cycles, U32 uA) {
    while (cycles) {
      const U64 take = std::min(cycles, m_period - m_inPeriod);
      m_charge += take * uA;
      m_inPeriod += take;
      cycles -= take;
      if (m_inPeriod == m_period) Emit();
    }
  }
  void Emit() {
    TRILO_POWERTRACE_DATA_ITEM s;
    const U64 t = m_start + (m_emitted + 1) * m_period;
    s.RefValue = static_cast<VZ_U32>(t * 1000000ull / m_clock);
    s.Data = static_cast<VZ_U32>(m_charge / m_period + m_periphEvents * kPowerPeriph_uA);
    ++m_emitted;
    m_charge = 0;
    m_inPeriod = 0;
    m_periphEvents = 0;
    std::lock_guard<std::mutex> lk(m);
    if (samples.size() < kPowerCapacity) samples.push_back(s);
  }
  bool IsSleep(U64 pc, U32 size) {
    auto it = m_sleepAt.find(static_cast<U32>(pc));
    if (it != m_sleepAt.end()) return it->second;
    U8 b[4] = {};
    bool sleep = false;
    if (m_target->ObserverRead(pc, std::min<U32>(size, 4), b) > 0) {
      const U32 w = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<U32>(b[3]) << 24);
      sleep = m_isArm ? ((w & 0xFFFF) == 0xBF30 || (w & 0xFFFF) == 0xBF20) : w == 0x10500073u;
    }
    m_sleepAt[static_cast<U32>(pc)] = sleep;
    return sleep;
  }
  CProbeBackend* m_target;
  bool m_isArm;
  U64 m_clock;
  U64 m_period;
  U64 m_start = ~0ull;
  U64 m_last = 0;
  U64 m_inPeriod = 0;
  U64 m_charge = 0;
  U64 m_emitted = 0;
  U32 m_periphEvents = 0;
  std::unordered_map<U32, bool> m_sleepAt;
};

// ---- State of all features (under the library's lock) ----

struct RECORDING {
  CProbeBackend* target = nullptr;  // where the observers are attached
  std::unique_ptr<CSwoObserver> swo;
  std::unique_ptr<CTraceObserver> trace;
  std::unique_ptr<CHssObserver> hss;
  std::unique_ptr<CPowerObserver> power;
  U32 powerFreq = 0;
  // ZYM
  bool zymStarted = false;
  U64 zymAddr = ~0ull;                           // configured block address
  std::vector<std::pair<U64, U64>> zymRanges;    // configured search ranges {start, size}
  U64 zymFound = ~0ull;                          // where the block was found
  bool powerOn = true;
};

RECORDING& Rec() {
  static RECORDING r;
  return r;
}

template <typename T>
void Remove(std::unique_ptr<T>& o) {
  if (o && Rec().target) Rec().target->RemoveRunObserver(o.get());
  o.reset();
}

// Attaches an observer to the connected backend; false when it has none.
bool Attach(CProbeCall& call, IEmuRunObserver* o) {
  CProbeBackend* t = Target(call);
  if (!t) return false;
  if (Rec().target && Rec().target != t) RECORDING_Detach(Rec().target);
  if (!t->AddRunObserver(o)) return false;
  Rec().target = t;
  return true;
}

// ---- ZYM helpers: memory through the backend's background access ----

bool WriteU32(CProbeBackend* t, U64 addr, U32 v) {
  const U8 b[4] = {static_cast<U8>(v), static_cast<U8>(v >> 8), static_cast<U8>(v >> 16), static_cast<U8>(v >> 24)};
  return t->WriteMem(addr, 4, b) == 4;
}

bool IsZymBlockAt(CProbeBackend* t, U64 addr) {
  char id[16] = {};
  return t->ReadMem(addr, 16, reinterpret_cast<U8*>(id)) == 16 && std::memcmp(id, kZymId, sizeof(kZymId)) == 0;
}

U64 SearchZym(CProbeBackend* t, U64 start, U64 size) {
  std::vector<U8> mem(static_cast<size_t>(size));
  const int n = t->ReadMem(start, static_cast<U32>(size), mem.data());
  if (n < 16) return ~0ull;
  for (int i = 0; i + 16 <= n; i += 4) {
    if (std::memcmp(mem.data() + i, kZymId, sizeof(kZymId)) == 0) return start + static_cast<U64>(i);
  }
  return ~0ull;
}

// The control block: where it was found (and is still), the configured
// address, the search ranges, else the device's RAM.
U64 FindZym(CProbeCall& call) {
  CProbeBackend* t = Target(call);
  RECORDING& r = Rec();
  if (!t) return ~0ull;
  if (r.zymFound != ~0ull) return r.zymFound;  // the descriptor read checks the id again
  r.zymFound = ~0ull;
  if (r.zymAddr != ~0ull) {
    if (IsZymBlockAt(t, r.zymAddr)) r.zymFound = r.zymAddr;
    return r.zymFound;
  }
  std::vector<std::pair<U64, U64>> ranges = r.zymRanges;
  if (ranges.empty() && call->Device()) {
    for (const auto& ram : call->Device()->ram) ranges.emplace_back(ram.addr, ram.size);
  }
  for (const auto& range : ranges) {
    r.zymFound = SearchZym(t, range.first, range.second);
    if (r.zymFound != ~0ull) break;
  }
  return r.zymFound;
}

// The descriptor of buffer Index of a direction (up: false, down: true).
U64 ZymDesc(CProbeBackend* t, U64 block, bool down, U32 index) {
  U8 b[24];
  if (t->ReadMem(block, sizeof(b), b) != static_cast<int>(sizeof(b)) || std::memcmp(b, kZymId, sizeof(kZymId)) != 0) {
    return ~0ull;
  }
  const U32 nUp = b[16] | (b[17] << 8) | (b[18] << 16) | (static_cast<U32>(b[19]) << 24);
  const U32 nDown = b[20] | (b[21] << 8) | (b[22] << 16) | (static_cast<U32>(b[23]) << 24);
  if (nUp > 16 || nDown > 16) return ~0ull;
  if (index >= (down ? nDown : nUp)) return ~0ull;
  return block + kZymHeader + (down ? nUp + index : index) * kZymDesc;
}

// One buffer descriptor in one access: buffer address, size and both offsets.
bool ReadDesc(CProbeBackend* t, U64 desc, U32* buf, U32* size, U32* wr, U32* rd) {
  U8 b[20];
  if (t->ReadMem(desc, sizeof(b), b) != static_cast<int>(sizeof(b))) return false;
  auto word = [&](int i) { return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (static_cast<U32>(b[i + 3]) << 24); };
  *buf = word(4);
  *size = word(8);
  *wr = word(12);
  *rd = word(16);
  return *size != 0 && *wr < *size && *rd < *size;
}

U64 ParseNumber(const std::string& s, bool* ok) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  *ok = end && end != s.c_str();
  return v;
}

}  // namespace

void RECORDING_Detach(CProbeBackend* pBackend) {
  RECORDING& r = Rec();
  if (!r.target || (pBackend && r.target != pBackend)) return;
  Remove(r.swo);
  Remove(r.trace);
  Remove(r.hss);
  Remove(r.power);
  r.target = nullptr;
  r.zymStarted = false;
  r.zymFound = ~0ull;
  Gate().events.clear();
  Gate().Publish();
}

bool RECORDING_IsTargetPowerOn() { return Rec().powerOn; }

bool RECORDING_Command(const std::string& Key, const std::string& Value, std::string& Error) {
  auto same = [&](const char* k) { return strcasecmp(Key.c_str(), k) == 0; };
  bool ok = true;
  if (same("SetZYMAddr")) {
    const U64 a = ParseNumber(Value, &ok);
    if (!ok) Error = "Invalid ZYM control block address \"" + Value + "\"";
    else Rec().zymAddr = a, Rec().zymFound = ~0ull;
    return true;
  }
  if (same("SetZYMSearchRanges")) {
    std::vector<std::pair<U64, U64>> ranges;
    size_t pos = 0;
    while (pos < Value.size() && ok) {
      const size_t comma = Value.find(',', pos);
      const std::string item = Value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      const size_t first = item.find_first_not_of(' ');
      const size_t space = item.find(' ', first);
      bool ok2 = false;
      const U64 start = ParseNumber(item.substr(first == std::string::npos ? 0 : first), &ok);
      const U64 size = space == std::string::npos ? 0 : ParseNumber(item.substr(space + 1), &ok2);
      ok = ok && ok2 && size > 0 && size <= (64u << 20);
      ranges.emplace_back(start, size);
      pos = comma == std::string::npos ? Value.size() : comma + 1;
    }
    if (!ok) Error = "Invalid ZYM search ranges \"" + Value + "\"";
    else Rec().zymRanges = ranges, Rec().zymFound = ~0ull;
    return true;
  }
  if (same("SupplyPower")) {
    const U64 v = ParseNumber(Value, &ok);
    if (!ok || v > 1) Error = "Invalid value \"" + Value + "\" for SupplyPower";
    else Rec().powerOn = v == 1;
    return true;
  }
  return false;
}

}  // namespace probe

using namespace probe;

extern "C" {

int VEZOVUZE_EMU_HasCapEx(int CapEx) {
  CProbeCall call;
  CProbeBackend* t = Target(call);
  if (CapEx != VEZOVUZE_EMU_CAP_EX_SWO || !t || !IsCortexM(call)) return 0;
  return t->AddRunObserver(nullptr) ? 1 : 0;
}

// ---- SWO ----

int VEZOVUZE_SWO_Control(VZ_U32 Cmd, void* pData) {
  CProbeCall call;
  if (!Rec().swo) return Cmd == kSwoCmdFlush ? 0 : -1;
  if (Cmd == kSwoCmdFlush) {
    if (!pData) Rec().swo->Clear();  // without a count: everything
    return 0;                        // with a count: the bytes were consumed by the read
  }
  return -1;
}

int VEZOVUZE_SWO_EnableTarget(VZ_U32 CPUSpeed, VZ_U32 SWOSpeed, int, VZ_U32 PortMask) {
  CProbeCall call;
  if (!Target(call) || !IsCortexM(call) || CPUSpeed == 0 || SWOSpeed == 0 || SWOSpeed > CPUSpeed) return -1;
  RECORDING& r = Rec();
  if (!r.swo) {
    auto o = std::make_unique<CSwoObserver>();
    if (!Attach(call, o.get())) return -1;
    r.swo = std::move(o);
  }
  r.swo->portMask = PortMask;
  // As a real probe does: the ITM on, with the stimulus ports of the mask.
  CProbeBackend* t = Target(call);
  if (!WriteU32(t, kItmTcr, 1) || !WriteU32(t, kItmTer, PortMask)) return -1;
  return 0;
}

int VEZOVUZE_SWO_DisableTarget(VZ_U32 PortMask) {
  CProbeCall call;
  RECORDING& r = Rec();
  if (!r.swo) return 0;
  r.swo->portMask &= ~PortMask;
  if (r.swo->portMask == 0) Remove(r.swo);
  return 0;
}

int VEZOVUZE_SWO_ReadStimulus(int Port, VZ_U8* pData, VZ_U32 NumBytes) {
  CProbeCall call;
  RECORDING& r = Rec();
  if (!r.swo || !pData || Port < 0 || Port > 31) return -1;
  r.swo->Decode();
  std::lock_guard<std::mutex> lk(r.swo->m);
  auto& q = r.swo->ports[Port];
  const VZ_U32 n = std::min<VZ_U32>(NumBytes, static_cast<VZ_U32>(q.size()));
  std::copy(q.begin(), q.begin() + n, pData);
  q.erase(q.begin(), q.begin() + n);
  return static_cast<int>(n);
}

int VEZOVUZE_SWO_GetCompatibleSpeeds(VZ_U32 CPUSpeed, VZ_U32 MaxSWOSpeed, VZ_U32* paSWOSpeed, VZ_U32 NumEntries) {
  CProbeCall call;
  if (!Target(call) || !IsCortexM(call) || CPUSpeed == 0 || !paSWOSpeed) return -1;
  const VZ_U32 max = MaxSWOSpeed ? MaxSWOSpeed : 6000000;  // the emulated probe's SWO limit
  VZ_U32 n = 0;
  for (VZ_U32 div = 1; n < NumEntries && div <= 8192; ++div) {
    const VZ_U32 speed = CPUSpeed / div;
    if (speed <= max && CPUSpeed % div == 0) paSWOSpeed[n++] = speed;
  }
  return static_cast<int>(n);
}

// ---- Simple instruction trace ----

int TRILO_STRACE_Config(const char* sConfig) { return sConfig ? 0 : -1; }

int TRILO_STRACE_Start(void) {
  CProbeCall call;
  RECORDING& r = Rec();
  if (r.trace) return 0;
  auto o = std::make_unique<CTraceObserver>(call->Device());
  Gate().Publish();  // a new trace waits for its start event again
  if (!Attach(call, o.get())) return -1;
  r.trace = std::move(o);
  return 0;
}

int TRILO_STRACE_Stop(int) {
  CProbeCall call;
  if (!Rec().trace) return -1;
  Remove(Rec().trace);
  return 0;
}

int TRILO_STRACE_ReadEx(VZ_U32* paItem, VZ_U32 NumItems, TRILO_STRACE_TIMESTAMP_INFO* paInfo, int* pNumTS, int) {
  CProbeCall call;
  if (pNumTS) *pNumTS = 0;
  RECORDING& r = Rec();
  if (!r.trace || !paItem) return -1;
  std::lock_guard<std::mutex> lk(r.trace->m);
  const VZ_U32 n = r.trace->Take(paItem, paInfo, NumItems);
  if (pNumTS && paInfo) *pNumTS = static_cast<int>(n);
  return static_cast<int>(n);
}

int TRILO_STRACE_Read(VZ_U32* paItem, VZ_U32 NumItems) {
  return TRILO_STRACE_ReadEx(paItem, NumItems, nullptr, nullptr, 0);
}

// The trace events; a backend without run observers (a GDB remote peer) offers none.
int TRILO_STRACE_Control(VZ_U32 Cmd, void* pData) {
  CProbeCall call;
  CProbeBackend* t = Target(call);
  if (!t || !t->AddRunObserver(nullptr)) return -1;
  TRACE_GATE& g = Gate();
  if (Cmd == kTraceCmdRemoveAll) {
    g.events.clear();
    g.Publish();
    return 0;
  }
  if (Cmd != kTraceCmdAddEvent || !pData) return -1;
  TRACE_EVENT ev;
  std::memcpy(&ev, pData, sizeof(ev));
  if (ev.SizeOfStruct < sizeof(ev) || g.events.size() >= kMaxTraceEvents) return -1;
  g.events.push_back(ev);
  g.Publish();
  return 0;
}

// Statistics of NumItems = 2d + 2 entries: the fetch counts of the d
// halfwords from Addr, the total fetch count of the trace (every instruction
// since the start, inside the range or not), the skip counts (fetches of
// conditional instructions that did not execute) and their total.
int TRILO_STRACE_GetInstStats(void* paItem, VZ_U32 Addr, VZ_U32 NumItems, VZ_U32 SizeOfStruct, VZ_U32) {
  CProbeCall call;
  RECORDING& r = Rec();
  if (!r.trace || !paItem || SizeOfStruct != 8 || NumItems < 2) return -1;
  const VZ_U32 d = NumItems / 2 - 1;
  auto* a = static_cast<VZ_U64*>(paItem);
  std::memset(a, 0, static_cast<size_t>(NumItems) * 8);
  std::lock_guard<std::mutex> lk(r.trace->m);
  r.trace->Fold();
  for (VZ_U32 i = 0; i < d; ++i) a[i] = r.trace->Fetches(Addr + 2 * i);
  a[d] = r.trace->folded.load(std::memory_order_relaxed);
  for (VZ_U32 i = 0; i < d; ++i) a[d + 1 + i] = r.trace->Skips(Addr + 2 * i);
  a[2 * d + 1] = r.trace->skipped;
  return static_cast<int>(2 * d + 2);
}

int VEZOVUZE_RAWTRACE_Control(VZ_U32 Cmd, void* pData) {
  CProbeCall call;
  if (Cmd == kRawTraceCmdCaps && pData) {
    CProbeBackend* t = Target(call);
    *static_cast<VZ_U32*>(pData) = (t && t->AddRunObserver(nullptr)) ? kRawTraceCapStreaming : 0;
    return 0;
  }
  return -1;
}

// ---- High-speed sampling ----

int TRILO_HSS_Start(TRILO_HSS_MEM_BLOCK_DESC* paDesc, int NumBlocks, int Period_us, int) {
  CProbeCall call;
  CProbeBackend* t = Target(call);
  if (!t || !t->AddRunObserver(nullptr)) return TRILO_HSS_ERR_NOT_SUPPORTED;
  if (!paDesc || NumBlocks <= 0) return TRILO_HSS_ERR_UNSPECIFIED;
  if (NumBlocks > 511) return -3;
  std::vector<TRILO_HSS_MEM_BLOCK_DESC> blocks(paDesc, paDesc + NumBlocks);
  size_t bytes = 0;
  for (const auto& b : blocks) bytes += b.NumBytes;
  if (bytes == 0 || bytes > 65536) return -2;
  Remove(Rec().hss);
  const U64 period = static_cast<U64>(std::max(Period_us, 1)) * Clock(call) / 1000000ull;
  auto o = std::make_unique<CHssObserver>(t, std::move(blocks), period, Clock(call));
  if (!Attach(call, o.get())) return TRILO_HSS_ERR_NOT_SUPPORTED;
  Rec().hss = std::move(o);
  return 0;
}

int TRILO_HSS_Stop(void) {
  CProbeCall call;
  if (!Rec().hss) return -1;
  Remove(Rec().hss);
  return 0;
}

int TRILO_HSS_Read(void* pBuffer, VZ_U32 BufferSize) {
  CProbeCall call;
  CHssObserver* o = Rec().hss.get();
  if (!o || !pBuffer) return -1;
  std::lock_guard<std::mutex> lk(o->m);
  const size_t n = std::min<size_t>(BufferSize / o->SampleBytes() * o->SampleBytes(), o->data.size());
  std::copy(o->data.begin(), o->data.begin() + static_cast<long>(n), static_cast<U8*>(pBuffer));
  o->data.erase(o->data.begin(), o->data.begin() + static_cast<long>(n));
  return static_cast<int>(n);
}

// ---- Power trace ----

int TRILO_POWERTRACE_Control(int Cmd, void* pIn, void* pOut) {
  CProbeCall call;
  CProbeBackend* t = Target(call);
  RECORDING& r = Rec();
  const bool has = t && t->AddRunObserver(nullptr);
  switch (Cmd) {
    case 0: {  // set-up: {size, channel mask, frequency, reference, enable condition, flags}
      if (!has || !pIn) return -1;
      const VZ_U32* s = static_cast<const VZ_U32*>(pIn);
      if (s[0] != 24 || (s[1] & ~1u) != 0 || s[1] == 0) return -1;
      r.powerFreq = std::clamp<VZ_U32>(s[2], 1, kPowerMaxHz);
      return static_cast<int>(r.powerFreq);
    }
    case 1: {  // start
      if (!has || r.powerFreq == 0) return -1;
      Remove(r.power);
      auto o = std::make_unique<CPowerObserver>(t, IsCortexM(call), Clock(call), r.powerFreq);
      if (!Attach(call, o.get())) return -1;
      r.power = std::move(o);
      return 0;
    }
    case 2:  // stop
      if (!r.power) return -1;
      Remove(r.power);
      return 0;
    case 3:  // flush
      if (r.power) {
        std::lock_guard<std::mutex> lk(r.power->m);
        r.power->samples.clear();
      }
      return has ? 0 : -1;
    case 4: {  // capabilities: {size, channel mask, flags}; flag 0x2: time stamps in microseconds
      if (!has || !pOut) return -1;
      VZ_U32* c = static_cast<VZ_U32*>(pOut);
      c[1] = 1;
      c[2] = 0x2;
      return 0;
    }
    default: return -1;
  }
}

int TRILO_POWERTRACE_Read(TRILO_POWERTRACE_DATA_ITEM* paData, VZ_U32 NumItems) {
  CProbeCall call;
  CPowerObserver* o = Rec().power.get();
  if (!o || !paData) return -1;
  std::lock_guard<std::mutex> lk(o->m);
  const VZ_U32 n = std::min<VZ_U32>(NumItems, static_cast<VZ_U32>(o->samples.size()));
  std::copy(o->samples.begin(), o->samples.begin() + n, paData);
  o->samples.erase(o->samples.begin(), o->samples.begin() + n);
  return static_cast<int>(n);
}

// ---- ZYM channel ----

int TRILO_ZYMERMINAL_Control(VZ_U32 Cmd, void*) {
  CProbeCall call;
  CProbeBackend* t = Target(call);
  if (!t || t->BackgroundAccess() != 1) return -1;
  if (Cmd == 0) {
    Rec().zymStarted = true;
    Rec().zymFound = ~0ull;
    return 0;
  }
  if (Cmd == 1) {
    Rec().zymStarted = false;
    return 0;
  }
  return -1;
}

int TRILO_ZYMERMINAL_Read(VZ_U32 BufferIndex, void* pBuffer, VZ_U32 BufferSize) {
  CProbeCall call;
  CProbeBackend* t = Target(call);
  if (!t || !Rec().zymStarted || !pBuffer) return -1;
  const U64 block = FindZym(call);
  if (block == ~0ull) return 0;  // not set up by the target yet
  const U64 desc = ZymDesc(t, block, false, BufferIndex);
  U32 buf = 0, size = 0, wr = 0, rd = 0;
  if (desc == ~0ull || !ReadDesc(t, desc, &buf, &size, &wr, &rd)) {
    Rec().zymFound = ~0ull;  // gone (the target was reset?): search again next time
    return -1;
  }
  U8* out = static_cast<U8*>(pBuffer);
  U32 done = 0;
  while (done < BufferSize && rd != wr) {
    const U32 chunk = std::min(BufferSize - done, (wr > rd ? wr : size) - rd);
    if (t->ReadMem(buf + rd, chunk, out + done) != static_cast<int>(chunk)) return -1;
    done += chunk;
    rd = (rd + chunk) % size;
  }
  if (done && !WriteU32(t, desc + 16, rd)) return -1;
  return static_cast<int>(done);
}

int TRILO_ZYMERMINAL_Write(VZ_U32 BufferIndex, const void* pBuffer, VZ_U32 BufferSize) {
  CProbeCall call;
  CProbeBackend* t = Target(call);
  if (!t || !Rec().zymStarted || !pBuffer) return -1;
  const U64 block = FindZym(call);
  if (block == ~0ull) return 0;
  const U64 desc = ZymDesc(t, block, true, BufferIndex);
  U32 buf = 0, size = 0, wr = 0, rd = 0;
  if (desc == ~0ull || !ReadDesc(t, desc, &buf, &size, &wr, &rd)) {
    Rec().zymFound = ~0ull;  // gone (the target was reset?): search again next time
    return -1;
  }
  const U8* in = static_cast<const U8*>(pBuffer);
  U32 done = 0;
  for (;;) {
    const U32 free = (rd + size - wr - 1) % size;
    if (free == 0 || done == BufferSize) break;
    const U32 chunk = std::min({BufferSize - done, free, size - wr});
    if (t->WriteMem(buf + wr, chunk, in + done) != static_cast<int>(chunk)) return -1;
    done += chunk;
    wr = (wr + chunk) % size;
  }
  if (done && !WriteU32(t, desc + 12, wr)) return -1;
  return static_cast<int>(done);
}

}  // extern "C"
