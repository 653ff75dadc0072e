#pragma once

#include "core/providers/provider_container.h"
#include "features/clients/domain/client.h"
#include "features/pos/domain/cart_item.h"
#include "features/receipt_customizer/application/receipt_page_kind.h"
#include "features/receipt_customizer/domain/invoice_template.h"
#include "features/receipt_customizer/presentation/receipt_canvas.h"
#include "features/sales/domain/sale.h"
#include "features/shop_setup/domain/shop.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class LocalImageService;
class NetworkImageCache;
class WidgetCaptureService;

// Where a receipt's logo picture comes from. Given the shop's logoUrl; answers a null picture
// when there is none or it can't be had, and never throws.
using ReceiptLogoLoader = std::function<QCoro::Task<QImage>(QString logoUrl)>;

// Turns a sale into the bytes of its receipt PDF: the lines cut into pages of twelve, one
// ReceiptCanvas per page, each laid out off-screen and drawn onto its PDF page with its text as
// text, so a receipt can be searched and read aloud.
//
// The sale, shop and client are taken by value and only read: making a receipt never changes
// the sale. Nothing is kept between receipts but what the picture cache holds of the logo.
class SmartReceiptService {
public:
    struct Dependencies {
        // Captures the page views; none: a capture service of its own.
        WidgetCaptureService *capture = nullptr;
        // Loads the logo ahead of the pages; none: the pages show the shop front instead.
        ReceiptLogoLoader loadLogo;
        // The public store's https address behind the QR code; empty: the settings' default.
        QString storeBaseAddress;
    };

    SmartReceiptService();
    explicit SmartReceiptService(Dependencies dependencies);
    ~SmartReceiptService();

    // The logo loader of the application: https addresses through the picture cache (with its
    // time-out and download bound), a logo awaiting its upload from its local file, nothing else.
    static ReceiptLogoLoader pictureCacheLogoLoader(NetworkImageCache *networkImages,
                                                    const LocalImageService *localImages);

    // The receipt of `sale` on pages of `kind`. `captureOverlay` is the window the receipt is made
    // for: without one it fails with std::logic_error before anything is rendered. The template is
    // accepted and not consulted: the pages are drawn from the sale, the shop, the client and the
    // cashier's name alone. A failure after that check (a page that can't be captured) reaches the
    // caller unchanged; a logo that can't be loaded never stops the receipt.
    QCoro::Task<QByteArray> generateSmartReceipt(QPointer<QWidget> captureOverlay, std::optional<Client> client,
                                                 ReceiptPageKind kind, Sale sale, Shop shop,
                                                 InvoiceTemplate receiptTemplate,
                                                 std::optional<QString> employeeName = std::nullopt);

    // What the pages draw beyond the records: the store address behind the QR code and the shop's
    // logo, loaded ahead. A logo that can't be loaded leaves it out; this never fails for it.
    QCoro::Task<ReceiptCanvasExtras> pageExtras(Shop shop) const;

    // The runs of lines, one per page (see chunkProducts).
    static QList<QList<CartItem>> _chunkProducts(const QList<CartItem> &items);
    // The PDF page format of a kind, without margins; a roll page then takes its picture's height.
    static QPageLayout pageFormat(ReceiptPageKind kind);

private:
    Dependencies m_deps;
    std::unique_ptr<WidgetCaptureService> m_ownCapture;
};

// The application's receipt service, its logos through the application's picture cache.
extern const Provider<SmartReceiptService> smartReceiptServiceProvider;

} // namespace norvale
