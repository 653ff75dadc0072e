#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace norvale {

class DocumentSnapshot;

// Sale prices or margins by price tier ("retail", "wholesale", "vip"; other keys are carried).
using PriceMap = QMap<QString, double>;

// The catalogue item of a shop: cloud document shops/{shopId}/products/{id} and the local record
// <shopId>_<id> of the box "products", both holding the map toFirestore writes. A copy with
// changed fields is made by plain assignment, so a form can also clear an optional field.
struct Product {
    std::optional<QString> id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> categoryId;
    std::optional<QString> category;
    // Read from a map and carried in memory only; toFirestore never writes them.
    std::optional<QString> action;
    std::optional<QString> existingProductId;
    std::optional<int> existingStock;
    std::optional<QString> barcode;
    std::optional<QString> unit;
    std::optional<Timestamp> expiryDate;
    std::optional<QString> location;
    std::optional<QString> batchNumber;
    bool enableExpiryAlerts = false;
    int alertBeforeDays = 30;
    bool useFEFO = false;
    std::optional<QString> brandId;
    std::optional<QString> brand;
    std::optional<QString> model;
    std::optional<QString> material;
    std::optional<QString> purchaseUnit;
    std::optional<QString> saleUnit;
    std::optional<double> conversionFactor;
    bool hasUnitConversion = false;
    QStringList imageUrls;
    PriceMap pricesIqd;
    PriceMap pricesUsd;
    std::optional<double> costPriceInPrimaryCurrency;
    std::optional<QString> lastPurchaseCurrency;
    std::optional<double> lastUnitCostInPurchaseCurrency;
    std::optional<PriceMap> profitMargins;
    bool hasVariants = false;
    bool trackSerial = false;
    std::optional<int> defaultWarrantyMonths;
    QString shopId;
    Timestamp createdAt;
    Timestamp updatedAt;
    int stock = 0;
    std::optional<int> lowStockThreshold;
    bool showInOnlineStore = true;
    bool isOnSale = false;
    std::optional<double> discountPercentage;
    std::optional<QString> discountReason;
    bool onlineOnlyDiscount = false;
    std::optional<Timestamp> saleStartDate;
    std::optional<Timestamp> saleEndDate;
    bool isDeleted = false;
    std::optional<QString> notes;
    std::optional<QString> partNumber;
    QStringList alternateNumbers;
    QStringList fitment;

    // The map form, without "id" and the three in-memory fields; texts marked "non-empty" are
    // left out when empty, "not none" ones only when absent.
    QVariantMap toFirestore() const;

    // Reads a stored or cloud map. Throws FormatError for a value that is not a map ("Invalid
    // data type: ..."), and for a value of the wrong kind under a text, number, flag, image-list
    // or margin key; numbers given as text are refused. `id` wins over the map's "id". Missing or
    // unreadable creation and change times read as `clock`'s now.
    static Product fromMap(const QVariant &data, const std::optional<QString> &id = std::nullopt,
                           const Clock &clock = Clock::system());
    static Product fromMap(const QVariantMap &data, const std::optional<QString> &id = std::nullopt,
                           const Clock &clock = Clock::system());
    // Throws CloudError ("unknown") for a document without data, FormatError for one without a
    // "name" (no product, only some of a product's fields).
    static Product fromFirestore(const DocumentSnapshot &document, const Clock &clock = Clock::system());

    // What the product form and the assistant hand over.
    struct ControllerInput {
        QStringList alternateNumbers;
        std::optional<QString> barcode;
        std::optional<QString> batchNumber;
        double costPriceInPrimaryCurrency = 0;
        QDateTime createdAt;
        QDateTime updatedAt;
        std::optional<QDateTime> expiryDate;
        QStringList fitment;
        QStringList imageUrls;
        std::optional<int> lowStockThreshold;
        QString name;
        std::optional<QString> partNumber;
        PriceMap pricesIqd;
        PriceMap pricesUsd;
        QString shopId;
        int stock = 0;
        std::optional<QString> unit;
        std::optional<QString> category;
        std::optional<double> conversionFactor;
        std::optional<int> defaultWarrantyMonths;
        bool hasUnitConversion = false;
        std::optional<QString> lastPurchaseCurrency;
        std::optional<double> lastUnitCostInPurchaseCurrency;
        std::optional<QString> material;
        std::optional<QString> model;
        std::optional<QString> purchaseUnit;
        std::optional<QString> saleUnit;
        bool trackSerial = false;
    };
    static Product forController(const ControllerInput &input);

    double retailPriceIqd() const { return pricesIqd.value(QStringLiteral("retail"), 0.0); }
    std::optional<QDateTime> expiryDateTime() const;
    QDateTime createdAtDateTime() const;
    // partNumber when non-empty, then every alternate number in order.
    QStringList allPartNumbers() const;

    // ---- pricing rules ----
    // {"retail": 0.25, "wholesale": 0.15, "vip": 0.20}
    static PriceMap generateDefaultMargins();
    // (price - cost) / cost for each tier priced above the cost; empty unless cost > 0.
    static PriceMap calculateProfitMargins(const PriceMap &prices, double cost);
    // Keys in lower case, values as fractions in [0, 5] whichever notation was typed (fraction,
    // multiplier of cost, percentage); a value that is not a number becomes 0.
    static PriceMap normalizeMargins(const PriceMap &margins);
    // Dinar prices in multiples of 250, halves away from zero, never below the cost: a rounding
    // that falls below it gives the cost rounded up to the next multiple of 250.
    static PriceMap suggestPricesFromMargins(const PriceMap &margins, double cost);
    // A copy whose "wholesale" and "vip" tiers, when missing or 0, take the retail price.
    Product withPriceDefaults() const;

    friend bool operator==(const Product &, const Product &) = default;
};

} // namespace norvale
