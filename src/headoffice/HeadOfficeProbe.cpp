#include "HeadOfficeProbe.h"

#include "headoffice/HeadOfficeSchema.h"

#include <tuple>

namespace quorvel {

HeadOfficeProbe::HeadOfficeProbe(QObject* parent)
    : QObject(parent), worker_(QStringLiteral("head office probe"))
{
    worker_.start();
}

HeadOfficeProbe::~HeadOfficeProbe()
{
    // Every wait of the connection, the name's lookup among them, looks at the request
    // several times a second.
    std::ignore = worker_.stop();
}

void HeadOfficeProbe::start(const HeadOfficeSettings& settings)
{
    if (running_)
        return;
    running_ = true;
    worker_.post([this, settings](PgConnection& connection) {
        const QString why = probe(connection, settings, PgWorker::interruption());
        // An ending probe takes no answer: it may be going.
        if (PgWorker::interrupted())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                running_ = false;
                emit finished(why);
            },
            Qt::QueuedConnection);
    });
}

QString HeadOfficeProbe::probe(PgConnection& connection, const HeadOfficeSettings& settings,
                               const PgConnection::Interrupted& interrupted)
{
    QString why;
    if (!connection.connect(settings.conninfo(), Patience, interrupted))
        why = connection.error();
    else
        why = HeadOfficeSchema::check(connection, Patience, interrupted);
    connection.close();
    return why;
}

} // namespace quorvel
