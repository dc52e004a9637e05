#pragma once
// What the project object and the project-script editor need of the layers above them
// (message boxes, file dialogs, register windows, the source-file finder, the program
// file, the plug-in hosts). Those layers register their answers at start-up; without a
// registration each question gets the neutral answer given below.

#include <QString>

#include <functional>

struct PROJECT_HOST {
  // Shows "Project settings could not be saved: <reason>" (nothing by default).
  std::function<void(const QString& sReason)> pfWarnNotSaved;
  // Asks for a path to save the project under, starting at the given path; null when
  // cancelled (cancelled by default).
  std::function<QString(const QString& sStartPath)> pfAskSavePath;
  // The CPU register description file for the core of a device name ("" by default).
  std::function<QString(const QString& sDevice)> pfGetCpuSvdFileForDevice;
  // Whether the first register window holds a CPU register description file, and
  // whether one exists for the connected core (false by default).
  std::function<bool()> pfHasCpuSvdFile;
  std::function<bool()> pfHasDefaultCpuSvdFile;
  // Every register window reloads its description files, or is emptied.
  std::function<void()> pfReloadRegisterWindows;
  std::function<void()> pfClearRegisterWindows;
  // The source-file finder forgets its roots, search paths, aliases and caches.
  std::function<void()> pfResetSourceFinder;
  // A path with a leading installation directory written as "$(InstallDir)".
  std::function<QString(const QString& sPath)> pfCollapseInstallDir;
  // Whether the source-file finder resolves a path to an existing file (by default
  // whether the path itself names one).
  std::function<bool(const QString& sPath)> pfCanResolveFile;
  // Whether an RTOS awareness is active (plug-in library or awareness script).
  std::function<bool()> pfIsRtosAwarenessActive;
  // Whether the program's symbols contain a name.
  std::function<bool(const QString& sName)> pfHasSymbol;
  // Whether a program file is open in the program-file reader.
  std::function<bool()> pfIsProgramOpen;
  // Whether the core support plug-in is loaded; whether it confirms that the open
  // program runs on the target; its byte orders for the program (1 = big endian),
  // false when it cannot tell.
  std::function<bool()> pfIsCorePluginLoaded;
  std::function<bool()> pfIsProgramCompatible;
  std::function<bool(int* pDataBigEndian, int* pInstBigEndian)> pfGetProgramByteOrder;
};

void PROJECT_SetHost(const PROJECT_HOST& Host);
const PROJECT_HOST& PROJECT_GetHost();
