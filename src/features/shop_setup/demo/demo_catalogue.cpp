/*
 * Fills an empty shop with sample goods through the container's repositories, so the records take
 * the same path as any others. The seeding coroutine first asks for the shop's products and stops
 * if it finds one. Otherwise it writes plain products, then a parent product and its variants,
 * then a bundle and a client. The order matters, because the variants and the bundle need the ids
 * that stored products come back with. One running serial feeds the barcode function, so no two of
 * the records made in a run share a barcode.
 */
#include "features/shop_setup/demo/demo_catalogue.h"

#include "core/providers/provider_container.h"
#include "features/clients/data/client_repository.h"
#include "features/clients/domain/client.h"
#include "features/products/data/composite_product_repository.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"

#include <QLoggingCategory>
#include <QUuid>

#include <array>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDemoCatalogue, "norvale.demoshop.catalogue")

namespace norvale {

namespace {

// One row of the sample table. The cost is not part of the product built from it; it goes
// separately to the call that creates the product with its opening stock.
struct Item {
    const char16_t *name;
    double price;  // dinars
    double cost;   // dinars
    int stock;
};

// Everyday goods of a corner shop, in dinars.
constexpr std::array<Item, 28> kItems{{
    {u"شاي الكوثر ٥٠٠ غم", 4500, 3500, 40},      {u"سكر ١ كغم", 1500, 1100, 60},
    {u"رز عنبر ١ كغم", 3000, 2300, 50},          {u"زيت دوار الشمس ١ لتر", 3250, 2600, 30},
    {u"معجون طماطم", 1000, 700, 45},             {u"طحين ١ كغم", 1250, 900, 40},
    {u"عدس أحمر ١ كغم", 2500, 1900, 25},         {u"حمص ١ كغم", 2750, 2100, 25},
    {u"معكرونة", 750, 500, 80},                  {u"ملح", 500, 300, 50},
    {u"حليب مجفف", 6000, 4800, 20},              {u"جبن أبيض", 3500, 2700, 20},
    {u"لبن ١ لتر", 1250, 900, 30},                {u"بيض طبقة", 6000, 5000, 15},
    {u"خبز صمون", 250, 150, 100},                 {u"ماء ٥٠٠ مل", 250, 150, 120},
    {u"عصير برتقال", 750, 500, 60},               {u"مشروب غازي", 500, 350, 90},
    {u"بسكويت", 250, 150, 100},                   {u"شوكولاتة", 1000, 700, 50},
    {u"صابون", 750, 500, 40},                     {u"معجون أسنان", 2000, 1500, 25},
    {u"شامبو", 4000, 3100, 20},                   {u"مسحوق غسيل", 5000, 3900, 20},
    {u"مناديل ورقية", 1500, 1000, 40},            {u"قهوة عربية", 5000, 3800, 15},
    {u"تمر ١ كغم", 4000, 3000, 20},               {u"هيل ٥٠ غم", 3000, 2200, 15},
}};

// Builds a product without an id; the caller takes the id from the product the repository returns.
// The price goes under the "retail" key alone.
Product productOf(const QString &shopId, const QString &name, double price, int stock, const QString &barcode)
{
    Product product;
    product.name = name;
    product.shopId = shopId;
    product.pricesIqd = {{u"retail"_s, price}};
    product.stock = stock;
    product.barcode = barcode;
    return product;
}

} // namespace

// The serial must not be negative, since a minus sign is not a digit. Even the largest int has ten
// digits, so padding to eleven gives twelve characters before the check digit.
QString demoBarcode(int serial)
{
    // "2" and eleven digits of the serial, then the EAN-13 check digit.
    QString digits = u"2"_s + QString::number(serial).rightJustified(11, u'0');
    // Digits at even indexes weigh 1 and those at odd indexes 3. Serial 1 gives "200000000001", a
    // sum of 2 + 1 × 3 = 5 and the check digit 5, so "2000000000015".
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digits.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten: serial 6 sums
    // to 2 + 18 = 20 and ends in 0, not in a two-digit 10.
    digits.append(QString::number((10 - sum % 10) % 10));
    return digits;
}

// The container is held by reference across every suspension, so it must outlive the task; the
// shop id is a copy of its own.
QCoro::Task<DemoCatalogue> seedDemoCatalogue(ProviderContainer &container, QString shopId)
{
    DemoCatalogue made;
    const std::shared_ptr<ProductRepository> products = container.read(productRepositoryProvider);
    // A single product of any kind is enough to skip the whole catalogue, and the counts then stay
    // zero.
    const QList<Product> existing = co_await products->readProducts(shopId);
    if (!existing.isEmpty()) {
        qCInfo(lcDemoCatalogue) << "the demo shop has products already";
        co_return made;
    }
    int serial = 1;
    QList<Product> stored;
    // Uses serials 1 to 28. The returned products are kept in table order, because the bundle
    // below picks its components by position.
    for (const Item &item : kItems) {
        Product product = productOf(shopId, QString::fromUtf16(item.name), item.price, item.stock, demoBarcode(serial++));
        stored.append(co_await products->createProductWithInitialStock(shopId, product, item.cost));
        ++made.products;
    }

    // A product sold by size: its stock is its variants'.
    Product shirt = productOf(shopId, u"قميص قطن"_s, 15000, 0, demoBarcode(serial++));
    shirt.hasVariants = true;
    const Product shirtStored = co_await products->createProductWithInitialStock(shopId, shirt, 9000);
    ++made.products;
    QList<ProductVariant> sizes;
    for (const auto &[size, stock] : {std::pair{u"M"_s, 8}, std::pair{u"L"_s, 6}}) {
        ProductVariant variant;
        // The parent has to be stored before this point, as its id links each size to it.
        variant.productId = *shirtStored.id;
        variant.shopId = shopId;
        variant.sku = u"SHIRT-"_s + size;
        variant.attributes = {{u"المقاس"_s, size}};
        variant.pricesIqd = {{u"retail"_s, 15000.0}};
        variant.costPriceInPrimaryCurrency = 9000;
        variant.stock = stock;
        variant.barcode = demoBarcode(serial++);
        sizes.append(variant);
    }
    const VariantBatchResult variants =
        co_await container.read(productVariantRepositoryProvider)->addVariants(*shirtStored.id, shopId, sizes);
    // Counts what the batch reports as created, not the two sizes asked for.
    made.variants = variants.createdCount();

    // Tea and sugar together, cheaper than apart.
    CompositeProduct bundle;
    bundle.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bundle.productId = bundle.id;
    bundle.shopId = shopId;
    bundle.name = u"عرض الشاي والسكر"_s;
    // Pairs of position in the stored list and quantity: one of the first item (tea) and two of
    // the second (sugar). Reordering the first two table rows would change what the bundle holds
    // while its name stayed the same.
    for (const auto &[index, quantity] : {std::pair{0, 1}, std::pair{1, 2}}) {
        CompositeComponent component;
        component.componentProductId = *stored.at(index).id;
        component.componentName = stored.at(index).name;
        component.quantity = quantity;
        bundle.components.append(component);
    }
    bundle.pricingType = CompositePricingType::FIXED;
    // Bought apart the components cost 4500 + 2 × 1500 = 7500 dinars, so this price takes 500 off.
    // A change to either table price should keep it below that total.
    bundle.fixedPrice = 7000;
    if (co_await container.read(compositeProductRepositoryProvider)->add(bundle, shopId))
        ++made.bundles;

    Client client(shopId, u"أبو علي"_s);
    client.phoneNumber = u"07701234567"_s;
    container.read(clientRepositoryProvider)->addClient(client);
    ++made.clients;
    qCInfo(lcDemoCatalogue) << "demo catalogue made:" << made.products << "products," << made.variants << "variants";
    co_return made;
}

} // namespace norvale
