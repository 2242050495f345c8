/*
 * Shows the pass phrase, with its bytes read as UTF-8, in a read-only fixed-pitch box. A 复制 button
 * puts the box's text on the clipboard, and a default 关闭 button rejects the dialog; nothing is
 * handed back to the caller.
 */
#include "PassPhraseWindow.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {

PassPhraseWindow::PassPhraseWindow(const QByteArray& passPhrase, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("数据口令"));
    auto* phrase = new QLineEdit(QString::fromUtf8(passPhrase), this);
    phrase->setObjectName(QStringLiteral("口令显示框"));
    phrase->setReadOnly(true);
    // Written down by hand: a face in which 0 and O, 1 and l differ.
    phrase->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The minimum width is the phrase's own width plus two zeros in that fixed font, so the whole
    // phrase shows without scrolling.
    phrase->setMinimumWidth(phrase->fontMetrics().horizontalAdvance(phrase->text() + u"00"));
    auto* label = new QLabel(QStringLiteral("数据口令："), this);
    label->setBuddy(phrase);
    auto* note = new QLabel(QStringLiteral("没有这个口令，数据文件夹的备份无法打开；"
                                           "请抄下它，与备份分开保管。"),
                            this);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(QStringLiteral("复制"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("复制按钮"));
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("关闭按钮"));
    close->setDefault(true);
    connect(copy, &QPushButton::clicked, this,
            [phrase] { QGuiApplication::clipboard()->setText(phrase->text()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(phrase);
    layout->addWidget(note);
    layout->addWidget(buttons);
    // Focus starts on 关闭, the default, so a stray Enter or Space closes the window rather than
    // copying the phrase.
    close->setFocus();
}

} // namespace quorvel
