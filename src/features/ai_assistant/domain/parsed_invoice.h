#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// One line of an invoice read from a photo or PDF.
struct ParsedInvoiceItem {
    QString name;                           // never none: the empty text at worst
    std::optional<QString> unit;            // expanded ("ق" -> "قطعة")
    double quantity = 0;                    // in `unit`
    double unitCost = 0;                    // one `unit`, in the invoice's currency
    double suggestedRetail = 0;
    std::optional<double> unitsPerPack;     // above 1 or none
    std::optional<double> packCount;        // above 0 or none
    std::optional<QString> purchaseUnit;    // the pack's unit, expanded
    bool uncertain = false;
    std::optional<QString> partNumber;
    QStringList alternateNumbers;
    QStringList fitment;
    std::optional<QString> expiryDate;      // as written
    std::optional<QString> batchNumber;
    std::optional<QString> model;
    std::optional<QString> material;

    // Throws FormatError when a member has the wrong kind.
    static ParsedInvoiceItem fromJson(const QJsonObject &object);
    // Trims the unit and writes its usual abbreviations out; empty gives none.
    static std::optional<QString> _expandUnit(const std::optional<QString> &unit);

    friend bool operator==(const ParsedInvoiceItem &, const ParsedInvoiceItem &) = default;
};

// An invoice read from a photo or PDF, for the owner to review before anything is saved.
struct ParsedInvoice {
    std::optional<QString> supplierName;
    std::optional<QString> invoiceNumber;
    std::optional<QString> date;                // as written, not parsed
    bool isCredit = false;
    std::optional<QString> currency;            // "USD" or "IQD"
    std::optional<QString> currencyConfidence;  // "high" or "low"
    std::optional<double> total;
    std::optional<double> tax;                  // checked against the total by the review
    QList<ParsedInvoiceItem> items;

    // The review asks the owner to confirm the currency.
    bool needsCurrencyConfirm() const { return currencyConfidence == QStringLiteral("low"); }

    // Throws FormatError when a member has the wrong kind.
    static ParsedInvoice fromJson(const QJsonObject &object);

    friend bool operator==(const ParsedInvoice &, const ParsedInvoice &) = default;
};

} // namespace norvale
