#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace quorvel {

// Opens a file in the system's default viewer, without waiting for the viewer.
class DocumentOpener
{
public:
    // Why a file could not be opened, in Chinese, to be shown after its name.
    using Failure = std::function<void(const QString& reason)>;

    virtual ~DocumentOpener() = default;

    // Starts the viewer on `path` and returns at once. When it cannot be started, or says
    // that it could not show the file, `failed` is called with the reason: at once, or
    // later from the event loop.
    virtual void open(const QString& path, Failure failed) = 0;
};

// Opens files through "xdg-open" (Debian's xdg-utils), which hands them to the desktop's
// viewer or, without a desktop, to the browser it finds. Its exit status is watched, so
// that a file it could not show is told instead of only leaving a line on stderr.
class QtDocumentOpener final : public DocumentOpener
{
public:
    QtDocumentOpener() = default;
    ~QtDocumentOpener() override;
    QtDocumentOpener(const QtDocumentOpener&) = delete;
    QtDocumentOpener& operator=(const QtDocumentOpener&) = delete;

    void open(const QString& path, Failure failed) override;

private:
    // The viewers started and not yet ended, each a child of this object; a viewer still
    // showing its page when the program ends is left running.
    QObject viewers_;
};

} // namespace quorvel
