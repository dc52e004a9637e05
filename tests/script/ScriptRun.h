#pragma once
// Evaluating a text in a fresh context and showing the answer as one text:
// numbers and words as the engine prints them, strings in double quotes,
// "object" and "function" for objects, errors as "Name: message" and any
// other thrown value as "throw: " and its text.

#include <gtest/gtest.h>

#include <QString>

#include <cstddef>

#include <memory>
#include <ostream>

#include "script/engine/ESContext.h"
#include "support/QtPrinters.h"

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

// A table of source texts and the answers Eval must show for them.
struct Case {
  const char* Source;
  const char* Result;
};

inline void ExpectResults(const Case* pCases, size_t Count) {
  for (size_t i = 0; i < Count; i++)
    EXPECT_EQ(Eval(QString::fromUtf8(pCases[i].Source)), QString::fromUtf8(pCases[i].Result)) << pCases[i].Source;
}

// A context whose continuation check answers false once it was asked Limit times.
class LimitedContext : public ESContext {
public:
  bool CheckContinue() override { return ++Asked <= Limit; }
  int Asked = 0;
  int Limit = 1000000000;
};

}  // namespace ScriptRun
