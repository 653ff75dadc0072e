/*
 * Gives brand tests a ready shop on one embedded cloud, plus tills that reach it through a brand
 * repository. The fixture owns the cloud and writes the shop document first; each till takes that
 * cloud by reference, so several tills can share it. Cloud helpers go through the cloud's
 * trusted() access and wait for the result, while a till's own tasks are driven by its run() on
 * that till's clock.
 */
#pragma once

#include "core/data/repo_test_fixture.h"

#include "core/config/preferences_store.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/brands/application/brand_controller.h"
#include "features/brands/data/brand_repository.h"
#include "shared/features/access_sources.h"
#include "support/drive.h"

#include <memory>

namespace norvale::test {

// One till of the shop on the shared embedded cloud, with its brand repository as the application
// builds it.
struct BrandTill {
    BrandTill(SharedCloud &cloud, const QString &uid)
        : machine(cloud, uid),
          preferences(std::make_shared<PreferencesStore>(machine.storeDir.filePath(u"preferences.ini"_s))),
          ids(preferences, machine.clock),
          brands(std::make_shared<BrandRepository>(machine.database, *machine.local, *machine.sync, ids,
                                                   RepositoryEnvironment{&machine.clock, &machine.connectivity}))
    {
    }

    template<typename T>
    T run(QCoro::Task<T> task) { return drive(std::move(task), machine.clock); }

    // Declared first because the members below are built from it, and members initialise in
    // declaration order. It is also destroyed last, after the repository that refers to it.
    Machine machine;
    std::shared_ptr<PreferencesStore> preferences;
    UnifiedArabicIdGenerator ids;
    std::shared_ptr<BrandRepository> brands;
};

// The shop "owner1" on one embedded cloud, owned by the account of that name.
class BrandCloudFixture : public ::testing::Test {
protected:
    static inline const QString kShop = QStringLiteral("owner1");

    // A derived fixture that overrides this must still call it, or the shop document with its
    // ownerId is absent.
    void SetUp() override
    {
        const QVariantMap shop{{u"ownerId"_s, kShop}, {u"name"_s, u"متجر النور"_s}};
        norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), shop));
    }

    // The shop's owner account, signed in without an employee record, as the controller asks.
    BrandController::Access ownerAccess() { return {&ownerRecord, [] { return std::optional<QString>(kShop); }}; }

    CloudPath brandPath(const QString &id) const { return CloudPath::fromSegments({u"shops"_s, kShop, u"brands"_s, id}); }

    std::optional<QVariantMap> cloudDoc(const CloudPath &path) { return norvale::waitFor(cloud.trusted().get(path)).data(); }

    // Writes to the cloud only; no till's local records are touched here.
    void seedBrand(const QString &id, const QString &name, bool active = true, Timestamp updated = Timestamp(1'700'000'000, 0))
    {
        Brand b;
        b.id = id;
        b.name = name;
        b.shopId = kShop;
        b.isActive = active;
        b.createdAt = b.updatedAt = updated;
        norvale::waitFor(cloud.trusted().set(brandPath(id), b.toFirestore()));
    }

    static Brand brand(const QString &id, const QString &name, Timestamp updated = Timestamp(1'700'000'000, 0))
    {
        Brand b;
        b.id = id;
        b.name = name;
        b.shopId = kShop;
        b.createdAt = b.updatedAt = updated;
        return b;
    }

    FakeClock clock;
    SharedCloud cloud{clock};
    // ownerAccess() hands out this member's address, so a controller built from it must not be
    // used after the fixture is gone.
    ManualEmployeeSource ownerRecord{EmployeeState::noRecord()};
};

} // namespace norvale::test
