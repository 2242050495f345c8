/*
 * Builds a modal request for the pass phrase: the caller's reason, a labelled password box, and 确定
 * and 退出 buttons wired to accept and reject. The caller runs the dialog and reads typed(). When
 * the phrase does not fit, the caller calls clearTyped() before asking again.
 */
#include "PassPhrasePrompt.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

PassPhrasePrompt::PassPhrasePrompt(const QString& why, QWidget* parent)
    : QDialog(parent), phrase_(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("数据口令"));
    auto* reason = new QLabel(why, this);
    reason->setWordWrap(true);
    auto* label = new QLabel(QStringLiteral("请输入数据口令"), this);
    label->setBuddy(phrase_);
    phrase_->setObjectName(QStringLiteral("口令编辑框"));
    phrase_->setEchoMode(QLineEdit::Password);
    // A made pass phrase is 67 characters: the box shows it whole.
    phrase_->setMinimumWidth(phrase_->fontMetrics().horizontalAdvance(QString(70, u'0')));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("确定按钮"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("退出"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("退出按钮"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(reason);
    layout->addWidget(label);
    layout->addWidget(phrase_);
    layout->addWidget(buttons);
    phrase_->setFocus();
}

QString PassPhrasePrompt::typed() const
{
    return phrase_->text();
}

void PassPhrasePrompt::clearTyped()
{
    phrase_->clear();
    // Focus returns to the box so the next try can be typed at once.
    phrase_->setFocus();
}

} // namespace quorvel
