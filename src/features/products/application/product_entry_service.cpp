#include "features/products/application/product_entry_service.h"

#include "core/base/app_error.h"
#include "core/base/parallel_slices.h"
#include "features/brands/data/brand_repository.h"
#include "features/products/data/product_repository.h"
#include "features/settings/application/exchange_rate_controller.h"
#include "features/settings/data/exchange_rate_repository.h"
#include "shared/utils/barcode_utils.h"
#include "shared/utils/category_utils.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcProductEntry, "norvale.products.entry")

namespace norvale {

namespace {

const QString kUsd = u"USD"_s;
const QString kIqd = u"IQD"_s;
constexpr int kDefaultLowStockThreshold = 10;

// White space as the rest of the catalogue's texts count it (see white_space::kClass).
bool isWhiteSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isDroppedMark(char16_t c)
{
    return (c >= 0x064B && c <= 0x0655) || c == 0x0670 || c == 0x0640;
}

char16_t foldedLetter(char16_t c)
{
    switch (c) {
    case 0x0623:  // أ
    case 0x0625:  // إ
    case 0x0622:  // آ
        return 0x0627;
    case 0x0624:  // ؤ
        return 0x0648;
    case 0x0626:  // ئ
    case 0x0649:  // ى
        return 0x064A;
    case 0x0629:  // ة
        return 0x0647;
    default:
        return c;
    }
}

// white_space::trim without its regular expression: the index trims every barcode and name of a
// catalogue of 300,000 products.
QStringView trimView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimmed(const std::optional<QString> &text)
{
    if (!text)
        return QString();
    const QStringView view = trimView(*text);
    // The stored text itself, shared, when there was nothing to trim.
    return view.size() == text->size() ? *text : view.toString();
}

bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

void putWhenNonEmpty(QVariantMap &map, const QString &key, const std::optional<QString> &text)
{
    if (nonEmpty(text))
        map.insert(key, *text);
}

QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

QVariantMap priceMapValue(const PriceMap &prices)
{
    QVariantMap map;
    for (auto it = prices.cbegin(); it != prices.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Digits typed on an Arabic keyboard count as the digits they are.
QString withLatinDigits(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const int digit = ch.digitValue();
        out.append(digit >= 0 && ch.unicode() > 0x7F ? QChar(u'0' + digit) : ch);
    }
    return out;
}

void release(QSet<QString> &taken, const std::optional<QString> &reserved)
{
    if (reserved)
        taken.remove(*reserved);
}

// Runs of white space as one blank; no trimming (the caller trimmed before any mark was dropped).
QString collapseWhiteSpace(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (const QChar ch : text) {
        if (isWhiteSpace(ch.unicode())) {
            if (!inSpace)
                out.append(u' ');
            inSpace = true;
            continue;
        }
        inSpace = false;
        out.append(ch);
    }
    return out;
}

// Whether a code unit is an upper or title case letter; the Latin and Arabic letters shop names
// are made of answer without the character tables.
bool isCased(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c < 0x80)
        return c >= u'A' && c <= u'Z';
    if (c >= 0x0600 && c <= 0x06FF)
        return false;
    return ch.isUpper() || ch.isTitleCase();
}

// The name key's code units before lower-casing, written to `out` (room for name.size() of
// them) in one pass: how many, and whether a letter has a case. The same text as
// normalizeArabicText followed by toLower once lowered (the tests hold them equal).
qsizetype foldNameKey(QStringView name, char16_t *out, bool &hasUpper)
{
    const QStringView trimmed = trimView(name);
    qsizetype n = 0;
    bool inSpace = false;
    hasUpper = false;
    for (const QChar ch : trimmed) {
        const char16_t c = ch.unicode();
        if (isDroppedMark(c))
            continue;
        if (isWhiteSpace(c)) {
            if (!inSpace)
                out[n++] = u' ';
            inSpace = true;
            continue;
        }
        inSpace = false;
        hasUpper = hasUpper || isCased(ch);
        out[n++] = foldedLetter(c);
    }
    return n;
}

// The name key in one pass and one allocation: the index makes one for each of the shop's products.
QString nameKeyOf(QStringView name)
{
    QString out(trimView(name).size(), Qt::Uninitialized);
    bool hasUpper = false;
    out.truncate(foldNameKey(name, reinterpret_cast<char16_t *>(out.data()), hasUpper));
    // Arabic letters have no case: most keys never pay for the lower-casing.
    return hasUpper ? std::move(out).toLower() : out;
}

// Tests names against a few keys with no allocation per name: a look-up that walks every product
// of the shop for a table's keys makes no key it does not keep.
class NameKeyMatcher {
public:
    explicit NameKeyMatcher(const QSet<QString> &keys) : m_keys(keys) {}

