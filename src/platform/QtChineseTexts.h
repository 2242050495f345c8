#pragma once

#include <QLocale>
#include <QTranslator>

namespace quorvel {

// Qt's own texts in Chinese, for every window of Qt's that the program opens: the standard
// buttons (确定, 取消, 是, 否), the file, print and page dialogs, the calendar of a date box.
//
// Loads Qt's catalogues as Debian's qt6-translations-l10n installs them ("qt_zh_CN" brings
// qtbase_zh_CN and qtmultimedia_zh_CN with it), adds the few texts they lack (the kind of a
// folder in the file dialog), and makes Chinese the default locale, from which the file
// dialog names the kinds of files ("CSV 文档") and the calendar its months and days. Create
// it once, before the first window, and keep it as long as the windows.
class QtChineseTexts
{
public:
    QtChineseTexts();
    ~QtChineseTexts();
    QtChineseTexts(const QtChineseTexts&) = delete;
    QtChineseTexts& operator=(const QtChineseTexts&) = delete;

    // Whether Qt's catalogues were found; without them Qt's windows speak English.
    [[nodiscard]] bool loaded() const { return loaded_; }

private:
    // The texts that Qt's catalogues leave in English.
    class Supplement final : public QTranslator
    {
    public:
        [[nodiscard]] bool isEmpty() const override { return false; }
        [[nodiscard]] QString translate(const char* context, const char* sourceText,
                                        const char* disambiguation, int n) const override;
    };

    QLocale previousLocale_;
    QTranslator catalogues_;
    Supplement supplement_;
    bool loaded_ = false;
};

} // namespace quorvel
