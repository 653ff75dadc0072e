/*
 * Makes a sale's receipt as a PDF. generateSmartReceipt() first waits for the store address and
 * logo, then splits the items into runs, builds one off-screen ReceiptCanvas per run and returns
 * the bytes the capture service makes of them. The page kind sets the canvas width, the PDF page
 * size, the pixel ratio and the roll handling, so all four must come from the same value.
 * Collaborators arrive through Dependencies.
 */
#include "features/receipt_customizer/presentation/smart_receipt_service.h"

#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "features/receipt_customizer/presentation/receipt_canvas.h"
#include "features/receipt_customizer/presentation/receipt_logo.h"
#include "features/receipt_customizer/presentation/widget_capture_service.h"

#include <QLoggingCategory>

#include <exception>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcSmartReceipt, "norvale.receipt.pdf")

namespace norvale {

SmartReceiptService::SmartReceiptService() : SmartReceiptService(Dependencies()) {}

SmartReceiptService::SmartReceiptService(Dependencies dependencies) : m_deps(std::move(dependencies))
{
    // A capture service passed in stays the caller's and must outlive this object; one made here
    // is owned by m_ownCapture, and m_deps only points to it.
    if (!m_deps.capture) {
        m_ownCapture = std::make_unique<WidgetCaptureService>();
        m_deps.capture = m_ownCapture.get();
    }
}

SmartReceiptService::~SmartReceiptService() = default;

// The returned loader keeps both plain pointers without owning them, so the cache and the image
// service must live as long as it is used.
ReceiptLogoLoader SmartReceiptService::pictureCacheLogoLoader(NetworkImageCache *networkImages,
                                                              const LocalImageService *localImages)
{
    // Not a coroutine itself: the load's frame holds its own copies, never this closure.
    return [networkImages, localImages](QString logoUrl) {
        return ReceiptLogo::load(std::move(logoUrl), networkImages, localImages);
    };
}

QCoro::Task<QByteArray> SmartReceiptService::generateSmartReceipt(QPointer<QWidget> captureOverlay,
                                                                  std::optional<Client> client, ReceiptPageKind kind,
                                                                  Sale sale, Shop shop, InvoiceTemplate receiptTemplate,
                                                                  std::optional<QString> employeeName)
{
    Q_UNUSED(receiptTemplate);
    if (!captureOverlay)
        throw std::logic_error("a capture overlay (the window the receipt is made for) is required to lay the "
                               "receipt pages out off-screen");

    // Awaited before any page exists, so no widgets are held while the logo is being fetched.
    QCoro::Task<ReceiptCanvasExtras> loadExtras = pageExtras(shop);
    const ReceiptCanvasExtras extras = co_await std::move(loadExtras);

    const QList<QList<CartItem>> runs = _chunkProducts(sale.items);
    const double width = pageWidth(kind);
    std::vector<std::unique_ptr<QWidget>> pages;
    pages.reserve(std::size_t(runs.size()));
    // Each page gets its own run and the number of runs as the page count: three runs give pages 1
    // of 3 to 3 of 3.
    for (qsizetype i = 0; i < runs.size(); ++i)
        pages.push_back(std::make_unique<ReceiptCanvas>(sale, shop, client, employeeName, runs.at(i), int(i + 1),
                                                        int(runs.size()), width, extras));
    // Ownership of the pages moves to the capture here; `pages` must not be used afterwards.
    QCoro::Task<QByteArray> capture =
        m_deps.capture->captureToPdf(pageFormat(kind), std::move(pages), pixelRatio(kind), isRoll(kind),
                                     WidgetCaptureService::PdfContent::text);
    co_return co_await std::move(capture);
}

// The store address is set before the logo is tried, so it is kept when the load fails. The logo
// stays null without an address, without a loader or for an address that isn't drawable.
QCoro::Task<ReceiptCanvasExtras> SmartReceiptService::pageExtras(Shop shop) const
{
    ReceiptCanvasExtras extras;
    extras.storeBaseAddress = m_deps.storeBaseAddress;
    const QString logoUrl = shop.logoUrl.value_or(QString());
    if (!logoUrl.isEmpty() && m_deps.loadLogo && ReceiptLogo::isDrawable(logoUrl)) {
        try {
            QCoro::Task<QImage> load = m_deps.loadLogo(logoUrl);
            extras.logo = co_await std::move(load);
        } catch (const std::exception &e) {
            // The receipt matters more than its logo: the page shows the shop front instead.
            qCWarning(lcSmartReceipt) << "the logo could not be loaded, the receipt goes on without it:" << e.what();
        }
    }
    co_return extras;
}

QList<QList<CartItem>> SmartReceiptService::_chunkProducts(const QList<CartItem> &items)
{
    return chunkProducts(items);
}

// Roll sizes are given in points from the same pageWidth() the canvases are built with. The
// margins are zero, so the canvas's own layout decides the white space at the edges.
QPageLayout SmartReceiptService::pageFormat(ReceiptPageKind kind)
{
    const QPageSize size = kind == ReceiptPageKind::a4
                               ? QPageSize(QPageSize::A4)
                               : QPageSize(QSizeF(pageWidth(kind), pageHeight(kind)), QPageSize::Point);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
}

// Sets only the logo loader; the other dependencies keep their defaults.
const Provider<SmartReceiptService> smartReceiptServiceProvider{
    "smartReceiptService", [](ProviderContainer &container) {
        SmartReceiptService::Dependencies deps;
        deps.loadLogo = SmartReceiptService::pictureCacheLogoLoader(container.read(networkImageCacheProvider).get(),
                                                                    container.read(localImageServiceProvider).get());
        return std::make_shared<SmartReceiptService>(std::move(deps));
    }};

} // namespace norvale
