/*
 * Builds the outcome of a barcode lookup and puts it into words. Each factory sets the barcode
 * along with the product it found, if any, and toString() uses the source to choose which of them
 * to print.
 */
#include "features/products/application/product_lookup_result.h"

using namespace Qt::StringLiterals;

namespace norvale {

QString toString(ProductLookupSource source)
{
    switch (source) {
    case ProductLookupSource::local:
        return u"ProductLookupSource.local"_s;
    case ProductLookupSource::global:
        return u"ProductLookupSource.global"_s;
    case ProductLookupSource::notFound:
        // Leaves the switch so that the return below also covers a value outside the enumerators.
        break;
    }
    return u"ProductLookupSource.notFound"_s;
}

ProductLookupResult ProductLookupResult::foundLocal(Product product)
{
    ProductLookupResult r;
    r.source = ProductLookupSource::local;
    // The barcode has to be read before the product is moved into the result. A product without
    // one leaves it empty.
    r.barcode = product.barcode.value_or(QString());
    r.localProduct = std::move(product);
    return r;
}

ProductLookupResult ProductLookupResult::foundGlobal(GlobalProduct product)
{
    ProductLookupResult r;
    r.source = ProductLookupSource::global;
    r.barcode = product.barcode;
    r.globalProduct = std::move(product);
    return r;
}

ProductLookupResult ProductLookupResult::notFound(QString barcode)
{
    // The source is not set here, so this result relies on the member's default.
    ProductLookupResult r;
    r.barcode = std::move(barcode);
    return r;
}

QString ProductLookupResult::toString() const
{
    switch (source) {
    case ProductLookupSource::local:
        // A local result without its product prints only the prefix.
        return u"Found locally: "_s + (localProduct ? localProduct->name : QString());
    case ProductLookupSource::global:
        return u"Found globally: "_s + (globalProduct ? globalProduct->displayName() : QString());
    case ProductLookupSource::notFound:
        break;
    }
    return u"Not found: "_s + barcode;
}

} // namespace norvale
