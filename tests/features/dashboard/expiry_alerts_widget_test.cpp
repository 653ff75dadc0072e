// The home page's expiry card over the inventory core's own scan of the shop's products.

#include "features/dashboard/presentation/expiry_alerts_widget.h"

#include "core/data/repo_test_fixture.h"
#include "features/products/domain/product.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace norvale::test {
namespace {

// One id stands for both owner and shop, so products, shop access and machine all agree on it.
const QString kShop = QStringLiteral("owner1");
// In seconds, since `dated` adds them with `addSeconds`.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

// A scan runs from the widget through `source.scan` to the service, which loads `products` through
// the coroutine given in SetUp. Tests therefore fill `products` first and call `open()`
// afterwards.
class ExpiryAlertsWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine = std::make_unique<Machine>(cloud, kShop);
        // The loader captures the fixture and reads `failScan` and `products` when a scan runs, so
        // a test can change either after SetUp.
        service = std::make_unique<ExpiryAlertService>(
            [this](QString) -> QCoro::Task<QList<Product>> {
                // Thrown inside a coroutine, the error travels in the task and surfaces where the
                // scan awaits it, like a failed read.
                if (failScan)
                    throw AppError(u"products unreadable"_s);
                co_return products;
            },
            *machine->local, clock);
        shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {{u"expiryTracking"_s, true}}}));
    }

    // A product of `stock` units whose own date is `secondsAhead` from now.
    void dated(const QString &name, std::int64_t secondsAhead, int stock = 4, int alertBeforeDays = 30)
    {
        Product p;
        // The id comes from the list's size before the append: p0, then p1 and so on, distinct as
        // long as nothing is removed.
        p.id = u"p"_s + QString::number(products.size());
        p.name = name;
        p.shopId = kShop;
        p.stock = stock;
        // Fixed against the fake clock, which these tests never advance, so 10 * kDay stays
        // exactly ten days away.
        p.expiryDate = clock.now().addSeconds(secondsAhead);
        p.alertBeforeDays = alertBeforeDays;
        products.append(p);
    }

    // The widget is given the address of `shop` and a lambda over the fixture, so it must not
    // outlive them; being the last member, it is destroyed first. One pass of events after showing
    // it lets the first scan reach the card.
    ExpiryAlertsWidget *open()
    {
        ExpiryAlertsSource source;
        source.shop = &shop;
        source.scan = [this](int days, QString shopId) { return service->scanExpiringProducts(days, std::move(shopId)); };
        widget = std::make_unique<ExpiryAlertsWidget>(source);
        widget->setLayoutDirection(Qt::RightToLeft);
        widget->resize(420, 500);
        widget->show();
        QCoreApplication::processEvents();
        return widget.get();
    }

    QWidget *card() const { return widget->findChild<QWidget *>(u"expiryAlertsCard"_s); }
    bool shown() const { return card() && widget->isVisible(); }
    QString text(const QString &name, QWidget *root = nullptr) const
    {
        QLabel *label = (root ? root : widget.get())->findChild<QLabel *>(name);
        return label ? label->text() : u"<none>"_s;
    }
    // Keeps the order in which the labels are found, so comparisons check the sorting too. A
    // missing section gives an empty list.
    QStringList daysTexts(const QString &section) const
    {
        QStringList out;
        if (QWidget *s = widget->findChild<QWidget *>(section)) {
            for (QLabel *l : s->findChildren<QLabel *>(u"expiryDays"_s))
                out.append(l->text());
        }
        return out;
    }

    FakeClock clock{Timestamp::fromMillis(1'773'000'000'000)};
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::unique_ptr<ExpiryAlertService> service;
    ManualShopSource shop;
    QList<Product> products;
    bool failScan = false;
    std::unique_ptr<ExpiryAlertsWidget> widget;
};

TEST_F(ExpiryAlertsWidgetTest, NoTrackedStockShowsNothing)
{
    // Two products that must stay off the card: one with no expiry date at all, and one 200 days
    // away.
    Product plain;
    plain.id = u"plain"_s;
    plain.name = u"صابون"_s;
    plain.stock = 10;
    products = {plain};
    dated(u"حليب بعيد"_s, 200 * kDay);
    open();
    EXPECT_FALSE(shown());
}

TEST_F(ExpiryAlertsWidgetTest, OnlyNearExpiryGivesTheOrangeCardWithoutABadge)
{
    dated(u"لبن"_s, 10 * kDay);
    // Forty days is beyond this product's own 30-day alert period, yet it is still expected in the
    // list.
    dated(u"جبن"_s, 40 * kDay);
    open();
    ASSERT_TRUE(shown());
    EXPECT_EQ(card()->property("tone").toString(), u"orange"_s);
    EXPECT_EQ(widget->findChild<QLabel *>(u"expiredBadge"_s), nullptr);
    EXPECT_EQ(widget->findChild<QWidget *>(u"expiredSection"_s), nullptr);
    EXPECT_EQ(text(u"sectionTitle"_s, widget->findChild<QWidget *>(u"nearExpirySection"_s)), u"قريبة من الانتهاء"_s);
    EXPECT_EQ(daysTexts(u"nearExpirySection"_s), (QStringList{u"باقي 10 يوم"_s, u"باقي 40 يوم"_s}));
    EXPECT_EQ(text(u"expiryTotal"_s), u"إجمالي المنتجات: 2"_s);
}

