/*
 * Collects two typed digits into a machine number. The first digit is held and announced while a
 * single-shot timer runs, and the second stops the timer and emits both digits. When the timer
 * runs out instead, abandon drops the lone digit.
 */
#include "TypedMachineNumber.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace quorvel {

TypedMachineNumber::TypedMachineNumber(QObject* parent) : QObject(parent)
{
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, &TypedMachineNumber::abandon);
}

bool TypedMachineNumber::type(const QString& text)
{
    if (text.size() != 1 || text.front() < u'0' || text.front() > u'9')
        return false;
    if (digit_.isEmpty()) {
        digit_ = text;
        // Read at each digit: the desktop's setting may change while the program runs.
        pause_.start(QGuiApplication::styleHints()->keyboardInputInterval());
        emit pendingChanged(digit_);
        return true;
    }
    const QString digits = digit_ + text;
    pause_.stop();
    // The digit is cleared before the signals, so a handler that types again begins a new number.
    digit_.clear();
    emit pendingChanged(digit_);
    emit completed(digits);
    return true;
}

void TypedMachineNumber::abandon()
{
    pause_.stop();
    if (digit_.isEmpty())
        return;
    digit_.clear();
    emit pendingChanged(digit_);
}

} // namespace quorvel
