#include "DocumentOpener.h"

#include <QElapsedTimer>
#include <QProcess>

namespace quorvel {
namespace {

// Without a desktop, "xdg-open" shows a page in a browser that it waits for, so its status
// comes when the browser is closed, about the browser: after this long, the page was shown.
constexpr qint64 OpeningMs = 30000;

// What "xdg-open" means by its exit status (see its manual page).
QString reasonFor(int exitStatus)
{
    switch (exitStatus) {
    case 2:
        return QStringLiteral("文件不存在或不能读取");
    case 3:
        return QStringLiteral("系统中没有可以显示它的程序（例如浏览器）");
    default:
        return QStringLiteral("显示它的程序出错了（xdg-open 返回 %1）").arg(exitStatus);
    }
}

} // namespace

QtDocumentOpener::~QtDocumentOpener()
{
    for (QProcess* viewer : viewers_.findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        // Nobody is left to tell; ending "xdg-open" leaves the browser it started open.
        viewer->disconnect();
        viewer->kill();
        viewer->waitForFinished();
    }
}

void QtDocumentOpener::open(const QString& path, Failure failed)
{
    auto* viewer = new QProcess(&viewers_);
    // The browser inherits these: no pipe to this program, which may end before it.
    viewer->setStandardInputFile(QProcess::nullDevice());
    viewer->setStandardOutputFile(QProcess::nullDevice());
    viewer->setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer running;
    running.start();
    QObject::connect(viewer, &QProcess::errorOccurred, viewer,
                     [viewer, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         failed(QStringLiteral("系统中没有打开文件的程序 xdg-open"
                                               "（软件包 xdg-utils）"));
                         viewer->deleteLater();
                     });
    QObject::connect(viewer, &QProcess::finished, viewer,
                     [viewer, failed, running](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && exitCode != 0 &&
                             !running.hasExpired(OpeningMs))
                             failed(reasonFor(exitCode));
                         viewer->deleteLater();
                     });
    viewer->start(QStringLiteral("xdg-open"), {path});
}

} // namespace quorvel
