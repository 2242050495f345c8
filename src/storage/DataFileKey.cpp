#include "DataFileKey.h"

#include "platform/EncipheredFile.h"
#include "platform/RegularFile.h"
#include "storage/History.h"
#include "storage/Ledger.h"
#include "storage/RecordSqlite.h"
#include "storage/TimingTable.h"
#include "storage/UserFile.h"

#include <QFile>
#include <QFileInfo>

namespace quorvel {
namespace {

// The first bytes of every operator file (see EncipheredFile). A record database starts
// with its random salt, which these bytes begin by chance once in 2^64.
constexpr QByteArrayView OperatorFileMagic("QVUSER1\0", 8);

// The file as SQLite's URI with "immutable": no lock is taken and no journal looked at, so
// that a hot journal beside it stays for the connection that will roll it back.
QString immutableUri(const QString& path)
{
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    return QFile::decodeName("file:" + file.toPercentEncoding("/") + "?immutable=1");
}

bool databaseOpensUnder(const QString& path, const QByteArray& passPhrase, int keyIterations)
{
    QString error;
    const records::Handle handle =
        records::openHandle(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error);
    if (!handle)
        return false;
    sqlite3* db = handle.get();
    return sqlite3_key(db, passPhrase.constData(), static_cast<int>(passPhrase.size())) ==
               SQLITE_OK &&
           records::setKeyIterations(db, "main", keyIterations, error) &&
           records::execute(db, "SELECT count(*) FROM sqlite_master", error);
}

} // namespace

QStringList DataFileKey::fileNames()
{
    return {UserFile::fileName(), TimingTable::fileName(), Ledger::fileName(), History::fileName()};
}

bool DataFileKey::isOperatorFile(const QString& path)
{
    const RegularFileContents start = readRegularFileStart(path, OperatorFileMagic.size());
    return start.status == RegularFileContents::Status::Ok && start.bytes == OperatorFileMagic;
}

bool DataFileKey::opensUnder(const QString& path, const QByteArray& passPhrase, int keyIterations)
{
    // An empty key would read a plain database, which is no file of ours.
    if (passPhrase.isEmpty() || !QFileInfo(path).isFile())
        return false;
    if (isOperatorFile(path)) {
        EncipheredFile file(passPhrase);
        return file.read(path).status == EncipheredFile::Status::Ok;
    }
    return databaseOpensUnder(path, passPhrase, keyIterations);
}

} // namespace quorvel
