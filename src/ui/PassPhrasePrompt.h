#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace quorvel {

// "数据口令": asks for the data folder's pass phrase where its files open under no pass
// phrase this machine keeps, as after a backup was put back on a new machine. What was
// typed is checked by the caller; the dialog only collects it.
class PassPhrasePrompt final : public QDialog
{
    Q_OBJECT

public:
    // `why` says what happened, above the request itself.
    PassPhrasePrompt(const QString& why, QWidget* parent = nullptr);

    [[nodiscard]] QString typed() const;
    // Empties the box, after a pass phrase that did not fit.
    void clearTyped();

private:
    QLineEdit* phrase_;
};

} // namespace quorvel
