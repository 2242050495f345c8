#include "app/Counter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[])
{
    // The icons live in the app library, whose resources a static link does not register.
    Q_INIT_RESOURCE(icons);
    QApplication application(argc, argv);
    // A plain CJK face: without it fontconfig may pick a calligraphic one for the Chinese.
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    QApplication::setApplicationName(QStringLiteral("Quorvel网吧计时"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvel.png")));

    // Qt's own Chinese texts, so that standard buttons read 确定, 取消, 是, 否.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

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
    counter.start();
    return QApplication::exec();
}
