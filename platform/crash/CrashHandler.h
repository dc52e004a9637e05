#pragma once
// The process's crash handler. While an instance lives, a fatal signal
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) writes a text report with a
// backtrace into the crash folder, prints where the report went and ends the
// process through the handler that was in force before. Destroying the
// instance puts the previous handlers back. One instance at a time.

class CCrashHandler {
public:
  // sFolder must exist; the report is "crash-<time>-<pid>.txt" in it.
  explicit CCrashHandler(const char* sFolder);
  ~CCrashHandler();
  CCrashHandler(const CCrashHandler&) = delete;
  CCrashHandler& operator=(const CCrashHandler&) = delete;

  // False when another instance was already installed.
  bool IsInstalled() const { return m_IsInstalled; }

private:
  bool m_IsInstalled = false;
};
