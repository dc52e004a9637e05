// The conformance table: every statement and operator of the dialect and
// each of its differences from the ECMAScript standard, with our engine's
// result and the standard's. Our engine must give its column on every row;
// the reference engine (Duktape) runs the same rows, and every row where it
// differs from the standard's column is reported.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <duktape.h>

#include <iostream>

#include "tests/script/ScriptRun.h"
#include "tests/support/TestSupport.h"

namespace {

struct Row {
  QString Feature, Script, Ours, Standard, Decider;
};

QString Unescape(const QString& s) {
  QString Out;
  for (qsizetype i = 0; i < s.size(); i++) {
    if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
      const QChar c = s[++i];
      Out += c == QLatin1Char('n') ? QChar('\n') : c == QLatin1Char('t') ? QChar('\t') : c;
    } else {
      Out += s[i];
    }
  }
  return Out;
}

std::vector<Row> LoadTable() {
  QFile f(TestSupport::DataDir() + QStringLiteral("/script/conformance.tsv"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  std::vector<Row> Rows;
  for (const QString& Line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    if (Line.isEmpty() || Line.startsWith(QLatin1Char('#'))) continue;
    const QStringList c = Line.split(QLatin1Char('\t'));
    EXPECT_EQ(c.size(), 5) << Line.toStdString();
    if (c.size() != 5) continue;
    Rows.push_back(Row{c[0], Unescape(c[1]), c[2], c[3], c[4]});
  }
  return Rows;
}

// The reference engine's answer in the table's form.
QString RunReference(const QString& Script) {
  duk_context* d = duk_create_heap_default();
  const QByteArray Utf8 = Script.toUtf8();
  QString Result;
  if (duk_peval_lstring(d, Utf8.constData(), static_cast<duk_size_t>(Utf8.size())) != 0) {
    if (duk_is_error(d, -1)) {
      duk_get_prop_string(d, -1, "name");
      Result = QString::fromUtf8(duk_safe_to_string(d, -1));
    } else {
      Result = QStringLiteral("throw: ") + QString::fromUtf8(duk_safe_to_string(d, -1));
    }
  } else {
    switch (duk_get_type(d, -1)) {
      case DUK_TYPE_STRING: Result = QLatin1Char('"') + QString::fromUtf8(duk_get_string(d, -1)) + QLatin1Char('"'); break;
      case DUK_TYPE_OBJECT: Result = duk_is_function(d, -1) ? QStringLiteral("function") : QStringLiteral("object"); break;
      default: Result = QString::fromUtf8(duk_safe_to_string(d, -1)); break;
    }
  }
  duk_destroy_heap(d);
  return Result;
}

// An error is compared by its name alone: the standard fixes no message.
bool SameAsStandard(const QString& Standard, const QString& Answer) {
  if (Standard.endsWith(QLatin1String("Error")) && !Standard.contains(QLatin1Char(' ')))
    return Answer.section(QLatin1Char(':'), 0, 0) == Standard;
  return Answer == Standard;
}

TEST(ESConformance, OurEngineGivesItsColumnOnEveryRow) {
  const std::vector<Row> Rows = LoadTable();
  ASSERT_GT(Rows.size(), 100u);
  for (const Row& r : Rows) {
    EXPECT_EQ(ScriptRun::Eval(r.Script), r.Ours) << r.Feature.toStdString() << ": " << r.Script.toStdString();
  }
}

TEST(ESConformance, TheReferenceEngineIsComparedWithTheStandardColumn) {
  const std::vector<Row> Rows = LoadTable();
  int Differing = 0;
  for (const Row& r : Rows) {
    const QString Answer = RunReference(r.Script);
    if (SameAsStandard(r.Standard, Answer)) continue;
    Differing++;
    std::cout << "reference engine differs from the standard: " << r.Feature.toStdString() << ": " << r.Script.toStdString()
              << " gives " << Answer.toStdString() << ", the standard " << r.Standard.toStdString() << "\n";
  }
  std::cout << Differing << " of " << Rows.size() << " rows differ\n";
  RecordProperty("differing_rows", Differing);
  // The table's standard column is checked by the reference engine on all
  // rows but the few features it lacks.
  EXPECT_LE(Differing, 5);
}

}  // namespace
