#pragma once

#include "platform/EncipheredFile.h"
#include "storage/UserFileText.h"
#include "storage/WriteTrouble.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quorvel {

// The operator file "system.dat": operator accounts and categories, enciphered under the
// pass phrase. Every routine reads the whole file, does its work in memory and, for an
// edit, writes the whole file back atomically; nothing of the content survives a call
// except the two lists below, which their users refresh explicitly.
//
// A file that exists but cannot be deciphered (another pass phrase, damage, truncation) is
// never overwritten: readers fail as for a missing file, writers return false.
//
// One object per process: the key is derived from the pass phrase once, on first use or
// ahead of it with prepareKey().
class UserFile
{
public:
    // `newFileLimits` are the key derivation's limits for a file this object creates; the
    // program keeps the standard ones, tests ask for the smallest to spare their time.
    UserFile(const QString& programDirectory, const QByteArray& passPhrase,
             KeyDerivationLimits newFileLimits = KeyDerivationLimits::standard());

    // Starts deriving the key of UserFilePath() on a worker thread (for a missing file, the
    // key of the file the first write will create), so that the first read finds it ready;
    // a read that comes sooner waits for it. `whenReady`, if given, is called once the
    // derivation has ended, on the worker thread, or at once when there is nothing to derive.
    void prepareKey(std::function<void()> whenReady = {});

    static QString fileName() { return QStringLiteral("system.dat"); }
    // The program directory + "/system.dat", doubled separators collapsed.
    [[nodiscard]] QString UserFilePath() const { return userFilePath_; }
    // Every "//" (left to right, without overlap) becomes "/", so that a directory given
    // with a trailing separator still yields one separator before the file name.
    [[nodiscard]] static QString normalizedPath(const QString& path);

    // The generic routines; each normalises the path it is given.

    // True when the file could be read; `keys` then holds the section's keys in file order
    // (empty when the section is missing). Otherwise `keys` is left unchanged.
    [[nodiscard]] bool ReadSectionKeys(const QString& path, const QString& section,
                                       QStringList& keys);
    // True when the file could be read; `names` then holds the names of all headers.
    // Otherwise `names` is left unchanged.
    [[nodiscard]] bool ReadSectionNames(const QString& path, QStringList& names);
    // The key's value, or `defaultValue` when the file, the section or the key is missing,
    // the file cannot be read or the value is blank.
    [[nodiscard]] QString ReadKeyValue(const QString& path, const QString& section,
                                       const QString& key, const QString& defaultValue = {});
    // True when the line was written. A missing file is created; a blank path, section, key
    // or value, or one that cannot be stored as written (see UserFileText), is refused
    // without touching the file.
    [[nodiscard]] bool WriteKeyValue(const QString& path, const QString& section,
                                     const QString& key, const QString& value);
    // True when the section was found and removed. A missing file stays missing.
    [[nodiscard]] bool DeleteSection(const QString& path, const QString& section);
    // True when the directory exists afterwards; missing levels are created.
    [[nodiscard]] static bool EnsureDirectoryPath(const QString& directory);

    // The account routines, on UserFilePath().

    static QString categorySection() { return QStringLiteral("分类信息"); }
    static QString passwordKey() { return QStringLiteral("口令"); }
    static QString categoryKey() { return QStringLiteral("所属分类"); }

    // Fills CategoryNameList with the keys of "分类信息"; false (list unchanged) when the
    // file cannot be read.
    [[nodiscard]] bool LoadCategories();
    // Fills OperatorNameList with the sections of the file, less the first "分类信息";
    // the number of operators (the list is left empty when the file cannot be read).
    [[nodiscard]] int LoadOperators();
    // Writes each category with its right into "分类信息", then each operator's digest and
    // category, in one rewrite of the file. The lists are parallel. A line refused for its
    // content (a blank value) is skipped and the others are still written. True only when
    // every line is stored: false when a line was skipped or the file could not be read or
    // written (then it keeps its bytes).
    [[nodiscard]] bool SeedDefaultAccounts(const QStringList& operatorNames,
                                           const QStringList& operatorDigests,
                                           const QStringList& operatorCategories,
                                           const QStringList& categoryNames,
                                           const QStringList& categoryRights);
    // The operator's stored password digest, empty when there is none.
    [[nodiscard]] QString ReadOperatorDigest(const QString& operatorName);
    // True when the digest was stored.
    [[nodiscard]] bool WriteOperatorDigest(const QString& operatorName, const QString& digest);
    // The digest, then the category, in one rewrite; a blank category is not written (the
    // operator then has none). True when the digest, and the category if one is given,
    // were stored; otherwise nothing is.
    [[nodiscard]] bool WriteOperatorAccount(const QString& operatorName, const QString& digest,
                                            const QString& category);
    // True when the operator's section was found and removed.
    [[nodiscard]] bool DeleteOperatorSection(const QString& operatorName);

    // Whether the file at `path` deciphers under our pass phrase and holds an operator:
    // what a restore must find in the file it is given.
    [[nodiscard]] bool holdsOperator(const QString& path);

    // What kept the last read or change of a file from it: Unreadable for a file that does
    // not decipher (another pass phrase, damage), None when it was read and written, or
    // refused only for its content. A write the system refused is Other: it says no more.
    [[nodiscard]] WriteTrouble lastTrouble() const { return lastTrouble_; }

    // The in-memory mirrors of the file, refreshed by LoadOperators and LoadCategories;
    // adding and deleting operators change OperatorNameList directly.
    QStringList OperatorNameList;
    QStringList CategoryNameList;

private:
    // The deciphered text, or nothing when the file is missing or cannot be read.
    [[nodiscard]] std::optional<UserFileText> readText(const QString& path);
    // Deciphers, applies `change` and writes the result back. A missing file starts empty
    // with a new salt when `createWhenMissing`; an unreadable one is never touched.
    [[nodiscard]] bool editText(const QString& path, bool createWhenMissing,
                                const std::function<bool(UserFileText&)>& change);

    // The trouble of a read that did not find the file readable.
    [[nodiscard]] static WriteTrouble troubleOf(EncipheredFile::Status status, const QString& path);

    EncipheredFile file_;
    QString userFilePath_;
    WriteTrouble lastTrouble_ = WriteTrouble::None;
};

} // namespace quorvel
