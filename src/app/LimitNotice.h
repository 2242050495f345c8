#pragma once

#include <QListWidget>
#include <QStringList>

namespace quorvel {

// The notice between the machine list and the status bar: one line for every session
// being warned before its limit, in the table's order, painted as its row is. It shows
// only while it has lines, and never takes the focus: the operator goes on typing where
// they were.
class LimitNotice final : public QListWidget
{
public:
    explicit LimitNotice(QWidget* parent);

    void showLines(const QStringList& lines);
    [[nodiscard]] QStringList lines() const;
    // The height that shows its lines, at most MaximumShownLines of them (the rest scroll);
    // 0 without lines.
    [[nodiscard]] int fittedHeight() const;

    static constexpr int MaximumShownLines = 4;
};

} // namespace quorvel
