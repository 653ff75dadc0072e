#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// The client's price tier: `normal` buys at the "retail" prices, `vip` at "vip", `wholesale` at
// "wholesale". Stored as the lower-case name.
enum class ClientType { normal, vip, wholesale };

QString clientTypeName(ClientType type);
// Lower-cased first: "vip" and "wholesale" give their types, anything else (none included) normal.
ClientType clientTypeFromString(const std::optional<QString> &text);

// The fields copyWith may replace; what is not given is copied unchanged.
struct ClientChanges {
    std::optional<QString> id;
    std::optional<QString> shopId;
    std::optional<double> debtInPrimaryCurrency;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> updatedAt;
    std::optional<QString> openingBalanceDetails;
};

// One customer account of a shop: local box "clients" under <shopId>_<clientId>, cloud document
// shops/{shopId}/clients/{clientId}. The debt is a running balance the client operations move; the
// record only carries it.
// A plain value: copy-and-assign is its copy, == compares every field. Dates keep microseconds.
struct Client {
    Client(QString shopId, QString name, const Clock &clock = Clock::system());

    std::optional<QString> id;  // none until the client is stored
    QString shopId;
    QString name;
    ClientType clientType = ClientType::normal;
    std::optional<QString> phoneNumber;  // stored as "phone1"
    std::optional<QString> phone2;
    std::optional<QString> address;
    std::optional<QString> email;
    std::optional<QString> notes;
    double debtInPrimaryCurrency = 0;
    double initialDebtInPrimaryCurrency = 0;
    Timestamp createdAt;
    Timestamp updatedAt;
    // Carried from stored data and written back unchanged.
    std::optional<QString> ownerId;
    std::optional<QString> primaryCurrency;
    std::optional<QList<QVariantMap>> openingBalanceItems;
    std::optional<QString> openingBalanceDetails;

    // The local form: "id" and every field (null where absent) but the opening-balance items and
    // details, which are written only when present; the two dates as ISO-8601 text in UTC ("Z"),
    // so a stored client keeps its instants whatever the machine's zone.
    QVariantMap toMap() const;
    // The cloud form: the same without "id", the dates as timestamps.
    QVariantMap toFirestore() const;

    // The reader of local maps; the id is the caller's, never the map's "id". Requires the texts
    // "shopId" and "name"; the other texts must be text when present. Numbers are read leniently
    // (text is parsed, anything unreadable counts as none); the debt falls back to the older
    // "currentDebtIqd", then 0. Dates of any stored shape (text without a zone is Iraq time); a
    // missing or unreadable date reads as the clock's now. Throws FormatError otherwise.
    static Client fromMap(const QVariantMap &map, const std::optional<QString> &id,
                          const Clock &clock = Clock::system());
    // The document's data with its id; a document without data is a FormatError.
    static Client fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());

    Client copyWith(const ClientChanges &changes) const;

    friend bool operator==(const Client &, const Client &) = default;

private:
    // The one reader behind fromMap and fromFirestore.
    static Client _fromMap(const QVariantMap &map, const std::optional<QString> &id, const Clock &clock);
};

} // namespace norvale
