/*
 * Drives two gate widgets through hand-set sources and watches what they put on screen.
 * FeatureGate chooses between its child, a fallback, an expander or nothing from the shop's
 * feature map, while RoleGuard builds its screen only once the record, account and shop allow it.
 * Expectations follow each state setter directly, with no event loop turn between, so the gates
 * have to react inside the state change itself.
 */
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/features/unauthorized_screen.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/custom_button.h"
#include "shared/widgets/unified_loading.h"
#include "support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

// The owner id equals the account the first RoleGuard test starts with, which is what makes that
// account the owner.
ShopState shopWith(QVariantMap features)
{
    return ShopState::of({u"shop-1"_s, u"uid-owner"_s, std::move(features)});
}

} // namespace

TEST(FeatureGate, FollowsTheShopFromLoadingToSwitchedOn)
{
    // The source is declared before the window and the gate is a child of the window, so the gate
    // is destroyed first and doesn't outlive the source it holds a pointer to.
    ManualShopSource shop;
    QWidget window;
    auto *child = new QLabel(u"قسم الولاء"_s);
    auto *gate = new FeatureGate(&shop, AppFeature::loyalty, child, nullptr, false, &window);
    window.show();
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::nothing) << "while the shop loads";
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(gate->sizeHint().height(), 0) << "an empty box of size zero";

    shop.setShopState(shopWith({{u"loyalty"_s, true}}));
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::child);
    EXPECT_TRUE(child->isVisible());

    shop.setShopState(shopWith({{u"loyalty"_s, false}}));
    EXPECT_FALSE(child->isVisible());
}

TEST(FeatureGate, ShowsTheFallbackWhenOff)
{
    ManualShopSource shop(shopWith({}));
    QWidget window;
    auto *child = new QLabel(u"تقرير الضريبة"_s);
    auto *fallback = new QLabel(FeatureGate::offNoticeText());
    auto *gate = new FeatureGate(&shop, AppFeature::taxTracking, child, fallback, false, &window);
    window.show();
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::fallback);
    EXPECT_TRUE(fallback->isVisible());
    EXPECT_FALSE(child->isVisible());
}

TEST(FeatureGate, AGateForAFeatureShopsHaveFromTheStartLocksOnlyOnAnExactFalse)
{
    // An empty map means opposite things under the two rules: taxTracking above drops to its
    // fallback, while unlessOff keeps showing the child until an entry of exactly false arrives.
    ManualShopSource shop(shopWith({}));
    QWidget window;
    auto *child = new QLabel(u"طباعة الباركود"_s);
    auto *fallback = new QLabel(FeatureGate::offNoticeText());
    auto *gate = new FeatureGate(&shop, AppFeature::barcodePrinting, FeatureGate::Rule::unlessOff, child, fallback, &window);
    window.show();
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::child) << "no entry in the map";
    shop.setShopState(shopWith({{u"barcodePrinting"_s, false}}));
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::fallback);
    EXPECT_FALSE(child->isVisible());
    EXPECT_FALSE(child->isEnabled());
    EXPECT_TRUE(fallback->isVisible());
    shop.setShopState(shopWith({{u"barcodePrinting"_s, true}}));
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::child);
    EXPECT_TRUE(child->isVisible());
}

TEST(FeatureGate, ACollapsedGateNeverMakesASwitchedOffFeatureUsable)
{
    AppFonts::install();
    ManualShopSource shop(shopWith({{u"installments"_s, false}}));
    QWidget window;
    int sales = 0;
    auto *button = new CustomButton(u"💳 بيع بالتقسيط"_s, [&sales] { ++sales; });
    auto *gate = new FeatureGate(&shop, AppFeature::installments, button, nullptr, true, &window);
    window.show();
    ASSERT_EQ(gate->showing(), FeatureGate::Showing::expander);
    EXPECT_EQ(gate->expanderHeader()->text(), u"خيارات متقدمة"_s);
    EXPECT_FALSE(gate->isExpanded());
    EXPECT_FALSE(gate->offNotice()->isVisible());

    QTest::mouseClick(gate->expanderHeader(), Qt::LeftButton);
    EXPECT_TRUE(gate->isExpanded());
    EXPECT_TRUE(gate->offNotice()->isVisible());
    EXPECT_EQ(gate->offNotice()->text(), u"هذه الميزة غير مفعّلة لمتجرك"_s);
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    // A hidden button can still be clicked from code, so being out of sight isn't enough. The gate
    // also disables it, and sales must stay 0 even with the expander open.
    button->click();
    EXPECT_EQ(sales, 0) << "the switched-off sale cannot be started through the expander";

    shop.setShopState(shopWith({{u"installments"_s, true}}));
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::child);
    EXPECT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(sales, 1);
}

