#include "PgWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QThread>
#include <openssl/crypto.h>
#include <tuple>
#include <utility>

namespace quorvel {

// The thread, with what lives and ends on it.
class PgWorkerThread final : public QThread
{
public:
    PgWorkerThread() : home_(new QObject) { home_->moveToThread(this); }
    // Only once the thread has ended, or when it never ran: what it was given is then still
    // here.
    ~PgWorkerThread() override
    {
        deleteAdopted();
        delete home_;
    }
    PgWorkerThread(const PgWorkerThread&) = delete;
    PgWorkerThread& operator=(const PgWorkerThread&) = delete;

    // The receiver of the jobs.
    [[nodiscard]] QObject* home() const { return home_; }
    // Before the thread starts.
    void adopt(QObject* object)
    {
        object->moveToThread(this);
        adopted_.append(object);
    }

    PgConnection connection;

protected:
    void run() override
    {
        exec();
        // The objects may hold results of the connection; what they queued for deletion
        // meanwhile goes with them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        deleteAdopted();
        delete std::exchange(home_, nullptr);
        connection.close();
        // Last, as closing a TLS connection still uses the thread's state; freed here rather
        // than left to the thread's end, which OpenSSL sees only until its clean-up.
        OPENSSL_thread_stop();
    }

private:
    void deleteAdopted()
    {
        for (const QPointer<QObject>& object : std::exchange(adopted_, {}))
            delete object.data();
    }

    QObject* home_;
    QList<QPointer<QObject>> adopted_;
};

PgWorker::PgWorker(const QString& name) : thread_(new PgWorkerThread)
{
    thread_->setObjectName(name);
}

PgWorker::~PgWorker()
{
    std::ignore = stop();
}

void PgWorker::adopt(QObject* object)
{
    Q_ASSERT(thread_ && !thread_->isRunning() && !thread_->isFinished());
    thread_->adopt(object);
}

void PgWorker::start()
{
    if (thread_ && !thread_->isRunning() && !thread_->isFinished())
        thread_->start();
}

bool PgWorker::isRunning() const
{
    return thread_ && thread_->isRunning();
}

void PgWorker::post(std::function<void(PgConnection&)> job)
{
    // After stop() the thread is no longer the worker's to give work to.
    if (!thread_)
        return;
    QMetaObject::invokeMethod(
        thread_->home(), [thread = thread_, job = std::move(job)] { job(thread->connection); },
        Qt::QueuedConnection);
}

PgConnection& PgWorker::connection()
{
    return thread_->connection;
}

bool PgWorker::interrupted()
{
    return QThread::currentThread()->isInterruptionRequested();
}

PgConnection::Interrupted PgWorker::interruption()
{
    return [] { return interrupted(); };
}

bool PgWorker::stop(std::chrono::milliseconds patience)
{
    PgWorkerThread* thread = std::exchange(thread_, nullptr);
    if (!thread)
        return true;
    if (!thread->isRunning() && !thread->isFinished()) {
        delete thread; // never started: what it was given goes here
        return true;
    }
    // Should the wait run out, the thread deletes itself once it has ended. Connected first,
    // so that no end goes unseen; a deletion still queued goes with the thread.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->requestInterruption();
    thread->quit();
    if (!thread->wait(QDeadlineTimer(patience)))
        return false;
    delete thread;
    return true;
}

} // namespace quorvel
