#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QStringList>

namespace quorvel::test {

// Every cell's text of a list, row by row, as the list shows it.
inline QList<QStringList> rowsOf(const QAbstractItemModel& model)
{
    QList<QStringList> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.append(model.index(row, column).data().toString());
        rows.append(cells);
    }
    return rows;
}

// The column titles of a list.
inline QStringList titlesOf(const QAbstractItemModel& model)
{
    QStringList titles;
    for (int column = 0; column < model.columnCount(); ++column)
        titles.append(model.headerData(column, Qt::Horizontal).toString());
    return titles;
}

} // namespace quorvel::test
