#include "platform/os/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// A hang-up (the terminal that started the program closed) ends it as the others do.
constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int NUM_QUIT_SIGNALS = sizeof(QUIT_SIGNALS) / sizeof(QUIT_SIGNALS[0]);

// What the signal handler reads: plain values only.
int s_aPipe[2] = {-1, -1};
volatile sig_atomic_t s_aPending[NUM_QUIT_SIGNALS] = {};
// The signals whose handler is ours: a hang-up that the program was started ignoring
// (nohup) stays ignored.
bool s_aIsHandled[NUM_QUIT_SIGNALS] = {};

struct QUIT_STATE {
  OS_QUIT_FUNC pfOnQuit;
  std::unique_ptr<QSocketNotifier> pNotifier;
};

QUIT_STATE& State() {
  static QUIT_STATE s_State;
  return s_State;
}

int SlotOf(int Signal) {
  for (int Slot = 0; Slot < NUM_QUIT_SIGNALS; ++Slot) {
    if (QUIT_SIGNALS[Slot] == Signal) return Slot;
  }
  return 0;
}

bool IsIgnored(int Signal) {
  struct sigaction Current {};
  return sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler == SIG_IGN;
}

void SetAction(int Signal, void (*pfHandler)(int)) {
  struct sigaction Action {};
  Action.sa_handler = pfHandler;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  sigaction(Signal, &Action, nullptr);
}

void OnQuitSignal(int Signal) {
  const int SavedErrno = errno;
  const int Slot = SlotOf(Signal);
  if (s_aPending[Slot]) {
    // The first one was never handled: stop the way the signal does by default.
    SetAction(Signal, SIG_DFL);
    raise(Signal);
  } else {
    s_aPending[Slot] = 1;
    const unsigned char Byte = static_cast<unsigned char>(Signal);
    if (write(s_aPipe[1], &Byte, 1) != 1) {
      // A full pipe already holds a wake-up.
    }
  }
  errno = SavedErrno;
}

void ClosePipe() {
  for (int& Fd : s_aPipe) {
    if (Fd >= 0) {
      close(Fd);
      Fd = -1;
    }
  }
}

void OnPipeReadable() {
  unsigned char aBytes[16];
  const ssize_t n = read(s_aPipe[0], aBytes, sizeof(aBytes));
  for (ssize_t i = 0; i < n; ++i) {
    // The mark stays: the program is now ending, and a second signal of the kind
    // while it does stops it at once.
    const int Signal = aBytes[i];
    if (State().pfOnQuit) {
      State().pfOnQuit(Signal);
    }
  }
}

}  // namespace

bool OS_InstallQuitSignalHandler(OS_QUIT_FUNC pfOnQuit) {
  OS_RemoveQuitSignalHandler();
  if (pipe(s_aPipe) != 0) {
    s_aPipe[0] = s_aPipe[1] = -1;
    return false;
  }
  for (const int Fd : s_aPipe) {
    fcntl(Fd, F_SETFD, FD_CLOEXEC);
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
  }
  QUIT_STATE& S = State();
  S.pfOnQuit = std::move(pfOnQuit);
  S.pNotifier = std::make_unique<QSocketNotifier>(s_aPipe[0], QSocketNotifier::Read);
  QObject::connect(S.pNotifier.get(), &QSocketNotifier::activated, S.pNotifier.get(), OnPipeReadable);
  for (const int Signal : QUIT_SIGNALS) {
    const int Slot = SlotOf(Signal);
    s_aPending[Slot] = 0;
    s_aIsHandled[Slot] = Signal != SIGHUP || !IsIgnored(Signal);
    if (s_aIsHandled[Slot]) SetAction(Signal, OnQuitSignal);
  }
  return true;
}

void OS_RemoveQuitSignalHandler() {
  QUIT_STATE& S = State();
  if (!S.pNotifier) {
    return;
  }
  for (const int Signal : QUIT_SIGNALS) {
    if (s_aIsHandled[SlotOf(Signal)]) SetAction(Signal, SIG_DFL);
    s_aIsHandled[SlotOf(Signal)] = false;
  }
  S.pNotifier.reset();
  S.pfOnQuit = nullptr;
  ClosePipe();
}

const char* OS_GetSignalName(int Signal) {
  switch (Signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: break;
  }
  thread_local char acText[32];
  snprintf(acText, sizeof(acText), "signal %d", Signal);
  return acText;
}
