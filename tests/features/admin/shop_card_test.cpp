/*
 * Tests the card that shows one shop in the administrator's list, along with the dialogs opened
 * from it. Simple looks are checked on cards built alone from a summary; copying, logs, feature
 * switches and messages go through the whole dashboard, where a test seeds the cloud, calls
 * open(), finds the card by shop id and then compares the dialog, the toast or the stored
 * document. Shops are seeded before open(), which waits for the load that lists them.
 */
#include "admin_screen_fixture.h"

#include "features/admin/presentation/admin_list_dialogs.h"
#include "features/admin/presentation/admin_palette.h"
#include "features/admin/presentation/broadcast_dialog.h"
#include "features/admin/presentation/shop_card.h"
#include "features/admin/presentation/shop_card_list.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace norvale::test;

namespace {

class ShopCardTest : public AdminScreenFixture {
protected:
    // Inserting the name last makes it win over a name in extra. With no createdAt given, the
    // summary takes the clock's time.
    AdminShopSummary shop(const QString &id, const QString &name, QVariantMap extra = {})
    {
        extra.insert(u"name"_s, name);
        return AdminShopSummary::fromMap(extra, id, clock.now());
    }

    // The actions are empty, so such a card is for looking at and not for clicking. The height
    // depends on the shop, so it is computed from the same summary.
    std::unique_ptr<ShopCard> card(const AdminShopSummary &s, bool busy = false)
    {
        auto c = std::make_unique<ShopCard>(ShopCard::Actions{}, clock);
        c->setLayoutDirection(Qt::RightToLeft);
        c->setShop(s, busy);
        c->resize(520, ShopCard::heightFor(s));
        return c;
    }
};

TEST_F(ShopCardTest, TheIdIsCutAfterTwelveCharactersAndCopiedWhole)
{
    EXPECT_EQ(ShopCard::shownId(u"abcdefghijkl"_s), u"abcdefghijkl"_s);
    // Thirteen characters are the first length to be cut: 12 stay and the ellipsis is added.
    EXPECT_EQ(ShopCard::shownId(u"abcdefghijklm"_s), u"abcdefghijkl…"_s);
    seedShop(u"abcdefghijklm"_s, u"النور"_s, 10);
    open();
    ShopCard *c = dashboard->shopList()->cardOf(u"abcdefghijklm"_s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->idLabel()->text(), u"abcdefghijkl…"_s);
    QTest::mouseClick(c->idLabel(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), u"abcdefghijklm"_s);
    EXPECT_EQ(toastText(), u"تم نسخ المعرف: abcdefghijklm"_s);
}

TEST_F(ShopCardTest, AnAvatarWithoutAWebLogoShowsTheFirstLetter)
{
    struct Case {
        const char *name;
        QString shopName;
        QVariant logo;
        QString letter;
    };
    const Case cases[] = {
        {"a local picture", u"نور"_s, u"local://logo.png"_s, u"ن"_s},
        {"an empty address", u"Zed"_s, QString(), u"Z"_s},
        {"no logo", u"Alpha"_s, QVariant(), u"A"_s},
        {"an empty name", QString(), u"local://x"_s, u"؟"_s},
        {"a capital scheme is no web address", u"Beta"_s, u"HTTP://x.iq/a.png"_s, u"B"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap extra;
        // An invalid variant stands for no logoUrl key at all; the empty QString is a valid
        // variant, so that case does store the key.
        if (c.logo.isValid())
            extra.insert(u"logoUrl"_s, c.logo);
        auto w = card(shop(u"s1"_s, c.shopName, extra));
        EXPECT_EQ(w->avatarLetter()->text(), c.letter);
    }
    EXPECT_TRUE(ShopCard::isWebAddress(u"https://x.iq/a.png"_s));
    EXPECT_TRUE(ShopCard::isWebAddress(u"http://x.iq/a.png"_s));
    EXPECT_FALSE(ShopCard::isWebAddress(u"local://a.png"_s));
}

TEST_F(ShopCardTest, TimeAgoCountsWholeMinutesHoursAndDays)
{
    const Timestamp now = clock.now();
    // Units are cut, not rounded: 23 * 60 + 59 = 1439 minutes still read as 23 hours, 1440 as one
    // day, and 3 * 1440 + 5 = 4325 as three days.
    const struct {
        qint64 minutesAgo;
        const char16_t *text;
    } cases[] = {{0, u"منذ 0د"}, {59, u"منذ 59د"}, {60, u"منذ 1س"}, {23 * 60 + 59, u"منذ 23س"}, {24 * 60, u"منذ 1ي"}, {3 * 24 * 60 + 5, u"منذ 3ي"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.minutesAgo);
        EXPECT_EQ(ShopCard::timeAgo(now.addSeconds(-60 * c.minutesAgo).toDateTime(), now), QString::fromUtf16(c.text));
    }
    auto seen = card(shop(u"s1"_s, u"x"_s, {{u"lastSeen"_s, QVariant::fromValue(now.addSeconds(-3 * 3600))}}));
    EXPECT_EQ(seen->presenceText()->text(), u"منذ 3س"_s);
    auto never = card(shop(u"s2"_s, u"x"_s));
    EXPECT_EQ(never->presenceText()->text(), u"غير متصل"_s);
    // 30 seconds is under the five-minute limit for online, so the card shows the active text in
    // place of an age.
    auto online = card(shop(u"s3"_s, u"x"_s, {{u"lastSeen"_s, QVariant::fromValue(now.addSeconds(-30))}}));
    EXPECT_EQ(online->presenceText()->text(), u"نشط"_s);
}

TEST_F(ShopCardTest, CrashesMarkTheCardAndAShopWithoutThemHasNoMark)
{
    auto calm = card(shop(u"s1"_s, u"هادئ"_s).copyWithStats(0, 5));
    EXPECT_FALSE(calm->hasCrashOutline());
    // The card has not been shown, so isVisible would be false for all its parts; isHidden is true
    // just for those hidden explicitly.
    EXPECT_TRUE(calm->crashBadge()->isHidden());
    EXPECT_TRUE(calm->crashChip()->isHidden());
    EXPECT_FALSE(calm->logsButton()->isHidden());
    EXPECT_EQ(calm->salesText()->text(), u"اليوم: 5"_s);

    auto failing = card(shop(u"s2"_s, u"متعطل"_s).copyWithStats(3, 0));
    EXPECT_TRUE(failing->hasCrashOutline());
    EXPECT_FALSE(failing->crashBadge()->isHidden());
    EXPECT_EQ(failing->crashBadge()->text(), u"3"_s);
    EXPECT_FALSE(failing->crashChip()->isHidden());
    EXPECT_EQ(failing->crashChip()->text(), u"3 أعطال"_s);
    // As the dashboard shows it: on its own dark page.
    QWidget page;
    page.setObjectName(u"AdminPage"_s);
    page.setStyleSheet(admin_palette::styleSheet());
    page.setLayoutDirection(Qt::RightToLeft);
    // The 24 is 12 pixels above the card, where it is moved to below, and 12 beneath it.
    page.resize(560, ShopCard::heightFor(failing->shop()) + 24);
    failing->setParent(&page);
    failing->move(12, 12);
    page.show();
    settle();
    screenshot(page, u"admin_shop_card_with_crashes"_s);
    // The card must leave the page before the test ends. The page is declared later and so
    // destroyed first; it would delete the card as its child, and the unique_ptr would then delete
    // it again.
    failing->setParent(nullptr);
}

TEST_F(ShopCardTest, TheSyncButtonWaitsForThatShopsChangeAndTheSwitchesDoNot)
{
    auto busy = card(shop(u"s1"_s, u"x"_s), true);
    EXPECT_FALSE(busy->syncButton()->isEnabled());
    EXPECT_TRUE(busy->featuresButton()->isEnabled());
    auto idle = card(shop(u"s1"_s, u"x"_s), false);
    EXPECT_TRUE(idle->syncButton()->isEnabled());
}

TEST_F(ShopCardTest, LogsShowFailuresInRedAndAnythingElseGrey)
{
    seedShop(u"s1"_s, u"النور"_s, 10);
    // Entry a is the newer by 5 seconds, so it is expected at row 0 and the crash at row 1.
    seed(u"shops/s1/app_logs/a", {{u"type"_s, u"info"_s}, {u"message"_s, u"session"_s}, {u"timestamp"_s, QVariant::fromValue(clock.now())}});
    seed(u"shops/s1/app_logs/b", {{u"type"_s, u"crash"_s}, {u"message"_s, u"boom"_s}, {u"screen"_s, u"pos"_s},
                                  {u"timestamp"_s, QVariant::fromValue(clock.now().addSeconds(-5))}});
    open();
    ShopCard *c = dashboard->shopList()->cardOf(u"s1"_s);
    ASSERT_NE(c, nullptr);
    c->logsButton()->click();
    // Polled, because the dialog may need several rounds of the event loop to appear after the
    // click.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ShopLogsDialog *>(dashboard->openDialog()) != nullptr; }));
    auto *dialog = qobject_cast<ShopLogsDialog *>(dashboard->openDialog());
    ASSERT_EQ(dialog->list()->count(), 2);
    EXPECT_EQ(dialog->list()->item(0)->foreground().color(), QColor(0x94, 0xA3, 0xB8));
    EXPECT_FALSE(dialog->list()->item(0)->data(Qt::UserRole).toBool());
    EXPECT_EQ(dialog->list()->item(1)->foreground().color(), QColor(0xEF, 0x44, 0x44));
    EXPECT_TRUE(dialog->list()->item(1)->text().startsWith(u"boom\npos "_s));
    screenshot(*dialog, u"admin_shop_logs_dialog"_s);
    dialog->accept();
    settle();

    ShopLogsDialog empty(u"فارغ"_s, {});
    EXPECT_FALSE(empty.emptyText()->isHidden());
    EXPECT_EQ(empty.emptyText()->text(), u"لا توجد سجلات"_s);
}

TEST_F(ShopCardTest, ASwitchTurnedOnForAMissingKeyAddsIt)
{
    // The stored map has no loyalty key, so the switch has to show as off and the click has to add
    // the key.
    seedShop(u"s1"_s, u"النور"_s, 10, {{u"shopFeatures"_s, QVariantMap{{u"installments"_s, true}}}});
    open();
    ShopCard *c = dashboard->shopList()->cardOf(u"s1"_s);
    ASSERT_NE(c, nullptr);
    c->featuresButton()->click();
    // The variable hides the fixture's dialog() template of the same name, hence the explicit
    // this.
    auto *dialog = this->dialog<ShopFeaturesDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChildren<QCheckBox *>().size(), 12);
    EXPECT_TRUE(dialog->findChild<QCheckBox *>(u"Feature_installments"_s)->isChecked());
    auto *loyalty = dialog->findChild<QCheckBox *>(u"Feature_loyalty"_s);
    EXPECT_FALSE(loyalty->isChecked());
    screenshot(*dialog, u"admin_shop_features_dialog"_s);
    loyalty->click();
    settle();
    EXPECT_EQ(dashboard->openDialog(), nullptr);  // closed at once
    // The dialog closes without waiting for the change; togglingFeatureShopId is empty again once
    // it has finished, and the results are compared after that.
    ASSERT_TRUE(waitUntil([&] { return !controller->state().togglingFeatureShopId.has_value(); }));
    EXPECT_EQ(controller->state().shops.first().shopFeatures.value(u"loyalty"_s, false), true);
    // The whole map is compared, so the write has to keep installments while adding loyalty.
    EXPECT_EQ(stored(u"shops/s1")->value(u"shopFeatures"_s).toMap(),
              (QVariantMap{{u"installments"_s, true}, {u"loyalty"_s, true}}));
}

TEST_F(ShopCardTest, AMessageToOneShopCarriesItsId)
{
    seedShop(u"s1"_s, u"النور"_s, 10);
    open();
    dashboard->shopList()->cardOf(u"s1"_s)->messageButton()->click();
    auto *dialog = this->dialog<BroadcastDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->titleField()->setText(u"تنبيه"_s);
    settle();
    screenshot(*dialog, u"admin_shop_message_dialog"_s);
    dialog->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return toastText() == u"تم إرسال الرسالة للمتجر ✅"_s; }));
    // Reads the whole collection, so a second message sent by mistake would also fail.
    const auto docs = norvale::waitFor(cloud.trustedDatabase().get(CloudQuery::collection(u"admin_broadcasts"))).docs();
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs.first().data()->value(u"shopId"_s), u"s1"_s);
}

} // namespace
