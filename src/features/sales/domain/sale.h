#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/pos/domain/cart_item.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QByteArrayView>

#include <array>
#include <exception>
#include <optional>

namespace norvale {

class DocumentSnapshot;

// What sale completion hands over to build a sale.
struct SaleInput {
    QString shopId;
    QString employeeId;
    QList<CartItem> items;
    QDateTime createdAt;
    std::optional<QString> clientId;
    QList<QVariantMap> paymentMethods;
    double finalTotalAmount = 0;
    std::optional<QVariantMap> exchangeRateUsed;
    double totalInPrimaryCurrency = 0;
    double paidInPrimaryCurrency = 0;
    double dueInPrimaryCurrency = 0;
    double costInPrimaryCurrency = 0;
    QList<QVariantMap> consumedCostLayers;
    std::optional<double> cartLevelDiscountInPrimaryCurrency;
    std::optional<QVariantMap> cartLevelDiscountMeta;
    std::optional<double> itemLevelDiscountInPrimaryCurrency;
    std::optional<QString> cashierName;
    std::optional<double> oldDebtPaidInPrimaryCurrency;
};

// What copyWith may replace; what is not given keeps its value, so copyWith never clears a field.
struct SaleChanges {
    std::optional<QString> id;
    std::optional<QList<CartItem>> items;
    std::optional<double> totalInPrimaryCurrency;
    std::optional<double> dueInPrimaryCurrency;
    std::optional<double> costInPrimaryCurrency;
    std::optional<double> refundedInPrimaryCurrency;
    std::optional<bool> hasReturns;
    std::optional<QString> cashDrawerSessionId;
};

// One completed sale: who sold what to whom, how it was paid, what it cost and what has been
// refunded since. Local box "sales" under <shopId>_<saleId>, cloud document
// shops/{shopId}/sales/{saleId}. Online orders become an in-memory sale of saleType "online" to
// print their invoice. Money is in dinars. Payment entries are maps (payment_entry.h reads and
// builds them), and so are the cost audit entries (cost_audit_entry.h).
// Copy-and-assign is its copy; it has no equality of its own.
struct Sale {
    // Set by the sale repository when it records the sale; absent while the sale is built.
    std::optional<QString> id;
    QString shopId;
    QString employeeId;  // "online" on online-order invoices
    QList<CartItem> items;
    Timestamp createdAt;
    std::optional<QString> clientId;
    QList<QVariantMap> paymentMethods;
    QString transactionCurrency = QStringLiteral("IQD");
    double finalTotalAmount = 0;
    // "usdToIqdRate" and "timestamp" (ISO text in UTC) of the rate in force; none without a rate.
    std::optional<QVariantMap> exchangeRateUsed;
    double totalInPrimaryCurrency = 0;
    double paidInPrimaryCurrency = 0;
    double dueInPrimaryCurrency = 0;
    double costInPrimaryCurrency = 0;
    double refundedInPrimaryCurrency = 0;
    bool hasReturns = false;
    QMap<QString, int> returnedItemQuantities;
    std::optional<QString> cashDrawerSessionId;
    QList<QVariantMap> consumedCostLayers;
    std::optional<double> cartLevelDiscountInPrimaryCurrency;
    std::optional<QVariantMap> cartLevelDiscountMeta;  // the cart discount's JSON form
    std::optional<double> itemLevelDiscountInPrimaryCurrency;
    // What the client paid on his old debt with this sale (booked as a payment of its own in the
    // sale's commit, never part of paid or due): the receipt shows it. Absent when none.
    std::optional<double> oldDebtPaidInPrimaryCurrency;
    QString saleType = QStringLiteral("local");
    std::optional<QVariantMap> customerInfo;  // online-order invoices: name, phone, address, notes
    std::optional<QString> cashierName;

    // A counter sale as completion builds it: the instant kept to the microsecond, no id, IQD,
    // "local", nothing refunded or returned, no session; card numbers cut to their last four digits.
    static Sale forController(const SaleInput &input);

