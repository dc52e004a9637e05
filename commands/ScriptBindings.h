#pragma once
// The bindings of the script commands: what a project script's call of a command such
// as File.Open or Target.ReadU32 does. A binding checks the script's text arguments,
// turns every argument into the argument text the command's action expects, performs
// the action through the registry exactly as a menu or console line does, waits where
// the action hands work to the device, and hands the action's result back.

#include "base/Types.h"

#include <QString>

// Registers the binding of every command that project scripts may call.
void BIND_RegisterScriptBindings();
// The binding of one command, called with the script's arguments.
I64 BIND_CallCommand(int ActionId, const I64* paArgs, int NumArgs);
// The tag of a command's checking layer ("FileOpen" for File.Open); empty for none.
QString BIND_GetCommandTag(int ActionId);

namespace WexAPI {
// Show.NextResult and Show.PrevResult without arguments; the action's result.
int ShowNextResult();
int ShowPrevResult();
}  // namespace WexAPI
