#pragma once
// Evaluating a text in a fresh context and showing the answer as one text:
// numbers and words as the engine prints them, strings in double quotes,
// "object" and "function" for objects, and errors as "Name: message".

#include <QString>

#include <memory>
#include <ostream>

#include "script/engine/ESContext.h"

namespace ScriptRun {

// The text of a completion.
QString Show(ESContext& Ctx, const ES_COMPLETION& c);
// Evaluates the text in a fresh context and shows the answer.
QString Eval(const QString& Source);
// A fresh context.
std::unique_ptr<ESContext> NewContext();
// The "message" of an error completion; the line of an error completion (0 without).
QString Message(ESContext& Ctx, const ES_COMPLETION& c);
int LineOf(ESContext& Ctx, const ES_COMPLETION& c);

}  // namespace ScriptRun

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
