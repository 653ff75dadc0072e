#pragma once

#include "features/receipt_customizer/domain/invoice_template_fields.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

#include <cstdint>
#include <optional>

namespace norvale {

struct Shop;

// How a shop's receipt would be laid out: shown blocks, labels, fonts, spacing and colours. The
// receipt service makes one for every receipt from the shop and fixed values; the receipt page
// is drawn without consulting it, and it is never stored or read back, so it has no reader of
// its JSON form and no record row.
struct InvoiceTemplate {
    using Text = QString;
    using OptText = std::optional<QString>;
    using Flag = bool;
    using Real = double;
    using Colour = std::uint32_t;  // ARGB

#define NORVALE_DECLARE_FIELD(kind, name) kind name{};
    NORVALE_INVOICE_TEMPLATE_FIELDS(NORVALE_DECLARE_FIELD)
#undef NORVALE_DECLARE_FIELD

    // What the website line holds until a shop has its own: a placeholder, never a real address.
    static inline const QString kPlaceholderWebsite = QStringLiteral("www.example.com");
    static inline const QString kDefaultAddress = QStringLiteral("العراق");
    static inline const QString kDefaultPhone = QStringLiteral("+964-XXX-XXXX");

    // The receipt's template for the shop: its id, name, logo, address (or "العراق") and first
    // phone (or "+964-XXX-XXXX"); every other field takes its fixed receipt value.
    static InvoiceTemplate forShop(const Shop &shop);

    // The field names in the field order.
    static const QStringList &fieldNames();

    // One entry per field in the field order: texts, null for an absent text, booleans, reals and
    // colours as integers. A list, so the order survives (a JSON object sorts its keys).
    QList<std::pair<QString, QJsonValue>> toJson() const;
    // The same entries as one JSON object.
    QJsonObject toJsonObject() const;
    // "InvoiceTemplate(id: <id>, showLogo: true, logoUrl: null, ... , showBilingual: false)".
    QString toString() const;

    friend bool operator==(const InvoiceTemplate &, const InvoiceTemplate &) = default;
};

// Over every field, in the field order.
size_t qHash(const InvoiceTemplate &value, size_t seed = 0) noexcept;

} // namespace norvale
