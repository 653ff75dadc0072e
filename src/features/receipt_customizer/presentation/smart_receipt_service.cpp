#include "features/receipt_customizer/presentation/smart_receipt_service.h"

#include "features/receipt_customizer/presentation/widget_capture_service.h"

#include <stdexcept>

namespace norvale {

SmartReceiptService::SmartReceiptService() : SmartReceiptService(Dependencies()) {}

SmartReceiptService::SmartReceiptService(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

SmartReceiptService::~SmartReceiptService() = default;

ReceiptLogoLoader SmartReceiptService::pictureCacheLogoLoader(NetworkImageCache *, const LocalImageService *)
{
    throw std::logic_error("not built yet");
}

QCoro::Task<QByteArray> SmartReceiptService::generateSmartReceipt(QPointer<QWidget>, std::optional<Client>,
                                                                  ReceiptPageKind, Sale, Shop, InvoiceTemplate,
                                                                  std::optional<QString>)
{
    throw std::logic_error("not built yet");
    co_return QByteArray();
}

QList<QList<CartItem>> SmartReceiptService::_chunkProducts(const QList<CartItem> &items)
{
    return chunkProducts(items);
}

QPageLayout SmartReceiptService::pageFormat(ReceiptPageKind)
{
    throw std::logic_error("not built yet");
}

const Provider<SmartReceiptService> smartReceiptServiceProvider{
    "smartReceiptService", [](ProviderContainer &) -> std::shared_ptr<SmartReceiptService> {
        throw std::logic_error("not built yet");
    }};

} // namespace norvale
