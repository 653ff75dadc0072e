/*
 * Looks up a barcode in eight web databases, one request at a time, and gives back the first
 * usable product record. lookupBarcode runs the steps in a fixed order; each builds its address
 * with under(), gets parsed JSON from fetch(), checks its shape and turns it into a GlobalProduct,
 * either with that type's own reader or with textRecord. An empty optional is the common signal
 * for "nothing here", whatever the cause, and sends the search on to the next step. The hosts are
 * set at construction and only read afterwards.
 */
#include "features/products/data/global_product_service.h"

#include "core/base/clock.h"
#include "core/base/timeout.h"
#include "core/shell/http_getter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

// Callers see failures only as an empty result, so the debug messages in this category are the one
// place that tells a timeout from a bad status or bad JSON.
Q_LOGGING_CATEGORY(lcGlobalProducts, "norvale.products.global_lookup")

namespace norvale {

namespace {

// Encodes the barcode as one piece of an address: "12/3" becomes "12%2F3", so a slash, "?" or "&"
// in it can't change the path or add a query parameter.
QString component(const QString &barcode)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(barcode));
}

// A field that must be text when it is there: another kind makes the whole record unusable.
struct TextFields {
    // Held by reference, so the object must outlive this reader.
    const QJsonObject &object;
    // Stays set once any field has failed; textRecord looks at it after its last read.
    bool wrongKind = false;

    std::optional<QString> operator()(const QString &key)
    {
        const QJsonValue v = object.value(key);
        // An absent key and a JSON null are both a missing field, which leaves the record usable.
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString()) {
            // The result is empty here too, so only this flag tells a number such as 42 from a
            // missing field.
            wrongKind = true;
            return std::nullopt;
        }
        return GlobalProduct::plainText(v.toString());
    }
};

// Overwrites host only with an accepted address, so the default the caller put there survives an
// absent or bad setting. "example.org" without a scheme parses as a path and is refused.
void readHost(const QSettings &settings, const QString &key, QUrl &host)
{
    const QUrl configured(settings.value(u"productLookup/"_s + key).toString().trimmed(), QUrl::StrictMode);
    const QString scheme = configured.scheme();
    if (configured.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !configured.host().isEmpty())
        host = configured;
}

// The record of a database whose fields must be text: the asked code, the fields under the
// database's own names, and none when one of them is of another kind.
struct TextRecordKeys {
    QString name, category, brand, image;
    QString source;
    // Decides whether a missing name becomes a present but empty one or stays absent.
    bool nameDefaultsToEmpty;
};

std::optional<GlobalProduct> textRecord(const QJsonObject &object, const QString &barcode, const TextRecordKeys &keys)
{
    TextFields text{object};
    GlobalProduct p;
    p.barcode = barcode;
    p.name = text(keys.name);
    // A name of the wrong kind also passes through here; the flag check below still refuses that
    // record.
    if (!p.name && keys.nameDefaultsToEmpty)
        p.name = QString();
    p.category = text(keys.category);
    p.brand = text(keys.brand);
    p.imageUrl = GlobalProduct::webAddress(text(keys.image));
    p.source = keys.source;
    // Must follow the last text() call: a wrong kind in the image field, for example, is known
    // only once that has been read.
    if (text.wrongKind)
        return std::nullopt;
    return p;
}

} // namespace

GlobalProductHosts GlobalProductHosts::fromSettings(const QSettings &settings)
{
    GlobalProductHosts h;
    readHost(settings, u"openFoodFactsHost"_s, h.openFoodFacts);
    readHost(settings, u"openBeautyFactsHost"_s, h.openBeautyFacts);
    readHost(settings, u"openProductsFactsHost"_s, h.openProductsFacts);
    readHost(settings, u"openPetFoodFactsHost"_s, h.openPetFoodFacts);
    readHost(settings, u"productOpenDataHost"_s, h.productOpenData);
    readHost(settings, u"eandbHost"_s, h.eandb);
    readHost(settings, u"eanSearchHost"_s, h.eanSearch);
    readHost(settings, u"upcDatabaseHost"_s, h.upcDatabase);
    return h;
}

GlobalProductHosts GlobalProductHosts::allAt(const QUrl &host)
{
    // One value per field, in order of declaration; a field added to the struct without a value
    // here would silently keep its default address.
    return GlobalProductHosts{host, host, host, host, host, host, host, host};
}

