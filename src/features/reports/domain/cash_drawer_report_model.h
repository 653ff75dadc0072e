#pragma once

#include "core/base/timestamp.h"

#include <QList>
#include <QString>

#include <optional>

namespace norvale {

// One drawer session of the cash report: who opened it, its own times, the cash its sales took
// and the difference stored at its closing.
struct CashDrawerSessionSummary {
    // A difference at or below this (in dinars, either way) is a rounding residue, not a shortage
    // or a surplus.
    static constexpr double kDiscrepancyThreshold = 0.01;

    // None when the opener is neither an employee of the shop nor its owner.
    std::optional<QString> employeeName;
    Timestamp startedAt;
    std::optional<Timestamp> endedAt;
    bool isClosed = false;
    double salesCash = 0;
    // The counted minus the expected cash as the closing stored it; none while open.
    std::optional<double> difference;
    // The period's sales recorded against the session, and those of them with returns.
    int salesCount = 0;
    int returnsCount = 0;

    bool hasDiscrepancy() const;

    friend bool operator==(const CashDrawerSessionSummary &, const CashDrawerSessionSummary &) = default;
};

struct CashDrawerTotals {
    double totalSalesCash = 0;
    // The sum of the sessions' absolute differences: a shortage on one shift and a surplus on
    // another are two problems, never "no difference".
    double totalDifference = 0;
    // Sales plus returns over every session.
    int totalTransactions = 0;

    friend bool operator==(const CashDrawerTotals &, const CashDrawerTotals &) = default;
};

struct CashDrawerReportModel {
    // Newest first.
    QList<CashDrawerSessionSummary> sessions;
    CashDrawerTotals totals;

    int sessionsWithDiscrepancy() const;
    // Totals over `sessions` as they stand.
    static CashDrawerTotals totalsOf(const QList<CashDrawerSessionSummary> &sessions);

    friend bool operator==(const CashDrawerReportModel &, const CashDrawerReportModel &) = default;
};

} // namespace norvale
