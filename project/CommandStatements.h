#pragma once
// Command statements in the lines of a project script, for the edits that replace a
// project's command lines: which lines hold nothing but calls of commands (and so may be
// removed), and what a statement looks like with its blanks left out.
// Lines that share a line with other code, or that lie in or open a block comment, are
// never taken for command lines: removing them would break the script.

#include <QString>
#include <QStringList>

// The statements ("Name (arguments);") that a line holds when it holds nothing else: a
// line comment may follow them, and the whole line may be commented out with "//". An
// empty list for any other line, a line with "/*" outside a text among them.
QStringList PROJECT_GetLineStatements(const QString& sLine);
// A statement without the blanks outside its texts, for comparing two statements.
QString PROJECT_NormalizeStatement(const QString& sStatement);
// Removes the lines that hold nothing but statements each matched by one of the patterns
// (regular expressions, case-sensitive, matched from the statement's start and not ending
// inside a name). Lines inside a block comment stay; the comment state runs on from the
// first line on, which must lie outside a comment.
void PROJECT_RemoveCommandLines(QStringList& Lines, const QStringList& Patterns);
// A pattern for PROJECT_RemoveCommandLines that matches the statement itself, whatever
// blanks stand outside its texts.
QString PROJECT_GetStatementPattern(const QString& sStatement);
