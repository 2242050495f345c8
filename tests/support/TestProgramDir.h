#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace quorvel::test {

// A fresh, empty program directory for one test, removed afterwards.
class TestProgramDir
{
public:
    TestProgramDir();

    [[nodiscard]] bool isValid() const { return dir_.isValid(); }
    [[nodiscard]] QString path() const { return dir_.path(); }
    [[nodiscard]] QString filePath(const QString& name) const { return dir_.filePath(name); }

    // Writes raw bytes to a file of the directory; false when it could not be written.
    [[nodiscard]] bool writeFile(const QString& name, const QByteArray& bytes) const;
    [[nodiscard]] QByteArray readFile(const QString& name) const;

    // A fixture from tests/data.
    [[nodiscard]] static QString dataPath(const QString& name);

private:
    QTemporaryDir dir_;
};

} // namespace quorvel::test
