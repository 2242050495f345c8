#include "AddOperatorWindow.h"

#include "operators/FocusRules.h"
#include "operators/OperatorFileFailure.h"
#include "operators/PasswordBox.h"
#include "platform/Gbk.h"
#include "platform/Messages.h"
#include "platform/PasswordDigest.h"
#include "storage/UserFile.h"
#include "ui_AddOperatorWindow.h"

namespace quorvel {
namespace {

// The operator file finds sections without regard to the case of Latin letters only, so
// two names are the same operator exactly when they are equal after folding A-Z.
QString foldLatin(QString text)
{
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = c.toLower();
    }
    return text;
}

// A name that would land in, or could not be read back from, the file's section
// structure: the categories' own section, a bracket of a header, a line break.
bool breaksTheFile(const QString& name)
{
    if (name == UserFile::categorySection())
        return true;
    for (const QChar c : name) {
        if (c == u'[' || c == u']' || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

AddOperatorWindow::AddOperatorWindow(UserFile& userFile, Messages& messages, QWidget* parent,
                                     OperatorLog log)
    : QDialog(parent), userFile_(userFile), messages_(messages), log_(std::move(log)),
      ui_(std::make_unique<Ui::AddOperatorWindow>())
{
    ui_->setupUi(this);
    for (QLineEdit* box : {ui_->口令编辑框, ui_->复核口令编辑框})
        ShowAsterisks(box);
    FocusRules::install(this, {ui_->确定按钮, ui_->取消按钮},
                        {ui_->用户编辑框, ui_->口令编辑框, ui_->复核口令编辑框}, ui_->确定按钮);
    connect(ui_->确定按钮, &QPushButton::clicked, this, &AddOperatorWindow::onOkClicked);
    connect(ui_->取消按钮, &QPushButton::clicked, this, &QDialog::reject);

    ui_->分类组合框->addItems(userFile_.CategoryNameList);
    ui_->分类组合框->setCurrentIndex(-1);
    ui_->用户编辑框->setFocus();
}

AddOperatorWindow::~AddOperatorWindow() = default;

void AddOperatorWindow::refuse(MessageIcon icon, const QString& title, const QString& text,
                               QLineEdit* correct)
{
    messages_.show(icon, MessageButtons::Ok, title, text);
    if (correct != nullptr)
        FocusRules::correct(correct);
}

void AddOperatorWindow::onOkClicked()
{
    const QString error = QStringLiteral("错误");
    const QString typed = ui_->用户编辑框->text();
    const QString name = typed.trimmed();
    const QString password = ui_->口令编辑框->text();
    if (name.isEmpty()) {
        refuse(MessageIcon::Information, error, QStringLiteral("用户名不能为空，请输入用户名！"),
               ui_->用户编辑框);
        return;
    }
    if (breaksTheFile(name)) {
        refuse(MessageIcon::Information, error,
               QStringLiteral("用户名不能是“分类信息”，也不能含有“[”“]”或换行！"), ui_->用户编辑框);
        return;
    }
    if (!Gbk::canEncode(name)) {
        refuse(MessageIcon::Information, error,
               QStringLiteral("用户名中有无法保存的字符，请重新输入用户名！"), ui_->用户编辑框);
        return;
    }
    const QString folded = foldLatin(name);
    for (const QString& existing : std::as_const(userFile_.OperatorNameList)) {
        if (foldLatin(existing) == folded) {
            refuse(MessageIcon::Information, error,
                   QStringLiteral("用户名“") + typed + QStringLiteral("”已经存在，请勿重复添加！"),
                   nullptr);
            return;
        }
    }
    if (password != ui_->复核口令编辑框->text()) {
        refuse(MessageIcon::Stop, QString(), QStringLiteral("密码复核错误，请重新设置密码！"),
               ui_->口令编辑框);
        return;
    }
    if (password.isEmpty()) {
        refuse(MessageIcon::Information, error,
               QStringLiteral("用户口令不能为空，请重新输入用户口令！"), ui_->口令编辑框);
        return;
    }
    const std::optional<QString> digest = PasswordDigest(password);
    if (!digest) {
        refuse(MessageIcon::Information, error,
               QStringLiteral("用户口令中有无法保存的字符，请重新输入用户口令！"), ui_->口令编辑框);
        return;
    }

    const QString category =
        ui_->分类组合框->currentIndex() >= 0 ? ui_->分类组合框->currentText() : QString();
    // Without a category no line is written for it, and the operator has no rights.
    if (!userFile_.WriteOperatorAccount(name, *digest, category)) {
        // Not listed, and the input stays for another try once the file is mended.
        ShowOperatorFileFailure(messages_,
                                QStringLiteral("创建用户") + typed + QStringLiteral("失败！"),
                                userFile_.UserFilePath(), userFile_.lastTrouble());
        return;
    }
    userFile_.OperatorNameList.append(name);
    log_(QStringLiteral("添加用户"), QStringLiteral("用户“") + name + QStringLiteral("”，类别“") +
                                         category + QStringLiteral("”"));
    ui_->用户编辑框->clear();
    ui_->口令编辑框->clear();
    ui_->复核口令编辑框->clear();
    messages_.show(MessageIcon::Information, MessageButtons::Ok, QStringLiteral("创建用户"),
                   QStringLiteral("创建用户") + typed + QStringLiteral("成功！"));
    ui_->用户编辑框->setFocus();
}

} // namespace quorvel
