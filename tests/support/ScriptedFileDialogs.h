#pragma once

#include "platform/FileDialogs.h"

#include <QQueue>
#include <QStringList>

namespace quorvel::test {

// Answers open and save dialogs from a queue of paths; an empty queue cancels.
class ScriptedFileDialogs final : public FileDialogs
{
public:
    struct Asked
    {
        bool save;
        QString title;
        QString filter;
        QString defaultSuffix;
        QString directory; // where an open dialog starts, when it was given
    };

    [[nodiscard]] std::optional<QString> openFile(const QString& title, const QString& filter,
                                                  const QString& defaultSuffix) override;
    [[nodiscard]] std::optional<QString> saveFile(const QString& title, const QString& filter,
                                                  const QString& defaultSuffix) override;
    [[nodiscard]] std::optional<QString> openFileIn(const QString& directory,
                                                    const QString& title) override;

    void answerNext(const QString& path) { answers_.enqueue(path); }
    void cancelNext() { answers_.enqueue(std::nullopt); }
    [[nodiscard]] const QList<Asked>& asked() const { return asked_; }

private:
    std::optional<QString> answer(Asked asked);

    QQueue<std::optional<QString>> answers_;
    QList<Asked> asked_;
};

} // namespace quorvel::test
