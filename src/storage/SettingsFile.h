#pragma once

#include "storage/BillingSettings.h"

#include <QString>
#include <cstdint>

namespace quorvel {

// "mine.ini" in the program directory: the café's name, the number of machines, the
// tariff and the chosen skin. A plain INI file in GBK. Every reader treats a missing or
// unreadable file, section or key as empty text.
class SettingsFile
{
public:
    explicit SettingsFile(const QString& programDir);

    [[nodiscard]] const QString& path() const { return path_; }

    // The stored value, or empty text when the file, section or key does not exist or the
    // file is not GBK text.
    [[nodiscard]] QString ReadSetting(const QString& section, const QString& key) const;

    // Stores the value, creating the file, section and key as needed, keeping the other
    // lines. Refused (false, file untouched) when a text holds a line break, which would
    // inject keys, a NUL, which would cut it short, or a character GBK cannot hold.
    [[nodiscard]] bool WriteSetting(const QString& section, const QString& key,
                                    const QString& value) const;

    // "基本"/"机器" as a whole number, truncated toward zero and capped at 99: the machine
    // labels have two digits, so a hundredth machine would collide with the first.
    void LoadMachineCount();
    // "费率": price per unit in single precision, whole minutes per unit, and the mode text.
    void LoadBillingSettings();

    std::int32_t MachineCount = 0;
    quorvel::BillingSettings BillingSettings;

    static constexpr std::int32_t MaximumMachineCount = 99;

private:
    QString path_;
};

} // namespace quorvel
