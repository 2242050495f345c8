#include "QtFileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>

namespace quorvel {
namespace {

// Where a file of the operator's own (an export, a backup) goes: the documents folder,
// else the home folder; never the program's folder, where the program's own files lie.
QString usersFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

std::optional<QString> run(QFileDialog::AcceptMode mode, const QString& title,
                           const QString& filter, const QString& defaultSuffix,
                           const QString& directory)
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
    // The details (size, kind, date) each as wide as what they hold, not cut to "…".
    dialog.setViewMode(QFileDialog::Detail);
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        details->header()->setStretchLastSection(true);
    }
    dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 480)));
    // The places on the left by their whole names.
    if (auto* split = dialog.findChild<QSplitter*>(QStringLiteral("splitter")))
        split->setSizes({160, dialog.width() - 160});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> QtFileDialogs::openFile(const QString& title, const QString& filter,
                                               const QString& defaultSuffix)
{
    return run(QFileDialog::AcceptOpen, title, filter, defaultSuffix, usersFolder());
}

std::optional<QString> QtFileDialogs::saveFile(const QString& title, const QString& filter,
                                               const QString& defaultSuffix)
{
    return run(QFileDialog::AcceptSave, title, filter, defaultSuffix, usersFolder());
}

std::optional<QString> QtFileDialogs::openFileIn(const QString& directory, const QString& title)
{
    return run(QFileDialog::AcceptOpen, title, QString(), QString(), directory);
}

} // namespace quorvel
