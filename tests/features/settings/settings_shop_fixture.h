#pragma once

// The owner's machine of an embedded cloud with the shop controller over one seeded shop, a main
// window for the pages to sit in, and screenshots saved into the build folder.

#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/shop_application_fixture.h"
#include "shared/features/access_sources.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/app_toast.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace norvale::test {

inline const QString kOwner = QStringLiteral("owner1");

class SettingsShopFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        window = std::make_unique<QWidget>();
        window->setObjectName(u"mainWindow"_s);
        window->resize(1280, 900);
        new QVBoxLayout(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        theme.follow(window.get());
        // Messages stay up on the fixture's clock: a loaded machine must not let one expire
        // between the press that shows it and the check that reads it.
        AppToast::of(window.get())->setClock(&pc.machine.clock);
    }
    void TearDown() override
    {
        window.reset();
        drainEvents();
        qApp->setStyleSheet(QString());
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The owner's shop as stored in the cloud, then the controller over it.
    void startShop(const QVariantMap &extra = {})
    {
        QVariantMap doc = shopDoc(kOwner);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            doc.insert(it.key(), it.value());
        norvale::waitFor(cloud.trusted().set(CloudPath::parse(QString(u"shops/"_s + kOwner)), doc));
        pc.machine.sync->setSignedInShop(kOwner);
        controller = std::make_unique<ShopController>(
            ShopController::Services{pc.shops, pc.employees, &pc.machine.auth, &pc.machine.clock, nullptr});
        pc.settle();
        ASSERT_EQ(controller->state().status, ShopController::Status::data);
        ASSERT_TRUE(controller->state().shop.has_value());
    }

    void show(QWidget *page)
    {
        window->layout()->addWidget(page);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        pc.settle();
    }

    void settle() { pc.settle(); }
    void advance(std::chrono::milliseconds total) { pc.advance(total, std::chrono::milliseconds(50)); }

    AppToast *toast() { return AppToast::of(window.get()); }

    // The shop as the local store keeps it now.
    QMap<QString, bool> storedFeatures()
    {
        QMap<QString, bool> features;
        const std::optional<QVariantMap> stored = pc.machine.local->getShop(kOwner);
        const QVariantMap map = stored ? stored->value(u"shopFeatures"_s).toMap() : QVariantMap{};
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            features.insert(it.key(), it.value().toBool());
        return features;
    }
    // The local copy's negative-stock switch.
    bool storedNegativeStock()
    {
        const std::optional<QVariantMap> stored = pc.machine.local->getShop(kOwner);
        return stored && stored->value(u"allowNegativeStock"_s).toBool();
    }

    void shoot(const QString &name, int width)
    {
        window->resize(width, width < 600 ? 844 : 900);
        settle();
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        window->grab().save(QDir(dir).filePath(name + u".png"_s));
    }

    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    SharedCloud cloud{clock};
    ShopPcFixture pc{cloud, kOwner};
    std::unique_ptr<ShopController> controller;
    ThemeController theme;
    std::unique_ptr<QWidget> window;
};

} // namespace norvale::test
