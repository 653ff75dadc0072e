// The feature gate over the owner's shop on one machine of an embedded cloud: which switches a
// shop of each kind sees, what a switch stores and says, and two quick switches both landing.

#include "features/settings/presentation/feature_gate_screen.h"

#include "features/settings/settings_shop_fixture.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class FeatureGateScreenTest : public SettingsShopFixture {
protected:
    FeatureGateScreen *open(const QVariantMap &shop)
    {
        // Comes first because the controller handed to the services must be the one of the shop
        // started here.
        startShop(shop);
        FeatureGateScreen::Services services;
        services.shop = controller.get();
        // A label takes the place of the shop editor, and the count tells tests that a card asked
        // for it without anything else being built.
        services.shopEditor = [this](QWidget *parent) -> QWidget * {
            ++editorsOpened;
            return new QLabel(u"محرر المحل"_s, parent);
        };
        screen = new FeatureGateScreen(std::move(services));
        show(screen);
        return screen;
    }

    FeatureGateScreen *screen = nullptr;
    int editorsOpened = 0;
};

TEST_F(FeatureGateScreenTest, EachKindOfShopSeesItsSwitches)
{
    struct Case {
        QString type;
        int switches;
        QString special;   // the kind's own switch; empty: none
        QString absent;    // a switch this kind must not see
    };
    // A grocery has the 20 common switches. A jewelry or car parts shop has its own one besides,
    // hence 21, and must not see the other kind's.
    const QList<Case> cases{
        {u"grocery"_s, 20, {}, u"gold"_s},
        {u"jewelry"_s, 21, u"gold"_s, u"autoPartsCatalog"_s},
        {u"autoSpare"_s, 21, u"autoPartsCatalog"_s, u"gold"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // The count is checked on the function that lists the ids and again on the built screen,
        // so the two can't drift apart.
        EXPECT_EQ(visibleOptionalFeatureIds(c.type == u"jewelry", c.type == u"autoSpare").size(), c.switches);
        const QVariantMap features{{u"loyalty"_s, true}, {u"debtsAndCredit"_s, true}, {u"wholesalePricing"_s, true}};
        FeatureGateScreen *gate = open({{u"businessType"_s, c.type}, {u"shopFeatures"_s, features}});
        EXPECT_EQ(gate->shownSwitchIds().size(), c.switches);
        EXPECT_FALSE(gate->shownSwitchIds().contains(u"wholesalePricing"_s));
        // No switch is built for such an id, so the lookup gives null rather than a hidden or
        // disabled box.
        EXPECT_EQ(gate->switchFor(c.absent), nullptr);
        // wholesalePricing is on but is no switch: it does not count.
        EXPECT_EQ(gate->header()->subtitleLabel()->text(), u"2 من %1 مفعّلة"_s.arg(c.switches));
        if (!c.special.isEmpty()) {
            ASSERT_NE(gate->switchFor(c.special), nullptr);
            EXPECT_EQ(gate->switchFor(c.special)->accessibleName(),
                      c.special == u"gold" ? u"بيع الذهب"_s : u"كتالوج قطع الغيار"_s);
        }
        shoot(u"feature_gate_"_s + c.type + u"_wide"_s, 1280);
        shoot(u"feature_gate_"_s + c.type + u"_narrow"_s, 390);
        // The screen was given the controller's plain pointer, so it has to go before the
        // controller does.
        delete gate;
        controller.reset();
    }
}

TEST_F(FeatureGateScreenTest, SwitchingOnAMissingIdAddsItAndKeepsTheOthers)
{
    // The stored false for gold must survive as well as the true: the change adds one id to the
    // map and does not rebuild it from what is on.
    open({{u"shopFeatures"_s, QVariantMap{{u"loyalty"_s, true}, {u"gold"_s, false}}}});
    QCheckBox *installments = screen->switchFor(u"installments"_s);
    ASSERT_NE(installments, nullptr);
    EXPECT_FALSE(installments->isChecked()) << "a missing id is off";
    installments->click();
    settle();
    const QMap<QString, bool> expected{{u"loyalty"_s, true}, {u"gold"_s, false}, {u"installments"_s, true}};
    EXPECT_EQ(controller->state().shop->shopFeatures, expected);
    EXPECT_EQ(storedFeatures(), expected);
    EXPECT_TRUE(screen->switchFor(u"installments"_s)->isChecked());
    EXPECT_FALSE(screen->isSaving(u"installments"_s));
    // Until here the change is checked on the till; settling lets it reach the cloud document that
    // is read next.
    pc.machine.settle();
    const QVariantMap cloudFeatures =
        norvale::waitFor(cloud.trusted().get(CloudPath::parse(QString(u"shops/"_s + kOwner)))).data()->value(u"shopFeatures"_s).toMap();
    EXPECT_EQ(cloudFeatures.value(u"installments"_s), QVariant(true));
    EXPECT_EQ(cloudFeatures.value(u"loyalty"_s), QVariant(true));
}

TEST_F(FeatureGateScreenTest, TheSwitchOnMessages)
{
    struct Case {
        QString id;
        bool startsOn;
        QString message;  // empty: none
    };
    const QList<Case> cases{
        {u"onlineStore"_s, false, u"✅ تم التفعيل — ستجدها في الدرج الجانبي ← الطلبات الإلكترونية"_s},
        {u"advancedVariants"_s, false, u"✅ تم التفعيل"_s},
        {u"taxTracking"_s, false, u"✅ تم التفعيل — ستجدها في الدرج الجانبي ← التقارير ← الضرائب"_s},
        {u"loyalty"_s, true, {}},
    };
    open({{u"shopFeatures"_s, QVariantMap{{u"loyalty"_s, true}}}});
    // The rows share one screen. Switching on gives a message, with the place in the drawer where
    // there is one to name; loyalty starts on, so its click switches it off and must stay silent.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // A message left from the row before would make the silent case fail.
        toast()->dismiss();
        QCheckBox *box = screen->switchFor(c.id);
        ASSERT_NE(box, nullptr);
        // Stops here on a wrong start, because the click would then go the other way.
        ASSERT_EQ(box->isChecked(), c.startsOn);
        box->click();
        settle();
        EXPECT_EQ(controller->state().shop->shopFeatures.value(c.id), !c.startsOn);
        if (c.message.isEmpty()) {
            EXPECT_FALSE(toast()->isShowing()) << toast()->message().toStdString();
        } else {
            EXPECT_TRUE(toast()->isShowing());
            EXPECT_EQ(toast()->message(), c.message);
        }
    }
}

