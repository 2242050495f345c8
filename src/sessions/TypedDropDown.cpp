#include "TypedDropDown.h"

#include <QComboBox>

namespace quorvel {

void KeepTypedText(QComboBox& box)
{
    box.setCompleter(nullptr);
    // Enter keeps the text in the box instead of adding it to the presets.
    box.setInsertPolicy(QComboBox::NoInsert);
}

} // namespace quorvel
