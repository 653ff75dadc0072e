#pragma once

#include <QCoroTask>
#include <QImage>
#include <QString>

namespace norvale {

class LocalImageService;
class NetworkImageCache;

// The shop's logo for a receipt page, gathered before the page is built. Only an https address
// is fetched, through the picture cache's bounded download and its time-out; a logo still
// waiting for its upload (a "local://" reference) is read from its local file. Any other address
// (plain http, a file path, anything else) is never fetched, and the page shows the shop front.
class ReceiptLogo {
public:
    // Decoded at four times the page's largest tile: sharp at every capture ratio.
    static constexpr int kDecodeWidth = 224;

    static bool isHttpsAddress(const QString &logoUrl);
    static bool isLocalReference(const QString &logoUrl);
    // An address whose picture the page may draw.
    static bool isDrawable(const QString &logoUrl) { return isHttpsAddress(logoUrl) || isLocalReference(logoUrl); }

    // The picture; null without a logo, for an address that is not drawable, without the service
    // it needs, or when it can't be had. Never throws.
    static QCoro::Task<QImage> load(QString logoUrl, NetworkImageCache *networkImages, const LocalImageService *images);
};

} // namespace norvale
