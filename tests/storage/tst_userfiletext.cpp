/*
 * Tests UserFileText, which holds the GBK bytes of a deciphered user file and reads and edits its
 * sections in place. Each table writes its texts as QStrings, builds the object from their GBK
 * bytes, then compares the results or the bytes that remain. Lines end only at CR LF. For a
 * lookup, a header is a line that starts with [ and ends with ]; names match ignoring the case of
 * single-byte Latin letters, and the first match wins. Keys match with their case and are trimmed
 * in the file. A GBK trail byte that equals an ASCII bracket or letter is never taken for one.
 */
#include "platform/Gbk.h"
#include "storage/UserFileText.h"

#include <QTest>

using namespace quorvel;
using namespace Qt::StringLiterals;

namespace {

// Tables are written as text and stored as GBK, as in the file.
QByteArray gbk(const QString& text)
{
    // An encoding failure becomes a marker, so a table row fails visibly instead of comparing
    // empty bytes.
    return Gbk::encode(text).value_or(QByteArrayLiteral("<not GBK>"));
}

// Characters whose GBK trail byte is an ASCII character (checked in the first test):
// 丄 = 81 41 ("A"), 乤 = 81 61 ("a"), 乚 = 81 5D ("]"), 乕 = 81 5B ("[").
const QString TrailUpperA = u"丄"_s;
const QString TrailLowerA = u"乤"_s;
const QString TrailClose = u"乚"_s;
const QString TrailOpen = u"乕"_s;

} // namespace

// Each *_data slot fills a table whose rows QFETCH hands to the slot of the same name.
class TestUserFileText : public QObject
{
    Q_OBJECT

private slots:
    // The tables below rely on these byte pairs, so they are checked against the encoder itself.
    void trailByteCharactersAreWhatTheTablesAssume()
    {
        QCOMPARE(gbk(TrailUpperA), QByteArray("\x81\x41"));
        QCOMPARE(gbk(TrailLowerA), QByteArray("\x81\x61"));
        QCOMPARE(gbk(TrailClose), QByteArray("\x81\x5d"));
        QCOMPARE(gbk(TrailOpen), QByteArray("\x81\x5b"));
    }

    void writeKeyValue_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("after");

