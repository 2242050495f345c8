/*
 * Keeps a list of warning lines in step with what it is given: existing items are rewritten in
 * place, missing ones are added in the table's warning colours, extra ones are deleted, and the
 * list hides when empty.
 */
#include "LimitNotice.h"

#include "sessions/MachineTableModel.h"

#include <algorithm>

namespace quorvel {

LimitNotice::LimitNotice(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("提醒列表框"));
    setAccessibleName(QStringLiteral("到时提醒"));
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    hide();
}

void LimitNotice::showLines(const QStringList& lines)
{
    // The lines are rewritten in place: a tick changes their minutes, seldom their number.
    while (count() > lines.size())
        delete takeItem(count() - 1);
    // Only items past the old count are created and painted; kept items just take new text.
    for (int i = 0; i < lines.size(); ++i) {
        if (i < count()) {
            item(i)->setText(lines[i]);
            continue;
        }
        auto* line = new QListWidgetItem(lines[i], this);
        line->setFlags(Qt::ItemIsEnabled);
        line->setBackground(MachineTableModel::WarningBackground);
        line->setForeground(MachineTableModel::WarningText);
    }
    setVisible(!lines.isEmpty());
}

QStringList LimitNotice::lines() const
{
    QStringList result;
    for (int i = 0; i < count(); ++i)
        result.append(item(i)->text());
    return result;
}

int LimitNotice::fittedHeight() const
{
    if (count() == 0)
        return 0;
    // Sizes are uniform, so row 0 gives every row's height: 6 lines of 20 px with a 1 px frame
    // give 4*20+2 = 82.
    return std::min(count(), MaximumShownLines) * sizeHintForRow(0) + 2 * frameWidth();
}

} // namespace quorvel
