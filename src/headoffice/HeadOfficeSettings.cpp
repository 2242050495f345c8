#include "HeadOfficeSettings.h"

#include "platform/Gbk.h"
#include "platform/PgConnectionOptions.h"
#include "storage/SettingsFile.h"

namespace quorvel {

std::optional<HeadOfficeSettings> HeadOfficeSettings::read(const SettingsFile& file)
{
    // A missing section reads as two empty keys.
    const QList<QString> values =
        file.readSettings({{section(), branchKey()}, {section(), connectionKey()}});
    // A section emptied in the settings dialog is a café that left its chain.
    if (values[0].trimmed().isEmpty() && values[1].trimmed().isEmpty())
        return std::nullopt;
    return HeadOfficeSettings{values[0].trimmed(), values[1].trimmed()};
}

QString HeadOfficeSettings::problem() const
{
    if (QString why = branchProblem(); !why.isEmpty())
        return why;
    return connectionProblem();
}

QString HeadOfficeSettings::branchProblem() const
{
    if (branch.isEmpty())
        return QStringLiteral("没有填写分店名称。");
    const std::optional<QByteArray> gbk = Gbk::encode(branch);
    if (!gbk)
        return QStringLiteral("分店名称中有不能保存的字符。");
    if (gbk->size() > LongestBranch)
        return QStringLiteral("分店名称太长：最多%1个字节（%2个汉字）。")
            .arg(LongestBranch)
            .arg(LongestBranch / 2);
    return {};
}

QString HeadOfficeSettings::connectionProblem() const
{
    if (connection.isEmpty())
        return QStringLiteral("没有填写连接字符串。");
    const PgConnectionOptions options = PgConnectionOptions::parse(connection.toUtf8());
    if (!options.valid())
        return QStringLiteral("连接字符串有误：%1").arg(options.error());
    if (options.has("password"))
        return QStringLiteral("连接字符串里不能写口令。口令请写在运行本程序的用户的 ~/.pgpass "
                              "文件（权限 0600）或连接服务文件里。");
    return {};
}

PgConnectParameters HeadOfficeSettings::conninfo() const
{
    const PgConnectionOptions options = PgConnectionOptions::parse(connection.toUtf8());
    const bool sslModeChosen = options.choosesSslMode();
    QList<std::pair<QByteArray, QByteArray>> defaults;
    if (!sslModeChosen && !options.usesUnixSocket())
        defaults.append(std::pair<QByteArray, QByteArray>("sslmode", "verify-full"));
    // A server that never answers must not hold a connection attempt for long.
    defaults.append(std::pair<QByteArray, QByteArray>("connect_timeout", "10"));
    defaults.append(std::pair<QByteArray, QByteArray>("application_name", "quorvel"));
    defaults.append(std::pair<QByteArray, QByteArray>("client_encoding",
                                                      "UTF8")); // every text we send is UTF-8
    PgConnectParameters parameters = options.parameters(defaults);
    // Should libpq still reach a server over TCP where the reading above saw a socket, the
    // connection is dropped rather than used in the clear.
    parameters.tlsRequired = !sslModeChosen;
    return parameters;
}

} // namespace quorvel
