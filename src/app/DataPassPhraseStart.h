#pragma once

#include "platform/BuildSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

class KeyFileSecretStore;
class Messages;
class SecretStore;

// Where the pass phrases of data folders are kept: the desktop's secret store, and the key
// file for a machine where none answers.
struct PassPhraseKeepers
{
    SecretStore& desktop;
    KeyFileSecretStore& keyFile;
};

// The pass phrase of the café's files, chosen at the start, once the program holds its data
// folder and before anything in it is read:
// - QUORVEL_PASSPHRASE, when the environment gives one, wins over everything;
// - a folder without files yet gets a random pass phrase of its own, kept for it;
// - a folder whose files open under the pass phrase kept for it goes on with that;
// - a folder whose files still lie under the public built-in pass phrase is offered the move
//   to one of its own, and a move cut short is finished;
// - a folder whose files open under neither, as a backup put back on a new machine, asks
//   for its pass phrase.
// The public pass phrase is never given to a folder that has no files yet.
class DataPassPhraseStart
{
public:
    // `keyIterations` and `newFileLimits` only for tests, whose files are made with cheap
    // keys: the rounds of PBKDF2 of their databases.
    DataPassPhraseStart(QString dataDir, BuildSettings build, PassPhraseKeepers keepers,
                        Messages& messages, int keyIterations = 0);

    // The pass phrase to work with; none when the program cannot go on: the operator was
    // told why, or chose to end it.
    [[nodiscard]] std::optional<QByteArray> choose();

    // What the operator is to be told once the first window is up: where the pass phrase is
    // kept, when no secret store took it; empty when there is nothing to say.
    [[nodiscard]] const QString& notice() const { return notice_; }

    // The data files that lie in `dataDir`, databases first: they tell a pass phrase quickly.
    [[nodiscard]] static QStringList presentFiles(const QString& dataDir);

private:
    [[nodiscard]] std::optional<QByteArray> keptPassPhrase();
    // Keeps the pass phrase for the folder: in the desktop's store, else in the key file,
    // saying so. False when neither took it: the operator was told.
    [[nodiscard]] bool keep(const QByteArray& passPhrase);
    [[nodiscard]] std::optional<QByteArray> makeNew();
    [[nodiscard]] std::optional<QByteArray> offerMove(const std::optional<QByteArray>& kept);
    [[nodiscard]] std::optional<QByteArray> move(const QByteArray& passPhrase);
    [[nodiscard]] std::optional<QByteArray> finishMove(std::optional<QByteArray> kept);
    // Asks until a pass phrase opens `probe`; none when the person gave up.
    [[nodiscard]] std::optional<QByteArray> ask(const QString& probe, const QString& why);
    [[nodiscard]] bool opensUnder(const QString& path, const QByteArray& passPhrase) const;

    QString dataDir_;
    QString account_; // the folder's canonical path: the name it is kept under
    BuildSettings build_;
    PassPhraseKeepers keepers_;
    Messages& messages_;
    int keyIterations_;
    QString storeTrouble_; // why the desktop's store did not answer, when it did not
    QString notice_;
};

} // namespace quorvel
