/*
 * Carries out the operator menu commands on one shared OperatorServices: relogin, add, delete,
 * change password, backup and restore. Every command except relogin and changePassword first
 * passes RequirePermission. Each dialog runs modally on the stack. Backup and restore copy the
 * user file's bytes unchanged through readWhole and write the target with writeFileAtomically, and
 * a successful restore ends the program.
 */
#include "OperatorCommands.h"

#include "operators/AddOperatorWindow.h"
#include "operators/ChangePasswordWindow.h"
#include "operators/DeleteOperatorWindow.h"
#include "operators/LoginWindow.h"
#include "operators/PermissionCheck.h"
#include "platform/AtomicFile.h"
#include "platform/EncipheredFile.h"
#include "platform/FileDialogs.h"
#include "platform/Messages.h"
#include "platform/ProgramExit.h"
#include "platform/RegularFile.h"
#include "storage/ProgramFiles.h"
#include "storage/UserFile.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace quorvel {
namespace {

QString backupFilter()
{
    // The save and open dialogs share this filter and suffix, so a backup made here is offered for
    // restoring.
    return QStringLiteral("用户信息备份文件(*.usb);;所有文件(*.*)");
}

QString backupSuffix()
{
    return QStringLiteral("usb");
}

// The whole file, or nothing when it cannot be read.
std::optional<QByteArray> readWhole(const QString& path)
{
    RegularFileContents contents = readRegularFile(path, EncipheredFile::MaximumFileSize);
    // Any status other than Ok gives nothing, and callers handle that like a failed write.
    if (contents.status != RegularFileContents::Status::Ok)
        return std::nullopt;
    return std::move(contents.bytes);
}

} // namespace

OperatorCommands::OperatorCommands(OperatorServices services) : services_(std::move(services)) {}

bool OperatorCommands::permitted()
{
    return RequirePermission(services_.userFile, services_.messages, services_.CurrentOperator);
}

bool OperatorCommands::relogin(
    QWidget* mainWindow, const std::function<void(const QString& panelText)>& setOperatorPanel)
{
    // The host reports the main window as loaded, so cancelling never ends the program and
    // loadMainWindow is never called; only the status panel is updated.
    LoginWindow window(services_, LoginHost{[] { return true; }, [] {}, setOperatorPanel},
                       mainWindow);
    // A window whose lists failed to load has already told the operator; this counts as no login.
    if (!window.created())
        return false;
    return window.exec() == QDialog::Accepted;
}

void OperatorCommands::addOperator(QWidget* parent)
{
    if (!permitted())
        return;
    AddOperatorWindow window(services_.userFile, services_.messages, parent, services_.log);
    window.exec();
}

void OperatorCommands::deleteOperator(QWidget* parent)
{
    if (!permitted())
        return;
    DeleteOperatorWindow window(services_, parent);
    if (window.created())
        window.exec();
}

void OperatorCommands::changePassword(QWidget* parent)
{
    // There is no permission check here, so any logged-in operator may change his own password.
    ChangePasswordWindow window(services_.userFile, services_.messages, services_.CurrentOperator,
                                parent, services_.log);
    window.exec();
}

void OperatorCommands::backupOperators()
{
    // A backup holds every operator's password digest.
    if (!permitted())
        return;
    const std::optional<QString> target = services_.fileDialogs.saveFile(
        QStringLiteral("请选择要备份到的文件名："), backupFilter(), backupSuffix());
    if (!target)
        return;
    // A target that ProgramFiles counts as the program's own is refused before anything is read or
    // written.
    if (ProgramFiles(services_.programDir).isOwnFile(*target)) {
        services_.messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                                OwnFileRefusal(*target));
        return;
    }
    // An existing backup is replaced in one step, so a failed backup never loses the old one.
    const bool replacing = QFileInfo::exists(*target);
    const std::optional<QByteArray> bytes = readWhole(services_.userFile.UserFilePath());
    if (bytes && writeFileAtomically(*target, *bytes)) {
        services_.log(QStringLiteral("备份用户信息"),
                      QStringLiteral("备份到“") + *target + QStringLiteral("”"));
        services_.messages.show(
            MessageIcon::Information, MessageButtons::Ok, QStringLiteral("备份完成"),
            QStringLiteral("用户信息备份完成！你可以在以后使用其还原用户信息。"));
        return;
    }
    // The title is "错误" when the user file was read and an existing target was to be replaced;
    // otherwise it is "备份失败", as for an unreadable user file or a new target that could not be
    // written.
    services_.messages.show(MessageIcon::Information, MessageButtons::Ok,
                            bytes && replacing ? QStringLiteral("错误")
                                               : QStringLiteral("备份失败"),
                            QStringLiteral("用户信息备份失败！请检查你设置的备份文件是否可写。"));
}

void OperatorCommands::restoreOperators()
{
    // Whoever restores chooses every operator's category and right.
    if (!permitted())
        return;
    // Only Yes goes on; the default No, or any other answer, leaves the user file alone.
    if (services_.messages.show(
            MessageIcon::Information, MessageButtons::YesNoDefaultNo, QString(),
            QStringLiteral(
                "    由于本程序不会对你所指定的用户信息备份文件格式进行校验，如果你指定的"
                "用户信息备份文件格式有误，将会导致现有用户信息丢失。\r\n"
                "    强烈建议你在还原用户信息之前，先备份现有用户信息。\r\n"
                "    你确定现在开始从备份文件还原用户信息吗？")) != MessageAnswer::Yes)
        return;
    const std::optional<QString> source = services_.fileDialogs.openFile(
        QStringLiteral("请选择备份的用户信息文件名："), backupFilter(), backupSuffix());
    if (!source)
        return;
    // Only a file that deciphers under our pass phrase and holds an operator may replace
    // the operator file: anything else would lock every operator out.
    if (!services_.userFile.holdsOperator(*source)) {
        services_.messages.show(
            MessageIcon::Information, MessageButtons::Ok, QStringLiteral("错误"),
            QStringLiteral("你选择的文件不是有效的用户信息备份文件，现有用户信息没有改动。"));
        return;
    }
    // The source is read again after the check, and the bytes written are those read here.
    const std::optional<QByteArray> bytes = readWhole(*source);
    // The lists in memory still hold the old operators, so after a successful restore the program
    // ends and the next start reads the restored file.
    if (bytes && writeFileAtomically(services_.userFile.UserFilePath(), *bytes)) {
        services_.log(QStringLiteral("还原用户信息"),
                      QStringLiteral("从“") + *source + QStringLiteral("”还原"));
        services_.messages.show(MessageIcon::Information, MessageButtons::Ok,
                                QStringLiteral("备份完成"),
                                QStringLiteral("用户信息还原完成！请重新运行本程序。"));
        services_.exit.end(0);
        return;
    }
    services_.messages.show(MessageIcon::Information, MessageButtons::Ok,
                            QStringLiteral("备份失败"),
                            QStringLiteral("用户信息还原失败！请检查你的系统并稍后再试。"));
}

} // namespace quorvel
