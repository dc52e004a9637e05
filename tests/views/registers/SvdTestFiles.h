#pragma once
// Register description files that the register tests write.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Writes the text to a file of that name in the folder; its path.
inline QString SVDTEST_WriteFile(const QTemporaryDir& Dir, const QString& sName, const QByteArray& Text) {
  const QString sPath = Dir.filePath(sName);
  QFile f(sPath);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  EXPECT_EQ(f.write(Text), Text.size());
  return sPath;
}
