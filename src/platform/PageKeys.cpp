#include "PageKeys.h"

#include <QShortcut>
#include <QTabWidget>

namespace quorvel {
namespace {

// The next page that can be shown, `step` pages on, going round.
void turn(QTabWidget& tabs, int step)
{
    const int count = tabs.count();
    for (int page = tabs.currentIndex() + step, tried = 1; tried < count; page += step, ++tried) {
        const int index = (page % count + count) % count;
        if (tabs.isTabEnabled(index) && tabs.isTabVisible(index)) {
            tabs.setCurrentIndex(index);
            return;
        }
    }
}

} // namespace

void SwitchPagesFromAnyControl(QTabWidget& tabs)
{
    const QList<std::pair<QKeySequence, int>> keys{
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
    };
    for (const auto& [key, step] : keys) {
        // The tab control's child: a window shortcut, heard in whichever of its controls.
        auto* shortcut = new QShortcut(key, &tabs);
        QObject::connect(shortcut, &QShortcut::activated, &tabs,
                         [&tabs, step = step] { turn(tabs, step); });
    }
}

} // namespace quorvel
