// Editing and deleting a completed sale: both refused with the way that does change a sale.

#include "features/sales/sale_fixture.h"

#include "features/sales/application/sale_editing_service.h"
#include "features/sales/data/sale_local_records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Adds nothing to SaleFixture; the subclass only gives these tests their own suite name.
class SaleEditingServiceTest : public SaleFixture {};

// Each refusal is checked by its message and code, by an unchanged footprint of the till's boxes,
// and by the sale still being readable under its id.
TEST_F(SaleEditingServiceTest, EditingAndDeletingACompletedSaleAreRefusedAndWriteNothing)
{
    SaleTill till(cloud, kShop);
    till.machine.setOnline(false);
    product(till, u"tea"_s, 10);
    SaleCompletionRequest r;
    r.items = {line(u"tea"_s, 2)};
    // Two units at the default line price of 2500 make 5000, paid in full, so nothing is due and
    // no client is needed.
    r.total = 5000;
    r.paid = 5000;
    const std::optional<Sale> sale = till.complete(r);
    // The lambdas below dereference the sale, so the test stops here if completion gave none.
    ASSERT_TRUE(sale);
    const SaleEditingService service(till.sales);
    struct Case {
        const char *name;
        std::function<void()> call;
        QString message;
    };
    const QList<Case> cases{
        {"edit", [&] { service.editCompletedSale(*sale, kShop); },
         u"لا يمكن تعديل بيع بعد إتمامه. لتصحيح بيع: سجّل إرجاعاً للبيع الأصلي ثم أنشئ بيعاً جديداً بالقيم الصحيحة."_s},
        {"delete", [&] { service.deleteCompletedSale(u"خطأ بالسعر"_s, *sale, kShop); },
         u"لا يمكن حذف بيع بعد إتمامه. لإلغاء بيع: سجّل إرجاعاً كاملاً للبيع الأصلي."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = footprint(till);
        try {
            c.call();
            // Not fatal: the footprint and the stored sale are still checked when a call wrongly
            // returns. An exception of another type isn't caught here and fails the test.
            ADD_FAILURE() << "not refused";
        } catch (const SaleStateError &e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.code(), u"failed-precondition"_s);
        }
        EXPECT_EQ(footprint(till), before);
        EXPECT_TRUE(SaleLocalRecords(*till.machine.local).getSale(kShop, *sale->id));
    }
}

} // namespace
} // namespace norvale::test
