#pragma once

#include <QString>

namespace quorvel {

// The program's version, "2.02": the project version of the build, set in one place.
[[nodiscard]] QString ProgramVersion();

// The main window's title: "Quorvel网吧计时 V2.02  " followed by the café's name.
[[nodiscard]] QString ProgramTitle(const QString& cafeName);

} // namespace quorvel