// Only references to http and clock are kept, so both must outlive the service and any lookup
// still running.
GlobalProductService::GlobalProductService(HttpGetter &http, Clock &clock, GlobalProductHosts hosts)
    : m_http(http), m_clock(clock), m_hosts(std::move(hosts))
{
}

QUrl GlobalProductService::under(const QUrl &host, const QString &path, const QString &query)
{
    // The barcode arrives percent-encoded already: the address is taken as written.
    QString base = host.toString(QUrl::FullyEncoded);
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + path + query, QUrl::StrictMode);
}

// The arguments are taken by value because the coroutine still uses them after it has been
// suspended.
QCoro::Task<std::optional<QJsonDocument>> GlobalProductService::fetch(QUrl url, QString database) const
{
    const HttpHeaders headers{{QByteArrayLiteral("User-Agent"), kUserAgent}};
    HttpResponse response;
    try {
        // The request itself is not cancelled at its limit; a late answer is dropped.
        response = co_await withTimeout<HttpResponse>(m_http.getWithHeaders(url, headers), m_clock, kRequestLimit,
                                                      database + u" gave no answer in time"_s);
    } catch (const std::exception &e) {
        qCDebug(lcGlobalProducts) << database << "not reached:" << e.what();
        co_return std::nullopt;
    }
    if (response.status != 200) {
        qCDebug(lcGlobalProducts).noquote() << database << "API returned status" << response.status;
        co_return std::nullopt;
    }
    // Checked before parsing; a body of exactly 1048576 bytes still passes.
    if (response.body.size() > kMaxAnswerBytes) {
        qCDebug(lcGlobalProducts) << database << "answered" << response.body.size() << "bytes; ignored";
        co_return std::nullopt;
    }
    QJsonParseError error;
    // The top level may be an object or an array, so each caller checks for the shape it expects.
    QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcGlobalProducts) << database << "answered no JSON:" << error.errorString();
        co_return std::nullopt;
    }
    co_return doc;
}

// Shared by four steps that differ in host and name; the name only labels messages.
QCoro::Task<std::optional<GlobalProduct>> GlobalProductService::openFoodFactsFamily(QUrl host, QString barcode,
                                                                                    QString name) const
{
    const std::optional<QJsonDocument> doc =
        co_await fetch(under(host, u"/api/v0/product/"_s + component(barcode) + u".json"_s), name);
    if (!doc || !doc->isObject())
        co_return std::nullopt;
    const QJsonObject answer = doc->object();
    const QJsonValue status = answer.value(u"status"_s);
    // Status 200 alone is no hit: the answer's own status must be the number 1, so the text "1"
    // counts as a miss.
    if (!status.isDouble() || status.toDouble() != 1 || !answer.value(u"product"_s).isObject())
        co_return std::nullopt;
    co_return GlobalProduct::fromOpenFoodFacts(answer);
}

QCoro::Task<std::optional<GlobalProduct>> GlobalProductService::_lookupOpenFoodFacts(QString barcode) const
{
    co_return co_await openFoodFactsFamily(m_hosts.openFoodFacts, barcode, u"Open Food Facts"_s);
}

QCoro::Task<std::optional<GlobalProduct>> GlobalProductService::_lookupOpenBeautyFacts(QString barcode) const
{
    co_return co_await openFoodFactsFamily(m_hosts.openBeautyFacts, barcode, u"Open Beauty Facts"_s);
}

QCoro::Task<std::optional<GlobalProduct>> GlobalProductService::_lookupOpenProductsFacts(QString barcode) const
{
    co_return co_await openFoodFactsFamily(m_hosts.openProductsFacts, barcode, u"Open Products Facts"_s);
}

QCoro::Task<std::optional<GlobalProduct>> GlobalProductService::_lookupOpenPetFoodFacts(QString barcode) const
{
    co_return co_await openFoodFactsFamily(m_hosts.openPetFoodFacts, barcode, u"Open Pet Food Facts"_s);
}

