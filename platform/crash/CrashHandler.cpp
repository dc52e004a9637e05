/*
 * Turns a fatal signal into a text report, then lets the signal take its earlier course. The
 * constructor fills one static state with the folder, an alternate stack and the previous signal
 * actions, because a signal handler receives no object pointer. OnFatalSignal builds its path and
 * texts in fixed buffers, writes the file and a notice on standard error, then restores the old
 * action and raises the signal again. The destructor undoes the installation from the same state.
 */
#include "platform/crash/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

// Everything that runs inside the signal handler uses only async-signal-safe
// calls and memory prepared at installation.
namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int NUM_SIGNALS = sizeof(FATAL_SIGNALS) / sizeof(FATAL_SIGNALS[0]);
constexpr int MAX_FOLDER_LEN = 1024;
constexpr int MAX_FRAMES = 64;
constexpr size_t ALT_STACK_SIZE = 128 * 1024;

struct CRASH_STATE {
  char acFolder[MAX_FOLDER_LEN];
  // Indexed like FATAL_SIGNALS, so SignalSlot finds the action to restore.
  struct sigaction aOldActions[NUM_SIGNALS];
  stack_t OldAltStack;
  void* pAltStack;
};

CRASH_STATE s_State;
volatile sig_atomic_t s_IsInstalled = 0;
// Set once a report has begun: a different fatal signal raised while reporting skips straight to
// the hand-over instead of starting a second report.
volatile sig_atomic_t s_IsHandling = 0;

// A small text builder over a fixed buffer.
struct TEXT_BUF {
  char ac[2048];
  size_t Len = 0;

  // Text that does not fit is cut off silently; one byte stays reserved, so the buffer always ends
  // in a zero.
  void Add(const char* s) {
    while (*s && Len + 1 < sizeof(ac)) {
      ac[Len++] = *s++;
    }
    ac[Len] = 0;
  }
  // Digits come out lowest first and are then reversed: 26 in base 16 yields A, then 1, and is
  // added as "1A". The loop body runs before its test, so 0 gives "0".
  void AddNumber(unsigned long long Value, unsigned Base) {
    char acDigits[32];
    int n = 0;
    do {
      const unsigned Digit = unsigned(Value % Base);
      acDigits[n++] = char(Digit < 10 ? '0' + Digit : 'A' + Digit - 10);
      Value /= Base;
    } while (Value != 0 && n < int(sizeof(acDigits)));
    char acText[34];
    int i = 0;
    while (n > 0) {
      acText[i++] = acDigits[--n];
    }
    acText[i] = 0;
    Add(acText);
  }
};

void WriteAll(int Fd, const char* s, size_t Len) {
  while (Len > 0) {
    // write may accept only part of the text, so the loop goes on with the rest and gives up on an
    // error.
    const ssize_t n = write(Fd, s, Len);
    if (n <= 0) {
      return;
    }
    s += n;
    Len -= size_t(n);
  }
}

const char* SignalName(int Signal) {
  switch (Signal) {
    case SIGSEGV:
      return "SIGSEGV (invalid memory access)";
    case SIGBUS:
      return "SIGBUS (bus error)";
    case SIGILL:
      return "SIGILL (illegal instruction)";
    case SIGFPE:
      return "SIGFPE (arithmetic error)";
    case SIGABRT:
      return "SIGABRT (abort)";
    default:
      return "unknown signal";
  }
}

int SignalSlot(int Signal) {
  for (int i = 0; i < NUM_SIGNALS; ++i) {
    if (FATAL_SIGNALS[i] == Signal) {
      return i;
    }
  }
  return -1;
}

