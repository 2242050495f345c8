// Reads every #include "…" under src/ and fails, naming file and line, when a file
// includes one of a library above it or beside it, or a header private to another library.
// Which library a file belongs to comes from the build itself (the sources each library
// target lists), so that the two platform libraries sharing src/platform/ are told apart.
// Above storage nothing moves a record cursor or names a field either: the typed stores
// are the way to the databases.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The allowed graph: each library and the libraries directly below it. What a library may
// include is its own files and, transitively, everything below it; nothing beside or above.
struct Layer
{
    const char* library;
    QList<const char*> below;
};
const QList<Layer> layers = {
    {"quorvel_platform_core", {}},
    {"quorvel_platform_gui", {"quorvel_platform_core"}},
    {"quorvel_storage", {"quorvel_platform_core"}},
    {"quorvel_headoffice", {"quorvel_storage"}},
    {"quorvel_sessions", {"quorvel_storage", "quorvel_platform_gui"}},
    {"quorvel_operators", {"quorvel_storage", "quorvel_platform_gui"}},
    {"quorvel_accounting", {"quorvel_headoffice", "quorvel_platform_gui"}},
    {"quorvel_ui", {"quorvel_headoffice", "quorvel_platform_gui"}},
    {"quorvel_app", {"quorvel_sessions", "quorvel_operators", "quorvel_accounting", "quorvel_ui"}},
    {"quorvel", {"quorvel_app"}},
};

// Headers only their own library includes: the record database facility behind the typed
// stores, with the schemas that name the fields.
const QStringList privateHeaders = {
    QStringLiteral("storage/DatabaseSchemas.h"),  QStringLiteral("storage/FieldDefinition.h"),
    QStringLiteral("storage/Pbkdf2HmacSha1.h"),   QStringLiteral("storage/PreparedDatabaseKeys.h"),
    QStringLiteral("storage/RecordConnection.h"), QStringLiteral("storage/RecordDatabases.h"),
    QStringLiteral("storage/RecordRow.h"),        QStringLiteral("storage/RecordSqlite.h"),
    QStringLiteral("storage/RecordValues.h"),
};

// The facility's operations on a record cursor, as a call is written.
const QRegularExpression& cursorCall()
{
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(SelectDatabase|GoFirstRecord|SkipRecords|AppendBlankRecord|ReadField|readText|)re"
        R"re(readNumber|readDateTime|WriteField|RecordCount|ClearRecords|startBatch|)re"
        R"re(readAllRecords|writeRecords|appendRecord)\s*\()re"));
    return call;
}

// Library name → every library it may include, itself among them.
QHash<QString, QSet<QString>> reachable()
{
    QHash<QString, QSet<QString>> result;
    for (const Layer& layer : layers) { // each row names only rows above it in the table
        QSet<QString>& set = result[QString::fromLatin1(layer.library)];
        set.insert(QString::fromLatin1(layer.library));
        for (const char* below : layer.below)
            set.unite(result.value(QString::fromLatin1(below)));
    }
    return result;
}

// Reads the list the build writes: per line, a library, its source folder and its sources,
// separated by tabs. Gives each file's absolute path → its library.
QHash<QString, QString> owners(const QString& listPath)
{
    QHash<QString, QString> result;
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return result;
    while (!file.atEnd()) {
        const QStringList fields =
            QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char('\t'));
        if (fields.size() < 2)
            continue;
        const QDir folder(fields[1]);
        for (qsizetype i = 2; i < fields.size(); ++i)
            result.insert(QDir::cleanPath(folder.absoluteFilePath(fields[i])), fields[0]);
    }
    return result;
}

