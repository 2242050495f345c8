#pragma once

#include "TestKeyLimits.h"
#include "storage/RecordDatabases.h"

#include <QByteArray>
#include <QString>
#include <QTest>
#include <sqlite3.h>

namespace quorvel::test {

// Raw SQL on a closed record file of the test's, past the typed stores, e.g. a trigger that
// refuses a write; the test fails, with SQLite's word, where the file does not take it.
inline void alterClosedFile(const QString& file, const QByteArray& sql)
{
    RecordDatabases other(QuickDatabaseKeyIterations);
    QVERIFY(other.OpenDatabase(file, QStringLiteral("other"), TestPassPhrase));
    QVERIFY2(other.runSql(QStringLiteral("other"),
                          [&](sqlite3* db, const QByteArray&, QString& error) {
                              char* message = nullptr;
                              const bool done = sqlite3_exec(db, sql.constData(), nullptr, nullptr,
                                                             &message) == SQLITE_OK;
                              error = QString::fromUtf8(message);
                              sqlite3_free(message);
                              return done;
                          }),
             qPrintable(other.lastError()));
}

} // namespace quorvel::test