TEST_F(FeatureGateScreenTest, ElectronicPaymentsCannotMoveAndCountsWhenTrue)
{
    open({{u"shopFeatures"_s, QVariantMap{{u"electronicPayments"_s, true}}}});
    QCheckBox *payments = screen->switchFor(u"electronicPayments"_s);
    ASSERT_NE(payments, nullptr);
    EXPECT_FALSE(payments->isEnabled());
    EXPECT_TRUE(payments->isChecked());
    // The header counts a feature that is on even if the owner can't move its switch.
    EXPECT_EQ(screen->header()->subtitleLabel()->text(), u"1 من 20 مفعّلة"_s);
    QTest::mouseClick(payments, Qt::LeftButton);
    settle();
    EXPECT_TRUE(controller->state().shop->shopFeatures.value(u"electronicPayments"_s));
}

TEST_F(FeatureGateScreenTest, TheCardsOpenTheShopEditorAndSwitchNothing)
{
    open({{u"businessType"_s, u"jewelry"_s}, {u"shopFeatures"_s, QVariantMap{{u"gold"_s, true}}}});
    // Starting the shop may have queued something, so the test compares with this number and not
    // with 0.
    const int queuedBefore = pc.queued().size();
    ASSERT_NE(screen->templateCard(), nullptr);
    QStringList cardTexts;
    // Looks through every label on the card, so the test does not depend on which one holds the
    // text.
    for (const QLabel *label : screen->templateCard()->findChildren<QLabel *>())
        cardTexts.append(label->text());
    EXPECT_TRUE(cardTexts.contains(u"فعّل الميزات الموصى بها لـ محل ذهب ومجوهرات بضغطة واحدة"_s)) << cardTexts.join(u'|').toStdString();
    QTest::mouseClick(screen->templateCard(), Qt::LeftButton);
    settle();
    EXPECT_EQ(editorsOpened, 1);
    QTest::mouseClick(screen->businessTypeCard(), Qt::LeftButton);
    settle();
    EXPECT_EQ(editorsOpened, 2);
    // Neither press may change the stored features: a card's part ends with opening the editor.
    EXPECT_EQ(controller->state().shop->shopFeatures, (QMap<QString, bool>{{u"gold"_s, true}}));
    EXPECT_EQ(pc.queued().size(), queuedBefore);
}

TEST_F(FeatureGateScreenTest, TwoQuickSwitchesBothLand)
{
    open({{u"shopFeatures"_s, QVariantMap{{u"loyalty"_s, true}}}});
    // No settling between the two calls, so the second starts before the first has been given time
    // to finish. If it saved a map taken before the first change, installments would be lost.
    screen->toggle(u"installments"_s, true);
    screen->toggle(u"returnsManagement"_s, true);
    settle();
    const QMap<QString, bool> expected{{u"loyalty"_s, true}, {u"installments"_s, true}, {u"returnsManagement"_s, true}};
    EXPECT_EQ(controller->state().shop->shopFeatures, expected);
    EXPECT_EQ(storedFeatures(), expected);
    pc.machine.settle();
    const QVariantMap cloudFeatures =
        norvale::waitFor(cloud.trusted().get(CloudPath::parse(QString(u"shops/"_s + kOwner)))).data()->value(u"shopFeatures"_s).toMap();
    EXPECT_EQ(cloudFeatures.value(u"installments"_s), QVariant(true));
    EXPECT_EQ(cloudFeatures.value(u"returnsManagement"_s), QVariant(true));
}

} // namespace
} // namespace norvale::test
