#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTest>

namespace quorvel::test {

// A test's data: the column "skin", a row for each of the three skins the program ships in
// `folder` (the source tree's resources/Skins), named by its file and giving its path.
inline void addShippedSkinRows(const QString& folder)
{
    QTest::addColumn<QString>("skin");
    const QDir skins(folder);
    const QStringList names = skins.entryList({QStringLiteral("*.skn")}, QDir::Files);
    QCOMPARE(names.size(), 3);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << skins.filePath(name);
}

} // namespace quorvel::test
