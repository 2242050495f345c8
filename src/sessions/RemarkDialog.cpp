#include "RemarkDialog.h"

#include "platform/Gbk.h"
#include "ui_RemarkDialog.h"

#include <QScopedValueRollback>
#include <QTextCursor>

namespace quorvel {
namespace {

// What one edit did to the text: at `position`, `removed` (from the old text) gave way
// to `inserted` (in the new one).
struct TextEdit
{
    qsizetype position = 0;
    QString removed;
    QString inserted;
};

TextEdit differenceOf(const QString& before, const QString& after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    // Never split a surrogate pair: the edit starts at a whole character.
    if (prefix > 0 && before[prefix - 1].isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && before[before.size() - suffix].isLowSurrogate())
        --suffix;
    return {prefix, before.mid(prefix, before.size() - prefix - suffix),
            after.mid(prefix, after.size() - prefix - suffix)};
}

bool fitsTheField(const QString& text)
{
    const std::optional<QByteArray> bytes = Gbk::encode(text);
    return bytes && bytes->size() <= RemarkDialog::MaxRemarkBytes;
}

} // namespace

RemarkDialog::RemarkDialog(const QString& remark, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::RemarkDialog>())
{
    ui_->setupUi(this);
    ui_->备注编辑框->setPlainText(remark);
    accepted_ = ui_->备注编辑框->toPlainText();
    ui_->备注编辑框->moveCursor(QTextCursor::End);

    connect(ui_->备注编辑框, &QPlainTextEdit::textChanged, this, &RemarkDialog::onTextChanged);
    connect(ui_->确定按钮, &QPushButton::clicked, this, &RemarkDialog::confirmed);
    ui_->备注编辑框->setFocus();
}

RemarkDialog::~RemarkDialog() = default;

QString RemarkDialog::remarkText() const
{
    return ui_->备注编辑框->toPlainText();
}

void RemarkDialog::onTextChanged()
{
    if (reverting_)
        return;
    QPlainTextEdit* editor = ui_->备注编辑框;
    const QString text = editor->toPlainText();
    const TextEdit edit = differenceOf(accepted_, text);
    // Deleting is always allowed, so that a remark stored too long can still be shortened.
    if (edit.inserted.isEmpty() || fitsTheField(text)) {
        accepted_ = text;
        return;
    }

    // Typing, pasting, dropping and input methods all arrive here, after the fact: the
    // text goes back to what it was, which also drops the undo history, so that undo
    // and redo can never bring the refused edit back.
    const QScopedValueRollback guard(reverting_, true);
    editor->setPlainText(accepted_);
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(static_cast<int>(edit.position + edit.removed.size()));
    editor->setTextCursor(cursor);
}

} // namespace quorvel
