#include "QtChineseTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <cstring>

namespace quorvel {

QtChineseTexts::QtChineseTexts()
{
    previousLocale_ = QLocale();
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    loaded_ = catalogues_.load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded_)
        QCoreApplication::installTranslator(&catalogues_);
    // Installed last, so asked first; what it does not know goes on to the catalogues.
    QCoreApplication::installTranslator(&supplement_);
}

QtChineseTexts::~QtChineseTexts()
{
    QCoreApplication::removeTranslator(&supplement_);
    if (loaded_)
        QCoreApplication::removeTranslator(&catalogues_);
    QLocale::setDefault(previousLocale_);
}

QString QtChineseTexts::Supplement::translate(const char* context, const char* sourceText,
                                              const char* disambiguation, int n) const
{
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    // The file dialog's "类型" column: Qt 6 asks these under a context that the catalogues
    // of Qt 6.4 do not have yet.
    if (context == nullptr || sourceText == nullptr ||
        std::strcmp(context, "QAbstractFileIconProvider") != 0)
        return {};
    static const struct
    {
        const char* english;
        const char16_t* chinese;
    } kinds[] = {{"Folder", u"文件夹"},     {"File Folder", u"文件夹"}, {"Drive", u"驱动器"},
                 {"Shortcut", u"快捷方式"}, {"Alias", u"别名"},         {"Unknown", u"未知"}};
    for (const auto& kind : kinds) {
        if (std::strcmp(sourceText, kind.english) == 0)
            return QString::fromUtf16(kind.chinese);
    }
    return {};
}

} // namespace quorvel
