/*
 * Builds the regular expression of a search from the user's text. FIND_CreatePattern turns the
 * options into flags and takes the pattern text from FIND_GetPatternText, which either translates
 * wildcards or escapes the text as a whole. An empty text gives an empty pattern, which matches at
 * any position, so callers have to turn empty texts away first.
 */
#include "views/source/FindPattern.h"

QString FIND_WildcardToRegExp(const QString& sWildcard) {
  QString sOut;
  const qsizetype n = sWildcard.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = sWildcard.at(i);
    if (c == QLatin1Char('*')) {
      sOut += QLatin1String(".*");
    } else if (c == QLatin1Char('?')) {
      sOut += QLatin1Char('.');
    } else if (c == QLatin1Char('\\') && i + 1 < n) {
      // The character after the backslash is taken literally, so "\*" finds a star. A backslash at
      // the very end has nothing to escape and falls to the last branch as plain text.
      sOut += QRegularExpression::escape(QString(sWildcard.at(++i)));
    } else if (c == QLatin1Char('[')) {
      // A set runs to the next "]"; a "]" right after the opening (or after "!" / "^")
      // belongs to the set. Without a closing "]" the "[" is a plain character.
      qsizetype j = i + 1;
      if (j < n && (sWildcard.at(j) == QLatin1Char('!') || sWildcard.at(j) == QLatin1Char('^'))) ++j;
      if (j < n && sWildcard.at(j) == QLatin1Char(']')) ++j;
      while (j < n && sWildcard.at(j) != QLatin1Char(']')) ++j;
      if (j >= n) {
        sOut += QLatin1String("\\[");
        continue;
      }
      QString sSet = QStringLiteral("[");
      qsizetype k = i + 1;
      if (sWildcard.at(k) == QLatin1Char('!') || sWildcard.at(k) == QLatin1Char('^')) {
        sSet += QLatin1Char('^');
        ++k;
      }
      for (; k < j; ++k) {
        const QChar s = sWildcard.at(k);
        // The "-" is left alone and keeps its range meaning: "[!a-c]" becomes "[^a-c]".
        if (s == QLatin1Char('\\') || s == QLatin1Char('[') || s == QLatin1Char(']') || s == QLatin1Char('^')) {
          sSet += QLatin1Char('\\');
        }
        sSet += s;
      }
      sOut += sSet + QLatin1Char(']');
      // Resumes after the closing bracket, which the set has used up.
      i = j;
    } else {
      sOut += QRegularExpression::escape(QString(c));
    }
  }
  return sOut;
}

QString FIND_GetPatternText(const QString& sText, const FIND_PATTERN_OPTIONS& Options) {
  if (Options.UseWildcards) return FIND_WildcardToRegExp(sText);
  const QString sEscaped = QRegularExpression::escape(sText);
  if (Options.WholeWord && !sText.isEmpty()) return QStringLiteral("\\b(") + sEscaped + QStringLiteral(")\\b");
  return sEscaped;
}

QRegularExpression FIND_CreatePattern(const QString& sText, const FIND_PATTERN_OPTIONS& Options) {
  QRegularExpression::PatternOptions Flags = QRegularExpression::UseUnicodePropertiesOption;
  if (!Options.MatchCase) Flags |= QRegularExpression::CaseInsensitiveOption;
  if (Options.Minimal) Flags |= QRegularExpression::InvertedGreedinessOption;
  QRegularExpression Rx(FIND_GetPatternText(sText, Options), Flags);
  Rx.optimize();
  return Rx;
}
