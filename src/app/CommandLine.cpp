#include "CommandLine.h"

#include "ui/ProgramVersion.h"

#include <QCommandLineParser>

namespace quorvel {
namespace {

// The unknown option `name` as it was typed ("-platform", "--fast=1" as "--fast").
QString asTyped(const QStringList& arguments, const QString& name)
{
    for (const QString& argument : arguments) {
        const QString option = argument.section(u'=', 0, 0);
        if (option == u'-' + name || option == QStringLiteral("--") + name)
            return option;
    }
    return QStringLiteral("--") + name;
}

} // namespace

QString CommandLine::usage()
{
    // Written here rather than by the parser, whose texts are English and need an
    // application object.
    return QStringLiteral(
        "用法：quorvel [选项]\n"
        "Quorvel网吧计时：网吧的计时收费程序。\n"
        "\n"
        "选项：\n"
        "  -h, --help       显示这段说明，然后结束\n"
        "  -v, --version    显示版本，然后结束\n"
        "  --dir <DIR>      把数据和程序的其他文件都放在文件夹 DIR 中（便携方式）\n"
        "\n"
        "不带 --dir 时，可执行文件所在的文件夹中有 mine.ini 就用这个文件夹，\n"
        "否则数据放在用户的数据文件夹 ~/.local/share/Quorvel/ 中。\n");
}

CommandLine CommandLine::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    // "-dir" is a mistake for "--dir", not the letters d, i and r.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption dir(QStringLiteral("dir"), QString(), QStringLiteral("DIR"));
    parser.addOptions({help, version, dir});

    const auto refuse = [](const QString& what) {
        return CommandLine{Action::Refuse, QString(), what + u'\n' + u'\n' + usage()};
    };
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(QStringLiteral("未知的选项：") +
                          asTyped(arguments, unknown.constFirst()));
        // The only other way to fail: an option without its value.
        return refuse(QStringLiteral("选项 --dir 后面要写一个文件夹。"));
    }
    if (parser.isSet(help))
        return CommandLine{Action::ShowHelp, QString(), usage()};
    if (parser.isSet(version))
        return CommandLine{Action::ShowVersion, QString(),
                           QStringLiteral("Quorvel ") + ProgramVersion() + u'\n'};
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("多余的参数：") + parser.positionalArguments().constFirst());
    if (parser.isSet(dir) && parser.value(dir).isEmpty())
        return refuse(QStringLiteral("选项 --dir 后面要写一个文件夹。"));
    return CommandLine{Action::Run, parser.value(dir), QString()};
}

} // namespace quorvel
