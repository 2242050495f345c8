#pragma once

class QComboBox;

namespace quorvel {

// Makes an editable drop-down take its text exactly as typed. Qt completes what is typed
// with the first matching preset, so a typed "2" would read as "20" and a deposit of 2
// yuan would be stored as 20: money boxes must never guess.
void KeepTypedText(QComboBox& box);

} // namespace quorvel
