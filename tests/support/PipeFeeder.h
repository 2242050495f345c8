#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvel::test {

// A named pipe at `path` that hands `bytes` to whoever opens it for reading, then ends
// the stream. A reader that opens it is never left waiting, so a test of "pipes are not
// read" fails by what it reads rather than hanging.
class PipeFeeder
{
public:
    PipeFeeder(const QString& path, QByteArray bytes) : path_(QFile::encodeName(path))
    {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        if (made_)
            writer_ = std::thread([this, bytes = std::move(bytes)] { feed(bytes); });
    }
    ~PipeFeeder()
    {
        stop_ = true;
        if (writer_.joinable())
            writer_.join();
        ::unlink(path_.constData());
    }
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    [[nodiscard]] bool made() const { return made_; }
    // Whether anybody opened the pipe and took its bytes.
    [[nodiscard]] bool wasRead() const { return fed_; }

private:
    void feed(const QByteArray& bytes)
    {
        while (!stop_) {
            // Without a reader, opening for writing without waiting fails with ENXIO.
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                ::usleep(1000);
                continue;
            }
            std::ignore = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
            ::close(fd);
            fed_ = true;
        }
    }

    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> fed_{false};
    std::thread writer_;
};

} // namespace quorvel::test
