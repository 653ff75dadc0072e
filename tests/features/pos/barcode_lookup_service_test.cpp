// Scans at the counter: the index by barcode and the lookup that turns a code into a cart action.

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "features/pos/application/barcode_index.h"
#include "features/pos/application/barcode_lookup_service.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/pos_selections.h"
#include "features/pos/application/selected_client.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/catalogue_search.h"
#include "features/products/application/pos_search_query.h"
#include "pos_fixtures.h"
#include "shared/features/current_shop_source_provider.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cctype>
#include <functional>

namespace norvale::test {
namespace {

// The order matters to the tests. The cola comes before its duplicate with the same code, so the
// first one must win. The shirt has a code of its own and also variants, and the jacket is made
// without a code.
QList<Product> counterShelf()
{
    Product shirt = plainProduct(u"shirt"_s, 12000, 0, u"2200000000011"_s);
    shirt.hasVariants = true;
    return {plainProduct(u"tea"_s, 4500, 10, u"6281000000017"_s), shirt,
            plainProduct(u"cola"_s, 750, 0, u"ABC-1"_s), plainProduct(u"cola-dup"_s, 900, 0, u"ABC-1"_s),
            plainProduct(u"jacket"_s, 60000, 0)};
}

// The counter: a fixed catalogue, a shop set by hand, the cart, and variants found by a table.
struct Counter {
    // The variant feature is switched on through the shop's access, the same way the lookup reads
    // it, and not through a flag on the service.
    Counter(QList<Product> products, bool advancedVariants)
    {
        ShopAccess access{u"u1"_s, u"u1"_s, {}};
        access.shopFeatures.insert(u"advancedVariants"_s, advancedVariants);
        shop = std::make_shared<ManualShopSource>(ShopState::of(access));
        base = BaseProducts::fixed(std::move(products));
        init();
    }
    // For a catalogue that follows a shop itself: both must be given the same source, or the
    // lookup and the catalogue could disagree about the shop.
    explicit Counter(std::shared_ptr<BaseProducts> catalogue, std::shared_ptr<ManualShopSource> source)
        : shop(std::move(source)), base(std::move(catalogue))
    {
        init();
    }

    // Puts the replacements in place before anything is read from the container. The lambdas
    // capture this object, so a Counter must stay where it was built.
    void init()
    {
        container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, shop);
        container.overrideWithValue(baseProductsProvider, base);
        // Adding to the cart here needs only the selected client and the clock; the other services
        // are left null.
        container.overrideWithValue(
            cartNotifierProvider,
            std::make_shared<CartNotifier>(CartNotifier::Services{std::make_shared<SelectedClient>(), nullptr, nullptr,
                                                                  nullptr, &clock}));
        container.overrideWith<BarcodeLookupService>(barcodeLookupServiceProvider, [this](ProviderContainer &c) {
            // The index, the cart and the selections are read from the same container the tests
            // use, so a change a test makes there reaches the service.
            return std::make_shared<BarcodeLookupService>(BarcodeLookupService::Inputs{
                c.read(baseProductsProvider), c.read(barcodeIndexProvider), c.read(cartNotifierProvider),
                c.read(currentShopSourceProvider), c.read(posDisplayCurrencyProvider),
                c.read(posSelectedPriceTypeProvider),
                [this](QString code, QString shopId) -> QCoro::Task<std::optional<ProductVariant>> {
                    // Noted before the failure below, so the list also holds the look-ups that
                    // threw.
                    lookedUp.append(shopId + u':' + code);
                    if (variantFails)
                        throw AppError(u"variant box unreadable"_s);
                    // The table is searched by code alone. The shop id is only recorded, which is
                    // why one test checks the recorded text.
                    for (const ProductVariant &v : variants) {
                        if (v.barcode == code)
                            co_return v;
                    }
                    co_return std::nullopt;
                }});
        });
    }

