// Rewrites a 99-record timing database again and again, each time with the next
// generation ("g1", "g2", …) in every field, one batch per rewrite, until it is killed.
// After each commit it prints "committed <generation>", so that the test can tell what
// must be in the file.
// Usage: recorddatabase_crash_child <file> <pass phrase>

#include "storage/DatabaseSchemas.h"
#include "storage/RecordDatabases.h"

#include <QFile>
#include <cstdio>

using namespace quorvel;

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("usage: recorddatabase_crash_child <file> <pass phrase>\n", stderr);
        return 2;
    }
    RecordDatabases databases;
    if (!databases.OpenDatabase(QFile::decodeName(argv[1]), TimingDatabaseAlias(),
                                QByteArray(argv[2]))) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(databases.lastError()));
        return 1;
    }
    const QList<FieldDefinition>& schema = TimingDatabaseSchema();
    const int records = databases.RecordCount();
    // Go on from the generation on file, so that the test can see time move forward.
    int generation = databases.readText(schema.first().name).mid(1).toInt();
    std::puts("ready");
    std::fflush(stdout);

    for (;;) {
        const QString value = u'g' + QString::number(++generation);
        RecordDatabases::Batch batch = databases.startBatch();
        databases.GoFirstRecord();
        for (int record = 0; record < records; ++record) {
            for (const FieldDefinition& field : schema) {
                if (!databases.WriteField(field.name, value)) {
                    std::fprintf(stderr, "write failed: %s\n", qPrintable(databases.lastError()));
                    return 1;
                }
            }
            databases.SkipRecords();
        }
        if (!batch.commit()) {
            std::fprintf(stderr, "commit failed: %s\n", qPrintable(databases.lastError()));
            return 1;
        }
        std::printf("committed %d\n", generation);
        std::fflush(stdout);
    }
}
