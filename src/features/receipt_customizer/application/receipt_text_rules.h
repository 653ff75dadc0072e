#pragma once

#include "features/clients/domain/client.h"
#include "features/pos/domain/cart_item.h"
#include "features/sales/domain/sale.h"
#include "features/shop_setup/domain/shop.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// The colour a receipt text is set in, named by what it means.
enum class ReceiptTone { plain, red, green, amber };

// A chip or pill: its text and its colour.
struct ReceiptBadge {
    QString text;
    ReceiptTone tone = ReceiptTone::plain;
    friend bool operator==(const ReceiptBadge &, const ReceiptBadge &) = default;
};

// One label-and-amount row of the totals box, the payment card or the client's balance card.
struct ReceiptAmountRow {
    QString label;
    QString amount;
    ReceiptTone tone = ReceiptTone::plain;
    bool shaded = false;
    bool bold = false;
    friend bool operator==(const ReceiptAmountRow &, const ReceiptAmountRow &) = default;
};

// What one line of the items table shows; prices stay numbers in the line's own currency.
struct ReceiptItemRow {
    QString name;
    std::optional<QString> variantTag;
    std::optional<QString> components;  // a bundle's first four components
    std::optional<QString> discountTag;
    QString unit;
    QString quantity;
    double shownPrice = 0;
    std::optional<double> struckPrice;  // the undiscounted price above a discounted one
    double total = 0;
};

// The texts of the receipt page, decided from the sale, the shop and the client without any
// widget, so each rule can be checked on its own. Every money text goes through `_fmt`, every
// plain number through the "#,##0" form: halves round away from zero (2.5 -> 3, -2.5 -> -3),
// so one amount prints the same in every block.
class ReceiptTextRules {
public:
    static inline const QString kCurrencySuffix = QStringLiteral(" د.ع");
    // The mathematical minus and a blank, in front of the deductions of the totals box.
    static inline const QString kDeduction = QStringLiteral("\u2212 ");

    // The amount's magnitude as "#,##0" with " د.ع", and "-" in front of a negative amount; an
    // amount that rounds to 0 is never signed.
    static QString _fmt(double amount);

    // The label of one payment entry, from its first method key that is set.
    static QString _methodLabel(const QVariantMap &entry);
    // "نقد" without entries, else the entries' labels joined by " + ".
    static QString _paymentMethodsLabel(const QList<QVariantMap> &entries);
    // True for an entry that books the amount as the client's debt rather than money received.
    static bool isDebtEntry(const QVariantMap &entry);

    // "مدفوع بالكامل" (green), "مدفوع جزئياً" (amber) or "آجل" (red).
    static ReceiptBadge paymentStatus(const Sale &sale);

    // The sale's own item-discount total, else the sum over all its lines.
    static double _itemLevelDisc(const Sale &sale);
    // The price of the line's tier in its currency's map, else its unit price.
    static double _originalUnitPrice(const CartItem &item);
    static ReceiptItemRow itemRow(const CartItem &item);

    // The totals box's conditional rows in their order; the grand total is apart.
    static QList<ReceiptAmountRow> totalsRows(const Sale &sale);
    // The total less the returns.
    static double grandTotal(const Sale &sale);

    // One row per entry (or "نقد" with the paid amount without entries), then, with two or more
    // entries, "إجمالي المدفوع": the money received, never a debt entry.
    static QList<ReceiptAmountRow> paymentRows(const Sale &sale);
    // What is still owed or what is given back, beyond half a dinar either way.
    static std::optional<ReceiptBadge> _duePill(const Sale &sale);
    // The pill's amount, as `_fmt` prints it.
    static QString duePillAmount(const Sale &sale);

    // Shown for a client who owes something, leaves something owed by this sale or paid on his
    // old debt with it.
    static bool showsClientCard(const Sale &sale, const std::optional<Client> &client);
    // Before, invoice value, paid, what was paid on the old debt with the sale (when anything was)
    // and after. The client comes read after the sale, so its debt already holds this sale's
    // remainder less that payment: "before" puts both back, and "after" is the client's real
    // balance.
    static QList<ReceiptAmountRow> balanceRows(const Sale &sale, const Client &client);

    // The client's name (with " · " and the phone when one is known), else the buyer's, else
    // "زبون مار".
    static QString customerText(const Sale &sale, const std::optional<Client> &client);
    // "س.ت …" and "ر.ض …", each when set, joined by " · ".
    static QString _legalIds(const Shop &shop);
    // The first letter of the trimmed name; "M" for a blank one.
    static QString logoInitial(const QString &shopName);
    static QString pageText(int pageNumber, int pageCount);

    // The sale's time on Iraq's clock, "yyyy/MM/dd · HH:mm" for the header chip and
    // "yyyy/MM/dd — HH:mm" for the meta block.
    static QString headerDate(const Sale &sale);
    static QString metaDate(const Sale &sale);
    static QString saleTypeChip(const Sale &sale);
    static QString saleTypeMeta(const Sale &sale);
    static QString currencyChip(const Sale &sale);

    // The store page of the slug, else the shop's website, else the store page of the shop id.
    static QString _shopQrTarget(const Shop &shop, const QString &storeBaseAddress);
    // The link without a leading "http://" or "https://".
    static QString _displayUrl(const QString &target);

    static constexpr int kListedComponents = 4;
};

} // namespace norvale