    BarcodeLookupResult scan(const QString &code) { return norvale::waitFor(resolveBarcode(container, code)); }
    const CartState &cart() { return container.read(cartNotifierProvider)->state(); }

    FakeClock clock{kPosNow};
    std::shared_ptr<ManualShopSource> shop;
    std::shared_ptr<BaseProducts> base;
    // The second variant belongs to a product that isn't on the shelf, for the case where a
    // variant is found but its product is not.
    QList<ProductVariant> variants{variantOf(u"shirt"_s, u"L"_s, u"2200000000028"_s),
                                   variantOf(u"ghost"_s, u"G"_s, u"2200000000035"_s)};
    bool variantFails = false;
    QStringList lookedUp;
    // Declared last so it is destroyed first, while the clock, the variants and the other members
    // its factories refer to still exist.
    ProviderContainer container;
};

// One row of the table: a fresh counter is built, before adjusts it, then the codes are scanned in
// order.
struct ScanCase {
    const char *name;
    bool advancedVariants;
    std::function<void(Counter &)> before;
    QStringList codes;
    BarcodeLookupStatus status;  // of the last scan
    // The id of the product the result carries, or empty when it carries none; here only the
    // selector case has one.
    std::optional<QString> selectorFor;
    // The cart's lines as product:variant:tier:currency:quantity.
    QStringList lines;
};

// A line without a variant leaves that place empty: two units of tea read "tea::retail:IQD:2".
QStringList linesOf(const CartState &state)
{
    QStringList lines;
    for (const CartItem &l : state.items)
        lines.append(l.productId + u':' + l.variantId.value_or(QString()) + u':' + l.selectedPriceTier + u':'
                     + l.selectedCurrency + u':' + QString::number(l.quantity));
    return lines;
}

class BarcodeLookupCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(BarcodeLookupCases, TurnsACodeIntoACartAction)
{
    const ScanCase &c = GetParam();
    // A new counter for each case, so no cart line or selection carries over from another one.
    Counter counter(counterShelf(), c.advancedVariants);
    c.before(counter);
    BarcodeLookupResult result;
    // Only the last result is kept; what the earlier scans did shows in the cart, such as the
    // quantity of 2 after two scans.
    for (const QString &code : c.codes)
        result = counter.scan(code);
    // Compared as text so that a failure prints the names of the statuses and not bare numbers.
    EXPECT_EQ(toString(result.status), toString(c.status));
    EXPECT_EQ(result.product ? result.product->id : std::nullopt, c.selectorFor);
    EXPECT_EQ(linesOf(counter.cart()), c.lines);
}

// The rows pin the order of the search. Product codes are tried over the whole catalogue, whatever
// the search box holds. Variants are asked for only with the feature on and a shop present, and a
// failing variant look-up ends as not found, not as an exception. Arabic-Indic and Persian digits
// are turned into Latin ones, but blanks and letter case are kept. The display currency differs by
// road: with dollars shown, the plain product goes in as USD while the variant still goes in as
// IQD.
const ScanCase kScanCases[] = {

        ScanCase{"a plain product twice", false, [](Counter &) {}, {u"6281000000017"_s, u"6281000000017"_s},
                 BarcodeLookupStatus::added, std::nullopt, {u"tea::retail:IQD:2"_s}},
        ScanCase{"at the chosen tier and display currency", false,
                 [](Counter &c) {
                     c.container.read(posDisplayCurrencyProvider)->set(u"USD"_s);
                     c.container.read(posSelectedPriceTypeProvider)->set(u"wholesale"_s);
                 },
                 {u"6281000000017"_s}, BarcodeLookupStatus::added, std::nullopt, {u"tea::wholesale:USD:1"_s}},
        ScanCase{"the search text excludes the product", false,
                 [](Counter &c) {
                     c.container.read(posSearchQueryProvider)->setText(u"جاكيت"_s);
                     ASSERT_TRUE(c.container.read(productsProvider)->state().products.isEmpty());
                 },
                 {u"6281000000017"_s}, BarcodeLookupStatus::added, std::nullopt, {u"tea::retail:IQD:1"_s}},
        ScanCase{"a product with variants asks for the selector", true, [](Counter &) {}, {u"2200000000011"_s},
                 BarcodeLookupStatus::needsVariantSelector, u"shirt"_s, {}},
        ScanCase{"two products share a code: the first in catalogue order", false, [](Counter &) {}, {u"ABC-1"_s},
                 BarcodeLookupStatus::added, std::nullopt, {u"cola::retail:IQD:1"_s}},
        ScanCase{"a trailing blank is another code", true, [](Counter &) {}, {u"6281000000017 "_s},
                 BarcodeLookupStatus::notFound, std::nullopt, {}},
        ScanCase{"letter case is not folded", false, [](Counter &) {}, {u"abc-1"_s}, BarcodeLookupStatus::notFound,
                 std::nullopt, {}},
        ScanCase{"a variant's code with advanced variants on, dollars shown", true,
                 [](Counter &c) { c.container.read(posDisplayCurrencyProvider)->set(u"USD"_s); },
                 {u"2200000000028"_s, u"2200000000028"_s}, BarcodeLookupStatus::added, std::nullopt,
                 {u"shirt:L:retail:IQD:2"_s}},
        ScanCase{"a variant's code with advanced variants off", false, [](Counter &) {}, {u"2200000000028"_s},
                 BarcodeLookupStatus::notFound, std::nullopt, {}},
        ScanCase{"a variant whose product the catalogue lacks", true, [](Counter &) {}, {u"2200000000035"_s},
                 BarcodeLookupStatus::notFound, std::nullopt, {}},
        ScanCase{"no shop", true, [](Counter &c) { c.shop->setShopState(ShopState::none()); }, {u"2200000000028"_s},
                 BarcodeLookupStatus::notFound, std::nullopt, {}},
        ScanCase{"the variant look-up fails", true, [](Counter &c) { c.variantFails = true; }, {u"2200000000028"_s},
                 BarcodeLookupStatus::notFound, std::nullopt, {}},
        ScanCase{"a code typed in Arabic-Indic digits is the stored Latin code", false, [](Counter &) {},
                 {u"\u0666\u0662\u0668\u0661\u0660\u0660\u0660\u0660\u0660\u0660\u0660\u0661\u0667"_s},
                 BarcodeLookupStatus::added, std::nullopt, {u"tea::retail:IQD:1"_s}},
        ScanCase{"a variant's code in Persian digits", true, [](Counter &) {},
                 {u"\u06F2\u06F2\u06F0\u06F0\u06F0\u06F0\u06F0\u06F0\u06F0\u06F0\u06F0\u06F2\u06F8"_s},
                 BarcodeLookupStatus::added, std::nullopt, {u"shirt:L:retail:IQD:1"_s}},
        ScanCase{"a code nothing has", true, [](Counter &) {}, {u"999"_s}, BarcodeLookupStatus::notFound,
                 std::nullopt, {}}};

INSTANTIATE_TEST_SUITE_P(BarcodeLookupServiceTest, BarcodeLookupCases, ::testing::ValuesIn(kScanCases), caseName<ScanCase>);

TEST(BarcodeLookupServiceTest, ACatalogueWithoutAListAnswersLoadingAndTouchesNothing)
{
    auto shop = std::make_shared<ManualShopSource>(ShopState::of(ShopAccess{u"u1"_s, u"u1"_s, {}}));
    // The source throws as soon as it is opened, so the catalogue never holds a list. That is
    // different from an empty list, which would mean the code is unknown.
    auto failed = std::make_shared<BaseProducts>(*shop, [](const QString &) -> std::shared_ptr<ListDeltaStream<Product>> {
        throw AppError(u"the products could not be read"_s);
    });
    Counter counter(failed, shop);
    const BarcodeLookupResult result = counter.scan(u"6281000000017"_s);
    // Loading and not notFound: without a list nobody can say that the product doesn't exist.
    EXPECT_EQ(result.status, BarcodeLookupStatus::loading);
    EXPECT_TRUE(counter.cart().items.isEmpty());
    // The variant look-up isn't tried either, although a shop is present.
    EXPECT_TRUE(counter.lookedUp.isEmpty());
    EXPECT_EQ(toString(BarcodeLookupStatus::needsVariantSelector), u"BarcodeLookupStatus.needsVariantSelector"_s);
}

TEST(BarcodeLookupServiceTest, TheVariantIsAskedForInTheCurrentShop)
{
    Counter counter(counterShelf(), true);
    counter.scan(u"2200000000028"_s);
    // The code belongs to no product, so the scan goes on to the variants, and asks exactly once,
    // with the shop id from the access.
    EXPECT_EQ(counter.lookedUp, QStringList{u"u1:2200000000028"_s});
}

// ---- the index ----

// The first product in list order with the code, walking the list: what the index must answer.
std::optional<QString> walk(const QList<Product> &products, const QString &code)
{
    // The plain, slow answer the index is measured against. An empty code matches nothing, even a
    // product whose stored code is empty.
    for (const Product &p : products) {
        if (p.barcode && *p.barcode == code && !code.isEmpty())
            return p.id;
    }
    return std::nullopt;
}

std::optional<QString> found(BarcodeIndex &index, const QString &code)
{
    // The pointer is turned into an id at once, so nothing here holds on to a product across a
    // later delivery.
    const Product *p = index.find(code);
    return p ? p->id : std::nullopt;
}

TEST(BarcodeIndexTest, FollowsReportedChangesAsAWalkOfTheListWouldAnswer)
{
    // Products enter at the front (the stream's newest first) and anywhere else, leave, and change
    // their barcode, for many deliveries; codes repeat so the first-in-order rule is tested too.
    QRandomGenerator random(20261216);
    QList<Product> products;
    // Ids count up and are never used again, so a product added later can't be mistaken for one
    // that was removed.
    int made = 0;
    // Only 40 codes for a start of 60 products, about four fifths of which have one, so shared
    // codes are common. The generator above has a fixed seed, and a failing delivery number can be
    // reproduced.
    const auto code = [&random]() -> QString { return u"C"_s + QString::number(random.bounded(40)); };
    const auto make = [&] {
        Product p = plainProduct(u"p"_s + QString::number(made++), 1000, 0);
        if (random.bounded(5) != 0)
            p.barcode = code();
        return p;
    };
    for (int i = 0; i < 60; ++i)
        products.append(make());
    auto base = BaseProducts::fixed(products);
    BarcodeIndex index(base);

    for (int delivery = 0; delivery < 300; ++delivery) {
        // The list as it was before this delivery; the mixed case below needs it to tell which
        // products are new.
        QList<Product> previous = products;
        ListChanges changes = ListChanges::none();
        const int kind = random.bounded(4);
        // Below 10 products only additions are made, so the other cases always have a row to pick
        // and the list never falls under 9.
        if (kind == 0 || products.size() < 10) {
            // About a third go to the front. The others go anywhere, the end included, since the
            // upper bound isn't itself drawn.
            const qsizetype at = random.bounded(3) == 0 ? 0 : random.bounded(products.size() + 1);
            products.insert(at, make());
            // An added entry gives its row in the new list and -1 for the position it doesn't
            // have.
            changes.added.append({*products[at].id, at, -1});
        } else if (kind == 1) {
            const qsizetype at = random.bounded(products.size());
            // Taken before the removal: a removed entry gives its row in the old list, and
            // afterwards another product stands there.
            changes.removed.append({*products[at].id, at, -1});
            products.removeAt(at);
        } else if (kind == 2) {
            const qsizetype at = random.bounded(products.size());
            // A quarter of the changes take the code away. The others draw a new one, which may
            // equal the old one or another product's.
            products[at].barcode = random.bounded(4) == 0 ? std::nullopt : std::optional<QString>(code());
            changes.changed.append({*products[at].id, at, at});
        } else {
            // Two products added and one removed in one delivery.
            const qsizetype gone = random.bounded(products.size());
            // Copied before the removal, because the product it is read from is gone afterwards.
            const QString goneId = *products[gone].id;
            products.removeAt(gone);
            products.prepend(make());
            // This may land at row 0 and push the one just prepended to row 1, so the rows to
            // report are read from the finished list below and not noted along the way.
            products.insert(random.bounded(products.size() + 1), make());
            QList<ListChange> added;
            for (qsizetype i = 0; i < products.size(); ++i) {
                const bool old = std::any_of(previous.cbegin(), previous.cend(),
                                             [&](const Product &p) { return p.id == products[i].id; });
                if (!old)
                    added.append({*products[i].id, i, -1});
            }
            changes.added = added;
            // The row in the list before the two additions, as with a single removal.
            changes.removed.append({goneId, gone, -1});
        }
        base->setFixedList(products, changes);
        // At most 3 products are touched, two added and one removed, while the list holds at least
        // 9, so indexing everything anew would break this bound. It is read before any find, so
        // the work counted is that of the delivery.
        ASSERT_LE(index.lastIndexed(), 3) << "delivery " << delivery << " was indexed anew";
        // Not every code at every delivery, so positions also cross several deliveries at once.
        for (int c = 0; c < 40; c += 1 + delivery % 7) {
            const QString looked = u"C"_s + QString::number(c);
            ASSERT_EQ(found(index, looked), walk(products, looked)) << "delivery " << delivery << ", " << looked.toStdString();
        }
    }
}

TEST(BarcodeIndexTest, GrowsFromAnEmptyCatalogueThroughReportedAdditions)
{
    // Over a thousand products arrive one delivery at a time, half of them at the front, so the
    // index outgrows its first table several times and moves its positions across many deliveries.
    QList<Product> products;
    // Starts with no products at all, so the index has to grow from nothing through the reports
    // alone.
    auto base = BaseProducts::fixed(products);
    BarcodeIndex index(base);
    EXPECT_FALSE(index.find(u"B0"_s));
    for (int made = 0; made < 1200; ++made) {
        Product p = plainProduct(u"p"_s + QString::number(made), 1000, 0);
        // 400 codes for 1200 products, so each code ends up on three: B0 on p0, p400 and p800.
        p.barcode = u"B"_s + QString::number(made % 400);
        // Even numbers go to the front and odd ones to the end, so both outcomes for shared codes
        // occur. The newest product wins B0, p800 in the end, while the oldest, p1, keeps B1.
        const qsizetype at = made % 2 == 0 ? 0 : products.size();
        products.insert(at, p);
        ListChanges changes = ListChanges::none();
        changes.added.append({*p.id, at, -1});
        base->setFixedList(products, changes);
        // One product reported means one indexed, however long the list has grown and even when
        // the index has to enlarge its table.
        ASSERT_EQ(index.lastIndexed(), 1) << "product " << made;
        // The comparison walks the whole list for each code, so it is made at every 97th product
        // and at the last nine only.
        if (made % 97 == 0 || made > 1190) {
            for (int c = 0; c < 400; c += 13) {
                const QString looked = u"B"_s + QString::number(c);
                ASSERT_EQ(found(index, looked), walk(products, looked)) << "product " << made << ", " << looked.toStdString();
            }
        }
    }
    // The codes stop at B399, so this one was never given out.
    EXPECT_FALSE(index.find(u"B400"_s));
}

TEST(BarcodeIndexTest, AnUnreportedDeliveryIsIndexedAnewAndNoListMeansNoProduct)
{
    QList<Product> products = counterShelf();
    auto base = BaseProducts::fixed(products);
    BarcodeIndex index(base);
    EXPECT_EQ(found(index, u"ABC-1"_s), u"cola"_s);
    // A null code finds nothing, although the jacket was made without a barcode.
    EXPECT_FALSE(index.find(QString()));
    products.removeFirst();
    // With the tea gone the rows are shirt, cola, cola-dup and jacket. The cola gets a new code,
    // so ABC-1 must pass to its duplicate.
    products[1].barcode = u"NEW"_s;  // cola
    // No changes are reported with this list, so the index can't tell which rows moved and takes
    // in all four again, as the count below shows.
    base->setFixedList(products);
    EXPECT_EQ(index.lastIndexed(), products.size());
    EXPECT_EQ(found(index, u"ABC-1"_s), u"cola-dup"_s);
    EXPECT_EQ(found(index, u"NEW"_s), u"cola"_s);
    // The removed tea must not be found through an entry left over from the earlier list.
    EXPECT_FALSE(index.find(u"6281000000017"_s));
    // Asserted first because the next line reads through the returned pointer.
    ASSERT_TRUE(index.findById(u"jacket"_s));
    EXPECT_EQ(index.findById(u"jacket"_s)->name, u"منتج jacket"_s);
}

} // namespace
} // namespace norvale::test

