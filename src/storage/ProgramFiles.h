#pragma once

#include <QString>
#include <QStringList>

namespace quorvel {

// The files the program keeps in its directory: the settings, the operators, the record
// databases with SQLite's files beside them, the lock, and the folders of skins, sounds and
// help. What no save of the program may replace, and what a write cut short leaves behind.
class ProgramFiles
{
public:
    explicit ProgramFiles(QString programDir);

    // The file whose lock keeps a second copy of the program off the directory.
    [[nodiscard]] QString lockFilePath() const;

    // Whether a save to `path` would replace a file of the program: one of its files, a
    // file SQLite or a write keeps beside one ("zb.edb-journal", "mine.ini.…"), a program
    // (the executable of a portable copy lives there), or anything in its skin, sound or
    // help folder. Compared as the system finds the file, through
    // links and "..", so that no other spelling gets past; names without regard to case,
    // for a folder on a file system that has none.
    [[nodiscard]] bool isOwnFile(const QString& path) const;

    // What earlier runs left in the directory when they ended in the middle of a write:
    // our own temporary files, a database's half-made enciphered or re-keyed copy, and SQLite's
    // super-journals of a check-out while no journal is left that may still need one
    // (SQLite removes those itself when it rolls the journal back).
    // Nothing a user could have made on purpose: "mine.ini.backup" stays.
    [[nodiscard]] QStringList leftovers() const;
    // Removes them. Only while the lock is held: another copy may be writing them. One that
    // cannot be removed now is tried again at the next start.
    void removeLeftovers() const;

private:
    QString programDir_;
};

// The operator's message when a save chose a file of the program: it was not written.
[[nodiscard]] QString OwnFileRefusal(const QString& path);

} // namespace quorvel
