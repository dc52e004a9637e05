#pragma once
// The plug-in script manager: plug-in scripts (the RTOS awareness script in
// slot 0), each in a script context of its own, and the calls of their
// well-known functions. Created on first use; GUI thread only.

#include <QString>
#include <QVariant>

#include <array>
#include <memory>

class ESContext;

class CJavaScriptManager {
public:
  enum SCRIPTS : int { SCRIPT_RTOS = 0, SCRIPT_COUNT = 1 };
  enum FUNCTIONS : int { FUNC_INIT = 0, FUNC_GET_NAME = 1, FUNC_COUNT = 2 };

  static CJavaScriptManager* GetInstance();
  ~CJavaScriptManager();

  // Loads a script into a new context of the slot: 0, or -1 after logging why
  // ("script already loaded", "failed to open script file for reading",
  // "script file is empty", or the script's own error).
  int LoadScript(const QString& sPath, SCRIPTS Script = SCRIPT_RTOS);
  int UnloadScript(SCRIPTS Script);
  void UnloadAll();
  bool IsLoaded(SCRIPTS Script) const;
  QString GetFilePath(SCRIPTS Script) const;

  static QString GetFunctionName(int FunctionId);
  bool HasFunction(SCRIPTS Script, int FunctionId);
  // Calls a function with the argument text: 0, or -1 when the script has no
  // such function or it failed. The result, when asked for, is a number or a text.
  int CallFunction(SCRIPTS Script, int FunctionId, const QString& sArgs, QVariant* pResult);

private:
  CJavaScriptManager() = default;

  struct LOADED_SCRIPT {
    std::unique_ptr<ESContext> pContext;
    QString sPath;
  };
  std::array<LOADED_SCRIPT, SCRIPT_COUNT> m_aScripts;
};
