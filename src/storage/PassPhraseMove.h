#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>

namespace quorvel {

// Moves a data folder's enciphered files (DataFileKey::fileNames()) from one pass phrase to
// another without a loss, whatever moment the process dies at.
//
// The operator file is deciphered under the old pass phrase and written anew under the new
// one, atomically. A database is opened under the old key (which rolls back a journal a
// crash left beside it) and copied beside it; the copy is rekeyed to the new key, checked,
// synced and renamed over the file. Until that rename the file is untouched, so each file
// opens at every moment under one of the two pass phrases.
//
// A small state file in the folder ("rekey.state", plain text, no secret in it) says that a
// move is under way and which files are done. It is written before the first file changes
// and removed after the last: a start that finds it runs the move again, which takes up the
// files not yet done, each from whichever pass phrase it is still under. The new pass
// phrase must therefore be kept where the next start finds it before run() is called.
//
// Run it with the folder's lock held and before any of the files is opened.
class PassPhraseMove
{
public:
    // The moments a move passes, for the tests that kill it there.
    enum class Step {
        Recorded,            // the state file written: the move begun, or `fileName` done
        OperatorFileWritten, // the operator file in place under the new pass phrase
        SourceOpened,        // a database read under the old key, a journal left rolled back
        CopyWritten,         // its copy written beside it, still under the old key
        CopyRekeyed,         // the copy under the new key
        CopyChecked,         // the copy read back under the new key and found whole
        CopySynced,          // the copy on the disk
        CopyInPlace,         // the copy renamed over the database
        FolderSynced,        // the rename on the disk
    };
    using StepHook = std::function<void(Step step, const QString& fileName)>;

    enum class Failure {
        None,
        // The file deciphers under neither pass phrase: damaged, or under a third one.
        OpensUnderNeither,
        CannotRead,   // the file could not be read (rights, an I/O error)
        CannotWrite,  // the new file could not be written or put in place (a full disk)
        CheckFailed,  // the copy read back under the new key did not match the file
        CannotRecord, // the state file could not be written or removed
        Refused,      // no new pass phrase, or the old one again
    };

    struct Result
    {
        Failure failure = Failure::None;
        // The file the move stopped at (a name in the folder); empty when done, or when the
        // move stopped at no file of its own.
        QString fileName;
        // For the operator, in Chinese; empty when done.
        QString reason;
        // What went wrong in the system's words, for the log (never a pass phrase).
        QString detail;

        [[nodiscard]] bool done() const { return failure == Failure::None; }
    };

    // `keyIterations`: the rounds of PBKDF2 an ordinary pass phrase takes for a database,
    // as RecordDatabases has them; 0 for the program's files. A raw key ("x'" + 64
    // hexadecimal digits + "'") takes none. The operator file keeps its key derivation's
    // limits under the new pass phrase.
    PassPhraseMove(QString dataDir, const QByteArray& oldPassPhrase,
                   const QByteArray& newPassPhrase, int keyIterations = 0);
    // Wipes its copies of the pass phrases.
    ~PassPhraseMove();
    PassPhraseMove(const PassPhraseMove&) = delete;
    PassPhraseMove& operator=(const PassPhraseMove&) = delete;

    [[nodiscard]] static QString stateFileName() { return QStringLiteral("rekey.state"); }
    // The copy a database (a name or a path) is exported into beside it: "bak.edb.rekeying".
    // What a crash leaves of it, with its journal, is of no use and removed.
    [[nodiscard]] static QString copyName(const QString& database)
    {
        return database + QStringLiteral(".rekeying");
    }
    // Whether a move of the folder was begun and not finished.
    [[nodiscard]] static bool underWay(const QString& dataDir);

    // Called at each step of the move, for the tests; nothing else needs it.
    void setStepHook(StepHook hook) { hook_ = std::move(hook); }

    // Starts the move, or finishes one a crash or a failure interrupted. First removes what
    // an interrupted run left (a database's half-made copy and its journal, the temporary
    // files of an atomic write). A missing file is skipped. The first failure ends the
    // move: the file it names keeps its bytes and the files after it are not touched; the
    // state file stays, so that the move is still under way.
    [[nodiscard]] Result run();

private:
    [[nodiscard]] QString pathOf(const QString& fileName) const;
    void removeLeftovers() const;
    [[nodiscard]] QSet<QString> doneFiles() const;
    [[nodiscard]] bool record(const QSet<QString>& done) const;
    [[nodiscard]] Result moveOperatorFile(const QString& fileName);
    [[nodiscard]] Result moveDatabase(const QString& fileName);
    // The file opens under neither pass phrase when it opens not even under the new one.
    [[nodiscard]] Result alreadyMovedOrStuck(const QString& fileName, const QString& detail) const;
    void reached(Step step, const QString& fileName) const;

    QString dataDir_;
    QByteArray oldPassPhrase_;
    QByteArray newPassPhrase_;
    int keyIterations_;
    StepHook hook_;
};

} // namespace quorvel
