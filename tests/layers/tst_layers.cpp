// Reads every #include "…" under src/ and fails, naming file and line, when a file
// includes one of a library above it or beside it, or a header private to another library.
// Which library a file belongs to comes from the build itself (the sources each library
// target lists), so that the two platform libraries sharing src/platform/ are told apart.
// Above storage nothing moves a record cursor or names a field either: the typed stores
// are the way to the databases. Some outside libraries' headers are for some libraries
// only: the PostgreSQL client and OpenSSL for the platform core, SQLite for storage, Qt
// Widgets for the libraries that may show a window.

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
    QStringLiteral("storage/GroupSums.h"),        QStringLiteral("storage/PreparedDatabaseKeys.h"),
    QStringLiteral("storage/RecordConnection.h"), QStringLiteral("storage/RecordDatabases.h"),
    QStringLiteral("storage/RecordRow.h"),        QStringLiteral("storage/RecordSqlite.h"),
    QStringLiteral("storage/RecordValues.h"),     QStringLiteral("storage/SqlTable.h"),
    QStringLiteral("storage/Statement.h"),
};

// Outside libraries that only some of ours may include: the C libraries of the server and
// of the cipher are wrapped once, in the platform core; the database engine is storage's,
// behind the typed stores; and what lies below the windows runs without one.
struct OutsideLibrary
{
    QString name;
    QRegularExpression headers; // matches the whole name between the brackets
    QStringList users;          // the only libraries that may include them
};

// Every header in Qt Widgets' include folder, as a pattern. The few there that only forward
// to Qt GUI, where their classes moved in Qt 6 (qaction.h, qshortcut.h, …), are Qt GUI's.
QString widgetsHeaders(const QString& folder)
{
    const QDir widgets(folder);
    const QDir gui(widgets.filePath(QStringLiteral("../QtGui")));
    QStringList names = {QStringLiteral("QtWidgets/.*")};
    for (const QString& name : widgets.entryList(QDir::Files))
        if (!gui.exists(name))
            names << QRegularExpression::escape(name);
    return names.join(u'|');
}

QList<OutsideLibrary> outsideLibraries()
{
    const auto rule = [](const char* name, const QString& headers,
                         std::initializer_list<const char*> users) {
        OutsideLibrary result{
            QString::fromLatin1(name), QRegularExpression(u"^(" + headers + u")$"), {}};
        for (const char* user : users)
            result.users << QString::fromLatin1(user);
        return result;
    };
    return {
        rule("libpq", QStringLiteral(R"(libpq[-/].*|pg_config.*\.h|postgres_ext\.h|postgresql/.*)"),
             {"quorvel_platform_core"}),
        rule("OpenSSL", QStringLiteral("openssl/.*"), {"quorvel_platform_core"}),
        rule("SQLite", QStringLiteral(R"(sqlite3(ext)?\.h|sqlcipher/.*)"), {"quorvel_storage"}),
        rule("Qt Widgets", widgetsHeaders(QStringLiteral(WIDGETS_HEADERS)),
             {"quorvel_platform_gui", "quorvel_sessions", "quorvel_operators", "quorvel_accounting",
              "quorvel_ui", "quorvel_app", "quorvel"}),
    };
}

// The record database facility's operations on records, as a call is written.
const QRegularExpression& recordCall()
{
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(RecordCount|ClearRecords|startBatch|readAllRecords|writeRecords|appendRecord|)re"
        R"re(runSql|readSql)\s*\()re"));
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

