#include "product_repository_fixture.h"

#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/application/catalogue_search.h"
#include "features/products/application/pos_search_query.h"
#include "features/products/application/product_search_keys.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"

#include "shared/utils/arabic_text_utils.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

Product named(const QString &id, const QString &name, std::optional<QString> barcode = std::nullopt)
{
    Product p;
    p.id = id;
    p.name = name;
    p.barcode = std::move(barcode);
    return p;
}

QStringList idsOf(const QList<Product> &products)
{
    QStringList ids;
    for (const Product &p : products)
        ids.append(p.id.value_or(u"<none>"_s));
    return ids;
}

QStringList idsOf(const ProductListView &products)
{
    return idsOf(products.toList());
}

// The catalogue, its keys, the till's search text and the filtered list, as the providers
// assemble them.
struct Search {
    explicit Search(std::shared_ptr<BaseProducts> catalogue)
        : base(std::move(catalogue)), keys(std::make_shared<ProductSearchKeys>(base)),
          query(std::make_shared<PosSearchQuery>()), products(base, keys, query)
    {
    }
    QStringList shown(const QString &text)
    {
        query->setText(text);
        return idsOf(products.state().products);
    }

    std::shared_ptr<BaseProducts> base;
    std::shared_ptr<ProductSearchKeys> keys;
    std::shared_ptr<PosSearchQuery> query;
    CatalogueSearch products;
};

