#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvel {

// Which pass phrase a file of the data folder opens under. The operator file and the
// record databases are all enciphered under the folder's pass phrase; while the folder
// moves to a new one (PassPhraseMove), some are under the old and some under the new.
class DataFileKey
{
public:
    // The enciphered files of a data folder, in the order a move to a new pass phrase
    // takes them: "system.dat", "bak.edb", "zb.edb", "history.edb".
    [[nodiscard]] static QStringList fileNames();

    // Whether the existing file at `path` deciphers under the pass phrase. An operator file
    // (told by its first bytes, so that a backup of one is known too) is deciphered whole
    // under the limits its header names. Anything else is taken for a record database:
    // opened read-only as it lies on disk, keyed, and its schema read. Nothing is created
    // or changed: a journal a crash left beside a database is neither rolled back nor
    // removed (its pages are under the same key as the file). False for a missing file,
    // a damaged one, an empty pass phrase, or one that does not fit.
    // `keyIterations`: the rounds of PBKDF2 an ordinary pass phrase takes for a database,
    // as RecordDatabases has them; 0 for the program's files. A raw key ("x'…'") takes none.
    [[nodiscard]] static bool opensUnder(const QString& path, const QByteArray& passPhrase,
                                         int keyIterations = 0);

    // Whether the file at `path` starts as an operator file does.
    [[nodiscard]] static bool isOperatorFile(const QString& path);
};

} // namespace quorvel
