#pragma once

#include <QByteArray>
#include <QDialog>

namespace quorvel {

// "数据口令": shows the data folder's pass phrase to the administrator, to be copied and
// written down, since a backup of the folder cannot be opened without it.
class PassPhraseWindow final : public QDialog
{
    Q_OBJECT

public:
    PassPhraseWindow(const QByteArray& passPhrase, QWidget* parent);
};

} // namespace quorvel
