#include "ChainHeadOffice.h"

#include "headoffice/HeadOfficeSchema.h"
#include "headoffice/HeadOfficeSettings.h"

#include <QFile>

namespace quorvel::test {

bool ChainHeadOffice::fail(const QString& why)
{
    error_ = why;
    return false;
}

bool ChainHeadOffice::setUp()
{
    using namespace std::chrono_literals;
    if (!secrets_.isValid())
        return fail(QStringLiteral("no folder for the password file"));
    server_ = std::make_unique<PgServer>();
    if (!server_->isRunning())
        return fail(server_->error());
    if (!server_->createDatabase("quorvel"))
        return fail(server_->lastError());
    QFile roles(QStringLiteral(QUORVEL_SOURCE_DIR "/docs/head-office.sql"));
    if (!roles.open(QIODevice::ReadOnly) || !server_->run(roles.readAll(), "quorvel"))
        return fail(QStringLiteral("docs/head-office.sql: ") + server_->lastError());
    if (!server_->run("ALTER ROLE quorvel_owner PASSWORD 'owner-secret';"
                      "ALTER ROLE \"东门店\" PASSWORD 'east-secret';"
                      "ALTER ROLE \"西门店\" PASSWORD 'west-secret';"
                      "CREATE ROLE nobody LOGIN PASSWORD 'nobody-secret';"))
        return fail(server_->lastError());
    QFile passwords(passwordFile());
    if (!passwords.open(QIODevice::WriteOnly) ||
        passwords.write("*:*:*:quorvel_owner:owner-secret\n*:*:*:东门店:east-secret\n"
                        "*:*:*:西门店:west-secret\n*:*:*:nobody:nobody-secret\n") <= 0 ||
        !passwords.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return fail(QStringLiteral("the password file cannot be written"));
    passwords.close();
    // The owner makes the tables, as the head café's counter does the first time.
    PgConnection owner;
    const HeadOfficeSettings settings{QStringLiteral("总店"), connectionFor("quorvel_owner")};
    if (!owner.connect(settings.conninfo(), 20s))
        return fail(owner.error());
    const QString made = HeadOfficeSchema::ensure(owner, 20s);
    return made.isEmpty() || fail(made);
}

QString ChainHeadOffice::connectionFor(const QByteArray& role, int port,
                                       const QByteArray& tls) const
{
    return QStringLiteral("host=127.0.0.1 port=%1 dbname=quorvel user='%2' passfile='%3' %4")
        .arg(port != 0 ? port : server_->port())
        .arg(QString::fromUtf8(role), passwordFile(), QString::fromLatin1(tls));
}

QString ChainHeadOffice::passwordFile() const
{
    return secrets_.filePath(QStringLiteral("pgpass"));
}

} // namespace quorvel::test
