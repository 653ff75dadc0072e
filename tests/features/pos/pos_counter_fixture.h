/*
 * Stands up a whole till for each test: SetUp signs an owner up, writes the shop document into the
 * embedded cloud and returns once the shop controller has that shop loaded. Tests then read
 * providers out of the till's container, and seedCatalogue stores its goods through the
 * repositories found there. There are two kinds of waiting: norvale::waitFor takes the result of
 * one task, while waitUntil polls for a state that settles over several turns of the event loop.
 * Cloud, till and waitUntil share one fake clock.
 */
#pragma once

// A till wired as the application wires it (the embedded cloud, the local store, the container)
// whose owner is signed in, with a seeded Arabic catalogue: plain products, a product with
// variants and bundles.

#include "features/employees/shop_machine.h"

#include "core/base/async.h"
#include "core/cloud/cloud_path.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/pos_selections.h"
#include "features/pos/application/selected_client.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "features/products/data/composite_product_repository.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "pos_fixtures.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace norvale::test {

class PosCounterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        // As the application does: the current shop is the shop controller's.
        container().overrideWith<CurrentShopSource>(currentShopSourceProvider, [](ProviderContainer &c) {
            // The cast shares ownership of the controller instead of making a second source, so
            // readers of CurrentShopSource see the shop the controller loads.
            return std::static_pointer_cast<CurrentShopSource>(c.read(shopControllerProvider));
        });
        ownerUid = norvale::waitFor(till.client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"owner-secret"_s))
                       .user.uid;
        // The owner's uid doubles as the shop's id, so the document's key, its id and its ownerId
        // are one value.
        shopId = ownerUid;
        norvale::waitFor(cloud.trustedDatabase().set(CloudPath::fromSegments(QStringList{u"shops"_s, shopId}),
                                                     {{u"id"_s, shopId}, {u"ownerId"_s, ownerUid}, {u"name"_s, u"متجر النور"_s},
                                                      {u"businessType"_s, u"retail"_s}}));
        // Both halves count: a data status with no shop in it keeps the wait going. A failure here
        // is fatal in SetUp, so the test body is not run.
        ASSERT_TRUE(waitUntil([&] {
            auto shop = container().read(shopControllerProvider);
            return shop->state().status == ShopController::Status::data && shop->state().shop;
        }));
    }

    void TearDown() override
    {
        // Pending events run while the right-to-left direction still holds. The direction belongs
        // to the application, so left alone it would carry over into the next test.
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    ProviderContainer &container() { return *till.container; }
    CartNotifier &cart() { return *container().read(cartNotifierProvider); }

    Product stored(Product product)
    {
        // plainProduct stamps shop "u1"; the product has to belong to the signed-in owner's shop
        // instead.
        product.shopId = shopId;
        return norvale::waitFor(container().read(productRepositoryProvider)->addProduct(shopId, std::move(product)));
    }

    // Tea and rice on the shelf, sugar sold out, a shirt sold by size, and two bundles: one with a
    // fixed price, one priced by its components (no fixed price at all).
    void seedCatalogue()
    {
        Product tea = plainProduct(u"tea"_s, 2000, 25, u"6281000000017"_s);
        tea.name = u"شاي ليبتون"_s;
        Product sugar = plainProduct(u"sugar"_s, 1500, 0);
        sugar.name = u"سكر أبيض"_s;
        Product rice = plainProduct(u"rice"_s, 9000, 9);
        rice.name = u"رز بسمتي"_s;
        rice.isOnSale = true;
        Product shirt = plainProduct(u"shirt"_s, 0, 7);
        shirt.name = u"قميص قطني"_s;
        shirt.hasVariants = true;
        // Replaces the whole price map, so the shirt has no wholesale or vip price and a retail
        // price of 0; the sizes below carry the real prices.
        shirt.pricesIqd = {{u"retail"_s, 0}};
        for (const Product &p : {tea, sugar, rice, shirt})
            stored(p);
        ProductVariant small = variantOf(u"shirt"_s, u"s"_s, u"2200000000101"_s);
        small.attributes = {{u"المقاس"_s, u"صغير"_s}, {u"اللون"_s, u"أزرق"_s}};
        small.stock = 5;
        small.pricesIqd = {{u"retail"_s, 12000}};
        ProductVariant large = variantOf(u"shirt"_s, u"l"_s, u"2200000000102"_s);
        large.attributes = {{u"المقاس"_s, u"كبير"_s}, {u"اللون"_s, u"أحمر"_s}};
        large.stock = 0;
        large.pricesIqd = {{u"retail"_s, 15000}};
        ProductVariant old = variantOf(u"shirt"_s, u"x"_s, u"2200000000103"_s);
        old.attributes = {{u"المقاس"_s, u"وسط"_s}, {u"اللون"_s, u"أخضر"_s}};
        old.stock = 4;
        // Its stock of 4 stays, so the flag alone sets it apart from a size that can be sold.
        old.isActive = false;
        old.pricesIqd = {{u"retail"_s, 13000}};
        auto variants = container().read(productVariantRepositoryProvider);
        for (ProductVariant v : {small, large, old}) {
            // The mark is the id given to variantOf. Tests go from it to the id the repository
            // returned through variantIds, and so need not assume the two are equal.
            const QString mark = *v.id;
            v.shopId = shopId;
            const std::optional<ProductVariant> kept = norvale::waitFor(variants->addVariant(u"shirt"_s, shopId, v));
            // A failed assertion ends seedCatalogue but not the test that called it.
            ASSERT_TRUE(kept.has_value());
            variantIds.insert(mark, kept->id.value_or(QString()));
        }
        CompositeProduct breakfast = bundle(u"breakfast"_s, 25000);
        breakfast.name = u"باقة الفطور"_s;
        breakfast.shopId = shopId;
        CompositeProduct pantry = bundle(u"pantry"_s, 0);
        pantry.name = u"باقة المطبخ"_s;
        pantry.shopId = shopId;
        pantry.pricingType = CompositePricingType::SUM;
        // bundle() put 0 in the optional, which still counts as a price being set; reset empties
        // it.
        pantry.fixedPrice.reset();
        auto bundles = container().read(compositeProductRepositoryProvider);
        ASSERT_TRUE(norvale::waitFor(bundles->add(breakfast, shopId)).has_value());
        ASSERT_TRUE(norvale::waitFor(bundles->add(pantry, shopId)).has_value());
        // The four are tea, sugar, rice and shirt; sizes and bundles are not products of this
        // list.
        ASSERT_TRUE(waitUntil([&] {
            const ProductListState &s = container().read(baseProductsProvider)->state();
            return s.hasData() && s.products.size() == 4;
        }));
    }

    // Gives up after 20 seconds of real time, measured apart from the fake clock. Each turn that
    // finds the condition false moves the fake clock by 2 ms, so work timed by it can come due,
    // and clock.now() is later after a wait than before it.
    bool waitUntil(const std::function<bool()> &condition)
    {
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < 20'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (condition())
                return true;
            clock.advance(std::chrono::milliseconds(2));
            QThread::msleep(1);
        }
        // One last look, for a condition that came true after the final check in the loop.
        return condition();
    }

    static QString toastText(QWidget *context)
    {
        // An empty string stands both for no toast on this widget and for one that is hidden.
        AppToast *toast = AppToast::of(context);
        return toast && toast->isShowing() ? toast->message() : QString();
    }

    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // The order of these members matters: the cloud takes the folder's path and the clock's
    // address, and the till takes both cloud and clock. Destruction runs in reverse, so the till
    // goes first and the folder last.
    TempDir folder;
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    EmbeddedCloud cloud{EmbeddedCloud::Options{folder.filePath(u"cloud"_s), &clock}};
    ShopMachine till{cloud, clock};
    QString ownerUid;
    QString shopId;
    // The stored ids of the shirt's sizes: "s" small, "l" large (sold out), "x" no longer sold.
    QHash<QString, QString> variantIds;
};

} // namespace norvale::test
