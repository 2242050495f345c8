#include "HeadOfficeProbe.h"

#include "headoffice/HeadOfficeSchema.h"
#include "platform/PgConnection.h"

#include <QThread>
#include <memory>

namespace quorvel {

HeadOfficeProbe::HeadOfficeProbe(QObject* parent) : QObject(parent) {}

HeadOfficeProbe::~HeadOfficeProbe()
{
    // Every wait of the connection looks at the request several times a second.
    if (thread_)
        thread_->requestInterruption();
}

void HeadOfficeProbe::start(const HeadOfficeSettings& settings)
{
    if (isRunning())
        return;
    // Written by the attempt before its thread finishes, read once it has.
    auto why = std::make_shared<QString>();
    thread_ = QThread::create([why, conninfo = settings.conninfo()] {
        const auto interrupted = [] { return QThread::currentThread()->isInterruptionRequested(); };
        PgConnection connection;
        if (!connection.connect(conninfo, Patience, interrupted))
            *why = connection.error();
        else
            *why = HeadOfficeSchema::ensure(connection, Patience, interrupted);
    });
    thread_->setObjectName(QStringLiteral("head office probe"));
    // The answer reaches the probe only while it is there.
    connect(thread_, &QThread::finished, this, [this, why] {
        thread_.clear();
        emit finished(*why);
    });
    connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    thread_->start();
}

} // namespace quorvel
