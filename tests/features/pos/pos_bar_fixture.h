#pragma once

// The selling screen's bars and panels over a counter of their own: a fixed catalogue, a shop set
// by hand, the cart, the preferences store in a temporary folder, and a fake clock that drives
// every delay.

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/config/shared_preferences_provider.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/pos/application/cart_notifier.h"
#include "features/pos/application/selected_client.h"
#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_providers.h"
#include "pos_fixtures.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace norvale::test {

class PosBarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        shop = std::make_shared<ManualShopSource>(ShopState::of(ShopAccess{u"u1"_s, u"u1"_s, {}}));
        container.overrideWithValue<Clock>(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        container.overrideWithValue<CurrentShopSource>(currentShopSourceProvider, shop);
        container.overrideWithValue(baseProductsProvider, catalogue);
        container.overrideWithValue(
            cartNotifierProvider,
            std::make_shared<CartNotifier>(CartNotifier::Services{std::make_shared<SelectedClient>(), nullptr, nullptr,
                                                                  nullptr, &clock}));
        preferences = std::make_shared<PreferencesStore>(folder.filePath(u"preferences.ini"_s));
        container.overrideWithValue(sharedPreferencesProvider, preferences);
    }

    void TearDown() override
    {
        QCoreApplication::processEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Shows the widget in an active window, so it can take the keyboard focus.
    static void showActive(QWidget &widget)
    {
        widget.show();
        QApplication::setActiveWindow(&widget);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }

    // Types the text key by key, as a keyboard or a reader does (any script).
    static void typeInto(QWidget *widget, const QString &text)
    {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Lets the fake clock run `ms` milliseconds and the event loop deliver what fell due.
    void advance(int ms)
    {
        clock.advance(std::chrono::milliseconds(ms));
        QCoreApplication::processEvents();
    }

    static QString toastText(QWidget *context)
    {
        AppToast *toast = AppToast::of(context);
        return toast && toast->isShowing() ? toast->message() : QString();
    }

    static void screenshot(QWidget &widget, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().save(QDir(dir).filePath(name + u".png"_s)));
    }

    // A second counter whose catalogue has no list yet: the shop's products have not arrived (nor
    // any list before them).
    std::unique_ptr<ProviderContainer> loadingCounter()
    {
        auto counter = std::make_unique<ProviderContainer>();
        auto source = std::make_shared<ManualShopSource>(ShopState::of(ShopAccess{u"u1"_s, u"u1"_s, {}}));
        counter->overrideWithValue<Clock>(clockProvider, std::shared_ptr<Clock>(&clock, [](Clock *) {}));
        counter->overrideWithValue<CurrentShopSource>(currentShopSourceProvider, source);
        counter->overrideWithValue(baseProductsProvider,
                                   std::make_shared<BaseProducts>(*source, [](const QString &) -> std::shared_ptr<ListDeltaStream<Product>> {
                                       throw AppError(u"the products are still being read"_s);
                                   }));
        counter->overrideWithValue(cartNotifierProvider,
                                   std::make_shared<CartNotifier>(CartNotifier::Services{
                                       std::make_shared<SelectedClient>(), nullptr, nullptr, nullptr, &clock}));
        counter->overrideWithValue(sharedPreferencesProvider, preferences);
        // The shop source lives as long as the counter that reads it.
        loadingShops.append(source);
        return counter;
    }

    const CartState &cart() { return container.read(cartNotifierProvider)->state(); }
    double quantityOf(const QString &productId)
    {
        double quantity = 0;
        for (const CartItem &item : cart().items) {
            if (item.productId == productId)
                quantity += item.quantity;
        }
        return quantity;
    }

    QTemporaryDir folder;
    FakeClock clock{kPosNow};
    std::shared_ptr<BaseProducts> catalogue = BaseProducts::fixed({});
    std::shared_ptr<ManualShopSource> shop;
    std::shared_ptr<PreferencesStore> preferences;
    QList<std::shared_ptr<ManualShopSource>> loadingShops;
    ProviderContainer container;
};

} // namespace norvale::test