TEST(CatalogueSearchTest, MatchesNamesThroughTheirKeysAndBarcodesAnywhere)
{
    const QList<Product> catalogue{
        named(u"tea"_s, u"شاي أحمد"_s, u"6291041500213"_s),
        named(u"pepsi"_s, u"Pepsi Cola"_s, u"ABC-123x"_s),
        named(u"coffee"_s, u"قهوة عربية"_s),
        named(u"sugar"_s, u"سُكَّر ناعم"_s, u""_s),
        named(u"eggs"_s, u"بيض إماراتي"_s, u"200"_s),
    };
    Search search(BaseProducts::fixed(catalogue));
    const QStringList everything = idsOf(catalogue);

    struct Case {
        QString typed;
        QStringList shown;
    };
    const QList<Case> cases{
        // Nothing to search for: the whole list, in its order.
        {u""_s, everything},
        {u"   "_s, everything},
        {u"\u00A0\u3000\t"_s, everything},
        // A bare alef finds the hamza-carrying forms, and the other way round.
        {u"احمد"_s, {u"tea"_s}},
        {u"أحمد"_s, {u"tea"_s}},
        {u"اماراتي"_s, {u"eggs"_s}},
        // Taa marbuta and haa, harakat and shadda.
        {u"قهوه"_s, {u"coffee"_s}},
        {u"سكر"_s, {u"sugar"_s}},
        // Letter case, on names and on barcodes.
        {u"PEPSI"_s, {u"pepsi"_s}},
        {u"pepsi cola"_s, {u"pepsi"_s}},
        {u"abc"_s, {u"pepsi"_s}},
        {u"123X"_s, {u"pepsi"_s}},
        // A barcode matches at its start, its middle and its end.
        {u"6291"_s, {u"tea"_s}},
        {u"4150"_s, {u"tea"_s}},
        {u"0213"_s, {u"tea"_s}},
        // Digits shared by two barcodes list both, in the catalogue's order.
        {u"00"_s, {u"tea"_s, u"eggs"_s}},
        // Surrounding spaces are not part of the query; a space inside is.
        {u"  شاي  "_s, {u"tea"_s}},
        {u"شاي  أحمد"_s, {u"tea"_s}},
        {u"xyz"_s, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(search.shown(c.typed), c.shown) << c.typed.toStdString();
}

TEST(CatalogueSearchTest, FollowsTheTextAndTheCatalogue)
{
    Search search(BaseProducts::fixed({named(u"a"_s, u"علبة"_s), named(u"b"_s, u"كيس"_s)}));
    int changes = 0;
    QObject::connect(&search.products, &CatalogueSearch::changed, [&] { ++changes; });

    EXPECT_EQ(search.shown(u"علب"_s), QStringList{u"a"_s});
    EXPECT_EQ(changes, 1);
    search.query->setText(u"علب"_s);  // the same text: nothing to redo
    EXPECT_EQ(changes, 1);

    // A new delivery of the catalogue is filtered by the text in place.
    search.base->setFixedList({named(u"c"_s, u"علبة كبيرة"_s), named(u"a"_s, u"علبة"_s), named(u"b"_s, u"كيس"_s)});
    EXPECT_EQ(idsOf(search.products.state().products), (QStringList{u"c"_s, u"a"_s}));
    EXPECT_EQ(changes, 2);
}

// Whatever path the filter takes (a scan of every key, or a look among the last matches when one
// more letter is typed), it lists what a plain check of every product lists.
TEST(CatalogueSearchTest, TypingLetterByLetterListsWhatAPlainCheckLists)
{
    QRandomGenerator random(4242);
    const QStringList words{u"شاي"_s, u"أحمد"_s, u"سُكَّر"_s, u"قهوة"_s, u"Pepsi"_s, u"COLA"_s, u"إبريق"_s,
                            u"زيت"_s, u"رز"_s, u"ماء"_s, u"ملح"_s, u"Tide"_s};
    QList<Product> catalogue;
    for (int i = 0; i < 400; ++i) {
        const QString name = words[random.bounded(words.size())] + u' ' + words[random.bounded(words.size())];
        catalogue.append(named(u"p"_s + QString::number(i), name,
                               i % 5 ? std::optional<QString>(QString::number(random.bounded(100000))) : std::nullopt));
    }
    Search search(BaseProducts::fixed(catalogue));
    const auto plain = [&](const QString &text) {
        const QString q = normalizeArabicText(text).toLower();
        QStringList ids;
        for (const Product &p : std::as_const(catalogue)) {
            if (q.isEmpty() || normalizeArabicText(p.name).toLower().contains(q)
                || p.barcode.value_or(QString()).toLower().contains(q))
                ids.append(*p.id);
        }
        return ids;
    };
    const QStringList typed{u"شاي احمد"_s, u"pepsi cola"_s, u"ابر"_s, u"12"_s, u"9"_s, u"ماء ملح"_s, u"z"_s,
                            u"\uFFFF"_s, u"ر"_s};
    for (int round = 0; round < 3; ++round) {
        for (const QString &text : typed) {
            for (qsizetype length = 1; length <= text.size(); ++length) {
                const QString prefix = text.left(length);
                EXPECT_EQ(search.shown(prefix), plain(prefix)) << prefix.toStdString();
            }
        }
        // The list changes under a typed text: the next letter must not use stale positions.
        search.query->setText(u"شا"_s);
        catalogue.prepend(named(u"new"_s + QString::number(round), u"شاي جديد"_s, u"999"_s));
        catalogue.removeAt(200);
        search.base->setFixedList(catalogue);
        EXPECT_EQ(search.shown(u"شاي"_s), plain(u"شاي"_s));
    }
}

class CatalogueSearchStreamTest : public ProductCloudFixture {};

TEST_F(CatalogueSearchStreamTest, LoadingPassesThroughAndTheShopsStreamFillsTheList)
{
    ProductTill till(cloud, kShop);
    till.run(till.products.addProduct(kShop, named(u"p1"_s, u"أرز بسمتي"_s)));
    ManualShopSource shop(ShopState::loading());
    auto base = std::make_shared<BaseProducts>(
        shop, [&](const QString &shopId) { return till.products.getProductsStream(shopId); });
    Search search(base);
    search.query->setText(u"ارز"_s);

    // No shop yet: one empty list, whatever the text.
    EXPECT_TRUE(search.products.state().hasData());
    EXPECT_TRUE(search.products.state().products.isEmpty());

    // A shop whose stream has not delivered: loading, even with a text to filter by.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {}}));
    EXPECT_EQ(search.products.state().status, ProductListState::Status::Loading);
    EXPECT_EQ(base->shopId(), kShop);

    ASSERT_TRUE(till.machine.runUntil([&] { return search.products.state().hasData(); }));
    EXPECT_EQ(idsOf(search.products.state().products), QStringList{u"p1"_s});

    // Signed out of the shop: one empty list again.
    shop.setShopState(ShopState::none());
    EXPECT_TRUE(search.products.state().hasData());
    EXPECT_TRUE(search.products.state().products.isEmpty());
}

TEST_F(CatalogueSearchStreamTest, TheProvidersShareOneCatalogueAndOnlyTheFilterReadsTheTillsText)
{
    ProductTill till(cloud, kShop);
    till.run(till.products.addProduct(kShop, named(u"p1"_s, u"أرز بسمتي"_s)));
    till.run(till.products.addProduct(kShop, named(u"p2"_s, u"عدس"_s, u"777"_s)));
    auto shop = std::make_shared<ManualShopSource>(ShopState::of(ShopAccess{kShop, kShop, {}}));
    ProviderContainer container;
    container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, shop);
    container.overrideWith<ListDeltaStream<Product>, QString>(
        productsStreamProvider,
        [&](ProviderContainer &, const QString &shopId) { return till.products.getProductsStream(shopId); });

    const auto base = container.read(baseProductsProvider);
    const auto filtered = container.read(productsProvider);
    EXPECT_EQ(container.read(normalizedProductNamesProvider).get(), container.read(normalizedProductNamesProvider).get());
    ASSERT_TRUE(till.machine.runUntil([&] { return base->state().products.size() == 2; }));

    container.read(posSearchQueryProvider)->setText(u"777"_s);
    EXPECT_EQ(idsOf(filtered->state().products), QStringList{u"p2"_s});
    EXPECT_EQ(base->state().products.size(), 2) << "the whole catalogue stays whole";
    EXPECT_EQ(container.read(normalizedProductNamesProvider)->keyOf(u"p1"_s), u"ارز بسمتي"_s);

    // A product added on this till reaches the filter through the stream, its key made once.
    till.run(till.products.addProduct(kShop, named(u"p3"_s, u"سكر"_s, u"1777"_s)));
    ASSERT_TRUE(till.machine.runUntil([&] { return filtered->state().products.size() == 2; }));
    EXPECT_EQ(container.read(normalizedProductNamesProvider)->lastRecomputed(), 1);
}

} // namespace
} // namespace norvale::test
