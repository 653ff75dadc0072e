#pragma once

#include "core/base/timestamp.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/document_snapshot.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>

namespace norvale {

// What one period query gave.
struct SourceDocuments {
    QList<DocumentSnapshot> docs;
    // The query returned as many documents as it may: those beyond were not seen.
    bool limitReached = false;
};

// How every journal rule of the computed books reads the shop's cloud documents: one plain query
// per period (both bounds inclusive, as timestamps of exactly the given instants, at most
// kDocumentLimit documents, no order, no paging) and the same reading of dates, amounts and
// references. A member of the wrong type fails the computation with FormatError: a ledger built
// from a part of the shop's documents would look complete.
class LedgerSourceReader {
public:
    static constexpr int kDocumentLimit = 10000;

    explicit LedgerSourceReader(CloudDatabase &database) : m_database(database) {}

    // shops/{shopId}/{collection} with `dateMember` in [start, end], and the given equalities.
    static CloudQuery periodQuery(const QString &shopId, const QString &collection, const QString &dateMember,
                                  Timestamp start, Timestamp end, const QList<QueryFilter> &equalities = {});
    QCoro::Task<SourceDocuments> readPeriod(QString shopId, QString collection, QString dateMember, Timestamp start,
                                            Timestamp end, QList<QueryFilter> equalities = {});
    // Any query, read under the same limit rule.
    QCoro::Task<SourceDocuments> read(CloudQuery query);

    // A cloud timestamp; none when absent (or null). Throws FormatError for any other type: a
    // period query only finds documents whose date member is a timestamp.
    static std::optional<Timestamp> date(const DocumentSnapshot &doc, QStringView member);
    // The first present (non-null) of the members as a number, 0 when none is. Throws FormatError
    // when that member is not a number.
    static double amount(const DocumentSnapshot &doc, std::initializer_list<QStringView> members);
    // Whether any of the members is present (non-null).
    static bool has(const DocumentSnapshot &doc, QStringView member);
    // The member as text whatever its type (a number as its decimal text); the document's id when
    // it is absent.
    static QString reference(const DocumentSnapshot &doc, QStringView member);
    // The member as text, lower-cased and trimmed; empty when absent.
    static QString text(const DocumentSnapshot &doc, QStringView member);
    // The member as text exactly as stored (a number as its decimal text); empty when absent.
    static QString storedText(const DocumentSnapshot &doc, QStringView member);
    // The document's id followed by the rule's suffix: the lines of one document never share an id.
    static QString lineId(const DocumentSnapshot &doc, QStringView suffix);

private:
    CloudDatabase &m_database;
};

} // namespace norvale
