#pragma once
// The console of the process, opened with the "debug" option so that log
// lines meant for standard output can be read.

#include <QObject>

class CAppConsole : public QObject {
  Q_OBJECT
public:
  // The one instance, created on first call and kept until the process ends.
  static CAppConsole* GetInstance();
  // Opens the console with a 9,999-line scroll-back for the standard streams.
  void OpenConsole();
  // Detaches the process from any console it has.
  void DetachConsole();

private:
  CAppConsole() = default;
};
