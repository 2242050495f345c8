#pragma once

#include "platform/MoneySum.h"
#include "storage/AuditLog.h"
#include "storage/ShiftArchive.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace quorvel {

class RecordDatabases;

// One row of a report: a day, week or month, a machine or an operator, with its takings.
struct TakingsRow
{
    // The machine's label ("01号"), the operator's or the branch's name. A period's row
    // leaves it empty: the window names the period (accounting's PeriodLabel).
    QString label;
    QDate start; // the first day of a day, week or month; invalid for the other reports
    qint64 count = 0;
    MoneySum total;
    MoneySum actualTotal;
};

enum class TakingsGrouping { Day, Week, Month };

// The reports over the history's file, each over the days `from` to `to`, both included;
// nothing when the file cannot be read. The takings hold the records archived and those still
// in the ledger.
class HistoryReports
{
public:
    explicit HistoryReports(const RecordDatabases& databases) : databases_(databases) {}
    HistoryReports(const HistoryReports&) = delete;
    HistoryReports& operator=(const HistoryReports&) = delete;

    // The indexes a new history file is made with, by which the reports read their periods.
    [[nodiscard]] static QList<QByteArray> indexes();

    // The shifts collected in the period, in their order.
    [[nodiscard]] std::optional<QList<Shift>> shifts(QDate from, QDate to) const;
    // One row per day, week (Monday to Sunday) or month that meets the period, in order,
    // those without takings included.
    [[nodiscard]] std::optional<QList<TakingsRow>> takings(QDate from, QDate to,
                                                           TakingsGrouping grouping) const;
    // One row per machine, highest 实收 first.
    [[nodiscard]] std::optional<QList<TakingsRow>> takingsByMachine(QDate from, QDate to) const;
    // One row per operator, in the order of their names.
    [[nodiscard]] std::optional<QList<TakingsRow>> takingsByOperator(QDate from, QDate to) const;
    // The log's entries of the period, newest first.
    [[nodiscard]] std::optional<QList<LoggedEntry>> entries(QDate from, QDate to) const;

private:
    const RecordDatabases& databases_;
};

} // namespace quorvel
