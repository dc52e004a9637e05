#include "project/CommandStatements.h"

#include <QRegularExpression>

#include <algorithm>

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

// Whether a statement that follows code ending in this character stands on its own in a
// list of statements. After ")", "else", "do", an operator or a comma it is the body of a
// condition or loop, or part of an expression: without it the code around it would mean
// something else.
bool StartsAStatement(QChar Last) {
  return Last == QLatin1Char(';') || Last == QLatin1Char('{') || Last == QLatin1Char('}');
}

// A pattern's command name, matched as it is written, and the regular expression that the
// rest of the statement must match from the name on.
struct STATEMENT_PATTERN {
  QString sName;
  QRegularExpression Rest;
};

STATEMENT_PATTERN MakePattern(const QString& sPattern) {
  const int NameEnd = SkipName(sPattern, 0);
  STATEMENT_PATTERN p;
  p.sName = sPattern.left(NameEnd);
  p.Rest = QRegularExpression(QStringLiteral("^(?:") + sPattern.mid(NameEnd) + QStringLiteral(")(?![A-Za-z0-9_])"));
  return p;
}

bool IsMatchedByAny(const QString& sStatement, const QList<STATEMENT_PATTERN>& Patterns) {
  const int NameEnd = SkipName(sStatement, 0);
  const QString sName = sStatement.left(NameEnd);
  const QString sRest = sStatement.mid(NameEnd);
  for (const STATEMENT_PATTERN& p : Patterns) {
    if (p.sName == sName && p.Rest.isValid() && p.Rest.match(sRest).hasMatch()) {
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

CODE_PLACE PROJECT_GetOpeningPlace(const QString& sOpening) {
  CODE_PLACE Place;
  Place.Line = -1;
  return PROJECT_GetPlaceBehind(sOpening, Place);
}

CODE_PLACE PROJECT_GetPlaceBehind(const QString& s, const CODE_PLACE& Start, bool* pHasCode) {
  CODE_PLACE Place = Start;
  bool HasCode = false;
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (Place.IsInComment) {
      if (IsAt(s, i, "*/")) {
        Place.IsInComment = false;
        ++i;
      }
    } else if (IsAt(s, i, "//")) {
      break;
    } else if (IsAt(s, i, "/*")) {
      Place.IsInComment = true;
      Place.CommentLine = Place.Line;
      ++i;
    } else if (!c.isSpace()) {
      HasCode = true;
      Place.Last = c;
      Place.LastLine = Place.Line;
      if (IsQuote(c)) {
        i = SkipLiteral(s, i);
        if (i < 0) {
          break;
        }
        --i;
      } else if (c == QLatin1Char('{')) {
        if (Place.Depth++ == 0) {
          Place.BlockLine = Place.Line;
        }
      } else if (c == QLatin1Char('}') && Place.Depth > 0) {
        --Place.Depth;
      }
    }
  }
  ++Place.Line;
  if (pHasCode != nullptr) {
    *pHasCode = HasCode;
  }
  return Place;
}

bool PROJECT_IsStatementPlace(const CODE_PLACE& Place) { return !Place.IsInComment && StartsAStatement(Place.Last); }

void PROJECT_RemoveCommandLines(QStringList& Lines, const QStringList& Patterns, const CODE_PLACE& First) {
  QList<STATEMENT_PATTERN> aPatterns;
  for (const QString& sPattern : Patterns) {
    aPatterns << MakePattern(sPattern);
  }
  QStringList Kept;
  CODE_PLACE State = First;
  for (const QString& sLine : Lines) {
    const CODE_PLACE Before = State;
    State = PROJECT_GetPlaceBehind(sLine, State);
    if (Before.IsInComment) {
      Kept << sLine;
      continue;
    }
    const bool IsCommentedOut = sLine.trimmed().startsWith(QLatin1String("//"));
    const QStringList Statements = PROJECT_GetLineStatements(sLine);
    const bool IsRemoved =
        !Statements.isEmpty() && (IsCommentedOut || StartsAStatement(Before.Last)) &&
        std::all_of(Statements.begin(), Statements.end(), [&](const QString& s) { return IsMatchedByAny(s, aPatterns); });
    if (IsRemoved) {
      State = Before;  // the code before it now runs on to the next line
    } else {
      Kept << sLine;
    }
  }
  Lines = Kept;
}

QString PROJECT_GetStatementPattern(const QString& sStatement) {
  const QString s = PROJECT_NormalizeStatement(sStatement);
  const int NameEnd = SkipName(s, 0);
  QString sPattern = s.left(NameEnd);
  for (int i = NameEnd; i < s.size(); ++i) {
    if (IsQuote(s.at(i))) {
      const int End = SkipLiteral(s, i);
      const int Next = End < 0 ? int(s.size()) : End;
      sPattern += QStringLiteral("\\s*") + QRegularExpression::escape(s.mid(i, Next - i));
      i = Next - 1;
    } else {
      sPattern += QStringLiteral("\\s*") + QRegularExpression::escape(QString(s.at(i)));
    }
  }
  return sPattern;
}
