#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace quorvel {

// A machine's two digits typed one after the other, on the list or in the selector. The
// first digit waits for the second as long as the platform's keyboard input interval, as
// Qt's own views wait between the letters of a search; after a longer pause typing starts
// afresh, so that a "1" typed long ago never joins a later "05" into machine 10.
class TypedMachineNumber final : public QObject
{
    Q_OBJECT

public:
    explicit TypedMachineNumber(QObject* parent = nullptr);

    // Takes a key's text when it is one digit, and tells `pending` or `completed`; false
    // for anything else, which leaves a waiting digit waiting.
    bool type(const QString& text);
    // A waiting digit is dropped: another key, a click, the focus gone, a command.
    void abandon();
    // The digit that waits for its second, or empty text.
    [[nodiscard]] const QString& pending() const { return digit_; }

signals:
    // The digits typed so far, while a machine's number is half typed; empty once it is
    // dropped or completed.
    void pendingChanged(const QString& digits);
    // Two digits typed in time, e.g. "05".
    void completed(const QString& digits);

private:
    QString digit_;
    QTimer pause_;
};

} // namespace quorvel