    bool matches(QStringView name)
    {
        if (m_keys.isEmpty())
            return false;
        if (std::size_t(name.size()) > m_buffer.size())
            m_buffer.resize(std::size_t(name.size()));
        bool hasUpper = false;
        const qsizetype n = foldNameKey(name, m_buffer.data(), hasUpper);
        const QString folded = QString::fromRawData(reinterpret_cast<const QChar *>(m_buffer.data()), n);
        return m_keys.contains(hasUpper ? folded.toLower() : folded);
    }

private:
    const QSet<QString> &m_keys;
    std::vector<char16_t> m_buffer;
};

} // namespace

// ---- the index ----

std::optional<QString> ProductEntryService::_ExistingIndex::byBarcode(const QString &barcode) const
{
    const auto it = m_byBarcode.constFind(barcode);
    return it == m_byBarcode.cend() ? std::nullopt : std::optional<QString>(m_entries[*it].id);
}

std::optional<QString> ProductEntryService::_ExistingIndex::byName(const QString &nameKey) const
{
    const auto it = m_byName.constFind(nameKey);
    return it == m_byName.cend() ? std::nullopt : std::optional<QString>(m_entries[*it].id);
}

ProductEntryService::_ExistingIndex::_ExistingIndex(const QList<Product> &products)
{
    m_entries.reserve(products.size());
    m_byBarcode.reserve(products.size());
    m_byName.reserve(products.size());
    for (const Product &product : products)
        add(product);
}

void ProductEntryService::_ExistingIndex::put(QHash<QString, qsizetype> &table, const QString &key,
                                              qsizetype position, Keeps keeps)
{
    const auto it = table.find(key);
    if (it == table.end()) {
        table.insert(key, position);
        return;
    }
    const Entry &held = m_entries[*it];
    const Entry &entered = m_entries[position];
    if (keeps == Keeps::later || entered.createdAt < held.createdAt
        || (entered.createdAt == held.createdAt && entered.id > held.id))
        *it = position;
}

void ProductEntryService::_ExistingIndex::add(const Product &product, Keeps keeps)
{
    add(product.id.value_or(QString()), product.name, product.barcode, product.createdAt, keeps);
}

void ProductEntryService::_ExistingIndex::add(const QString &id, QStringView name,
                                              const std::optional<QString> &barcode, Timestamp createdAt, Keeps keeps)
{
    addKeyed(id, trimmed(barcode), nameKeyOf(name), createdAt, keeps);
}

void ProductEntryService::_ExistingIndex::addKeyed(const QString &id, const QString &code, const QString &nameKey,
                                                   Timestamp createdAt, Keeps keeps)
{
    m_entries.append(Entry{id, createdAt});
    const qsizetype position = m_entries.size() - 1;
    if (!code.isEmpty())
        put(m_byBarcode, code, position, keeps);
    put(m_byName, nameKey, position, keeps);
}

void ProductEntryService::_ExistingIndex::addAll(const _ExistingIndex &other, Keeps keeps)
{
    const qsizetype offset = m_entries.size();
    m_entries.append(other.m_entries);
    for (auto it = other.m_byBarcode.cbegin(); it != other.m_byBarcode.cend(); ++it)
        put(m_byBarcode, it.key(), offset + it.value(), keeps);
    for (auto it = other.m_byName.cbegin(); it != other.m_byName.cend(); ++it)
        put(m_byName, it.key(), offset + it.value(), keeps);
}

void ProductEntryService::_ExistingIndex::reserve(qsizetype count)
{
    m_entries.reserve(count);
    m_byBarcode.reserve(count);
    m_byName.reserve(count);
}

// ---- the service ----

ProductEntryService::ProductEntryService(ProviderContainer &container) : m_container(container) {}

QString ProductEntryService::_stripDiacritics(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text)
        if (!isDroppedMark(ch.unicode()))
            out.append(ch);
    return out;
}

