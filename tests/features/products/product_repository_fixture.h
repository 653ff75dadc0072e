/*
 * Gives the product tests a shop on an embedded cloud and tills that work on it. Tests seed or
 * read the cloud through its trusted side, act through a till's repository, and let the till's
 * machine carry changes between the two. Tills and cloud share one fake clock, so time passes only
 * when a test drives it.
 */
#pragma once

#include "core/data/repo_test_fixture.h"

#include "core/config/preferences_store.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/products/data/product_repository.h"
#include "features/reports/application/data_change_tracker.h"
#include "support/drive.h"

#include <memory>

namespace norvale::test {

// One till of the shop on the shared embedded cloud, with its product repository as the
// application builds it.
struct ProductTill {
    // The tracker is handed over as a getter that reads it through this, so a till must stay where
    // it was built.
    ProductTill(SharedCloud &cloud, const QString &uid)
        : machine(cloud, uid),
          preferences(std::make_shared<PreferencesStore>(machine.storeDir.filePath(u"preferences.ini"_s))),
          ids(preferences, machine.clock), tracker(std::make_shared<DataChangeTracker>(machine.clock)),
          products(machine.database, *machine.local, *machine.sync, &machine.auth, ids, [this] { return tracker; },
                   RepositoryEnvironment{&machine.clock, &machine.connectivity})
    {
    }

    template<typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), machine.clock); }
    void run(QCoro::Task<void> task) { drive(std::move(task), machine.clock); }

    // The order matters: the members below are built from the machine's clock and stores, and the
    // repository, which borrows from all of them, is destroyed first.
    Machine machine;
    std::shared_ptr<PreferencesStore> preferences;
    UnifiedArabicIdGenerator ids;
    std::shared_ptr<DataChangeTracker> tracker;
    ProductRepository products;
};

// The shop "owner1" on one embedded cloud, owned by the account of that name.
class ProductCloudFixture : public ::testing::Test {
protected:
    static inline const QString kShop = QStringLiteral("owner1");

    void SetUp() override
    {
        const QVariantMap shop{{u"ownerId"_s, kShop}, {u"name"_s, u"متجر النور"_s}};
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), shop));
    }

    CloudPath productPath(const QString &id, const QString &below = {}) const
    {
        QStringList segments{u"shops"_s, kShop, u"products"_s, id};
        if (!below.isEmpty())
            segments += below.split(u'/');
        return CloudPath::fromSegments(segments);
    }

    // Reads past the till, straight from the cloud; empty when there is no such document.
    std::optional<QVariantMap> cloudDoc(const CloudPath &path)
    {
        return norvale::waitFor(cloud.trusted().get(path)).data();
    }

    // The shop and updatedAt are set here whatever the caller passes: updatedAt always equals
    // createdAt, which has a fixed default.
    void seedProduct(const QString &id, QVariantMap fields)
    {
        fields.insert(u"shopId"_s, kShop);
        if (!fields.contains(u"createdAt"_s))
            fields.insert(u"createdAt"_s, QVariant::fromValue(Timestamp::fromMillis(1'700'000'000'000)));
        fields.insert(u"updatedAt"_s, fields.value(u"createdAt"_s));
        norvale::waitFor(cloud.trusted().set(productPath(id), fields));
    }

    // Enough to pass the checks on a new product, but with no id; a test that needs a known one
    // sets it itself.
    static Product sellable(const QString &name, int stock = 5, double retail = 2500)
    {
        Product p;
        p.name = name;
        p.shopId = kShop;
        p.stock = stock;
        p.pricesIqd = {{u"retail"_s, retail}};
        return p;
    }

    FakeClock clock;
    SharedCloud cloud{clock};
};

} // namespace norvale::test
