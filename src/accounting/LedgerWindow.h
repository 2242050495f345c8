#pragma once

#include "accounting/HourlySummaryList.h"
#include "accounting/LedgerServices.h"
#include "accounting/RecordList.h"

#include <QDialog>
#include <memory>

namespace Ui {
class LedgerWindow;
}

namespace quorvel {

class HourlyChart;

// "账本": every record of the ledger with both totals, the takings by hour of the day as a
// list and a chart, the export of the records and the collection, which empties the
// ledger. Reads the ledger once, when it opens; it is modal, so no record arrives
// meanwhile.
class LedgerWindow final : public QDialog
{
    Q_OBJECT

public:
    LedgerWindow(LedgerServices services, QWidget* parent);
    ~LedgerWindow() override;

    void FillRecordList();
    // From the record list, not from the database.
    void FillHourlySummary();
    // "收帐": after the permission check and the operator's agreement, deletes every ledger
    // record. The hour summary keeps its figures.
    void CollectLedger();
    // "导出…": the records listed to a CSV file the operator chooses.
    void exportRecords();

    [[nodiscard]] const RecordList& records() const { return records_; }
    [[nodiscard]] const HourlySummaryList& summary() const { return summary_; }

private:
    void showTotals();

    LedgerServices services_;
    std::unique_ptr<Ui::LedgerWindow> ui_;
    RecordList records_;
    HourlySummaryList summary_;
    std::unique_ptr<HourlyChart> chart_;
};

} // namespace quorvel