QString ProductEntryService::_normalizeHamza(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text)
        out.append(QChar(foldedLetter(ch.unicode())));
    return out;
}

QString ProductEntryService::normalizeArabicText(QStringView text) const
{
    // Trimmed first and only then stripped: a blank that reaches an end only once a mark is gone
    // stays, as one blank, so keys of names already stored do not move.
    return collapseWhiteSpace(_normalizeHamza(_stripDiacritics(trimView(text))));
}

QString ProductEntryService::nameKey(QStringView name) const
{
    return nameKeyOf(name);
}

bool ProductEntryService::_isNumeric(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text)
        if (ch < u'0' || ch > u'9')
            return false;
    return true;
}

QString ProductEntryService::_barcodePrefixFromShopId(QStringView shopId)
{
    QString digits;
    for (const QChar ch : shopId)
        if (ch >= u'0' && ch <= u'9')
            digits.append(ch);
    if (digits.isEmpty())
        return u"99"_s;
    if (digits.size() == 1)
        return u'0' + digits;
    return digits.left(2);
}

PriceMap ProductEntryService::_applyPriceDefaults(const PriceMap &pricesIqd)
{
    const double retail = pricesIqd.value(u"retail"_s, 0.0);
    const double wholesale = pricesIqd.value(u"wholesale"_s, 0.0);
    const double vip = pricesIqd.value(u"vip"_s, 0.0);
    return PriceMap{{u"retail"_s, retail}, {u"wholesale"_s, wholesale > 0 ? wholesale : retail},
                    {u"vip"_s, vip > 0 ? vip : retail}};
}

std::optional<QDate> ProductEntryService::_parseExpiryDay(QStringView text)
{
    const QString typed = withLatinDigits(trimView(text));
    if (typed.isEmpty())
        return std::nullopt;
    static const QRegularExpression isoDay(u"^(\\d{4})-(\\d{2})-(\\d{2})$"_s);
    static const QRegularExpression dayMonthYear(u"^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4})$"_s);
    if (const QRegularExpressionMatch m = isoDay.match(typed); m.hasMatch()) {
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
    }
    if (const QRegularExpressionMatch m = dayMonthYear.match(typed); m.hasMatch()) {
        const QDate day(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
    }
    // A date and time: the instant's day on Iraq's calendar (text without a zone is Iraq time).
    if (typed.size() > 10 && typed[10] == u'T') {
        if (const std::optional<Timestamp> instant = Timestamp::fromIso(typed))
            return ShopDateUtils::iraqDate(instant->toDateTime());
    }
    return std::nullopt;
}

std::optional<QString> ProductEntryService::_ensureValidBarcode(const std::optional<QString> &wished,
                                                                const QString &prefix, QSet<QString> &taken,
                                                                const _ExistingIndex *index) const
{
    const auto isTaken = [&](const QString &code) {
        return taken.contains(code) || (index && index->hasBarcode(code));
    };
    const QString code = trimmed(wished);
    // A printed code stays whatever its kind (EAN-8, UPC-A, ITF, the shop's own): replacing it
    // would leave a product that can never be scanned.
    if (!code.isEmpty()) {
        if (isTaken(code))
            return std::nullopt;
        taken.insert(code);
        return code;
    }
    QString generated;
    do {
        generated = BarcodeUtils::generateEAN13(prefix);
    } while (isTaken(generated));
    taken.insert(generated);
    return generated;
}

ProductEntryService::_ExistingIndex ProductEntryService::_loadExisting(const QString &shopId,
                                                                       ProductRepository &products) const
{
    // What the product stream delivers first, the products held locally, read where the store
    // keeps them: the oldest product keeps a shared key, as it does at the end of the stream's
    // newest-first list.
    std::vector<ProductLocalStorage::ListedKeys> listed;
    products.forEachLocalProductKeys(shopId, [&listed](const ProductLocalStorage::ListedKeys &product) {
        listed.push_back(product);
    });
    // The keys are made on several threads and entered in one pass into tables sized for the
    // whole shop: a shop of 300,000 products neither rehashes nor folds its names on one core.
    struct Keys {
        QString code;
        QString name;
    };
    std::vector<Keys> keys(listed.size());
    forEachSlice(listed.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            keys[i] = Keys{trimmed(listed[i].barcode), nameKeyOf(listed[i].name)};
    });
    _ExistingIndex index;
    index.reserve(qsizetype(listed.size()));
    for (std::size_t i = 0; i < listed.size(); ++i)
        index.addKeyed(listed[i].id, keys[i].code, keys[i].name, listed[i].createdAt, _ExistingIndex::Keeps::oldest);
    return index;
}

