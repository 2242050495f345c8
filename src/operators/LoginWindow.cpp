#include "LoginWindow.h"

#include "operators/ChainBreakNotice.h"
#include "operators/FocusRules.h"
#include "operators/OperatorFileFailure.h"
#include "operators/PasswordBox.h"
#include "operators/PermissionCheck.h"
#include "platform/Messages.h"
#include "platform/PasswordDigest.h"
#include "platform/ProgramExit.h"
#include "storage/UserFile.h"
#include "ui_LoginWindow.h"

#include <tuple>

namespace quorvel {
namespace {

constexpr quint8 AllowedAttempts = 3;

QString OperatorPanelText(const QString& operatorName)
{
    return QStringLiteral("当前用户：") + operatorName;
}

} // namespace

LoginWindow::LoginWindow(OperatorServices services, LoginHost host, QWidget* parent,
                         ListLoading loading)
    : QDialog(parent), services_(std::move(services)), host_(std::move(host)),
      ui_(std::make_unique<Ui::LoginWindow>())
{
    ui_->setupUi(this);
    ShowAsterisks(ui_->口令编辑框);
    FocusRules::install(this, {ui_->登录按钮, ui_->取消按钮}, {ui_->用户组合框, ui_->口令编辑框},
                        ui_->登录按钮);
    connect(ui_->登录按钮, &QPushButton::clicked, this, &LoginWindow::onLoginClicked);
    connect(ui_->取消按钮, &QPushButton::clicked, this, &LoginWindow::reject);

    ui_->口令编辑框->setFocus();
    LoginFailureCount = 0;
    created_ = true;
    if (loading == ListLoading::AtCreation)
        loadOperatorLists();
}

void LoginWindow::loadOperatorLists()
{
    if (listsLoaded_)
        return;
    listsLoaded_ = true;
    created_ = prepareOperatorLists();
    if (!created_) {
        hide();
        return;
    }
    ui_->用户组合框->addItems(services_.userFile.OperatorNameList);
    ui_->用户组合框->setCurrentIndex(0);
    // Another operator needs another password; the attempts made so far still count. Not
    // sooner: filling the list must not clear a password typed while it was empty.
    connect(ui_->用户组合框, &QComboBox::currentIndexChanged, this, &LoginWindow::clearPassword);
}

LoginWindow::~LoginWindow() = default;

bool LoginWindow::prepareOperatorLists()
{
    UserFile& userFile = services_.userFile;
    const QString path = userFile.UserFilePath();
    const QString directory = path.left(path.lastIndexOf(u'/'));
    if (!directory.isEmpty() && !UserFile::EnsureDirectoryPath(directory)) {
        services_.messages.show(MessageIcon::Stop, MessageButtons::Ok, QString(),
                                QStringLiteral("创建配置文件路径失败。"));
        services_.exit.end(0);
        return false;
    }
    // A file that cannot be read keeps the categories as they were; it yields no operator
    // either, so the seeding below finds it out and says so.
    std::ignore = userFile.LoadCategories();
    if (userFile.LoadOperators() == 0) {
        // A first start, or a file that holds no operator: the default categories and the
        // initial administrator.
        const QStringList categories{QStringLiteral("管理员"), QStringLiteral("网管")};
        const QStringList operators{QStringLiteral("超级管理员")};
        if (!userFile.SeedDefaultAccounts(operators, {services_.initialAdministratorDigest},
                                          {QStringLiteral("管理员")}, categories,
                                          {QStringLiteral("真"), QStringLiteral("假")})) {
            // Without a stored administrator nobody could log in: say why instead of
            // refusing every password. The operator logged in, if any, stays.
            ShowOperatorFileFailure(services_.messages, QStringLiteral("建立默认管理员用户失败！"),
                                    path, userFile.lastTrouble());
            if (!host_.MainWindowLoaded())
                services_.exit.end(1);
            return false;
        }
        userFile.CategoryNameList = categories;
        userFile.OperatorNameList = operators;
    }
    return true;
}

void LoginWindow::onLoginClicked()
{
    // An operator faster than the key derivation waits for it here.
    loadOperatorLists();
    if (!created_)
        return;
    const bool chosen = ui_->用户组合框->currentIndex() >= 0;
    const QString operatorName = chosen ? ui_->用户组合框->currentText() : QString();
    const QString storedDigest = services_.userFile.ReadOperatorDigest(operatorName);
    // A password GBK cannot hold has no digest, and an operator without one never matches.
    const std::optional<QString> typedDigest = PasswordDigest(ui_->口令编辑框->text());
    if (chosen && typedDigest && !storedDigest.isEmpty() && *typedDigest == storedDigest) {
        services_.CurrentOperator = operatorName;
        if (!host_.MainWindowLoaded())
            host_.loadMainWindow();
        host_.SetOperatorPanel(OperatorPanelText(operatorName));
        services_.log(QStringLiteral("登录"), QStringLiteral("成功"));
        clearPassword();
        accept();
        // The log tab marks where the chain breaks, but only for whoever opens it: the
        // administrator is told as soon as the log is checked.
        if (services_.chainBreak) {
            if (PermissionCheck(services_.userFile, operatorName).permitted)
                services_.chainBreak->start();
            else
                services_.chainBreak->stop();
        }
        return;
    }

    services_.log(QStringLiteral("登录"),
                  QStringLiteral("失败：用户“") + operatorName + QStringLiteral("”口令不正确"));
    ++LoginFailureCount;
    if (LoginFailureCount >= AllowedAttempts) {
        services_.messages.show(MessageIcon::Exclamation, MessageButtons::Ok,
                                QStringLiteral("错误"),
                                QStringLiteral("用户口令不正确，请勿非法登录！"));
        reject();
        return;
    }
    services_.messages.show(MessageIcon::Information, MessageButtons::Ok, QStringLiteral("错误"),
                            QStringLiteral("用户口令不正确，请重新输入！"));
    FocusRules::correct(ui_->口令编辑框);
}

void LoginWindow::reject()
{
    clearPassword();
    const bool firstStart = !host_.MainWindowLoaded();
    QDialog::reject();
    if (firstStart)
        services_.exit.end(0);
}

void LoginWindow::clearPassword()
{
    ui_->口令编辑框->clear();
}

} // namespace quorvel