// Every source file under srcDir, sorted.
QStringList sourceFiles(const QString& srcDir)
{
    QStringList files;
    QDirIterator it(srcDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir::cleanPath(it.next());
    files.sort();
    return files;
}

// Every include under srcDir that the table does not allow, as "file:line: why".
QStringList faults(const QString& srcDir, const QHash<QString, QString>& owner)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));
    const QHash<QString, QSet<QString>> allowed = reachable();
    const QDir src(srcDir);
    QStringList result;
    for (const QString& path : sourceFiles(srcDir)) {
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
                const QRegularExpressionMatch call = recordCall().match(text);
                if (call.hasMatch())
                    result << QStringLiteral("%1:%2: %3 calls %4, a record database operation "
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

// Every include under srcDir of an outside library's header by a library that may not use
// it, as "file:line: why". The quoted form counts too: the compiler finds such a header by
// the same search.
QStringList outsideFaults(const QString& srcDir, const QHash<QString, QString>& owner)
{
    // Not a raw string: moc misreads this one as raw and then finds no class in the file.
    static const QRegularExpression include(
        QStringLiteral("^\\s*#\\s*include\\s*(<[^>]+>|\"[^\"]+\")"));
    const QList<OutsideLibrary> rules = outsideLibraries();
    const QDir src(srcDir);
    QStringList result;
    for (const QString& path : sourceFiles(srcDir)) {
        const QString library = owner.value(path);
        QFile file(path);
        if (library.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue; // faults() names it
        int line = 0;
        while (!file.atEnd()) {
            ++line;
            const QRegularExpressionMatch match = include.match(QString::fromUtf8(file.readLine()));
            if (!match.hasMatch())
                continue;
            const QString written = match.captured(1);
            const QString header = written.mid(1, written.size() - 2);
            for (const OutsideLibrary& outside : rules)
                if (outside.headers.match(header).hasMatch() && !outside.users.contains(library))
                    result << QStringLiteral(
                                  "%1:%2: %3 includes %4 of %5, which only %6 may include")
                                  .arg(src.relativeFilePath(path))
                                  .arg(line)
                                  .arg(library, written, outside.name,
                                       outside.users.join(QStringLiteral(", ")));
        }
    }
    return result;
}

// Each fault in full, a line of its own: the message of a failure is cut at a thousand
// characters.
void warnEach(const QStringList& found)
{
    for (const QString& fault : found)
        qWarning("%s", qPrintable(fault));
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
        warnEach(found);
        QVERIFY2(found.isEmpty(), "the includes and calls above break the layers");
    }

    void outsideLibrariesStayInTheirLayers()
    {
        QVERIFY2(QFileInfo::exists(QStringLiteral(WIDGETS_HEADERS "/QWidget")),
                 "Qt Widgets' headers are not in \"" WIDGETS_HEADERS "\"");
        const QStringList found = outsideFaults(QStringLiteral(SOURCE_DIR "/src"),
                                                owners(QStringLiteral(LIBRARY_SOURCES)));
        warnEach(found);
        QVERIFY2(found.isEmpty(), "the includes above are of outside libraries out of place");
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
             "#include \"storage/RecordDatabases.h\"\nvoid f() { d.ClearRecords(a); }\n"},
            {QStringLiteral("accounting/List.cpp"),
             "#include \"storage/RecordDatabases.h\"\n\nvoid f() { d.startBatch (a); }\n"},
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
                                             "startBatch, a record database operation private "
                                             "to quorvel_storage"),
                              QStringLiteral("sessions/Row.cpp:2: quorvel_sessions includes "
                                             "\"operators/Check.h\" of quorvel_operators, which "
                                             "is not below it"),
                              QStringLiteral("storage/File.cpp:3: quorvel_storage includes "
                                             "\"sessions/Row.h\" of quorvel_sessions, which is "
                                             "not below it")}));
    }

    // The outside libraries' check itself: each library beside the headers it may include
    // and one or two it may not, written the ways a header can be named.
    void catchesOutsideHeadersOutOfPlace()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        struct Source
        {
            const char* path;
            const char* library;
            QByteArray text;
        };
        const QList<Source> tree = {
            {"platform/PgConnection.cpp", "quorvel_platform_core",
             "#include <libpq-fe.h>\n#include <openssl/crypto.h>\n#include <QString>\n"
             "#include <qwidget.h>\n"},
            {"platform/QtMessages.cpp", "quorvel_platform_gui",
             "#include <QMessageBox>\n#include <pg_config.h>\n"},
            {"storage/Ledger.cpp", "quorvel_storage",
             "#include <sqlite3.h>\n#include <QWidget>\n  #  include <openssl/evp.h>\n"},
            {"headoffice/Sender.cpp", "quorvel_headoffice",
             "#include \"storage/Ledger.h\"\n#include <sqlcipher/sqlite3.h>\n"
             "#include \"QtWidgets/QLabel\"\n"},
            {"sessions/Dialog.cpp", "quorvel_sessions",
             "#include <QtWidgets>\n#include <QDialog>\n#include <sqlite3ext.h>\n"},
            {"app/MainWindow.cpp", "quorvel_app", "#include <QMainWindow>\n"},
        };
        QHash<QString, QString> owner;
        for (const Source& source : tree) {
            const QString name = QString::fromLatin1(source.path);
            QVERIFY(root.mkpath(QFileInfo(name).path()));
            QFile file(root.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(source.text), source.text.size());
            owner.insert(QDir::cleanPath(root.filePath(name)), QString::fromLatin1(source.library));
        }
        const QString windows = QStringLiteral(
            "quorvel_platform_gui, quorvel_sessions, quorvel_operators, quorvel_accounting, "
            "quorvel_ui, quorvel_app, quorvel");
        QCOMPARE(outsideFaults(dir.path(), owner),
                 QStringList({QStringLiteral("headoffice/Sender.cpp:2: quorvel_headoffice includes "
                                             "<sqlcipher/sqlite3.h> of SQLite, which only "
                                             "quorvel_storage may include"),
                              QStringLiteral("headoffice/Sender.cpp:3: quorvel_headoffice includes "
                                             "\"QtWidgets/QLabel\" of Qt Widgets, which only ") +
                                  windows + QStringLiteral(" may include"),
                              QStringLiteral("platform/PgConnection.cpp:4: quorvel_platform_core "
                                             "includes <qwidget.h> of Qt Widgets, which only ") +
                                  windows + QStringLiteral(" may include"),
                              QStringLiteral("platform/QtMessages.cpp:2: quorvel_platform_gui "
                                             "includes <pg_config.h> of libpq, which only "
                                             "quorvel_platform_core may include"),
                              QStringLiteral("sessions/Dialog.cpp:3: quorvel_sessions includes "
                                             "<sqlite3ext.h> of SQLite, which only "
                                             "quorvel_storage may include"),
                              QStringLiteral("storage/Ledger.cpp:2: quorvel_storage includes "
                                             "<QWidget> of Qt Widgets, which only ") +
                                  windows + QStringLiteral(" may include"),
                              QStringLiteral("storage/Ledger.cpp:3: quorvel_storage includes "
                                             "<openssl/evp.h> of OpenSSL, which only "
                                             "quorvel_platform_core may include")}));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