ProductEntryService::_ExistingIndex ProductEntryService::_loadExistingFor(const QString &shopId,
                                                                          ProductRepository &products,
                                                                          const QString &nameKey,
                                                                          const QStringList &codes) const
{
    _ExistingIndex index;
    products.forEachLocalProductKeys(shopId, [&](const ProductLocalStorage::ListedKeys &product) {
        const QString code = trimmed(product.barcode);
        if ((!code.isEmpty() && codes.contains(code)) || nameKeyOf(product.name) == nameKey)
            index.add(product.id, product.name, product.barcode, product.createdAt, _ExistingIndex::Keeps::oldest);
    });
    return index;
}

ProductEntryService::_ExistingIndex ProductEntryService::_loadExistingFor(const QString &shopId,
                                                                          ProductRepository &products,
                                                                          const QSet<QString> &nameKeys,
                                                                          const QSet<QString> &codes) const
{
    // Each product is tested as the walk hands it over, with no copy of the shop's keys and no
    // allocation per product; only the few that hold a key are entered, in the walk's order, and
    // the oldest keeps a shared key whatever that order is.
    _ExistingIndex index;
    NameKeyMatcher names(nameKeys);
    products.forEachLocalProductKeys(shopId, [&](const ProductLocalStorage::ListedKeys &product) {
        bool holds = false;
        if (!codes.isEmpty() && product.barcode) {
            const QString code = trimmed(product.barcode);
            holds = !code.isEmpty() && codes.contains(code);
        }
        holds = holds || names.matches(product.name);
        if (holds)
            index.add(product.id, product.name, product.barcode, product.createdAt, _ExistingIndex::Keeps::oldest);
    });
    return index;
}

void ProductEntryService::_keysOf(const QList<ProductDraft> &drafts, QSet<QString> &nameKeys, QSet<QString> &codes) const
{
    for (const ProductDraft &draft : drafts) {
        if (const QString key = nameKey(draft.name); !key.isEmpty())
            nameKeys.insert(key);
        if (const QString code = trimmed(BarcodeUtils::normalize(draft.barcode)); !code.isEmpty())
            codes.insert(code);
    }
}

QCoro::Task<double> ProductEntryService::_currentRate(QString shopId) const
{
    double rate = 0;
    try {
        if (const std::optional<ExchangeRate> loaded = m_container.read(exchangeRateControllerProvider)->currentRate())
            rate = loaded->usdToIqdRate;
    } catch (const std::exception &e) {
        qCDebug(lcProductEntry) << "no loaded exchange rate:" << e.what();
    }
    if (rate > 0)
        co_return rate;
    try {
        rate = (co_await m_container.read(exchangeRateRepositoryProvider)->getExchangeRate(shopId)).usdToIqdRate;
    } catch (const std::exception &e) {
        qCWarning(lcProductEntry) << "exchange rate not read; dollar costs use" << ExchangeRate::kFallbackRate << ":"
                                  << e.what();
        rate = 0;
    }
    // A rate of 0 would enter every dollar cost as nothing.
    co_return rate > 0 && std::isfinite(rate) ? rate : ExchangeRate::kFallbackRate;
}

QCoro::Task<ProductEntryResult> ProductEntryService::addOrUpdate(BrandRepository &brands, ProductDraft draft,
                                                                 ProductRepository &products, QString shopId)
{
    const ProductEntryOptions defaults;
    co_return co_await addOrUpdate(brands, std::move(draft), products, std::move(shopId), defaults);
}

