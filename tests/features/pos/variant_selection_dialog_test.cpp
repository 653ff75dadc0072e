// The selling screen's variant dialog: dimmed rows out of stock or no longer sold, the tier price
// with its retail fallback, and the price warning.

#include "features/pos/presentation/widgets/variant_selection_dialog.h"

#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/selected_client.h"
#include "pos_fixtures.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>

namespace norvale::test {
namespace {

// Each test gets a fresh cart, window and product, builds the dialog through open(), then checks
// three outcomes: what the rows show, what landed in the cart, and which toast appears on the
// window.
class VariantSelectionDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        window.resize(900, 700);
        window.show();
        shirt = plainProduct(u"shirt"_s, 0, 9);
        shirt.name = u"قميص"_s;
        shirt.hasVariants = true;
    }

    VariantSelectionDialog &open(QList<ProductVariant> variants, const QString &tier, bool fails = false)
    {
        VariantSelectionDialog::Services services;
        services.cart = &cart;
        // Captures by value because the list and flag are parameters of open() and would be gone
        // if the loader ran after it returns. The co_return makes the lambda a coroutine, so the
        // throw is stored in the task and reaches whoever awaits it, not the caller that starts
        // it.
        services.loadVariants = [variants, fails](const VariantQuery &) -> QCoro::Task<QList<ProductVariant>> {
            if (fails)
                throw std::runtime_error("box unreadable");
            co_return variants;
        };
        // A second call in the same test destroys the previous dialog, so a reference returned
        // earlier must not be used afterwards.
        dialog = std::make_unique<VariantSelectionDialog>(std::move(services), shirt, tier, u"u1"_s, &window);
        dialog->show();
        // Lets the asynchronous load settle, so callers can inspect rows or body text straight
        // away.
        drainEvents();
        return *dialog;
    }

    static ProductVariant sized(const QString &id, const QString &size, int stock, PriceMap prices, bool active = true)
    {
        ProductVariant v = variantOf(u"shirt"_s, id);
        v.attributes = {{u"المقاس"_s, size}};
        v.stock = stock;
        v.pricesIqd = std::move(prices);
        v.isActive = active;
        return v;
    }

    // A missing label and a blank one both give an empty string. The index must name an existing
    // row, since the row is dereferenced unchecked.
    QString rowText(int index, const QString &name) const
    {
        auto *label = dialog->row(index)->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    // Needs both signs: the row is disabled and its opacity effect is below 1. A faded but
    // clickable row does not count.
    static bool dimmed(QWidget *row)
    {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        return !row->isEnabled() && effect && effect->opacity() < 1;
    }

    // Empty when no toast exists or it is no longer showing, so an old message cannot satisfy a
    // test.
    QString toast() const
    {
        AppToast *t = AppToast::of(const_cast<QWidget *>(&window));
        return t && t->isShowing() ? t->message() : QString();
    }

    // Declared before the cart, which receives its address, so the clock is destroyed after it.
    FakeClock clock{kPosNow};
    CartNotifier cart{CartNotifier::Services{std::make_shared<SelectedClient>(), nullptr, nullptr, nullptr, &clock}};
    QWidget window;
    Product shirt;
    // Must stay below window. Members are destroyed in reverse, so the dialog goes first and
    // detaches from its parent; the other way round, window would delete its child and this
    // pointer would delete it again.
    std::unique_ptr<VariantSelectionDialog> dialog;
};

TEST_F(VariantSelectionDialogTest, ListsEveryVariantAndDimsThoseOutOfStockOrNoLongerSold)
{
    // Each row isolates one case: s is sellable, m has no stock, l has 4 in stock but is inactive,
    // and x has a blank size and so takes the placeholder title.
    open({sized(u"s"_s, u"صغير"_s, 12, {{u"retail"_s, 12000}}), sized(u"m"_s, u"وسط"_s, 0, {{u"retail"_s, 12000}}),
          sized(u"l"_s, u"كبير"_s, 4, {{u"retail"_s, 13000}}, false), sized(u"x"_s, u""_s, 3, {{u"retail"_s, 9000}})},
         u"retail"_s);
    ASSERT_EQ(dialog->body(), VariantSelectionDialog::Body::list);
    EXPECT_EQ(rowText(0, u"variantStock"_s), u"مخزون: 12"_s);
    EXPECT_EQ(rowText(1, u"variantStock"_s), u"نفد"_s);
    EXPECT_EQ(rowText(3, u"variantTitle"_s), u"بدون اسم"_s);
    EXPECT_EQ(rowText(0, u"variantPrice"_s), u"12,000 د.ع"_s);
    EXPECT_FALSE(dimmed(dialog->row(0)));
    EXPECT_TRUE(dimmed(dialog->row(1)));
    EXPECT_TRUE(dimmed(dialog->row(2)));

    QTest::mouseClick(dialog->row(1), Qt::LeftButton);
    dialog->tap(2);  // also when asked directly: a discontinued variant is never sold
    EXPECT_TRUE(cart.state().items.isEmpty());
    EXPECT_TRUE(dialog->isVisible());

    QTest::mouseClick(dialog->row(0), Qt::LeftButton);
    // Asserted, not expected, because first() on an empty list is invalid.
    ASSERT_EQ(cart.state().items.size(), 1);
    EXPECT_EQ(cart.state().items.first().variantId, u"s"_s);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(toast(), u"✅ انضاف قميص - صغير"_s);
}

TEST_F(VariantSelectionDialogTest, AMissingWholesalePriceFallsBackToRetailAndIsAdded)
{
    open({sized(u"s"_s, u"صغير"_s, 5, {{u"retail"_s, 5000}})}, u"wholesale"_s);
    EXPECT_EQ(rowText(0, u"variantPrice"_s), u"5,000 د.ع"_s);
    dialog->tap(0);
    ASSERT_EQ(cart.state().items.size(), 1);
    // The line keeps the requested tier even though its 5000 comes from the retail entry.
    EXPECT_EQ(cart.state().items.first().selectedPriceTier, u"wholesale"_s);
    EXPECT_DOUBLE_EQ(cart.state().items.first().unitPrice(), 5000);
}

TEST_F(VariantSelectionDialogTest, ATierEntryOfNothingShowsNoPriceAndWarnsWithoutAdding)
{
    // A vip entry of 0 is present, not missing, so the retail 5000 is not used in its place.
    open({sized(u"s"_s, u"صغير"_s, 5, {{u"retail"_s, 5000}, {u"vip"_s, 0}})}, u"vip"_s);
    EXPECT_EQ(rowText(0, u"variantPrice"_s), u"بدون سعر"_s);
    dialog->tap(0);
    EXPECT_TRUE(cart.state().items.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(toast(), u"⚠️ حدّد سعر هذا المتغير قبل بيعه: صغير"_s);
    EXPECT_EQ(AppToast::of(&window)->kind(), ToastKind::error);
}

TEST_F(VariantSelectionDialogTest, SaysWhenThereAreNoVariantsOrTheyFailedToLoad)
{
    open({}, u"retail"_s);
    EXPECT_EQ(dialog->body(), VariantSelectionDialog::Body::empty);
    EXPECT_EQ(dialog->bodyText(), VariantSelectionDialog::kNoVariants);
    // The list is empty again and only the flag differs, so this proves a failed load is told
    // apart from an empty result.
    open({}, u"retail"_s, true);
    EXPECT_EQ(dialog->body(), VariantSelectionDialog::Body::failed);
    EXPECT_EQ(dialog->bodyText(), u"خطأ في تحميل المتغيرات: box unreadable"_s);
}

} // namespace
} // namespace norvale::test
