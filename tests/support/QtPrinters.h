/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they must stand in the
 * namespace of the Qt types.
 */
#pragma once
// Readable GoogleTest output for Qt texts.

#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* pOs) { *pOs << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* pOs) {
  *pOs << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}
QT_END_NAMESPACE
