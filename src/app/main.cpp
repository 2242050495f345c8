#include "app/CommandLine.h"
#include "app/Counter.h"
#include "app/DataDirectoryStart.h"
#include "platform/KeyFileSecretStore.h"
#include "platform/KeychainSecretStore.h"
#include "platform/LocalTimeZone.h"
#include "platform/QtChineseTexts.h"
#include "platform/QtMessages.h"

#include <QApplication>
#include <QStandardPaths>
#include <cstdio>

int main(int argc, char* argv[])
{
    // Read before the application object, which needs a display: "--help" and "--version"
    // answer on a terminal without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const quorvel::CommandLine commandLine = quorvel::CommandLine::parse(arguments);
    if (commandLine.action != quorvel::CommandLine::Action::Run) {
        std::FILE* out =
            commandLine.action == quorvel::CommandLine::Action::Refuse ? stderr : stdout;
        std::fputs(commandLine.text.toLocal8Bit().constData(), out);
        return commandLine.exitCode();
    }

    quorvel::ReadLocalTimeZoneOnce();
    // The icons live in the app library, whose resources a static link does not register.
    Q_INIT_RESOURCE(icons);
    QApplication application(argc, argv);
    // Qt's own windows in Chinese, as the program's are.
    const quorvel::QtChineseTexts qtTexts;
    quorvel::Counter::prepareApplication();

    // The user's data directory under the program's short name, ~/.local/share/Quorvel:
    // the application's own name is its Chinese title, which the windows show.
    const QString userDataDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/Quorvel");
    const quorvel::ProgramPlaces places =
        quorvel::ProgramPlaces::choose(QApplication::applicationDirPath(), commandLine.dir,
                                       userDataDir, QStringLiteral(QUORVEL_SHARED_DIR_FROM_BIN));
    quorvel::QtMessages messages;
    quorvel::DataDirectoryStart dataDirectory(places, messages);
    if (!dataDirectory.prepare())
        return 1;

    // The data folder's pass phrase is kept in the desktop's secret store, or, where none
    // answers, in a file that only this account can read.
    quorvel::KeychainSecretStore desktopStore;
    quorvel::KeyFileSecretStore keyFile(quorvel::KeyFileSecretStore::defaultFolder());
    quorvel::Counter counter(places, quorvel::BuildSettings::current(),
                             quorvel::PassPhraseKeepers{desktopStore, keyFile});
    // A copy that may not run on the directory has said why and ends at once.
    if (!counter.start())
        return 1;
    dataDirectory.tellWhereDataLives();
    return QApplication::exec();
}
