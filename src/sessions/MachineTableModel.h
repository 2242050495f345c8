#pragma once

#include "sessions/MachineRow.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>

namespace quorvel {

// The machine table: one MachineRow per machine, shown by the main window's list.
// It is the only model of the sessions; commands and the timing tick change its cells
// through setCell, which tells the view only about cells that really changed.
class MachineTableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

    [[nodiscard]] const QList<MachineRow>& rows() const { return rows_; }
    [[nodiscard]] const MachineRow& row(int index) const { return rows_.at(index); }
    [[nodiscard]] bool hasRow(int index) const { return index >= 0 && index < rows_.size(); }
    // The cell's text, or empty text for a row that does not exist.
    [[nodiscard]] QString cellText(int row, MachineColumn column) const;

    void setCell(int row, MachineColumn column, const QString& text);
    void setCell(int row, MachineColumn column, QStringView text)
    {
        setCell(row, column, text.toString());
    }
    void setRow(int row, const MachineRow& value);
    void setRows(QList<MachineRow> rows);

    // Rows whose state is exactly "未知".
    [[nodiscard]] int idleCount() const;

    // A row painted in the warning colours: a time-limited session close to its limit
    // (see LimitWarnings). New rows are not warned.
    void setWarned(int row, bool warned);
    [[nodiscard]] bool isWarned(int row) const;
    // Dark text on amber: it stands out from the rows, and reads, on every shipped skin,
    // light or dark, since both colours are its own and not the skin's.
    static constexpr QColor WarningBackground{0xff, 0xa0, 0x00};
    static constexpr QColor WarningText{0x1f, 0x13, 0x00};

    // The header texts, in column order.
    [[nodiscard]] static const QStringList& columnTitles();
    // Initial widths of the list's columns in pixels, in column order.
    [[nodiscard]] static const QList<int>& columnWidths();

private:
    QList<MachineRow> rows_;
    QList<bool> warned_; // one per row
};

} // namespace quorvel
