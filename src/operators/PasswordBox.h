#pragma once

class QLineEdit;

namespace quorvel {

// Makes `box` a password box that shows "*" for each character, as every password box of
// the program does, whatever skin is in force.
void ShowAsterisks(QLineEdit* box);

} // namespace quorvel
