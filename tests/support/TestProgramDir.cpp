/*
 * Keeps a per-test temporary folder for reading and writing files, and finds shared fixtures
 * through the QUORVEL_TEST_DATA environment variable.
 */
#include "TestProgramDir.h"

#include <QDir>
#include <QFile>

namespace quorvel::test {

// QTemporaryDir replaces XXXXXX with a unique suffix.
TestProgramDir::TestProgramDir() : dir_(QDir::tempPath() + QStringLiteral("/quorvel-XXXXXX")) {}

bool TestProgramDir::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(filePath(name));
    // A short write also counts as a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray TestProgramDir::readFile(const QString& name) const
{
    QFile file(filePath(name));
    // A missing or unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TestProgramDir::dataPath(const QString& name)
{
    return QString::fromLocal8Bit(qgetenv("QUORVEL_TEST_DATA")) + u'/' + name;
}

} // namespace quorvel::test