void OnFatalSignal(int Signal, siginfo_t* pInfo, void*) {
  const int Slot = SignalSlot(Signal);
  if (!s_IsHandling && Slot >= 0) {
    s_IsHandling = 1;
    TEXT_BUF Path;
    Path.Add(s_State.acFolder);
    Path.Add("/crash-");
    Path.AddNumber(static_cast<unsigned long long>(time(nullptr)), 10);
    Path.Add("-");
    Path.AddNumber(static_cast<unsigned long long>(getpid()), 10);
    Path.Add(".txt");

    const int Fd = open(Path.ac, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Fd >= 0) {
      TEXT_BUF Head;
      Head.Add("Tavro crash report\nSignal: ");
      Head.AddNumber(static_cast<unsigned long long>(Signal), 10);
      Head.Add(" ");
      Head.Add(SignalName(Signal));
      if (pInfo != nullptr && pInfo->si_code <= 0) {
        // Sent by kill() or raise(): there is no faulting address.
        Head.Add("\nSent by process: ");
        Head.AddNumber(static_cast<unsigned long long>(pInfo->si_pid), 10);
      } else {
        Head.Add("\nAddress: 0x");
        Head.AddNumber(reinterpret_cast<unsigned long long>(pInfo ? pInfo->si_addr : nullptr), 16);
      }
      Head.Add("\nProcess: ");
      Head.AddNumber(static_cast<unsigned long long>(getpid()), 10);
      Head.Add("\nBacktrace:\n");
      WriteAll(Fd, Head.ac, Head.Len);
      void* apFrames[MAX_FRAMES];
      const int NumFrames = backtrace(apFrames, MAX_FRAMES);
      // Writes straight to the descriptor, whereas backtrace_symbols would allocate its result
      // with malloc.
      backtrace_symbols_fd(apFrames, NumFrames, Fd);
      close(Fd);
    }
    TEXT_BUF Message;
    Message.Add("An unexpected exception occurred and Tavro needs to close.\n");
    Message.Add(Fd >= 0 ? "A crash report was stored to:\n" : "A crash report could not be stored to:\n");
    Message.Add(Path.ac);
    Message.Add("\n");
    WriteAll(STDERR_FILENO, Message.ac, Message.Len);
  }
  // Hand the signal on to the handler that was there before; it is
  // delivered once this handler returns (or at once for a real fault that
  // repeats).
  if (Slot >= 0) {
    // Must come before raise, or the signal would arrive here again.
    sigaction(Signal, &s_State.aOldActions[Slot], nullptr);
  } else {
    signal(Signal, SIG_DFL);
  }
  raise(Signal);
}

}  // namespace

CCrashHandler::CCrashHandler(const char* sFolder) {
  // The length test leaves room for the terminating zero: 1023 characters pass, 1024 do not.
  if (s_IsInstalled || sFolder == nullptr || strlen(sFolder) >= MAX_FOLDER_LEN) {
    return;
  }
  strcpy(s_State.acFolder, sFolder);
  // backtrace() loads its unwinder on first use: do that now, not in the handler.
  void* apFrames[4];
  backtrace(apFrames, 4);
  // A stack of its own, so that a stack overflow can still be reported.
  s_State.pAltStack = malloc(ALT_STACK_SIZE);
  stack_t AltStack{};
  AltStack.ss_sp = s_State.pAltStack;
  AltStack.ss_size = ALT_STACK_SIZE;
  // Without an alternate stack the handlers are still installed and run on the normal stack; the
  // null pointer tells the destructor there is nothing to put back.
  if (s_State.pAltStack == nullptr || sigaltstack(&AltStack, &s_State.OldAltStack) != 0) {
    free(s_State.pAltStack);
    s_State.pAltStack = nullptr;
  }
  struct sigaction Action {};
  Action.sa_sigaction = OnFatalSignal;
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&Action.sa_mask);
  for (int i = 0; i < NUM_SIGNALS; ++i) {
    sigaction(FATAL_SIGNALS[i], &Action, &s_State.aOldActions[i]);
  }
  s_IsHandling = 0;
  s_IsInstalled = 1;
  m_IsInstalled = true;
}

CCrashHandler::~CCrashHandler() {
  // An instance that was refused must not remove the handlers of the one in force.
  if (!m_IsInstalled) {
    return;
  }
  for (int i = 0; i < NUM_SIGNALS; ++i) {
    sigaction(FATAL_SIGNALS[i], &s_State.aOldActions[i], nullptr);
  }
  if (s_State.pAltStack != nullptr) {
    // The old stack goes back before the memory is freed, so the kernel no longer refers to it.
    sigaltstack(&s_State.OldAltStack, nullptr);
    free(s_State.pAltStack);
    s_State.pAltStack = nullptr;
  }
  s_IsInstalled = 0;
}
