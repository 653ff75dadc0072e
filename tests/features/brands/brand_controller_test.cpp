/*
 * Tests the brand controller on top of a till with its own local records and queue of outgoing
 * changes. Creates and updates report a refusal at once, while a delete has to be run to its end;
 * failureOf turns both into a message that can be compared. The controller's list follows the
 * local records with a delay, so the tests run the machine until the list matches and then look at
 * the records and the queue directly. Together they cover missing shops, duplicate names, changes
 * of shop, refused updates and who may manage brands.
 */
#include "brand_fixture.h"

#include "core/base/app_error.h"
#include "features/brands/application/brand_controller.h"
#include "shared/features/access_sources.h"
#include "features/brands/data/brand_local_records.h"

#include <gtest/gtest.h>

namespace norvale::test {
namespace {

class BrandControllerTest : public BrandCloudFixture {
protected:
    // Uses the id for both the shop and its owner, so an account equal to kShop is the owner in
    // the tests below.
    static ShopState shopOf(const QString &id) { return ShopState::of({id, id, {}}); }

    // Returns the message of an AppError, or an empty string when the call passes. Other
    // exceptions are not caught and fail the test.
    static QString failureOf(const std::function<void()> &call)
    {
        try {
            call();
            return {};
        } catch (const AppError &e) {
            return e.message();
        }
    }
};

QStringList namesOf(const QList<Brand> &brands)
{
    QStringList names;
    for (const Brand &b : brands)
        names.append(b.name);
    return names;
}

TEST_F(BrandControllerTest, WithoutAShopTheListIsEmptyAndChangesAreRefused)
{
    BrandTill till(cloud, kShop);
    // A shop that is still loading counts as no shop: the list is empty data, not a loading state,
    // and changes are refused.
    ManualShopSource shop(ShopState::loading());
    BrandController controller(till.brands, &shop, ownerAccess());
    EXPECT_EQ(controller.state().status, BrandController::BrandsState::Status::data);
    EXPECT_TRUE(controller.state().brands.isEmpty());
    EXPECT_EQ(failureOf([&] { controller.createBrand(u"Sony"_s); }), u"Shop ID is required to create brand"_s);
    // The delete is run to its end inside the lambda, so that its error is thrown where failureOf
    // can catch it.
    EXPECT_EQ(failureOf([&] { till.run(controller.deleteBrand(u"b1"_s)); }), u"Shop ID is required to delete brand"_s);
    EXPECT_EQ(till.machine.queue->size(), 0);
}

TEST_F(BrandControllerTest, CreatingRefusesANameTheListHoldsInAnyCaseButNotOneWithOtherSpacing)
{
    BrandTill till(cloud, kShop);
    till.machine.setOnline(false);
    ManualShopSource shop(shopOf(kShop));
    BrandController controller(till.brands, &shop, ownerAccess());
    const std::optional<QString> id =
        controller.createBrand(u"  Sony Music "_s, u" أجهزة "_s, u"   "_s);
    ASSERT_TRUE(id);
    // The name has to reach the controller's list before the duplicate checks below, since they go
    // by that list.
    ASSERT_TRUE(till.machine.runUntil([&] { return controller.state().brands.size() == 1; }));
    const Brand stored = *BrandLocalRecords(*till.machine.local).getBrand(kShop, *id);
    EXPECT_EQ(stored.name, u"Sony Music"_s);
    EXPECT_EQ(stored.description, u"أجهزة"_s);
    EXPECT_FALSE(stored.logoUrl) << "a blank logo address is none";

    EXPECT_EQ(failureOf([&] { controller.createBrand(u"SONY MUSIC"_s); }),
              u"اسم العلامة التجارية \"SONY MUSIC\" موجود بالفعل. اختار اسم آخر."_s);
    EXPECT_TRUE(controller.isNameExists(u"sony music"_s));

    // Other spacing passes the check; the list then shows the two as one.
    EXPECT_EQ(failureOf([&] { controller.createBrand(u"Sony  Music"_s); }), QString());
    // Both brands are stored; it is the list that folds "Sony Music" and "Sony  Music" into one.
    EXPECT_EQ(BrandLocalRecords(*till.machine.local).getAllBrands(kShop).size(), 2);
    // The condition is never met, so the machine runs for the whole second. That gives a second
    // entry time to turn up before the size is checked.
    till.machine.runUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(controller.state().brands.size(), 1);
}

TEST_F(BrandControllerTest, TheListFollowsTheCurrentShopAndDeletesHideABrand)
{
    BrandTill till(cloud, kShop);
    till.machine.setOnline(false);
    BrandLocalRecords(*till.machine.local).saveBrand(kShop, brand(u"b1"_s, u"Nokia"_s));
    // Stored under another shop on the same till, so it has to stay out of the list awaited below.
    BrandLocalRecords(*till.machine.local).saveBrand(u"other"_s, brand(u"b2"_s, u"Philips"_s).copyWith({}));
    ManualShopSource shop(shopOf(kShop));
    BrandController controller(till.brands, &shop, ownerAccess());
    QStringList changes;
    QObject::connect(&controller, &BrandController::stateChanged, [&] { changes.append(namesOf(controller.state().brands).join(u',')); });
    ASSERT_TRUE(till.machine.runUntil([&] { return namesOf(controller.state().brands) == QStringList{u"Nokia"_s}; }));

    till.run(controller.deleteBrand(u"b1"_s));
    ASSERT_TRUE(till.machine.runUntil([&] { return controller.state().brands.isEmpty(); }));
    // Deleting keeps the record and marks it inactive, which is why it can still be read here.
    EXPECT_FALSE(BrandLocalRecords(*till.machine.local).getBrand(kShop, u"b1"_s)->isActive);

    // Deleting an unknown brand completes without an error.
    EXPECT_NO_THROW(till.run(controller.deleteBrand(u"nowhere"_s)));

    // The list empties as soon as the shop goes away, without running the machine in between.
    shop.setShopState(ShopState::none());
    EXPECT_EQ(controller.shopId(), std::nullopt);
    EXPECT_TRUE(controller.state().brands.isEmpty());
    EXPECT_FALSE(changes.isEmpty());
}

TEST_F(BrandControllerTest, AnUpdateThatIsNotStoredFailsInsteadOfPassingAsSaved)
{
    BrandTill till(cloud, kShop);
    till.machine.setOnline(false);
    BrandLocalRecords(*till.machine.local).saveBrand(kShop, brand(u"b1"_s, u"Nokia"_s));
    ManualShopSource shop(shopOf(kShop));
    BrandController controller(till.brands, &shop, ownerAccess());

    Brand renamed = brand(u"b1"_s, u"Nokia Mobile"_s);
    EXPECT_EQ(failureOf([&] { controller.updateBrand(renamed); }), QString());
    EXPECT_EQ(BrandLocalRecords(*till.machine.local).getBrand(kShop, u"b1"_s)->name, u"Nokia Mobile"_s);
    // Counted after the accepted update, so an equal count later shows that the refused one queued
    // nothing.
    const qsizetype queued = till.machine.queue->size();

    // An id that can name no document is refused by the repository.
    EXPECT_FALSE(failureOf([&] { controller.updateBrand(brand(u"b/1"_s, u"Sony"_s)); }).isEmpty());
    EXPECT_EQ(till.machine.queue->size(), queued);
}

TEST_F(BrandControllerTest, OnlyTheOwnerAndManagersManageBrands)
{
    struct Row {
        const char *who;
        QString account;
        EmployeeState employee;
        bool allowed;
    };
    // The owner is known by account, whatever an employee record says. A manager's role counts
    // only in the shop the record belongs to, and a record still loading gives no rights yet.
    const Row rows[] = {
        {"the shop's owner", kShop, EmployeeState::noRecord(), true},
        {"the owner with a cashier record in another shop", kShop, EmployeeState::withRole(u"cashier"_s, u"elsewhere"_s),
         true},
        {"a manager of the shop", u"u-manager"_s, EmployeeState::withRole(u"manager"_s, kShop), true},
        {"a cashier of the shop", u"u-cashier"_s, EmployeeState::withRole(u"cashier"_s, kShop), false},
        {"a manager of another shop", u"u-manager"_s, EmployeeState::withRole(u"manager"_s, u"elsewhere"_s), false},
        {"no record and not the owner", u"u-stranger"_s, EmployeeState::noRecord(), false},
        {"a record still loading", u"u-manager"_s, EmployeeState::loading(), false},
    };
    for (const Row &row : rows) {
        BrandTill till(cloud, kShop);
        // Offline, so queued changes are not sent off between the two counts of the queue.
        till.machine.setOnline(false);
        BrandLocalRecords(*till.machine.local).saveBrand(kShop, brand(u"b1"_s, u"Nokia"_s));
        ManualShopSource shop(shopOf(kShop));
        ManualEmployeeSource employee(row.employee);
        const QString account = row.account;
        BrandController controller(till.brands, &shop, {&employee, [account] { return std::optional<QString>(account); }});
        // Taken after the brand has been stored, so the preparation does not count as a change.
        const qsizetype queuedBefore = till.machine.queue->size();
        EXPECT_EQ(controller.mayManage(), row.allowed) << row.who;
        // All three calls run before anything is judged. For an allowed account they build on one
        // another: Sony is created, then b1 is renamed and deleted.
        const QString created = failureOf([&] { controller.createBrand(u"Sony"_s); });
        const QString updated = failureOf([&] { controller.updateBrand(brand(u"b1"_s, u"Nokia Mobile"_s)); });
        const QString deleted = failureOf([&] { till.run(controller.deleteBrand(u"b1"_s)); });
        if (row.allowed) {
            EXPECT_EQ(created, QString()) << row.who;
            EXPECT_EQ(updated, QString()) << row.who;
            EXPECT_EQ(deleted, QString()) << row.who;
            EXPECT_GT(till.machine.queue->size(), queuedBefore) << row.who;
            QStringList names;
            for (const Brand &b : BrandLocalRecords(*till.machine.local).getAllBrands(kShop))
                names.append(b.name);
            EXPECT_TRUE(names.contains(u"Sony"_s)) << row.who;
            const std::optional<Brand> gone = BrandLocalRecords(*till.machine.local).getBrand(kShop, u"b1"_s);
            // Either form of deletion will do: the record may be gone or merely inactive.
            EXPECT_TRUE(!gone || !gone->isActive) << row.who;
        } else {
            EXPECT_EQ(created, BrandController::kNotAllowed) << row.who;
            EXPECT_EQ(updated, BrandController::kNotAllowed) << row.who;
            EXPECT_EQ(deleted, BrandController::kNotAllowed) << row.who;
            EXPECT_EQ(till.machine.queue->size(), queuedBefore) << row.who << ": nothing is queued";
            // Each refused call would leave its own trace here: a rename changes the name, a
            // delete clears isActive, and a create raises the number of brands to 2.
            const std::optional<Brand> kept = BrandLocalRecords(*till.machine.local).getBrand(kShop, u"b1"_s);
            ASSERT_TRUE(kept) << row.who;
            EXPECT_EQ(kept->name, u"Nokia"_s) << row.who;
            EXPECT_TRUE(kept->isActive) << row.who;
            EXPECT_EQ(BrandLocalRecords(*till.machine.local).getAllBrands(kShop).size(), 1) << row.who;
        }
    }
}

} // namespace
} // namespace norvale::test
