#pragma once

#include "headoffice/BranchReport.h"
#include "headoffice/HeadOfficeSettings.h"
#include "platform/PgWorker.h"

#include <QObject>
#include <chrono>
#include <optional>

namespace quorvel {

// The period and grouping a report over every branch is asked for.
struct BranchTakingsRequest
{
    QDate from;
    QDate to;
    TakingsGrouping grouping = TakingsGrouping::Day;

    friend bool operator==(const BranchTakingsRequest&, const BranchTakingsRequest&) = default;
};

// What the head office answered: the rows, that the role reads only its own branch, or why
// nothing could be read.
struct BranchTakingsResult
{
    enum class Outcome { Rows, NotEveryBranch, Failed };

    BranchTakingsRequest request;
    Outcome outcome = Outcome::Failed;
    QList<BranchTakings> rows;
    QList<BranchLog> logs; // whether each branch's log is whole there
    QString why;           // for Failed, in the server's or libpq's words
};

// Reads the report over every branch on a worker's thread (PgWorker), each time on a
// connection made for it, so that a server that is slow or out of reach never holds up the
// window. One read at a time: a request made while one runs waits for it, and only the
// latest such request is read then, since the ones before it are no longer what the window
// shows.
class BranchTakingsLoader final : public QObject
{
    Q_OBJECT

public:
    // How long each step (connecting, asking the right, the report) may wait for the server.
    static constexpr std::chrono::milliseconds Patience{10'000};

    explicit BranchTakingsLoader(HeadOfficeSettings settings, QObject* parent = nullptr);
    // Interrupts a read still running and ends the worker (within PgWorker's bound); the
    // read's answer is dropped.
    ~BranchTakingsLoader() override;

    void load(const BranchTakingsRequest& request);
    // Whether a read runs or waits to.
    [[nodiscard]] bool isLoading() const { return running_; }

    // The whole read with `connection`, on the calling thread: connect, ask whether the role
    // reads every branch, then read the report and the state of every branch's log.
    [[nodiscard]] static BranchTakingsResult read(PgConnection& connection,
                                                  const HeadOfficeSettings& settings,
                                                  const BranchTakingsRequest& request,
                                                  const PgConnection::Interrupted& interrupted);

signals:
    void loaded(const quorvel::BranchTakingsResult& result);

private:
    void start(const BranchTakingsRequest& request);
    void finished(const BranchTakingsResult& result);

    HeadOfficeSettings settings_;
    std::optional<BranchTakingsRequest> next_;
    bool running_ = false;
    PgWorker worker_; // ended in the destructor, before the other members go
};

} // namespace quorvel
