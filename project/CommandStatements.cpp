#include "project/CommandStatements.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace {

bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
bool IsQuote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); }

bool IsAt(const QString& s, int i, const char* sWhat) { return QStringView(s).mid(i).startsWith(QLatin1String(sWhat)); }

int SkipBlanks(const QString& s, int i) {
  while (i < s.size() && s.at(i).isSpace()) {
    ++i;
  }
  return i;
}

// The position behind the text or character literal whose quote stands at i; -1 when
// the line ends inside it.
int SkipLiteral(const QString& s, int i) {
  const QChar Quote = s.at(i);
  for (++i; i < s.size(); ++i) {
    if (s.at(i) == QLatin1Char('\\')) {
      ++i;
    } else if (s.at(i) == Quote) {
      return i + 1;
    }
  }
  return -1;
}

// The position behind a dotted name that starts at i; i when none starts there.
int SkipName(const QString& s, int i) {
  if (i >= s.size() || !IsNameStart(s.at(i))) {
    return i;
  }
  for (;;) {
    while (i < s.size() && IsNameChar(s.at(i))) {
      ++i;
    }
    if (i + 1 < s.size() && s.at(i) == QLatin1Char('.') && IsNameStart(s.at(i + 1))) {
      ++i;
      continue;
    }
    return i;
  }
}

// The position behind the statement "Name (arguments);" that starts at i, or -1 when no
// such statement starts there (a comment inside it counts as other code).
int ParseStatement(const QString& s, int i) {
  const int NameEnd = SkipName(s, i);
  if (NameEnd == i) {
    return -1;
  }
  i = SkipBlanks(s, NameEnd);
  if (i >= s.size() || s.at(i) != QLatin1Char('(')) {
    return -1;
  }
  int Depth = 0;
  for (; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (IsQuote(c)) {
      i = SkipLiteral(s, i);
      if (i < 0) {
        return -1;
      }
      --i;
    } else if (IsAt(s, i, "//") || IsAt(s, i, "/*")) {
      return -1;
    } else if (c == QLatin1Char('(')) {
      ++Depth;
    } else if (c == QLatin1Char(')') && --Depth == 0) {
      break;
    }
  }
  if (i >= s.size()) {
    return -1;
  }
  i = SkipBlanks(s, i + 1);
  return i < s.size() && s.at(i) == QLatin1Char(';') ? i + 1 : -1;
}

// Whether a block comment is still open at the end of a line that starts in the given
// state.
bool EndsInBlockComment(const QString& s, bool IsInComment) {
  for (int i = 0; i < s.size(); ++i) {
    if (IsInComment) {
      if (IsAt(s, i, "*/")) {
        IsInComment = false;
        ++i;
      }
    } else if (IsQuote(s.at(i))) {
      i = SkipLiteral(s, i);
      if (i < 0) {
        return false;
      }
      --i;
    } else if (IsAt(s, i, "//")) {
      return false;
    } else if (IsAt(s, i, "/*")) {
      IsInComment = true;
      ++i;
    }
  }
  return IsInComment;
}

// Calls Visit with the index of every line that starts outside a block comment.
void ForEachLineOutsideComments(const QStringList& Lines, const std::function<void(int)>& Visit) {
  bool IsInComment = false;
  for (int i = 0; i < Lines.size(); ++i) {
    if (!IsInComment) {
      Visit(i);
    }
    IsInComment = EndsInBlockComment(Lines.at(i), IsInComment);
  }
}

bool IsMatchedByAny(const QString& sStatement, const QList<QRegularExpression>& Patterns) {
  for (const QRegularExpression& Rx : Patterns) {
    if (Rx.isValid() && Rx.match(sStatement).hasMatch()) {
      return true;
    }
  }
  return false;
}

}  // namespace

QStringList PROJECT_GetLineStatements(const QString& sLine) {
  QString s = sLine.trimmed();
  if (s.startsWith(QLatin1String("//"))) {
    s = s.mid(2).trimmed();
  }
  QStringList Statements;
  int i = 0;
  while (i < s.size()) {
    if (!Statements.isEmpty() && IsAt(s, i, "//")) {
      break;  // the statements' own comment
    }
    const int End = ParseStatement(s, i);
    if (End < 0) {
      return {};
    }
    Statements << s.mid(i, End - i);
    i = SkipBlanks(s, End);
  }
  return Statements;
}

QString PROJECT_NormalizeStatement(const QString& sStatement) {
  QString s;
  for (int i = 0; i < sStatement.size(); ++i) {
    if (IsQuote(sStatement.at(i))) {
      const int End = SkipLiteral(sStatement, i);
      const int Next = End < 0 ? int(sStatement.size()) : End;
      s += sStatement.mid(i, Next - i);
      i = Next - 1;
    } else if (!sStatement.at(i).isSpace()) {
      s += sStatement.at(i);
    }
  }
  return s;
}

void PROJECT_RemoveCommandLines(QStringList& Lines, const QStringList& Patterns) {
  QList<QRegularExpression> Rxs;
  for (const QString& sPattern : Patterns) {
    Rxs << QRegularExpression(QStringLiteral("^(?:") + sPattern + QStringLiteral(")(?![A-Za-z0-9_])"));
  }
  QList<bool> IsRemoved(Lines.size(), false);
  ForEachLineOutsideComments(Lines, [&](int i) {
    const QStringList Statements = PROJECT_GetLineStatements(Lines.at(i));
    IsRemoved[i] = !Statements.isEmpty() && std::all_of(Statements.begin(), Statements.end(), [&](const QString& s) {
      return IsMatchedByAny(s, Rxs);
    });
  });
  QStringList Kept;
  for (int i = 0; i < Lines.size(); ++i) {
    if (!IsRemoved.at(i)) {
      Kept << Lines.at(i);
    }
  }
  Lines = Kept;
}

QString PROJECT_GetStatementPattern(const QString& sStatement) {
  const QString s = PROJECT_NormalizeStatement(sStatement);
  QString sPattern;
  for (int i = 0; i < s.size(); ++i) {
    if (IsQuote(s.at(i))) {
      const int End = SkipLiteral(s, i);
      const int Next = End < 0 ? int(s.size()) : End;
      sPattern += QRegularExpression::escape(s.mid(i, Next - i)) + QStringLiteral("\\s*");
      i = Next - 1;
    } else {
      sPattern += QRegularExpression::escape(QString(s.at(i))) + QStringLiteral("\\s*");
    }
  }
  return sPattern;
}