TEST_F(ExpiryAlertsWidgetTest, FiveExpiredGiveTheRedCardTheBadgeAndThreeRows)
{
    // The extra hour pushes each product into the next overdue day, because days are rounded down:
    // 5 days and 1 hour ago is about -5.04, which reads as 6. The five products thus read 2 to 6.
    for (int i = 1; i <= 5; ++i)
        dated(u"دواء %1"_s.arg(i), -i * kDay - kHour);
    dated(u"شراب"_s, 5 * kDay);
    open();
    ASSERT_TRUE(shown());
    EXPECT_EQ(card()->property("tone").toString(), u"red"_s);
    EXPECT_EQ(text(u"expiredBadge"_s), u"5"_s);
    QWidget *expired = widget->findChild<QWidget *>(u"expiredSection"_s);
    // Must hold before `expired` is used as a root, since a null root would search the whole
    // widget.
    ASSERT_NE(expired, nullptr);
    EXPECT_EQ(text(u"sectionTitle"_s, expired), u"منتجات منتهية"_s);
    // The section counts the three rows it shows, while the badge counts all 5 expired products
    // and the total adds the near one for 6.
    EXPECT_EQ(text(u"sectionCount"_s, expired), u"3"_s);
    // Most overdue first.
    EXPECT_EQ(daysTexts(u"expiredSection"_s), (QStringList{u"منتهي منذ 6 يوم"_s, u"منتهي منذ 5 يوم"_s, u"منتهي منذ 4 يوم"_s}));
    EXPECT_NE(widget->findChild<QWidget *>(u"nearExpirySection"_s), nullptr);
    EXPECT_EQ(text(u"expiryTotal"_s), u"إجمالي المنتجات: 6"_s);
}

TEST_F(ExpiryAlertsWidgetTest, TheDaysOfARow)
{
    // Less than a day before its expiry: 0 whole days left. Stock whose date passed hours ago is
    // expired (the scan counts days down), three days ago reads three.
    dated(u"خبز"_s, 23 * kHour);
    // Exactly three days ago needs no rounding and reads 3, while five hours ago is about -0.2
    // days, rounds down to -1 and reads 1.
    dated(u"قيمر"_s, -3 * kDay);
    dated(u"كيك"_s, -5 * kHour);
    open();
    EXPECT_EQ(daysTexts(u"nearExpirySection"_s), QStringList{u"باقي 0 يوم"_s});
    EXPECT_EQ(daysTexts(u"expiredSection"_s), (QStringList{u"منتهي منذ 3 يوم"_s, u"منتهي منذ 1 يوم"_s}));
    // The sign picks the wording: zero still counts as days left, and a negative number is shown
    // without its sign as days since expiry.
    EXPECT_EQ(ExpiryAlertsWidget::daysText(0), u"باقي 0 يوم"_s);
    EXPECT_EQ(ExpiryAlertsWidget::daysText(-3), u"منتهي منذ 3 يوم"_s);
}

TEST_F(ExpiryAlertsWidgetTest, AnAlertPeriodLongerThanNinetyDaysCounts)
{
    // Both products expire at the same moment and differ only in alert period, 120 days against
    // 30, so the single row expected below can only come from that period.
    dated(u"عطر"_s, 100 * kDay + kHour, 2, 120);
    dated(u"كريم"_s, 100 * kDay + kHour, 2, 30);
    open();
    ASSERT_TRUE(shown());
    QWidget *near = widget->findChild<QWidget *>(u"nearExpirySection"_s);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->findChildren<QWidget *>(u"expiryRow"_s).size(), 1);
    EXPECT_EQ(text(u"expiryName"_s, near), u"عطر"_s);
}

TEST_F(ExpiryAlertsWidgetTest, NoShopOrAFailingScanShowsNothing)
{
    dated(u"لبن"_s, 3 * kDay);
    // Replaces the shop set in SetUp before the widget exists, so its first look finds none.
    shop.setShopState(ShopState::none());
    open();
    EXPECT_FALSE(shown());
    shop.setShopState(ShopState::loading());
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown());
    // The shop arrives: its record's change scans.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {{u"expiryTracking"_s, true}}}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown());
    // Only the next scan sees the flag, and the shop does not change here, so the test asks for
    // that scan itself. The card shown a moment ago must go instead of keeping its old rows.
    failScan = true;
    widget->rescan();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown());
}

} // namespace
} // namespace norvale::test
