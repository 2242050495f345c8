#include "QtFileDialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace quorvel {
namespace {

std::optional<QString> run(QFileDialog::AcceptMode mode, const QString& title,
                           const QString& filter, const QString& defaultSuffix,
                           const QString& directory = QString())
{
    QFileDialog dialog(QApplication::activeWindow(), title, directory, filter);
    // Every operator may open these dialogs: they choose a file and change none. Qt's own
    // dialog, made read-only, neither makes folders nor renames nor deletes; a desktop's
    // dialog would bring its own menu, which may do all three.
    dialog.setOptions(QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> QtFileDialogs::openFile(const QString& title, const QString& filter,
                                               const QString& defaultSuffix)
{
    return run(QFileDialog::AcceptOpen, title, filter, defaultSuffix);
}

std::optional<QString> QtFileDialogs::saveFile(const QString& title, const QString& filter,
                                               const QString& defaultSuffix)
{
    return run(QFileDialog::AcceptSave, title, filter, defaultSuffix);
}

std::optional<QString> QtFileDialogs::openFileIn(const QString& directory, const QString& title)
{
    return run(QFileDialog::AcceptOpen, title, QString(), QString(), directory);
}

} // namespace quorvel
