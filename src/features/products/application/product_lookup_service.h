#pragma once

#include "core/providers/provider_container.h"
#include "features/products/application/product_lookup_result.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace norvale {

class GlobalProductService;
class HttpGetter;
class ProductRepository;

// What a scanned or typed code is, for the barcode-driven entry: the shop's own product first,
// then the public product databases.
class ProductLookupService {
public:
    // `http` is kept alive for the global service that sends through it.
    ProductLookupService(std::shared_ptr<ProductRepository> products, std::shared_ptr<GlobalProductService> global,
                         std::shared_ptr<HttpGetter> http = nullptr);

    // Never fails: a failure of either road gives notFound with the code. The code is used as
    // given, not trimmed.
    QCoro::Task<ProductLookupResult> lookupByBarcode(QString barcode, QString shopId) const;

private:
    std::shared_ptr<ProductRepository> m_products;
    std::shared_ptr<GlobalProductService> m_global;
    std::shared_ptr<HttpGetter> m_http;
};

extern const Provider<ProductLookupService> productLookupServiceProvider;

} // namespace norvale
