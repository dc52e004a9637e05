#pragma once
// The search patterns of find in files and quick find: the user's text searched as
// text (every special character escaped, optionally between word boundaries) or as a
// Unix wildcard pattern ("*" any run of characters, "/" included; "?" one character;
// bracket sets; backslash escapes). The text never becomes anything but a pattern.

#include <QRegularExpression>
#include <QString>

struct FIND_PATTERN_OPTIONS {
  bool UseWildcards = false;  // "Use Regular Expressions": Unix wildcard syntax
  bool WholeWord = false;     // no effect with wildcards
  bool MatchCase = false;
  bool Minimal = false;  // quantifiers match as little as they can
};

// The regular-expression form of a Unix wildcard pattern.
QString FIND_WildcardToRegExp(const QString& sWildcard);
// The pattern text (before case and greediness) as the options build it.
QString FIND_GetPatternText(const QString& sText, const FIND_PATTERN_OPTIONS& Options);
QRegularExpression FIND_CreatePattern(const QString& sText, const FIND_PATTERN_OPTIONS& Options);