        // Rows added through this lambda all expect the write to succeed.
        auto row = [](const char* name, const QString& before, const QString& section,
                      const QString& key, const QString& value, const QString& after) {
            QTest::newRow(name) << before << section << key << value << true << after;
        };
        // Only the text after = changes; the key and its blanks before = stay, and the blank after
        // = is dropped: " old" becomes "new".
        row("replaced in place, text before = kept with its blanks",
            u"[甲]\r\n  口令 \t= old\r\n其他=1\r\n"_s, u"甲"_s, u"口令"_s, u"new"_s,
            u"[甲]\r\n  口令 \t=new\r\n其他=1\r\n"_s);
        row("only the first matching key replaced, blank lines stay",
            u"\r\n注释\r\n[a]\r\n\r\nk=1\r\nk=2\r\n\r\n[b]\r\nk=3\r\n"_s, u"a"_s, u"k"_s, u"9"_s,
            u"\r\n注释\r\n[a]\r\n\r\nk=9\r\nk=2\r\n\r\n[b]\r\nk=3\r\n"_s);
        // The new line goes after the section's blank line, directly in front of the next header.
        row("new key right in front of the next header", u"[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n"_s,
            u"a"_s, u"k"_s, u"v"_s, u"[a]\r\nx=1\r\n\r\nk=v\r\n[b]\r\ny=2\r\n"_s);
        row("new key at the very end of the last section", u"[a]\r\nx=1\r\n[b]\r\ny=2\r\n\r\n"_s,
            u"b"_s, u"k"_s, u"v"_s, u"[a]\r\nx=1\r\n[b]\r\ny=2\r\n\r\nk=v\r\n"_s);
        row("missing section appended", u"[a]\r\nx=1\r\n"_s, u"b"_s, u"k"_s, u"v"_s,
            u"[a]\r\nx=1\r\n[b]\r\nk=v\r\n"_s);
        row("empty text", QString(), u"a"_s, u"k"_s, u"v"_s, u"[a]\r\nk=v\r\n"_s);
        // "admin" finds "[Admin]"; "[ADMIN]", which also matches, is left alone.
        row("Latin case ignored in headers, the first one wins",
            u"[Admin]\r\nk=1\r\n[ADMIN]\r\nk=2\r\n"_s, u"admin"_s, u"k"_s, u"3"_s,
            u"[Admin]\r\nk=3\r\n[ADMIN]\r\nk=2\r\n"_s);
        // " [a]" is not found as a header, so a fresh [a] section is appended.
        row("header with a blank before [ is never found", u" [a]\r\nk=1\r\n"_s, u"a"_s, u"k"_s,
            u"2"_s, u" [a]\r\nk=1\r\n[a]\r\nk=2\r\n"_s);
        row("header with a blank after ] is never found", u"[a]\t\r\nk=1\r\n"_s, u"a"_s, u"k"_s,
            u"2"_s, u"[a]\t\r\nk=1\r\n[a]\r\nk=2\r\n"_s);
        // An indented header is not found by a lookup but still ends the section before it, so k=v
        // lands above "  [b]".
        row("an indented header still ends the section", u"[a]\r\nx=1\r\n  [b]\r\n"_s, u"a"_s,
            u"k"_s, u"v"_s, u"[a]\r\nx=1\r\nk=v\r\n  [b]\r\n"_s);
        row("keys compare with their case", u"[a]\r\nK=1\r\n"_s, u"a"_s, u"k"_s, u"2"_s,
            u"[a]\r\nK=1\r\nk=2\r\n"_s);
        row("key in the file found through its blanks", u"[a]\r\n\tk  =1\r\n"_s, u"a"_s, u"k"_s,
            u"2"_s, u"[a]\r\n\tk  =2\r\n"_s);
        row("key line without a value replaced", u"[a]\r\nk=\r\n"_s, u"a"_s, u"k"_s, u"v"_s,
            u"[a]\r\nk=v\r\n"_s);
        row("value kept with its blanks and =", QString(), u"a"_s, u"k"_s, u" x=y "_s,
            u"[a]\r\nk= x=y \r\n"_s);
        row("lines before the first header belong to no section", u"k=1\r\n[a]\r\n"_s, u"a"_s,
            u"k"_s, u"2"_s, u"k=1\r\n[a]\r\nk=2\r\n"_s);
        row("the next section's key is not this one's", u"[a]\r\n[b]\r\nk=1\r\n"_s, u"a"_s, u"k"_s,
            u"2"_s, u"[a]\r\nk=2\r\n[b]\r\nk=1\r\n"_s);
        // The missing CR LF is added to the last line before the new one is written.
        row("last line without CR LF, key added", u"[a]\r\nx=1"_s, u"a"_s, u"k"_s, u"v"_s,
            u"[a]\r\nx=1\r\nk=v\r\n"_s);
        row("last line without CR LF, key replaced", u"[a]\r\nk=1"_s, u"a"_s, u"k"_s, u"2"_s,
            u"[a]\r\nk=2\r\n"_s);
        row("last line without CR LF, section appended", u"[a]"_s, u"b"_s, u"k"_s, u"v"_s,
            u"[a]\r\n[b]\r\nk=v\r\n"_s);
        // 丄 and 乤 differ only in a trail byte, 0x41 against 0x61; folding that byte would merge
        // them, so they stay separate sections.
        row("names differing in a trail byte's letter case are different sections",
            u"[丄]\r\nk=1\r\n"_s, TrailLowerA, u"k"_s, u"2"_s, u"[丄]\r\nk=1\r\n[乤]\r\nk=2\r\n"_s);
        // The single-byte "a" folds to "A" while the double-byte 丄 is compared as it is.
        row("Latin letters beside Chinese still fold", u"[丄a]\r\nk=1\r\n"_s, u"丄A"_s, u"k"_s,
            u"2"_s, u"[丄a]\r\nk=2\r\n"_s);
        // "[乚" ends in the trail byte 0x5D, not in ], so it is no header, section a runs past it
        // and k=v goes after it.
        row("a trail byte ] does not make a header", u"[a]\r\nx=1\r\n[乚\r\n"_s, u"a"_s, u"k"_s,
            u"v"_s, u"[a]\r\nx=1\r\n[乚\r\nk=v\r\n"_s);
        row("name ending in a trail byte ]", u"[乚]\r\nk=1\r\n"_s, TrailClose, u"k"_s, u"2"_s,
            u"[乚]\r\nk=2\r\n"_s);
        row("name holding a trail byte [", QString(), TrailOpen, u"k"_s, u"v"_s,
            u"[乕]\r\nk=v\r\n"_s);