QCoro::Task<ProductEntryResult> ProductEntryService::addOrUpdate(BrandRepository &brands, ProductDraft draft,
                                                                 ProductRepository &products, QString shopId,
                                                                 const ProductEntryOptions &options)
{
    // A code typed in Arabic-Indic digits is kept in Latin ones, the only ones a label prints and
    // a scanner types.
    draft.barcode = BarcodeUtils::normalize(draft.barcode);
    // 1. The batch's index and taken codes, or this call's own.
    std::optional<_ExistingIndex> ownIndex;
    std::optional<QSet<QString>> ownTaken;
    _ExistingIndex *index = options.existingIndexCache;
    // A draft alone is checked against the products it can clash with: its name, its code, or
    // the code it is about to be given, which is drawn before the walk and drawn again (with
    // another walk) in the rare case a product holds it already.
    std::optional<QString> drawnBarcode;
    if (!index) {
        const QString wished = trimmed(draft.barcode);
        const QString prefix = _barcodePrefixFromShopId(shopId);
        do {
            if (wished.isEmpty())
                drawnBarcode = BarcodeUtils::generateEAN13(prefix);
            ownIndex.emplace(_loadExistingFor(shopId, products, nameKey(draft.name),
                                              QStringList{wished.isEmpty() ? *drawnBarcode : wished}));
        } while (drawnBarcode && ownIndex->hasBarcode(*drawnBarcode));
        index = &*ownIndex;
    }
    // The codes reserved besides the index's own, which are looked up in the index.
    QSet<QString> *taken = options.takenBarcodesCache;
    if (!taken)
        taken = &ownTaken.emplace();
    const bool enforceCost = options.enforceCostValidation;

    // 2, 3. Duplicates are refused before anything is made for the draft. A wished code reserved
    // by an earlier draft of the batch counts as taken too.
    if (index->hasName(nameKey(draft.name)))
        co_return ProductEntryResult::kDuplicateName;
    const QString wishedBarcode = trimmed(draft.barcode);
    if (!wishedBarcode.isEmpty() && (index->byBarcode(wishedBarcode) || taken->contains(wishedBarcode)))
        co_return ProductEntryResult::kDuplicateBarcode;
    // An expiry the shop typed must not vanish because it is written day first.
    std::optional<Timestamp> expiry;
    if (!trimmed(draft.expiryDate).isEmpty()) {
        const std::optional<QDate> day = _parseExpiryDay(*draft.expiryDate);
        if (!day)
            co_return ProductEntryResult::kUnreadableExpiry;
        expiry = Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(*day));
    }

    // 4. Brand, found or created by name.
    std::optional<QString> brandName;
    if (const QString wanted = trimmed(draft.brand); !wanted.isEmpty())
        brandName = (co_await brands.getOrCreateByName(wanted, shopId)).name;

    // 5, 6. Category and barcode.
    const std::optional<QString> category = CategoryUtils::normalize(draft.category);
    const std::optional<QString> barcode =
        _ensureValidBarcode(drawnBarcode ? drawnBarcode : draft.barcode, _barcodePrefixFromShopId(shopId), *taken, index);
    if (!barcode)
        co_return ProductEntryResult::kDuplicateBarcode;

    // 7, 8. Prices, the rate and the cost in dinars.
    const PriceMap prices = _applyPriceDefaults(draft.pricesIqd);
    const double rate = co_await _currentRate(shopId);
    const bool dollarCost = draft.lastPurchaseCurrency == kUsd && draft.lastUnitCostInPurchaseCurrency &&
                            *draft.lastUnitCostInPurchaseCurrency > 0;
    const double cost = dollarCost ? *draft.lastUnitCostInPurchaseCurrency * rate : draft.cost.value_or(0);

    // 9-11. Margins, unit conversion and stock.
    const PriceMap margins = cost > 0 ? Product::calculateProfitMargins(prices, cost) : Product::generateDefaultMargins();
    const bool unitsNamed = !trimmed(draft.purchaseUnit).isEmpty() && !trimmed(draft.saleUnit).isEmpty();
    const bool unitConversion = (draft.hasUnitConversion || unitsNamed) && draft.conversionFactor &&
                                std::isfinite(*draft.conversionFactor) && *draft.conversionFactor > 0;
    const int stock = draft.hasVariants ? 0 : draft.initialStock;

    // 12. The product as the catalogue stores it; its cost travels only with the opening stock.
    QVariantMap map;
    map.insert(u"name"_s, draft.name);
    putWhenNonEmpty(map, u"description"_s, draft.description);
    map.insert(u"category"_s, optionalText(category));
    map.insert(u"brand"_s, optionalText(brandName));
    map.insert(u"barcode"_s, *barcode);
    map.insert(u"pricesIqd"_s, priceMapValue(prices));
    map.insert(u"pricesUsd"_s, priceMapValue(draft.pricesUsd));
    map.insert(u"shopId"_s, shopId);
    const Timestamp now = products.clock().now();
    map.insert(u"createdAt"_s, QVariant::fromValue(now));
    map.insert(u"updatedAt"_s, QVariant::fromValue(now));
    map.insert(u"stock"_s, stock);
    map.insert(u"lowStockThreshold"_s, draft.lowStockThreshold.value_or(kDefaultLowStockThreshold));
    map.insert(u"location"_s, optionalText(draft.location));
    if (expiry)
        map.insert(u"expiryDate"_s, QVariant::fromValue(*expiry));
    putWhenNonEmpty(map, u"batchNumber"_s, draft.batchNumber);
    map.insert(u"enableExpiryAlerts"_s, draft.enableExpiryAlerts);
    map.insert(u"useFEFO"_s, draft.useFEFO);
    if (draft.alertBeforeDays)
        map.insert(u"alertBeforeDays"_s, *draft.alertBeforeDays);
    putWhenNonEmpty(map, u"unit"_s, draft.unit);
    map.insert(u"imageUrls"_s, draft.imageUrls);
    map.insert(u"profitMargins"_s, priceMapValue(margins));
    map.insert(u"hasVariants"_s, draft.hasVariants);
    map.insert(u"trackSerial"_s, draft.trackSerial);
    if (draft.defaultWarrantyMonths)
        map.insert(u"defaultWarrantyMonths"_s, *draft.defaultWarrantyMonths);
    if (draft.lastPurchaseCurrency)
        map.insert(u"lastPurchaseCurrency"_s, *draft.lastPurchaseCurrency);
    if (draft.lastUnitCostInPurchaseCurrency)
        map.insert(u"lastUnitCostInPurchaseCurrency"_s, *draft.lastUnitCostInPurchaseCurrency);
    putWhenNonEmpty(map, u"purchaseUnit"_s, draft.purchaseUnit);
    putWhenNonEmpty(map, u"saleUnit"_s, draft.saleUnit);
    if (draft.conversionFactor)
        map.insert(u"conversionFactor"_s, *draft.conversionFactor);
    map.insert(u"hasUnitConversion"_s, unitConversion);
    map.insert(u"showInOnlineStore"_s, draft.showInOnlineStore);
    putWhenNonEmpty(map, u"partNumber"_s, draft.partNumber);
    if (!draft.alternateNumbers.isEmpty())
        map.insert(u"alternateNumbers"_s, draft.alternateNumbers);
    if (!draft.fitment.isEmpty())
        map.insert(u"fitment"_s, draft.fitment);
    putWhenNonEmpty(map, u"model"_s, draft.model);
    putWhenNonEmpty(map, u"material"_s, draft.material);
    const Product product = Product::fromMap(map, std::nullopt, products.clock());

    // 13. A sellable product needs a cost (unless the caller waives it) and a price; its stock may
    // start at 0 (an item ordered but not yet in), never below. A skipped draft gives its code
    // back to the batch.
    if (!draft.hasVariants) {
        std::optional<ProductEntryResult> refusal;
        if (enforceCost && !(cost > 0))
            refusal = ProductEntryResult::kCostRequired;
        else if (!(prices.value(u"retail"_s) > 0))
            refusal = ProductEntryResult::kPriceRequired;
        else if (draft.initialStock < 0)
            refusal = ProductEntryResult::kStockRequired;
        if (refusal) {
            release(*taken, barcode);
            co_return *refusal;
        }
    }

    // 14. Save: stock always comes with its opening layer, so there is stock to sell from; a cost
    // that was waived is recorded as unknown (0) rather than the product entering without layer.
    // A product at stock 0 has nothing to layer and enters alone.
    try {
        Product saved;
        if (!draft.hasVariants && stock > 0) {
            OpeningStock opening;
            opening.acceptUnknownCost = !(cost > 0);
            if (dollarCost) {
                opening.purchaseCurrency = kUsd;
                opening.unitCostInPurchaseCurrency = *draft.lastUnitCostInPurchaseCurrency;
                opening.exchangeRate = rate;
            } else {
                // The dinar cost is what was paid: the layer says so even when the draft named dollars
                // without a dollar cost.
                opening.purchaseCurrency = kIqd;
            }
            saved = co_await products.createProductWithInitialStock(shopId, product, cost, opening);
        } else {
            saved = co_await products.addProduct(shopId, product);
        }
        co_return ProductEntryResult::created(std::move(saved));
    } catch (const AppError &e) {
        release(*taken, barcode);
        // The repository's own refusals (a name it already has, a missing price) say what to mend.
        if (e.code() == ProductRepository::kRefusalCode) {
            qCInfo(lcProductEntry) << "the catalogue refused" << draft.name << ":" << e.message();
            co_return ProductEntryResult::skipped(e.message());
        }
        qCWarning(lcProductEntry) << "product not saved:" << e.what();
    } catch (const std::exception &e) {
        release(*taken, barcode);
        qCWarning(lcProductEntry) << "product not saved:" << e.what();
    }
    co_return ProductEntryResult::kSaveFailed;
}

