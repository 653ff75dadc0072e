#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

enum class AccountType { asset, liability, equity, revenue, expense };

namespace account_type {
QString value(AccountType type);
QString label(AccountType type);
QColor colour(AccountType type);
// True for the debit-normal types (assets, expenses).
bool isDebitNormal(AccountType type);
// The member whose stored value equals the text exactly; `asset` when none does.
AccountType fromString(const QString &text);
const QList<AccountType> &all();
} // namespace account_type

enum class AccountCategory {
    currentAsset, fixedAsset, otherAsset, currentLiability, longTermLiability, ownerEquity, retainedEarnings,
    operatingRevenue, otherRevenue, costOfGoodsSold, operatingExpense, administrativeExpense, financialExpense
};

namespace account_category {
QString value(AccountCategory category);
QString label(AccountCategory category);
AccountType type(AccountCategory category);
// The member whose stored value equals the text exactly; `currentAsset` when none does.
AccountCategory fromString(const QString &text);
} // namespace account_category

// An account of the shop's editable chart, as stored under shops/{shop}/accounts/{id}.
struct Account {
    std::optional<QString> id;
    QString shopId;
    QString code;
    QString name;
    QString arabicName;
    AccountType type = AccountType::asset;
    AccountCategory category = AccountCategory::currentAsset;
    std::optional<QString> parentId;
    int level = 1;
    bool isActive = true;
    bool isSystemAccount = false;
    double balance = 0;
    std::optional<QString> description;
    QDateTime createdAt;
    QDateTime updatedAt;

    // The document's members; the id is the document's own, not a member.
    QVariantMap toFirestore() const;
    // Throws FormatError for a value of the wrong kind (a number under `code`, a text under
    // `level`). Dates missing or unreadable read as `now`.
    static Account fromMap(const QVariantMap &map, std::optional<QString> id, const QDateTime &now);
    // The document's members under its own id; a document without data fails like a wrong kind.
    static Account fromFirestore(const DocumentSnapshot &document, const QDateTime &now);
    // Any stored date shape, through the shared parser.
    static std::optional<QDateTime> _parseDateTime(const QVariant &value);

    friend bool operator==(const Account &, const Account &) = default;
};

} // namespace norvale
