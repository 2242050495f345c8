#pragma once

#include <QString>

class QLabel;

namespace quorvel {

// Shows `value` in a label that stands beside its caption ("总额：" then "56.85"). A
// screen reader hears both together, "总额：56.85", and the unit where one follows: the
// label's accessible name changes with its value, which it would not hear otherwise.
void ShowValue(QLabel& label, const QString& caption, const QString& value,
               const QString& unit = {});

} // namespace quorvel
