#pragma once

#include <QString>

namespace quorvel {

// The path of a file of the program directory ("mine.ini", "wav/欢迎再来.wav"): the
// directory as the program holds it (without a trailing separator), "/", the name. Every
// such path is built here, so that the directory is held in one form only.
[[nodiscard]] QString ProgramFilePath(const QString& programDir, const QString& name);

} // namespace quorvel