QCoro::Task<std::optional<GlobalProduct>> GlobalProductService::_lookupProductOpenData(QString barcode) const
{
    const std::optional<QJsonDocument> doc =
        co_await fetch(under(m_hosts.productOpenData, u"/gtin/"_s + component(barcode)), u"Product Open Data"_s);
    if (!doc || !doc->isObject())
        co_return std::nullopt;
    std::optional<GlobalProduct> p = textRecord(
        doc->object(), barcode, {u"name"_s, u"category"_s, u"brand"_s, u"image"_s, u"product-open-data"_s, false});
    // A nameless record is dropped at this step, whereas the two steps below let an empty name
    // through to hasValidData in lookupBarcode.
    if (!p || !p->name || p->name->isEmpty())
        co_return std::nullopt;
    co_return p;
}

QCoro::Task<std::optional<GlobalProduct>> GlobalProductService::_lookupEANDB(QString barcode) const
{
    const std::optional<QJsonDocument> doc =
        co_await fetch(under(m_hosts.eandb, u"/api/v1/product/"_s + component(barcode)), u"EANDB"_s);
    if (!doc || !doc->isObject() || !doc->object().value(u"product"_s).isObject())
        co_return std::nullopt;
    co_return textRecord(doc->object().value(u"product"_s).toObject(), barcode,
                         {u"name"_s, u"category"_s, u"brand"_s, u"image"_s, u"eandb"_s, true});
}

QCoro::Task<std::optional<GlobalProduct>> GlobalProductService::_lookupEANSearch(QString barcode) const
{
    const std::optional<QJsonDocument> doc = co_await fetch(
        under(m_hosts.eanSearch, u"/api"_s, u"?op=barcode-lookup&format=json&ean="_s + component(barcode)),
        u"EAN-Search"_s);
    // The answer is a list here; only its first element is used.
    if (!doc || !doc->isArray() || doc->array().isEmpty() || !doc->array().first().isObject())
        co_return std::nullopt;
    // Category and brand come from "categoryName" and "company" in this database.
    co_return textRecord(doc->array().first().toObject(), barcode,
                         {u"name"_s, u"categoryName"_s, u"company"_s, u"image"_s, u"ean-search"_s, true});
}

QCoro::Task<std::optional<GlobalProduct>> GlobalProductService::_lookupUPCDatabase(QString barcode) const
{
    const std::optional<QJsonDocument> doc =
        co_await fetch(under(m_hosts.upcDatabase, u"/prod/trial/lookup"_s, u"?upc="_s + component(barcode)),
                       u"UPC Database"_s);
    if (!doc || !doc->isObject())
        co_return std::nullopt;
    // Caught here so that the message names the database; the handler in lookupBarcode doesn't
    // know which step failed.
    try {
        co_return GlobalProduct::fromUPCDatabase(doc->object());
    } catch (const std::exception &e) {
        qCDebug(lcGlobalProducts) << "UPC Database:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<GlobalProduct>> GlobalProductService::lookupBarcode(QString barcode) const
{
    if (barcode.isEmpty())
        co_return std::nullopt;
    using Step = QCoro::Task<std::optional<GlobalProduct>> (GlobalProductService::*)(QString) const;
    // The order is the priority: an earlier database wins even if a later one has a fuller record.
    // When none answers, eight limits of 10 seconds add up to about 80 seconds.
    static constexpr Step kSteps[] = {
        &GlobalProductService::_lookupOpenFoodFacts,   &GlobalProductService::_lookupOpenBeautyFacts,
        &GlobalProductService::_lookupOpenProductsFacts, &GlobalProductService::_lookupOpenPetFoodFacts,
        &GlobalProductService::_lookupProductOpenData, &GlobalProductService::_lookupEANDB,
        &GlobalProductService::_lookupEANSearch,       &GlobalProductService::_lookupUPCDatabase,
    };
    // One database at a time: a shop's connection is often thin, and the first that knows the code
    // ends the search.
    for (const Step step : kSteps) {
        // Inside the loop, so an exception costs one step and not the rest of the search.
        try {
            std::optional<GlobalProduct> found = co_await (this->*step)(barcode);
            // A record that fails hasValidData doesn't end the search.
            if (found && found->hasValidData())
                co_return found;
        } catch (const std::exception &e) {
            qCDebug(lcGlobalProducts) << "a database step failed:" << e.what();
        }
    }
    co_return std::nullopt;
}

} // namespace norvale