namespace norvale::test {
namespace {

// The cart may be asked and take nothing: the answer says so, and why, so no screen confirms a
// unit that isn't there.
TEST(BarcodeLookupServiceTest, AnAddTheCartDeclinedIsToldWithItsReason)
{
    // One unit in stock, so the first scan is taken and the second goes beyond it.
    Product last = plainProduct(u"last"_s, 750, 1, u"5449000000996"_s);
    Product unpriced = plainProduct(u"unpriced"_s, 0, 5, u"2000000000015"_s);
    unpriced.name = u"معجون"_s;
    // Both currencies are cleared, so there is no price left to fall back on.
    unpriced.pricesIqd.clear();
    unpriced.pricesUsd.clear();
    Counter counter({last, unpriced}, true);
    ProductVariant free = variantOf(u"last"_s, u"free"_s, u"2200000000035"_s);
    free.pricesIqd.clear();
    // Replaces the default table, so this code now leads to a variant of the product on this
    // shelf.
    counter.variants = {free};

    BarcodeLookupResult first = counter.scan(u"5449000000996"_s);
    EXPECT_TRUE(first.gainedLine());
    EXPECT_EQ(first.refusal, CartRefusal::none);

    BarcodeLookupResult beyondStock = counter.scan(u"5449000000996"_s);
    // The status only says that the code was matched to something to add. Whether the cart took it
    // is told by gainedLine() and refusal, so a screen must look at those before it confirms a
    // unit.
    EXPECT_EQ(beyondStock.status, BarcodeLookupStatus::added);
    EXPECT_FALSE(beyondStock.gainedLine());
    EXPECT_EQ(beyondStock.refusal, CartRefusal::stock);
    EXPECT_EQ(beyondStock.refusalMessage, u"المخزون غير كافٍ. المتوفر: 1"_s);

    BarcodeLookupResult noPrice = counter.scan(u"2000000000015"_s);
    EXPECT_EQ(noPrice.refusal, CartRefusal::unpriced);
    EXPECT_EQ(noPrice.refusalMessage, u"⚠️ حدّد سعر هذا المنتج قبل بيعه: معجون"_s);

    // This one goes through the variant look-up. The reason is the missing price and not the
    // stock, though the product's only unit is already in the cart, and the message names the
    // variant instead of the product.
    BarcodeLookupResult variantNoPrice = counter.scan(u"2200000000035"_s);
    EXPECT_EQ(variantNoPrice.refusal, CartRefusal::unpriced);
    EXPECT_EQ(variantNoPrice.refusalMessage, u"⚠️ حدّد سعر هذا المتغير قبل بيعه: free"_s);
    // Of the four scans only the first left a line.
    EXPECT_EQ(counter.cart().items.size(), 1);
}

} // namespace
} // namespace norvale::test