// Every include under srcDir that the table does not allow, as "file:line: why".
QStringList faults(const QString& srcDir, const QHash<QString, QString>& owner)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    const QHash<QString, QSet<QString>> allowed = reachable();
    const QDir src(srcDir);
    QStringList result;
    QStringList files;
    QDirIterator it(srcDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir::cleanPath(it.next());
    files.sort();
    for (const QString& path : files) {
        const QString name = src.relativeFilePath(path);
        const QString library = owner.value(path);
        if (library.isEmpty()) {
            result << name + QStringLiteral(": built by no library the table knows");
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            result << name + QStringLiteral(": cannot be read");
            continue;
        }
        const bool beyondStorage =
            !allowed.value(QStringLiteral("quorvel_storage")).contains(library);
        int line = 0;
        while (!file.atEnd()) {
            ++line;
            const QString text = QString::fromUtf8(file.readLine());
            if (beyondStorage) {
                const QRegularExpressionMatch call = cursorCall().match(text);
                if (call.hasMatch())
                    result << QStringLiteral("%1:%2: %3 calls %4, a record cursor operation "
                                             "private to quorvel_storage")
                                  .arg(name)
                                  .arg(line)
                                  .arg(library, call.captured(1));
            }
            const QRegularExpressionMatch match = include.match(text);
            if (!match.hasMatch())
                continue;
            // As the compiler looks: beside the including file first, then from src/.
            const QString target = match.captured(1);
            QString included = QDir::cleanPath(QFileInfo(path).dir().filePath(target));
            if (!QFileInfo::exists(included))
                included = QDir::cleanPath(src.filePath(target));
            if (!QFileInfo::exists(included))
                continue; // generated by the build (forms, build settings): no layer of its own
            const QString includedLibrary = owner.value(included);
            if (includedLibrary != library &&
                privateHeaders.contains(src.relativeFilePath(included)))
                result << QStringLiteral("%1:%2: %3 includes \"%4\", which is private to %5")
                              .arg(name)
                              .arg(line)
                              .arg(library, target, includedLibrary);
            else if (!allowed.value(library).contains(includedLibrary))
                result << QStringLiteral("%1:%2: %3 includes \"%4\" of %5, which is not below it")
                              .arg(name)
                              .arg(line)
                              .arg(library, target,
                                   includedLibrary.isEmpty() ? QStringLiteral("no library")
                                                             : includedLibrary);
        }
    }
    return result;
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void includesFollowTheLayers()
    {
        const QHash<QString, QString> owner = owners(QStringLiteral(LIBRARY_SOURCES));
        for (const Layer& layer : layers)
            QVERIFY2(owner.values().contains(QString::fromLatin1(layer.library)), layer.library);
        const QStringList found = faults(QStringLiteral(SOURCE_DIR "/src"), owner);
        QVERIFY2(found.isEmpty(), qPrintable(u'\n' + found.join(u'\n')));
    }

    // The check itself: a small tree where storage reaches up into sessions, sessions
    // sideways into operators and accounting into storage's record cursor, beside includes
    // and calls that are allowed.
    void catchesIncludesUpAndSideways()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        const QHash<QString, QByteArray> tree = {
            {QStringLiteral("platform/Gbk.h"), "#pragma once\n"},
            {QStringLiteral("storage/File.h"), "#pragma once\n#include \"platform/Gbk.h\"\n"},
            {QStringLiteral("storage/File.cpp"),
             "#include \"File.h\"\n\n#include \"sessions/Row.h\"\n"},
            {QStringLiteral("sessions/Row.h"), "#pragma once\n#include \"storage/File.h\"\n"},
            {QStringLiteral("sessions/Row.cpp"),
             "#include \"Row.h\"\n  #  include \"operators/Check.h\"\n"},
            {QStringLiteral("operators/Check.h"), "#pragma once\n#include \"ui_Check.h\"\n"},
            {QStringLiteral("storage/RecordDatabases.h"), "#pragma once\n"},
            {QStringLiteral("storage/Ledger.cpp"),
             "#include \"storage/RecordDatabases.h\"\nvoid f() { d.SkipRecords(); }\n"},
            {QStringLiteral("accounting/List.cpp"),
             "#include \"storage/RecordDatabases.h\"\n\nvoid f() { d.SelectDatabase (a); }\n"},
        };
        QHash<QString, QString> owner;
        for (auto it = tree.begin(); it != tree.end(); ++it) {
            QVERIFY(root.mkpath(QFileInfo(it.key()).path()));
            QFile file(root.filePath(it.key()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(it.value()), it.value().size());
            const QString folder = QFileInfo(it.key()).path();
            owner.insert(QDir::cleanPath(root.filePath(it.key())),
                         folder == QStringLiteral("platform")
                             ? QStringLiteral("quorvel_platform_core")
                             : QStringLiteral("quorvel_") + folder);
        }
        QCOMPARE(faults(dir.path(), owner),
                 QStringList({QStringLiteral("accounting/List.cpp:1: quorvel_accounting includes "
                                             "\"storage/RecordDatabases.h\", which is private "
                                             "to quorvel_storage"),
                              QStringLiteral("accounting/List.cpp:3: quorvel_accounting calls "
                                             "SelectDatabase, a record cursor operation private "
                                             "to quorvel_storage"),
                              QStringLiteral("sessions/Row.cpp:2: quorvel_sessions includes "
                                             "\"operators/Check.h\" of quorvel_operators, which "
                                             "is not below it"),
                              QStringLiteral("storage/File.cpp:3: quorvel_storage includes "
                                             "\"sessions/Row.h\" of quorvel_sessions, which is "
                                             "not below it")}));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
