#pragma once

#include "storage/BillingSettings.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <utility>

namespace quorvel {

// One value to store: "[section]" and "key=value".
struct SettingChange
{
    QString section;
    QString key;
    QString value;
};

// What became of a write. Anything but Written leaves the file exactly as it was.
struct SettingsWrite
{
    enum class Status {
        Written,
        // A name or value holds a line break or a NUL, or a character that GBK cannot hold
        // or that would not read back as it was written.
        NotStorable,
        // The file holds what the reader cannot give back faithfully (a NUL byte, bytes
        // that are not GBK text): rewriting it could lose what it holds.
        FileNotFaithful,
        // Not a regular file, or too large to be ours.
        FileUnreadable,
        // Text in UTF-8 rather than GBK (saved so by an editor): nothing of it was read, and
        // rewriting it would mix two encodings in one file.
        FileNotGbk,
        // The file or its folder does not take the new content.
        FileNotWritable,
    };
    Status status = Status::Written;

    [[nodiscard]] explicit operator bool() const { return status == Status::Written; }
};

// "mine.ini" in the program directory: the café's name, the number of machines, the
// tariff and the chosen skin. A plain INI file in GBK. Every reader treats a missing or
// unreadable file, section or key as empty text.
//
// The file is read line by line: "[name]" opens a section, "key=value" is a setting, blanks
// around names and values do not count, a line beginning with ";" or "#" is a comment, and
// any other line (a "[" without its "]", a line without "=") is kept but means nothing.
// When a key occurs more than once in a section, or a section more than once, the last
// occurrence counts. Reader and writer share these rules, so that what is written is what
// the next read finds.
class SettingsFile
{
public:
    explicit SettingsFile(const QString& programDir);

    static QString fileName() { return QStringLiteral("mine.ini"); }
    [[nodiscard]] const QString& path() const { return path_; }

    // Whether the file is text in UTF-8 rather than GBK. Its Chinese sections and keys then
    // match none of ours: every setting reads as empty, and no write touches the file.
    [[nodiscard]] bool isInUtf8() const;

    // The stored value, or empty text when the file, section or key does not exist, the
    // value is not GBK text or the file is in UTF-8.
    [[nodiscard]] QString ReadSetting(const QString& section, const QString& key) const;
    // The stored values of several settings, each as ReadSetting gives it, from one read of
    // the file.
    [[nodiscard]] QList<QString>
    readSettings(const QList<std::pair<QString, QString>>& sectionsAndKeys) const;

    // Whether the file holds a line of that section, even one without a setting below it.
    [[nodiscard]] bool hasSection(const QString& section) const;

    // Stores the value, creating the file, section and key as needed. Every other byte of
    // the file stays as it was: only the key's own line changes, or a line is added (two
    // for a new section). Blanks around the value are not kept, as in any INI file.
    [[nodiscard]] SettingsWrite WriteSetting(const QString& section, const QString& key,
                                             const QString& value) const;
    // The settings read in more than one place, each under its section and key.
    [[nodiscard]] QString cafeName() const; // "基本"/"名称"
    [[nodiscard]] QString skinPath() const; // "皮肤"/"名称"
    [[nodiscard]] static SettingChange cafeNameChange(const QString& name);
    [[nodiscard]] static SettingChange skinPathChange(const QString& path);

    // Several values in one replacement of the file: all of them reach it, or none does.
    [[nodiscard]] SettingsWrite writeSettings(const QList<SettingChange>& changes) const;

    // "基本"/"机器" as a whole number, truncated toward zero and capped at 99: the machine
    // labels have two digits, so a hundredth machine would collide with the first.
    void LoadMachineCount();
    // "费率": price per unit in single precision, whole minutes per unit, and the mode text;
    // and the minutes of the warning before a limit runs out.
    void LoadBillingSettings();

    // "费率"/"提醒": how many minutes before its limit a time-limited session is warned, 0 for
    // no warning. A missing or empty key means DefaultLimitWarning; other text is read as a
    // number, truncated and kept within 0 to MaximumLimitWarning, as the settings dialog's
    // box shows it.
    [[nodiscard]] std::int32_t limitWarning() const;
    [[nodiscard]] static SettingChange limitWarningChange(std::int32_t minutes);

    std::int32_t MachineCount = 0;
    quorvel::BillingSettings BillingSettings;
    std::int32_t LimitWarningMinutes = DefaultLimitWarning;

    static constexpr std::int32_t MaximumMachineCount = 99;
    static constexpr std::int32_t DefaultLimitWarning = 5;
    static constexpr std::int32_t MaximumLimitWarning = 60;

private:
    QString path_;
};

} // namespace quorvel
