#pragma once

#include "features/products/data/global_product.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace norvale {

class Clock;
class HttpGetter;

// The public API hosts of the eight product databases, read from the application's settings
// (group "productLookup") so an installation, or a test, points them elsewhere.
struct GlobalProductHosts {
    QUrl openFoodFacts{QStringLiteral("https://world.openfoodfacts.org")};
    QUrl openBeautyFacts{QStringLiteral("https://world.openbeautyfacts.org")};
    QUrl openProductsFacts{QStringLiteral("https://world.openproductsfacts.org")};
    QUrl openPetFoodFacts{QStringLiteral("https://world.openpetfoodfacts.org")};
    QUrl productOpenData{QStringLiteral("https://api.product-open-data.com")};
    QUrl eandb{QStringLiteral("https://ean-db.com")};
    QUrl eanSearch{QStringLiteral("https://api.ean-search.org")};
    QUrl upcDatabase{QStringLiteral("https://api.upcitemdb.com")};

    // Keys "productLookup/<name>Host" (openFoodFactsHost, ..., upcDatabaseHost); a key that is
    // absent or not an http(s) address keeps its default.
    static GlobalProductHosts fromSettings(const QSettings &settings);
    // Every database at one host (a local stand-in).
    static GlobalProductHosts allAt(const QUrl &host);
};

// Asks the public product databases for a barcode, one after the other, until one knows it.
// Stateless; every failure of a database only moves on to the next.
class GlobalProductService {
public:
    static inline const QByteArray kUserAgent = QByteArrayLiteral("Norvale/1.0 (POS System)");
    static constexpr std::chrono::milliseconds kRequestLimit{10000};
    // Answers larger than this are no product record.
    static constexpr qsizetype kMaxAnswerBytes = 1024 * 1024;

    GlobalProductService(HttpGetter &http, Clock &clock, GlobalProductHosts hosts = {});

    // The first record with a name, or none; never fails. An empty barcode asks nobody.
    QCoro::Task<std::optional<GlobalProduct>> lookupBarcode(QString barcode) const;

private:
    QCoro::Task<std::optional<GlobalProduct>> _lookupOpenFoodFacts(QString barcode) const;
    QCoro::Task<std::optional<GlobalProduct>> _lookupOpenBeautyFacts(QString barcode) const;
    QCoro::Task<std::optional<GlobalProduct>> _lookupOpenProductsFacts(QString barcode) const;
    QCoro::Task<std::optional<GlobalProduct>> _lookupOpenPetFoodFacts(QString barcode) const;
    QCoro::Task<std::optional<GlobalProduct>> _lookupProductOpenData(QString barcode) const;
    QCoro::Task<std::optional<GlobalProduct>> _lookupEANDB(QString barcode) const;
    QCoro::Task<std::optional<GlobalProduct>> _lookupEANSearch(QString barcode) const;
    QCoro::Task<std::optional<GlobalProduct>> _lookupUPCDatabase(QString barcode) const;

    QCoro::Task<std::optional<GlobalProduct>> openFoodFactsFamily(QUrl host, QString barcode, QString name) const;
    // The decoded answer of a GET that came back 200 within its limit; none otherwise.
    QCoro::Task<std::optional<QJsonDocument>> fetch(QUrl url, QString database) const;
    static QUrl under(const QUrl &host, const QString &path, const QString &query = {});

    HttpGetter &m_http;
    Clock &m_clock;
    GlobalProductHosts m_hosts;
};

} // namespace norvale
