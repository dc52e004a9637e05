/*
 * Runs a script text in a context made for that one evaluation and turns its completion, a value
 * or a throw, into text that tests can compare.
 */
#include "tests/script/ScriptRun.h"

namespace ScriptRun {

std::unique_ptr<ESContext> NewContext() {
  std::unique_ptr<ESContext> p(new ESContext);
  ES_SetupContext(p.get());
  return p;
}

QString Message(ESContext& Ctx, const ES_COMPLETION& c) {
  // A script may throw a plain value, which has no properties to read.
  if (!c.Value.IsObject()) return QString();
  ESValue m;
  ES_GetRaw(m, c.Value.Obj, ES_Intern(QStringLiteral("message")));
  return Ctx.ToText(m);
}

int LineOf(ESContext&, const ES_COMPLETION& c) {
  if (!c.Value.IsObject()) return 0;
  ESValue m;
  ES_GetRaw(m, c.Value.Obj, ES_Intern(QStringLiteral("lineNumber")));
  // A missing or non-numeric line counts as 0.
  return m.Type == ES_NUMBER ? static_cast<int>(m.Num) : 0;
}

QString Show(ESContext& Ctx, const ES_COMPLETION& c) {
  if (c.Kind == ESC_THROW) {
    // An empty name marks a thrown value that is no error object.
    const QString Name = ES_ErrorName(&Ctx, c.Value);
    if (Name.isEmpty()) return QStringLiteral("throw: ") + Ctx.ToText(c.Value);
    return Name + QStringLiteral(": ") + Message(Ctx, c);
  }
  const ESValue& v = c.Value;
  switch (v.Type) {
    case ES_STRING:
    case ES_ATOM: return QLatin1Char('"') + v.Text() + QLatin1Char('"');
    case ES_OBJECT: return v.Obj->Function ? QStringLiteral("function") : QStringLiteral("object");
    default: return Ctx.ToText(v);
  }
}

QString Eval(const QString& Source) {
  std::unique_ptr<ESContext> p = NewContext();
  // The context must outlive the completion, which Show reads through it.
  const ES_COMPLETION c = p->Evaluate(QString(), Source);
  return Show(*p, c);
}

}  // namespace ScriptRun
