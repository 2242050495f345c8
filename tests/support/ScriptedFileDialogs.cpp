/*
 * Each dialog call records what was asked in asked_ and takes the next queued answer. openFileIn
 * leaves the filter and suffix empty; the other two leave the directory empty.
 */
#include "ScriptedFileDialogs.h"

namespace quorvel::test {

std::optional<QString> ScriptedFileDialogs::answer(Asked asked)
{
    asked_.append(std::move(asked));
    // An empty queue and a queued nullopt from cancelNext() both cancel.
    return answers_.isEmpty() ? std::nullopt : answers_.dequeue();
}

std::optional<QString> ScriptedFileDialogs::openFile(const QString& title, const QString& filter,
                                                     const QString& defaultSuffix)
{
    return answer({false, title, filter, defaultSuffix, QString()});
}

std::optional<QString> ScriptedFileDialogs::saveFile(const QString& title, const QString& filter,
                                                     const QString& defaultSuffix)
{
    return answer({true, title, filter, defaultSuffix, QString()});
}

std::optional<QString> ScriptedFileDialogs::openFileIn(const QString& directory,
                                                       const QString& title)
{
    return answer({false, title, QString(), QString(), directory});
}

} // namespace quorvel::test
