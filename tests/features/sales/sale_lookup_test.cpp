// The sale controller's read of one sale of the current shop.

#include "features/sales/application/sale_lookup.h"

#include "core/data/repo_test_fixture.h"
#include "support/drive.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// One row per state of the current shop. The sale id alone must never be enough: without a loaded
// shop that has an id, the answer is none although S-1 is stored.
TEST(SaleOfCurrentShopTest, AnswersTheCurrentShopsSaleAndNoneWithoutALoadedShop)
{
    FakeClock clock;
    SharedCloud cloud{clock};
    norvale::waitFor(cloud.trusted().set(CloudPath::fromSegments({u"shops"_s, kShop}), {{u"ownerId"_s, kShop}}));
    Machine machine(cloud, kShop);
    // The sales are saved only in this machine's local records, so the answers have to be found
    // there.
    machine.setOnline(false);
    SalesRepository repository(machine.database, *machine.local, *machine.sync, &machine.auth,
                               RepositoryEnvironment{&clock, &machine.connectivity});
    Sale sale;
    sale.id = u"S-1"_s;
    sale.shopId = kShop;
    sale.employeeId = u"emp1"_s;
    sale.totalInPrimaryCurrency = 2500;
    SaleLocalRecords(*machine.local).saveSale(kShop, sale);
    // The same id S-1 is stored under a second shop, so a lookup that ignored the current shop
    // could return the wrong shop's sale.
    Sale elsewhere = sale;
    elsewhere.shopId = u"shop2"_s;
    SaleLocalRecords(*machine.local).saveSale(u"shop2"_s, elsewhere);

    struct Row {
        const char *name;
        ShopState shop;
        QString saleId;
        bool found;
    };
    // S-1 exists for owner1 and shop2 but not for shop3, which separates a missing sale from a
    // missing shop.
    const Row rows[] = {
        {"the shop still loading", ShopState::loading(), u"S-1"_s, false},
        {"the shop failed to load", ShopState::failed(), u"S-1"_s, false},
        {"no shop", ShopState::none(), u"S-1"_s, false},
        {"a shop without an id", ShopState::of(ShopAccess{QString(), kShop, {}}), u"S-1"_s, false},
        {"a shop holding no such sale", ShopState::of(ShopAccess{u"shop3"_s, kShop, {}}), u"S-1"_s, false},
        {"the sale of the shop that is current", ShopState::of(ShopAccess{u"shop2"_s, kShop, {}}), u"S-1"_s, true},
        {"an unknown id", ShopState::of(ShopAccess{kShop, kShop, {}}), u"S-9"_s, false},
        {"the current shop's sale", ShopState::of(ShopAccess{kShop, kShop, {}}), u"S-1"_s, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Sale> found = drive(saleOfCurrentShop(row.shop, repository, row.saleId), clock);
        // A mismatch ends the test, so the code below runs only for rows that expect a sale, and
        // those all have a loaded shop to dereference.
        ASSERT_EQ(found.has_value(), row.found);
        if (found) {
            EXPECT_EQ(found->shopId, row.shop.shop->id);
            EXPECT_EQ(found->totalInPrimaryCurrency, 2500.0);
        }
    }
}

} // namespace
} // namespace norvale::test
