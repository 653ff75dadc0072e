#pragma once

#include <QList>
#include <QString>

namespace norvale {

// The four age buckets of an open balance.
enum class AgingBucket { current, days3160, days6190, over90 };

// One account of the aged report: the parts of its balance by the age of the documents that
// explain them.
struct AgingEntry {
    QString name;
    double current = 0;   // 0 to 30 days
    double days3160 = 0;  // 31 to 60
    double days6190 = 0;  // 61 to 90
    double over90 = 0;    // more than 90

    double total() const { return current + days3160 + days6190 + over90; }
    void add(AgingBucket bucket, double amount);
    // "HIGH" when over 90 days holds more than half the total, else "MEDIUM" when 61-90 and over 90
    // together hold more than 30 %, else "LOW" (an all-zero entry too).
    QString riskLevel() const;

    // The bucket of a document `days` whole days old; a document dated after the as-of instant
    // (a negative age) is current.
    static AgingBucket bucketOf(qint64 days);

    friend bool operator==(const AgingEntry &, const AgingEntry &) = default;
};

// The aged report: its accounts, largest total first, in the shop's primary currency.
struct AgedReportData {
    QList<AgingEntry> entries;
    QString currency = QStringLiteral("IQD");

    double totalCurrent() const;
    double totalDays3160() const;
    double totalDays6190() const;
    double totalOver90() const;
    double grandTotal() const;
    // The accounts whose total is above 0.
    int entityCount() const;
    // 0 when the grand total is 0.
    double percentCurrent() const;
    double percentOverdue() const;
};

} // namespace norvale
