/*
 * Gives the variant screen tests a till, a controller, a seeded product and a host window, with
 * access sources that a test can replace. SetUp builds the controller on the till's variants and
 * seeds the parent product; the helpers then write through the controller, read back from the
 * local store, and drive events and clock together. The host window is created on first use and
 * owns the screens placed in it.
 */
#pragma once

#include "../variant_till.h"

#include "features/products/application/product_variant_controller.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"

#include <QDir>

#include <QApplication>
#include <QWidget>

#include <functional>
#include <memory>

namespace norvale::test {

// The shop's till with its variant controller, and the shop and role sources the variant screens
// read, set by hand.
class VariantUiFixture : public VariantCloudFixture {
protected:
    void SetUp() override
    {
        VariantCloudFixture::SetUp();
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        controller = std::make_shared<ProductVariantController>(till.variants);
        productId = seedParent(till);
        product = sellable(u"قميص"_s, 0, 20000);
        // The product handed to screens takes the seeded parent's id, so variants stored under
        // that parent belong to it.
        product.id = productId;
        product.hasVariants = true;
        product.barcode = u"B"_s;
    }
    void TearDown() override
    {
        // The theme lets go of the window before it is destroyed. The layout direction is
        // application-wide and would otherwise carry over into later tests.
        theme.follow(nullptr);
        window.reset();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Lets the screens' own tasks run, moving the till's clock, until `done` holds.
    bool pump(const std::function<bool()> &done, int rounds = 3000)
    {
        // Each round handles events, tests the condition, then moves the clock by 5 ms, so the
        // default allows 15 seconds of till time.
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            till.machine.clock.advance(std::chrono::milliseconds(5));
        }
        return done();
    }

    ProductVariant stored(const QString &variantId)
    {
        for (const QVariantMap &map : till.machine.local->getProductVariants(kShop, productId)) {
            const ProductVariant v = ProductVariant::fromMap(map);
            if (v.id == variantId)
                return v;
        }
        ADD_FAILURE() << "no stored variant " << variantId.toStdString();
        return {};
    }

    // A failed creation is reported but does not stop the test, which then gets a default variant.
    ProductVariant added(ProductVariant v)
    {
        const VariantBatchResult r = till.run(controller->addVariants(productId, kShop, {std::move(v)}));
        EXPECT_EQ(r.createdCount(), 1);
        return r.createdVariants.value(0);
    }

    QWidget *host()
    {
        if (!window) {
            window = std::make_unique<QWidget>();
            window->resize(1000, 800);
            theme.follow(window.get());
            window->show();
        }
        return window.get();
    }

    void shoot(QWidget *widget, const QString &name)
    {
        // Events run without moving the clock, so layout and painting settle while the till's time
        // stands still.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    ThemeController theme;
    VariantTill till{cloud, kShop};
    std::shared_ptr<ProductVariantController> controller;
    QString productId;
    Product product;
    ManualShopSource shopSource{ShopState::of(ShopAccess{kShop, kShop, {{u"advancedVariants"_s, true}}, u"IQD"_s})};
    ManualEmployeeSource owner{EmployeeState::withRole(u"Owner"_s, kShop)};
    ManualAccountSource account{kShop};
    std::unique_ptr<QWidget> window;
};

} // namespace norvale::test