QCoro::Task<QList<ProductEntryResult>> ProductEntryService::addOrUpdateMany(BrandRepository &brands,
                                                                            QList<ProductDraft> drafts,
                                                                            ProductRepository &products, QString shopId)
{
    _ExistingIndex index = _loadExisting(shopId, products);
    QSet<QString> taken;
    ProductEntryOptions options;
    options.existingIndexCache = &index;
    options.takenBarcodesCache = &taken;

    QList<ProductEntryResult> results;
    results.reserve(drafts.size());
    // The drafts are this call's own copy: a caller's later change of its list can't reach them.
    for (const ProductDraft &draft : std::as_const(drafts)) {
        ProductEntryResult result = co_await addOrUpdate(brands, draft, products, shopId, options);
        if (result.action == ProductEntryAction::created && result.product)
            index.add(*result.product);
        results.append(std::move(result));
    }
    co_return results;
}

QList<ProductEntryResult> ProductEntryService::validateMany(const QList<ProductDraft> &drafts,
                                                            ProductRepository &products, const QString &shopId) const
{
    QSet<QString> nameKeys;
    QSet<QString> codes;
    _keysOf(drafts, nameKeys, codes);
    return validateMany(drafts, _loadExistingFor(shopId, products, nameKeys, codes));
}

QList<ProductEntryResult> ProductEntryService::validateMany(const QList<ProductDraft> &drafts,
                                                            const _ExistingIndex &index) const
{
    // The table's own names and codes beside the shop's: the index is not copied for every check.
    QSet<QString> taken;
    QSet<QString> seenNames;
    const auto nameSeen = [&](const QString &key) { return index.hasName(key) || seenNames.contains(key); };
    const auto codeTaken = [&](const QString &code) { return index.byBarcode(code) || taken.contains(code); };

    QList<ProductEntryResult> results;
    results.reserve(drafts.size());
    for (const ProductDraft &draft : drafts) {
        const QString key = nameKey(draft.name);
        const QString code = trimmed(BarcodeUtils::normalize(draft.barcode));
        const ProductEntryResult *refusal = nullptr;
        if (key.isEmpty())
            refusal = &ProductEntryResult::kNameRequired;
        else if (nameSeen(key))
            refusal = &ProductEntryResult::kNameRepeated;
        else if (!code.isEmpty() && !_isNumeric(code))
            refusal = &ProductEntryResult::kBarcodeNotDigits;
        else if (!code.isEmpty() && !BarcodeUtils::isValidEAN13(code))
            refusal = &ProductEntryResult::kBarcodeNotEan13;
        else if (!code.isEmpty() && codeTaken(code))
            refusal = &ProductEntryResult::kDuplicateBarcode;
        else if (!trimmed(draft.expiryDate).isEmpty() && !_parseExpiryDay(*draft.expiryDate))
            refusal = &ProductEntryResult::kUnreadableExpiry;
        else if (!draft.hasVariants && !(draft.cost.value_or(0) > 0))
            refusal = &ProductEntryResult::kCostRequired;
        else if (!draft.hasVariants && draft.initialStock < 0)
            refusal = &ProductEntryResult::kStockRequired;
        if (refusal) {
            results.append(*refusal);
            continue;
        }
        seenNames.insert(key);
        if (!code.isEmpty())
            taken.insert(code);
        results.append(ProductEntryResult::kValidRow);
    }
    return results;
}

const Provider<ProductEntryService> productEntryServiceProvider{
    "productEntryServiceProvider",
    [](ProviderContainer &c) { return std::make_shared<ProductEntryService>(c); }};

} // namespace norvale
