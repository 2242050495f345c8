#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace quorvel {

class FileDialogs;
class Messages;

// "导出…" of a window: asks the operator for a CSV file, refuses a file of the program
// (replacing it would damage the program), writes the file whole or not at all (a failure
// leaves no new file and an old one as it was) and says how it went.
class CsvExport
{
public:
    CsvExport(FileDialogs& fileDialogs, Messages& messages, QString programDir);

    // `csv` makes the file's bytes once a file is chosen; `recordCount` is what the
    // message of success counts. True when the file was written.
    bool run(qsizetype recordCount, const std::function<QByteArray()>& csv);

private:
    FileDialogs& fileDialogs_;
    Messages& messages_;
    QString programDir_;
};

} // namespace quorvel