        // Each refused row starts and ends with the same text, so a refusal must leave every byte
        // as it was.
        auto refused = [](const char* name, const QString& section, const QString& key,
                          const QString& value) {
            const QString text = u"[a]\r\nk=1\r\n"_s;
            QTest::newRow(name) << text << section << key << value << false << text;
        };
        refused("empty value", u"a"_s, u"k"_s, QString());
        refused("blank value", u"a"_s, u"k"_s, u" \t "_s);
        refused("blank key", u"a"_s, u"  "_s, u"v"_s);
        refused("empty section", QString(), u"k"_s, u"v"_s);
        refused("section holding [", u"a[b"_s, u"k"_s, u"v"_s);
        refused("section holding ]", u"a]b"_s, u"k"_s, u"v"_s);
        refused("section holding CR", u"a\rb"_s, u"k"_s, u"v"_s);
        refused("section holding LF", u"a\nb"_s, u"k"_s, u"v"_s);
        refused("section with a blank at its start", u" a"_s, u"k"_s, u"v"_s);
        refused("key holding CR", u"a"_s, u"k\r"_s, u"v"_s);
        refused("key holding LF", u"a"_s, u"k\nj"_s, u"v"_s);
        refused("key holding =", u"a"_s, u"k=j"_s, u"v"_s);
        refused("key with a blank at its end", u"a"_s, u"k "_s, u"v"_s);
        refused("value holding CR LF", u"a"_s, u"k"_s, u"1\r\n[b]"_s);
        refused("value holding LF", u"a"_s, u"k"_s, u"1\n"_s);
        // Written out, the line would be "[x=y]", which reads as a header.
        refused("key line that reads as a header", u"a"_s, u"[x"_s, u"y]"_s);
        // Characters GBK cannot encode are refused in any of the three parts.
        refused("section GBK cannot hold", u"网吧😀"_s, u"k"_s, u"v"_s);
        refused("key GBK cannot hold", u"a"_s, u"한"_s, u"v"_s);
        refused("value GBK cannot hold", u"a"_s, u"k"_s, u"😀"_s);
    }
    void writeKeyValue()
    {
        QFETCH(QString, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, written);
        QFETCH(QString, after);

        // After a successful write, keyValue must read back exactly the value written.
        UserFileText text(gbk(before));
        QCOMPARE(text.writeKeyValue(section, key, value), written);
        QCOMPARE(text.bytes(), gbk(after));
        if (written)
            QCOMPARE(text.keyValue(section, key), std::optional<QString>(value));
    }

    void keyValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("value");

        // An empty optional stands for "not found".
        const std::optional<QString> missing;
        auto row = [](const char* name, const QString& text, const QString& section,
                      const QString& key, const std::optional<QString>& value) {
            QTest::newRow(name) << text << section << key << value;
        };
        row("value holding = reads whole", u"[a]\r\nk=x=y=\r\n"_s, u"a"_s, u"k"_s, u"x=y="_s);
        row("value not trimmed", u"[a]\r\nk= v \r\n"_s, u"a"_s, u"k"_s, u" v "_s);
        // A value of only blanks reads as missing, matching the refusal of blank values on write.
        row("blank value is missing", u"[a]\r\nk= \t\r\n"_s, u"a"_s, u"k"_s, missing);
        // The first k line decides: its empty value makes the key missing, and k=2 is never
        // reached.
        row("the first matching line decides, even blank", u"[a]\r\nk=\r\nk=2\r\n"_s, u"a"_s,
            u"k"_s, missing);
        row("header found without regard to Latin case, first wins",
            u"[ABC]\r\nk=1\r\n[abc]\r\nk=2\r\n"_s, u"aBc"_s, u"k"_s, u"1"_s);
        row("header with a blank before [ never found", u" [a]\r\nk=1\r\n"_s, u"a"_s, u"k"_s,
            missing);
        row("key compared with its case", u"[a]\r\nK=1\r\n"_s, u"a"_s, u"k"_s, missing);
        row("key of the next section", u"[a]\r\n[b]\r\nk=1\r\n"_s, u"a"_s, u"k"_s, missing);
        // The wanted name is not trimmed: " a" does not find "[a]", yet it does find "[ a]" in the
        // next row.
        row("wanted section not trimmed", u"[a]\r\nk=1\r\n"_s, u" a"_s, u"k"_s, missing);
        row("header with blanks inside found as written", u"[ a]\r\nk=1\r\n"_s, u" a"_s, u"k"_s,
            u"1"_s);
        row("key in the file trimmed", u"[a]\r\n k\t=1\r\n"_s, u"a"_s, u"k"_s, u"1"_s);
        row("wanted key not trimmed", u"[a]\r\n k\t=1\r\n"_s, u"a"_s, u" k"_s, missing);
        row("trail byte letter case: other name", u"[丄]\r\nk=1\r\n"_s, TrailLowerA, u"k"_s,
            missing);
        row("trail byte letter case: same name", u"[丄]\r\nk=1\r\n"_s, TrailUpperA, u"k"_s, u"1"_s);
        row("lines before the first header", u"k=1\r\n[a]\r\n"_s, u"a"_s, u"k"_s, missing);
        row("last line without CR LF", u"[a]\r\nk=1"_s, u"a"_s, u"k"_s, u"1"_s);
        // Without a CR before it, the LF does not end the line, so "[a]\nk=1" is one line that is
        // no header.
        row("lone LF is not a line end", u"[a]\nk=1\r\n"_s, u"a"_s, u"k"_s, missing);
        // A name GBK cannot hold finds nothing rather than failing.
        row("section GBK cannot hold", u"[a]\r\nk=1\r\n"_s, u"😀"_s, u"k"_s, missing);
    }
    void keyValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, value);
        QCOMPARE(UserFileText(gbk(text)).keyValue(section, key), value);
    }

    void sectionNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // Listing is looser than lookup: blanks around a header are allowed here, though " [a]" is
        // never found by keyValue.
        QTest::newRow("case variants listed as written")
            << u"[a]\r\n[A]\r\n"_s << QStringList{u"a"_s, u"A"_s};
        QTest::newRow("blanks around headers removed")
            << u" [a] \r\n\t[b]\r\n"_s << QStringList{u"a"_s, u"b"_s};
        // Every bracket is removed and the rest trimmed, so "[a]b]" lists as "ab" and "[[a]]" as
        // "a".
        QTest::newRow("every bracket removed, then trimmed")
            << u"[[a]]\r\n[a]b]\r\n[ x ]\r\n"_s << QStringList{u"a"_s, u"ab"_s, u"x"_s};
        QTest::newRow("trail byte brackets kept")
            << u"[乚]\r\n[乕]\r\n"_s << QStringList{TrailClose, TrailOpen};
        // Not one header here: "a]" and "x=[c]" do not start with [, "[b" has no ], and "[乚" ends
        // in a trail byte.
        QTest::newRow("no headers") << u"a]\r\n[b\r\nx=[c]\r\n[乚\r\n注释\r\n"_s << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("accounts") << u"[分类信息]\r\n管理员=真\r\n[超级管理员]\r\n口令=x"_s
                                  << QStringList{u"分类信息"_s, u"超级管理员"_s};
    }
    void sectionNames()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QCOMPARE(UserFileText(gbk(text)).sectionNames(), names);
    }

    void sectionKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("keys");
        // " k " is trimmed to k, lines with no = are skipped, "=x" yields an empty key, and the
        // repeated k is listed twice.
        const QString text = u"[a]\r\n k =1\r\nno equals\r\n\r\n=x\r\nk=2\r\n[b]\r\nz=1\r\n"_s;
        QTest::newRow("every line with =, in order")
            << text << u"a"_s << QStringList{u"k"_s, QString(), u"k"_s};
        QTest::newRow("missing section") << text << u"c"_s << QStringList();
        QTest::newRow("first of case variants")
            << u"[A]\r\nx=1\r\n[a]\r\ny=1\r\n"_s << u"a"_s << QStringList{u"x"_s};
        QTest::newRow("categories") << u"[分类信息]\r\n管理员=真\r\n网管=假\r\n"_s << u"分类信息"_s
                                    << QStringList{u"管理员"_s, u"网管"_s};
    }
    void sectionKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, section);
        QFETCH(QStringList, keys);
        QCOMPARE(UserFileText(gbk(text)).sectionKeys(section), keys);
    }

    void deleteSection_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("after");
        // A section is removed from its header up to the next header, blank and comment lines
        // included.
        QTest::newRow("missing section")
            << u"[a]\r\nx=1\r\n"_s << u"b"_s << false << u"[a]\r\nx=1\r\n"_s;
        QTest::newRow("last section, to the end")
            << u"[a]\r\nx=1\r\n[b]\r\ny=2\r\n\r\n"_s << u"b"_s << true << u"[a]\r\nx=1\r\n"_s;
        QTest::newRow("middle section with its blank lines")
            << u"[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n\r\n注释\r\n[c]\r\nz=3\r\n"_s << u"b"_s << true
            << u"[a]\r\nx=1\r\n\r\n[c]\r\nz=3\r\n"_s;
        // The k=0 line belongs to no section, so deleting [a] keeps it.
        QTest::newRow("lines before the first header stay")
            << u"k=0\r\n[a]\r\nx=1\r\n[b]\r\n"_s << u"a"_s << true << u"k=0\r\n[b]\r\n"_s;
        // Only the first header that matches without regard to case is removed; "[a]" stays.
        QTest::newRow("first of case variants")
            << u"[A]\r\n1=1\r\n[a]\r\n2=2\r\n"_s << u"a"_s << true << u"[a]\r\n2=2\r\n"_s;
        QTest::newRow("header with a blank before [")
            << u" [a]\r\nx=1\r\n"_s << u"a"_s << false << u" [a]\r\nx=1\r\n"_s;
        QTest::newRow("trail byte letter case")
            << u"[丄]\r\nx=1\r\n"_s << TrailLowerA << false << u"[丄]\r\nx=1\r\n"_s;
        QTest::newRow("last line without CR LF")
            << u"[a]\r\nx=1\r\n[b]\r\ny=2"_s << u"b"_s << true << u"[a]\r\nx=1\r\n"_s;
        // Deleting the only section leaves empty text.
        QTest::newRow("only section") << u"[a]\r\nx=1"_s << u"a"_s << true << QString();
    }
    void deleteSection()
    {
        QFETCH(QString, before);
        QFETCH(QString, section);
        QFETCH(bool, deleted);
        QFETCH(QString, after);
        UserFileText text(gbk(before));
        QCOMPARE(text.deleteSection(section), deleted);
        QCOMPARE(text.bytes(), gbk(after));
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the .moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestUserFileText)
#include "tst_userfiletext.moc"
