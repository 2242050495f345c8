#include "PasswordBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>

namespace quorvel {

void ShowAsterisks(QLineEdit* box)
{
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // A box reads its masking character from its style only when that style changes, and
    // under a skin (a style sheet on the whole application) its own sheet counts only once
    // the box is polished; otherwise it keeps the style's "●". So polish it, then tell it
    // that its style changed.
    box->ensurePolished();
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(box, &changed);
}

} // namespace quorvel