    // The cloud form: no "id", lines without "imageUrl", the time as a timestamp; the client, the
    // session, the two discounts with their meta, the buyer and the cashier only when set.
    QVariantMap toFirestore() const;
    // The same, built from `stored`, this sale's toMap(): its lines and lists are shared instead
    // of made again, which on a sale of a hundred lines is most of the work.
    QVariantMap toFirestore(const QVariantMap &stored) const;
    // The local form: every key, null where absent (the cashier only when set); lines whole; the
    // time as ISO-8601 text in UTC ("Z"), so a stored sale keeps its instant whatever the
    // machine's zone.
    QVariantMap toMap() const;

    // The document's data with its id; a document without data is a FormatError.
    static Sale fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());
    // The map's own "id" (optional text) as the id.
    static Sale fromMap(const QVariantMap &map, const Clock &clock = Clock::system());

    Sale copyWith(const SaleChanges &changes) const;

    // The value as a double when it is a number of any kind, else `fallback`; text is no number.
    static double getDouble(const QVariant &value, double fallback = 0);

    // How the sale was paid: the first entry's "method", else its "type"; none without entries
    // (or when the first entry names no kind).
    std::optional<QString> paymentMethod() const;
    // The id in capitals; "N/A" without an id.
    QString invoiceNumber() const;
    // The moment of the sale on Iraq's clock.
    QDateTime createdAtDate() const;

private:
    friend class SaleFieldReader;
    template<typename Value, typename Lines, typename LegacyCost>
    static Sale readFields(const Value &value, const std::optional<QString> &id, const Clock &clock,
                           const Lines &readLines, const LegacyCost &legacyCost);
    // The one reader behind fromMap and fromFirestore. Requires the texts "shopId" and
    // "employeeId" and the list "items" (map elements read as lines, others skipped); optional
    // fields must be of their kind when present; money reads through the older keys of earlier
    // versions. A missing or unreadable time reads as the clock's now. Throws FormatError.
    static Sale _fromMap(const QVariantMap &map, const std::optional<QString> &id, const Clock &clock);
    // The key's number when it is not 0, else the first of the legacy keys that holds a number
    // other than 0, else 0.
    static double _getMigratedAmount(const QVariantMap &map, const QString &key, const QStringList &legacyKeys);
    // An old sale's cost from its stored lines: quantity (1 when no number) times the first unit
    // cost of "costPrice", "cost" (each when not 0) and "costPriceIqd".
    static double _calculateLegacyCost(const QVariantMap &map);
};

// Reads a stored sale one field at a time, as Sale::fromMap reads the whole map, for a reader that
// walks the stored bytes without building the map: the same rules and errors, field by field. A
// field is named by its key (keyOf its stored name). The lines may come as one value, or element
// by element (beginLines, then line or lineValue for each element in order), so that a line too
// is read from its bytes without its map. A name given twice counts with its last value, as in a
// map.
class SaleFieldReader {
public:
    static constexpr int kKeptFields = 41;

    // The key of a stored name; -1 for a name a sale does not read (its value need not be decoded).
    static int keyOf(QByteArrayView utf8Name);
    void field(int key, QVariant value);
    // Whether the key is that of the lines, or of the sale's own "id".
    static bool isLines(int key);
    static bool isId(int key);
    // The lines given element by element from here, in place of a value of theirs; `expected`
    // elements are room made ahead.
    void beginLines(qsizetype expected = 0);
    // An element read field by field: it is a map with text names.
    void line(const CartItemFieldReader &line);
    // Any other element, as it decodes: a map is read as a line, anything else passed over.
    void lineValue(const QVariant &element);
    // The sale with `id` as its id. Throws FormatError as fromMap (a damaged line's error comes
    // where fromMap meets it).
    Sale finish(const std::optional<QString> &id, const Clock &clock = Clock::system()) const;

private:
    std::array<QVariant, kKeptFields> m_values;
    std::optional<QList<CartItem>> m_lines;
    double m_legacyCost = 0;
    std::exception_ptr m_lineError;
};

} // namespace norvale
