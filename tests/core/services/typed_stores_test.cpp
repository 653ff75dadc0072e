#include "local_store_fixture.h"

#include "core/services/hive_storage_base.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class TypedStoresTest : public LocalStoreFixture {
protected:
    void SetUp() override { openService(); }
};

TEST_F(TypedStoresTest, ProductListingsLeaveOutGhostsAndDeletedProductsThatAGetStillReturns)
{
    ProductLocalStorage &products = *m_service->productStorage();
    const QString lowerUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString upperUuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    products.save(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"منتج-١"_s}, {u"name"_s, u"شاي"_s}}));
    products.save(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, lowerUuid}, {u"name"_s, u"ghost"_s}}));
    products.save(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, upperUuid}, {u"name"_s, u"GHOST"_s}}));
    products.save(u"shop1"_s, Product::fromMap(QVariantMap{{u"id"_s, u"p-deleted"_s}, {u"isDeleted"_s, true}}));
    m_service->store()->openedBox(u"products"_s)->put(u"shop1_p-bad"_s, QVariantList{1, 2});

    const auto listed = products.getAll(u"shop1"_s);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.at(0).id, u"منتج-١"_s);
    for (const QString &id : {lowerUuid, upperUuid, u"p-deleted"_s}) {
        SCOPED_TRACE(id.toStdString());
        const auto one = products.get(u"shop1"_s, id);
        ASSERT_TRUE(one);
        EXPECT_EQ(one->id, id);
    }
    EXPECT_FALSE(products.get(u"shop1"_s, u"p-bad"_s).has_value());
    // The stored form has no id: the key carries it.
    EXPECT_FALSE(m_service->store()->openedBox(u"products"_s)->get(u"shop1_p-deleted"_s).toMap().contains(u"id"_s));
}

TEST_F(TypedStoresTest, KeysForAShopNeverIncludeAShopWhoseIdMerelyBeginsTheSame)
{
    const auto box = m_service->store()->openedBox(u"sales"_s);
    box->put(u"ab_1"_s, QVariantMap{});
    box->put(u"abc_1"_s, QVariantMap{});
    box->put(u"ab_2"_s, QVariantMap{});
    box->put(u"a_1"_s, QVariantMap{});
    EXPECT_EQ(HiveStorageBase::keysForShop(*box, u"ab"_s), (QStringList{u"ab_1"_s, u"ab_2"_s}));
    EXPECT_EQ(m_service->getAllSales(u"ab"_s).size(), 2);
}

TEST_F(TypedStoresTest, ASaleComesBackTextKeyedAllTheWayDown)
{
    QHash<QString, QVariant> line{{u"productId"_s, u"p1"_s}};
    QMap<int, QVariant> byIndex{{1, u"one"_s}};
    const QVariantMap sale{{u"id"_s, u"s1"_s},
                           {u"items"_s, QVariantList{QVariantList{QVariant(line)}}},
                           {u"meta"_s, QVariant::fromValue(byIndex)}};
    const QVariantMap cast = HiveStorageBase::deepCastMap(sale);
    const QVariant inner = cast.value(u"items"_s).toList().at(0).toList().at(0);
    EXPECT_EQ(inner.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(inner.toMap().value(u"productId"_s).toString(), u"p1"_s);
    EXPECT_EQ(cast.value(u"meta"_s).toMap().value(u"1"_s).toString(), u"one"_s);
    EXPECT_THROW(HiveStorageBase::deepCastMap(u"not a map"_s), FormatError);

    m_service->saveSale(u"shop1"_s, {{u"id"_s, u"s1"_s}, {u"items"_s, QVariantList{QVariantMap{{u"qty"_s, 2}}}}});
    const auto stored = m_service->getSale(u"shop1"_s, u"s1"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value(u"items"_s).toList().at(0).toMap().value(u"qty"_s), 2);
}

TEST_F(TypedStoresTest, TimestampsAreStoredThroughTheAdapterAndReadBackEqual)
{
    EXPECT_TRUE(m_service->store()->isAdapterRegistered(200));
    const Timestamp zero(0, 0);
    const Timestamp precise(1'765'432'100, 123'456'000);
    m_service->saveClient(u"shop1"_s, {{u"id"_s, u"c1"_s}, {u"createdAt"_s, QVariant::fromValue(precise)},
                                       {u"updatedAt"_s, QVariant::fromValue(zero)}});
    closeService();
    LocalStorageService &reopened = openService();
    const auto client = reopened.getClient(u"shop1"_s, u"c1"_s);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->value(u"createdAt"_s).value<Timestamp>(), precise);
    EXPECT_EQ(client->value(u"updatedAt"_s).value<Timestamp>(), zero);
}

} // namespace
} // namespace norvale::test
