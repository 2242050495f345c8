/*
 * Shows a value in a label whose accessible name joins caption, value and unit.
 */
#include "ValueLabel.h"

#include <QLabel>

namespace quorvel {

void ShowValue(QLabel& label, const QString& caption, const QString& value, const QString& unit)
{
    label.setText(value);
    label.setAccessibleName(caption + value + unit);
}

} // namespace quorvel
