/*
 * Runs one export from start to end: asks for a save path, refuses a path that is one of the
 * program's own files, then builds the CSV through the caller's callback and writes it atomically.
 * Each outcome after the dialog is reported to the operator in a message box, and the return value
 * says whether a file was written.
 */
#include "CsvExport.h"

#include "platform/AtomicFile.h"
#include "platform/FileDialogs.h"
#include "platform/Messages.h"
#include "storage/ProgramFiles.h"

#include <QDir>

namespace quorvel {

CsvExport::CsvExport(FileDialogs& fileDialogs, Messages& messages, QString programDir)
    : fileDialogs_(fileDialogs), messages_(messages), programDir_(std::move(programDir))
{}

bool CsvExport::run(qsizetype recordCount, const std::function<QByteArray()>& csv)
{
    const std::optional<QString> path = fileDialogs_.saveFile(
        QStringLiteral("导出记录"), QStringLiteral("CSV 文件(*.csv);;所有文件(*.*)"),
        QStringLiteral("csv"));
    // No path came back from the dialog: nothing is shown and nothing is written.
    if (!path)
        return false;
    const QString shownPath = QDir::toNativeSeparators(*path);
    if (ProgramFiles(programDir_).isOwnFile(*path)) {
        messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                       OwnFileRefusal(*path));
        return false;
    }
    // The callback runs only here, after both checks pass, so a refused or abandoned export never
    // builds the bytes.
    if (!writeFileAtomically(*path, csv())) {
        messages_.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                       QStringLiteral("无法写入文件“") + shownPath +
                           QStringLiteral("”，没有导出记录。"));
        return false;
    }
    messages_.show(MessageIcon::Information, MessageButtons::Ok, QStringLiteral("导出"),
                   QStringLiteral("已将") + QString::number(recordCount) +
                       QStringLiteral("条记录导出到文件“") + shownPath + QStringLiteral("”。"));
    return true;
}

} // namespace quorvel
