#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// A customer's return of goods from a past sale, as the reports read it: who processed it, how
// much went back and when. Local box "returns" under "<shopId>_<id>", cloud document
// shops/{shopId}/returns/{id}. The returns feature's full record (its lines, refund method,
// settlement) is stored under the same keys; this form reads only its own keys and leaves the
// others alone.
struct ReturnTransaction {
    std::optional<QString> id;
    QString shopId;
    QString processedByEmployeeId;
    double refundAmountInPrimaryCurrency = 0;
    Timestamp createdAt;

    // The five keys; "createdAt" as the timestamp itself (the local store keeps timestamps).
    QVariantMap toMap() const;
    // "id" as text or none; "shopId" and "processedByEmployeeId" as text, empty when missing;
    // "refundAmountInPrimaryCurrency" a number, else the older "refundAmountIqd", else 0;
    // "createdAt" in any stored date shape, the clock's now when missing or unreadable. Text
    // where a number belongs (or the reverse) throws FormatError.
    static ReturnTransaction fromMap(const QVariantMap &map, const Clock &clock = Clock::system());
    // The document's data through fromMap with the document id; a document without data is a
    // FormatError.
    static ReturnTransaction fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());

    friend bool operator==(const ReturnTransaction &, const ReturnTransaction &) = default;
};

} // namespace norvale
