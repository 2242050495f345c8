#include "app/Counter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTranslator>

int main(int argc, char* argv[])
{
    // The icons live in the app library, whose resources a static link does not register.
    Q_INIT_RESOURCE(icons);
    QApplication application(argc, argv);
    QTranslator qtTexts;
    quorvel::Counter::prepareApplication(qtTexts);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("程序目录"),
                                       QStringLiteral("DIR"));
    parser.addOption(dirOption);
    parser.process(application);
    const QString programDir = QDir::cleanPath(
        QDir(parser.isSet(dirOption) ? parser.value(dirOption) : QApplication::applicationDirPath())
            .absolutePath());

    quorvel::Counter counter(programDir, quorvel::BuildSettings::current());
    // A copy that may not run on the directory has said why and ends at once.
    if (!counter.start())
        return 1;
    return QApplication::exec();
}
