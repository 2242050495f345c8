#pragma once

#include "accounting/HistoryReport.h"

#include <QAbstractTableModel>

namespace quorvel {

// A report of the history window as its list shows it: numbers to the right, the total
// row in bold, the rows of a changed log in red, the records numbered down the side. A text
// cut at its column's edge shows whole as the cell's tooltip, and every cell describes its
// whole row to a screen reader.
class HistoryTable final : public QAbstractTableModel
{
    Q_OBJECT

public:
    HistoryTable(HistoryReport report, QObject* parent = nullptr);

    void setReport(HistoryReport report);
    [[nodiscard]] const HistoryReport& report() const { return report_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

    // The whole row as one line, each text after its column's title ("操作：设置，内容：…");
    // empty cells are left out.
    [[nodiscard]] QString rowText(int row) const;

private:
    HistoryReport report_;
};

} // namespace quorvel
