#pragma once

#include "platform/Clock.h"
#include "platform/DocumentOpener.h"
#include "platform/ProgramExit.h"
#include "platform/SkinEngine.h"
#include "platform/SoundPlayer.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

namespace quorvel::test {

// A clock that stands still until the test moves it.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2004, 3, 7), QTime(9, 5)))
        : now_(std::move(start))
    {}
    [[nodiscard]] QDateTime now() const override { return now_; }
    void set(const QDateTime& when) { now_ = when; }
    void advanceSeconds(qint64 seconds) { now_ = now_.addSecs(seconds); }

private:
    QDateTime now_;
};

class RecordingSoundPlayer final : public SoundPlayer
{
public:
    void play(const QString& path) override { played.append(path); }
    QStringList played;
};

class RecordingDocumentOpener final : public DocumentOpener
{
public:
    void open(const QString& path, Failure failed) override
    {
        opened.append(path);
        if (!failure.isEmpty())
            failed(failure);
    }
    QStringList opened;
    // When set, the reason every file fails to open with, as the viewer's answer.
    QString failure;
};

class RecordingProgramExit final : public ProgramExit
{
public:
    void end(int exitCode) override { this->exitCode = exitCode; }
    [[nodiscard]] bool ended() const { return exitCode.has_value(); }
    std::optional<int> exitCode;
};

// Records the skins applied and answers the colour the test sets; no style sheet is set.
class RecordingSkinEngine final : public SkinEngine
{
public:
    void ApplySkin(const QString& path, QWidget* window) override
    {
        applied.append(path);
        windows.append(window);
    }
    [[nodiscard]] QColor GetSkinColor() const override { return colour; }
    void UnloadSkins() override { ++unloads; }

    QStringList applied;
    QList<QWidget*> windows;
    QColor colour;
    int unloads = 0;
};

} // namespace quorvel::test
