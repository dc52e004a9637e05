#pragma once
// Command statements in the lines of a project script, for the edits that replace a
// project's command lines: which lines hold nothing but calls of commands (and so may be
// removed), and what a statement looks like with its blanks left out.
// Lines that share a line with other code, that lie in or open a block comment, or whose
// statements are the body of a condition or loop without braces or part of an expression
// begun on a line before, are never taken for command lines: removing them would break the
// script or change what it does.

#include <QString>
#include <QStringList>

// The statements ("Name (arguments);") that a line holds when it holds nothing else: a
// line comment may follow them, and the whole line may be commented out with "//". An
// empty list for any other line, a line with "/*" outside a text among them.
QStringList PROJECT_GetLineStatements(const QString& sLine);
// A statement without the blanks outside its texts, for comparing two statements.
QString PROJECT_NormalizeStatement(const QString& sStatement);
// What the code before a place in a function body leaves open; the place is the start of
// one of the body's lines, the first place that of its first line.
struct CODE_PLACE {
  bool IsInComment = false;         // inside a block comment
  QChar Last = QLatin1Char('{');   // the last character of code before it, outside comments
  int Depth = 0;                    // blocks opened in the body and not closed
  int Line = 0;                     // the body's line that starts here (-1: the opening brace's)
  int LastLine = -1;                // the line of Last
  int CommentLine = -1;             // the line where the open block comment begins
  int BlockLine = -1;               // the line where the outermost open block begins
};
// The place of a body's first line: sOpening is what stands behind the opening brace on
// the brace's own line.
CODE_PLACE PROJECT_GetOpeningPlace(const QString& sOpening);
// The place behind a line that starts at Place; *pHasCode (when given) tells whether the
// line holds anything but comments and blanks.
CODE_PLACE PROJECT_GetPlaceBehind(const QString& sLine, const CODE_PLACE& Place, bool* pHasCode = nullptr);
// Whether a statement put at the place stands on its own in a list of statements: the
// place is outside comments, and the code before it ends in ";", "{" or "}".
bool PROJECT_IsStatementPlace(const CODE_PLACE& Place);
// Removes the lines that hold nothing but statements each matched by one of the patterns.
// A pattern is a command name, matched as it is written (its dots are dots), followed by
// an optional regular expression that the rest of the statement must match from the name
// on, not ending inside a name: "Edit.SysVar.*VAR_RESET_MODE". A line commented out with
// "//" goes as well. Lines inside a block comment stay, and so do statements that follow
// anything but ";", "{" or "}" (the body of an "if" or "while" without braces, a part of
// an expression). The lines are those of a function body from its first line on, which
// starts at the place First.
void PROJECT_RemoveCommandLines(QStringList& Lines, const QStringList& Patterns, const CODE_PLACE& First = CODE_PLACE());
// A pattern for PROJECT_RemoveCommandLines that matches the statement itself, whatever
// blanks stand outside its texts.
QString PROJECT_GetStatementPattern(const QString& sStatement);