TEST(RoleGuard, DecidesAgainAsTheRecordAccountAndShopChange)
{
    ManualEmployeeSource employee;
    ManualAccountSource account(u"uid-owner"_s);
    ManualShopSource shop;
    int builds = 0;
    // The factory counts its runs, which lets the test tell a screen that was never built from one
    // that was built and then hidden.
    RoleGuard guard(&employee, &account, &shop, {EmployeeRole::owner}, [&builds](QWidget *parent) {
        ++builds;
        return new QLabel(u"إدارة الموظفين"_s, parent);
    });
    guard.show();
    EXPECT_EQ(guard.decision(), AccessDecision::wait);
    EXPECT_EQ(guard.screen(), nullptr);
    EXPECT_TRUE(guard.findChild<UnifiedLoading *>()->isVisible());

    // A missing record ends the wait, but ownership can't be established without a loaded shop, so
    // even the owner's account is refused until the shop arrives with the matching owner id.
    employee.setEmployeeState(EmployeeState::noRecord());
    EXPECT_EQ(guard.decision(), AccessDecision::refuse) << "no record while the shop is unknown";
    EXPECT_EQ(builds, 0) << "a refused screen is never built";
    EXPECT_TRUE(guard.unauthorizedScreen()->isVisible());

    shop.setShopState(shopWith({}));
    EXPECT_EQ(guard.decision(), AccessDecision::allow) << "the account owns the shop";
    ASSERT_NE(guard.screen(), nullptr);
    EXPECT_TRUE(guard.screen()->isVisible());

    // Only the account changes here, so the guard must follow that source too. builds stays at 1
    // because the refusal removes the screen and doesn't construct another.
    account.setAccountId(u"uid-cashier"_s);
    EXPECT_EQ(guard.decision(), AccessDecision::refuse);
    EXPECT_EQ(guard.screen(), nullptr) << "the screen goes away with the right";
    EXPECT_EQ(builds, 1);
}

TEST(RoleGuard, CashierSeesTheRefusalAndCanGoBack)
{
    AppFonts::install();
    ManualEmployeeSource employee(EmployeeState::withRole(u"cashier"_s));
    ManualAccountSource account(u"uid-cashier"_s);
    ManualShopSource shop(shopWith({}));
    RoleGuard guard(&employee, &account, &shop, {EmployeeRole::owner, EmployeeRole::manager},
                    [](QWidget *parent) { return new QLabel(u"الإعدادات"_s, parent); });
    // The spy has to exist before the click, since it records only signals emitted after it
    // connects.
    QSignalSpy back(&guard, &RoleGuard::backRequested);
    guard.show();
    // The refusal page is dereferenced below, so a wrong decision must end the test here.
    ASSERT_EQ(guard.decision(), AccessDecision::refuse);
    QStringList texts;
    for (QLabel *l : guard.unauthorizedScreen()->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(u"غير مصرح"_s));
    EXPECT_TRUE(texts.contains(u"غير مصرح لك بالوصول"_s));
    EXPECT_TRUE(texts.contains(u"هذه الشاشة متاحة لصاحب العمل فقط.\nيرجى تسجيل الدخول بصلاحيات مناسبة."_s));
    EXPECT_EQ(guard.unauthorizedScreen()->backButton()->text(), u"رجوع"_s);
    QTest::mouseClick(guard.unauthorizedScreen()->backButton(), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
}
