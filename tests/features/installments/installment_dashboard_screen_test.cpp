// The installment dashboard on the offscreen platform with the fake clock: the loading ring, the
// figures and their placeholders, the late plans' box, the filters and search, the cards, the
// approximate amounts past 5 s, the error view with its retry and the feature's gate.

#include "installment_dashboard_fixture.h"

#include "shared/features/feature_gate.h"
#include "shared/widgets/error_message_widget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class InstallmentDashboardScreenTest : public InstallmentDashboardFixture {
protected:
    QString figure(const QString &key) { return labelText(screen->statsStrip(), u"statValue_"_s + key); }
    QStringList cardNames()
    {
        QStringList names;
        for (InstallmentPlanCard *card : screen->planCards())
            names.append(card->plan().clientName);
        return names;
    }
    // Cleared first so that the text of an earlier search doesn't stay in front of the new one.
    void search(const QString &text)
    {
        screen->searchField()->clear();
        typeText(screen->searchField(), text);
    }
};

TEST_F(InstallmentDashboardScreenTest, WithoutAShopTheRingStaysAndWithoutPlansTheFiguresAreZero)
{
    // Set before open(), because the fixture's SetUp has already given a shop with the feature on.
    shop.setShopState(ShopState::loading());
    open();
    till->idle(std::chrono::seconds(6));
    EXPECT_TRUE(screen->shopLoadingRing()->isVisible()) << "a shop still loading keeps the ring";
    // A shop that is still loading must not be taken for one with the feature off.
    EXPECT_FALSE(screen->findChild<QLabel *>(u"installmentsFeatureOff"_s)->isVisible());

    // The same screen goes on from here: it must leave the ring by itself once the shop is known,
    // without being opened again.
    shop.setShopState(featureOn());
    settle();
    ASSERT_EQ(screen->currentPage(), static_cast<QWidget *>(screen->contentPage()));
    for (const QString &key : {u"active"_s, u"overdue"_s})
        EXPECT_EQ(figure(key), u"0"_s) << key.toStdString();
    EXPECT_EQ(figure(u"month"_s), u"0 د.ع"_s);
    EXPECT_EQ(figure(u"remaining"_s), u"0 د.ع"_s);
    // Without late plans there is no box at all, so the accessor gives null and not a hidden
    // widget.
    EXPECT_EQ(screen->alertBox(), nullptr);
    EXPECT_TRUE(screen->emptyState()->isVisible());
    EXPECT_EQ(labelText(screen->emptyState(), u"installmentsEmptyText"_s), u"ما في خطط أقساط"_s);
    screen->_exportToExcel();
    EXPECT_EQ(files->calls, 0) << "nothing to export";
}

TEST_F(InstallmentDashboardScreenTest, TheRingStaysWhileTheShopIsKnownButItsPlansAreNot)
{
    // A stream that never delivers stands for plans still on their way.
    container.overrideWith<InstallmentDashboardPlans>(installmentDashboardPlansProvider, [this](ProviderContainer &) {
        return std::make_shared<InstallmentDashboardPlans>(&shop, [](const QString &) {
            struct Silent final : DeltaChannel<QList<InstallmentPlan>> {
                Silent() : DeltaChannel<QList<InstallmentPlan>>(false) {}
            };
            return std::make_shared<Silent>();
        });
    });
    open();
    // Six seconds shows that the 5 s bound belongs to the effective amounts. It doesn't end the
    // wait for the plans themselves.
    till->idle(std::chrono::seconds(6));
    EXPECT_EQ(screen->currentPage(), screen->loadingPage());
}

TEST_F(InstallmentDashboardScreenTest, TheFiguresAndCardsFollowThePlansAndLateTestsRunOnIraqDays)
{
    // The client ids must match those of the plans: addLatePlan makes "c-" + id, so the plan
    // "late" belongs to "c-late". The amount is what the client owes, and مها is given less than
    // her plan has stored, so the two sources can be told apart.
    seed(u"c-late"_s, u"سعد"_s, 900);
    seed(u"c-end"_s, u"مها"_s, 600);
    addLatePlan(u"late"_s, u"سعد"_s);
    // Due on the 31st from 5 March: first due on 31 March, the month's last day.
    addPlan(u"end"_s, u"c-end"_s, u"مها"_s, QDate(2026, 3, 5), 31, 1000, 100, 3,
            [](InstallmentPlan &p) { p.remainingAmount = 900; });
    // Completed on 20 February: its card shows that day.
    addPlan(u"done"_s, u"c-done"_s, u"ليث"_s, QDate(2025, 11, 3), 1, 1000, 100, 3, [](InstallmentPlan &p) {
        p.status = InstallmentStatus::completed;
        p.paidAmount = 900;
        p.remainingAmount = 0;
        p.paidInstallments = 3;
        p.endDate = iraqAt(QDate(2026, 2, 20), QTime(9, 0));
    });
    // Zero total: 0 % whatever was paid.
    addPlan(u"zero"_s, u"c-zero"_s, u""_s, QDate(2026, 3, 1), 20, 0, 0, 1);
    open();

    // The late, month-end and zero plans; the completed one is left out.
    EXPECT_EQ(figure(u"active"_s), u"3"_s);
    EXPECT_EQ(figure(u"overdue"_s), u"1"_s);
    // Both the late plan (1 February) and the one due on 31 March count this month; not the April one.
    EXPECT_EQ(figure(u"month"_s), u"600 د.ع"_s);
    // سعد owes 900 on his one plan; مها owes 600 of her 900; the zero plan's client is unknown.
    EXPECT_EQ(figure(u"remaining"_s), u"1,500 د.ع"_s);

    struct Row {
        QString name;
        QString remaining;
        QString date;
        bool late;
        QString progress;
    };
    // An active plan shows its next due day and a completed one its end day. The 10 % is the down
    // payment of 100 on 1000, as nothing more was paid; ليث has paid 100 + 900, which is the full
    // total.
    const QList<Row> rows{{u"سعد"_s, u"900 د.ع"_s, u"1/2"_s, true, u"التقدم 10%"_s},
                          {u"مها"_s, u"600 د.ع"_s, u"31/3"_s, false, u"التقدم 10%"_s},
                          {u"ليث"_s, u"0 د.ع"_s, u"20/2"_s, false, u"التقدم 100%"_s},
                          {u""_s, u"0 د.ع"_s, u"20/3"_s, false, u"التقدم 0%"_s}};
    const QList<InstallmentPlanCard *> cards = screen->planCards();
    ASSERT_EQ(cards.size(), rows.size());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        // Cards are found by client name because their order is not part of this test. The names,
        // the empty one included, are unique among the four plans.
        const auto card = std::find_if(cards.begin(), cards.end(),
                                       [&](InstallmentPlanCard *c) { return c->plan().clientName == row.name; });
        ASSERT_NE(card, cards.end());
        EXPECT_EQ((*card)->remainingLabel()->text(), row.remaining);
        EXPECT_EQ((*card)->dateLabel()->text(), row.date);
        EXPECT_EQ((*card)->showsLate(), row.late);
        EXPECT_EQ((*card)->progressLabel()->text(), row.progress);
        // An empty name has no first letter, so the avatar falls back to "?".
        EXPECT_EQ(labelText(*card, u"planInitial"_s), row.name.isEmpty() ? u"?"_s : row.name.left(1));
    }

    // The alert box: one late client, its days counted in whole Iraq days from 1 February.
    ASSERT_NE(screen->alertBox(), nullptr);
    EXPECT_EQ(labelText(screen->alertBox(), u"alertCount"_s), u"1 عميل متأخر عن الدفع"_s);
    EXPECT_EQ(labelText(screen->alertBox(), u"alertLate"_s), u"متأخر 42 يوم"_s);
    // With a single late plan its row already shows everything, so the button is not created.
    EXPECT_EQ(screen->alertBox()->findChild<QPushButton *>(u"alertShowAll"_s), nullptr);
}

TEST_F(InstallmentDashboardScreenTest, FourLatePlansShowThreeRowsAndShowAllSetsTheActiveFilter)
{
    for (const QString &name : {u"أ"_s, u"ب"_s, u"ج"_s, u"د"_s})
        addLatePlan(u"p"_s + name, name);
    // This completed plan makes the filter visible: five cards before the click, four after it.
    addPlan(u"done"_s, u"c-done"_s, u"ليث"_s, QDate(2025, 11, 3), 1, 1000, 100, 3,
            [](InstallmentPlan &p) { p.status = InstallmentStatus::completed; });
    open();
    ASSERT_NE(screen->alertBox(), nullptr);
    // The box stops at three rows, while the button's text gives the full count of four.
    EXPECT_EQ(screen->alertBox()->findChildren<QFrame *>(u"alertRow"_s).size(), 3);
    auto *all = screen->alertBox()->findChild<QPushButton *>(u"alertShowAll"_s);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->text(), u"عرض الكل (4)"_s);
    EXPECT_EQ(screen->planCards().size(), 5);
    QTest::mouseClick(all, Qt::LeftButton);
    // The filter and the combo box have to change together. Otherwise the box would still name the
    // old choice over a list that is already filtered.
    EXPECT_EQ(screen->statusFilter(), InstallmentStatus::active);
    EXPECT_EQ(screen->statusBox()->currentText(), u"نشط"_s);
    EXPECT_EQ(screen->planCards().size(), 4);
    settle();
    screenshot(&window, u"installment_dashboard_alert"_s);
}

TEST_F(InstallmentDashboardScreenTest, TheOverdueFilterListsTheStoredStatusWhileTheAlertBoxListsActivePlans)
{
    addLatePlan(u"late"_s, u"سعد"_s);
    // Late by its recorded installments and its stored status, whereas the other plan is active
    // and late by its date alone. The figure counts both kinds, the box and the filter one each.
    addPlan(u"ov"_s, u"c-ov"_s, u"مها"_s, QDate(2026, 1, 10), 1, 1000, 100, 3, [](InstallmentPlan &p) {
        p.status = InstallmentStatus::overdue;
        p.overdueInstallments = 2;
    });
    open();
    EXPECT_EQ(figure(u"overdue"_s), u"2"_s) << "both count in the figure";
    EXPECT_EQ(labelText(screen->alertBox(), u"alertCount"_s), u"1 عميل متأخر عن الدفع"_s);
    // The entry is looked up by its text, so the test doesn't depend on the order of the choices.
    // findText gives -1 when there is no match, hence the check before the index is used.
    const int overdueIndex = screen->statusBox()->findText(u"متأخر"_s);
    ASSERT_GE(overdueIndex, 0);
    screen->statusBox()->setCurrentIndex(overdueIndex);
    // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the test
    // sends it by hand. Without this line the filter would not be told of the change.
    Q_EMIT screen->statusBox()->activated(overdueIndex);
    EXPECT_EQ(cardNames(), QStringList{u"مها"_s});
    // The current index is not moved this time, so the index carried by the signal is what has to
    // clear the filter.
    Q_EMIT screen->statusBox()->activated(screen->statusBox()->findText(u"الكل"_s));
    EXPECT_EQ(screen->statusFilter(), std::nullopt);
    EXPECT_EQ(cardNames().size(), 2);
}

TEST_F(InstallmentDashboardScreenTest, TheSearchIgnoresLetterCaseAndKeepsATrailingBlank)
{
    addPlan(u"1"_s, u"c1"_s, u"Ali Hassan"_s, QDate(2026, 3, 1), 20);
    addPlan(u"2"_s, u"c2"_s, u"ALIYA"_s, QDate(2026, 3, 1), 20);
    addPlan(u"3"_s, u"c3"_s, u"Sami"_s, QDate(2026, 3, 1), 20);
    open();
    struct Row {
        QString text;
        int count;
        QStringList names;
    };
    // "ali " matches "Ali Hassan", where a blank follows the letters, but not "ALIYA". The last
    // row has no match and must bring up the empty state.
    const Row rows[] = {{u"ali"_s, 2, {u"Ali Hassan"_s, u"ALIYA"_s}},
                        {u"ali "_s, 1, {u"Ali Hassan"_s}},
                        {u"zz"_s, 0, {}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        search(row.text);
        QStringList names = cardNames();
        // Sorted on both sides, because this test is about which names are found and not their
        // order.
        names.sort();
        QStringList expected = row.names;
        expected.sort();
        EXPECT_EQ(names, expected);
        EXPECT_EQ(screen->emptyState()->isVisible(), row.count == 0);
    }
    // Read while the last search still hides every card, so the 3 can't come from the filtered
    // list.
    EXPECT_EQ(figure(u"active"_s), u"3"_s) << "the figures cover every plan";
}

TEST_F(InstallmentDashboardScreenTest, ASlowComputationShowsPlaceholdersThenTheStoredAmountsMarkedApproximate)
{
    addPlan(u"p"_s, u"c1"_s, u"سعد"_s, QDate(2026, 3, 1), 20, 1000, 100, 3, [](InstallmentPlan &p) { p.remainingAmount = 700; });
    FakeClock &clock = till->machine.clock;
    // The map is built on the plans provider of the same container, so it computes over the very
    // plans the screen shows. The five-minute wait is far past the bound, so its answer never
    // arrives during the test.
    container.overrideWith<EffectiveRemainingMap>(effectiveRemainingMapProvider, [&clock](ProviderContainer &c) {
        auto slow = [&clock](QList<InstallmentPlan>, QString) -> QCoro::Task<QHash<QString, double>> {
            co_await clock.sleep(std::chrono::minutes(5));
            co_return QHash<QString, double>();
        };
        return std::make_shared<EffectiveRemainingMap>(c.read(installmentDashboardPlansProvider), clock, slow);
    });
    open();
    // The two counts wait along with the two sums, so the strip changes from placeholders to
    // figures in one go.
    EXPECT_EQ(screen->statsStrip()->findChildren<QWidget *>(u"statPlaceholder"_s).size(), 4);
    ASSERT_EQ(screen->planCards().size(), 1);
    EXPECT_EQ(screen->planCards().first()->remainingLabel()->text(), u"…"_s);

    // open() has already let 0.5 s pass, so this makes 4.5 s. The next second brings it to 5.5 s,
    // past the bound of 5 s.
    till->idle(std::chrono::milliseconds(4000));
    EXPECT_EQ(screen->statsStrip()->findChildren<QWidget *>(u"statPlaceholder"_s).size(), 4) << "4.5 s: still waiting";
    till->idle(std::chrono::milliseconds(1000));
    // The stored 700 stands in, as the computation has given nothing. The strip marks it as
    // approximate, while the card shows the plain amount.
    EXPECT_EQ(figure(u"remaining"_s), u"700 د.ع"_s);
    EXPECT_EQ(labelText(screen->statsStrip(), u"statApproximate"_s), u"(تقديري)"_s);
    EXPECT_EQ(screen->planCards().first()->remainingLabel()->text(), u"700 د.ع"_s);
}

TEST_F(InstallmentDashboardScreenTest, AFailureShowsTheErrorViewAndItsRetryTriesAgain)
{
    // The plans stream fails, then the effective amounts; each retry listens or works afresh.
    struct HandFed final : DeltaChannel<QList<InstallmentPlan>> {
        HandFed() : DeltaChannel<QList<InstallmentPlan>>(false) {}
        using DeltaChannel::deliver;
        using DeltaChannel::deliverError;
    };
    std::shared_ptr<HandFed> stream;
    int watched = 0;
    container.overrideWith<InstallmentDashboardPlans>(installmentDashboardPlansProvider, [&](ProviderContainer &) {
        return std::make_shared<InstallmentDashboardPlans>(&shop, [&](const QString &) {
            // Each listening is counted and gets a new channel, so after a retry `stream` is the
            // one the screen now hears.
            ++watched;
            stream = std::make_shared<HandFed>();
            return stream;
        });
    });
    bool failing = true;
    FakeClock &clock = till->machine.clock;
    container.overrideWith<EffectiveRemainingMap>(effectiveRemainingMapProvider, [&](ProviderContainer &c) {
        auto compute = [&](QList<InstallmentPlan> list, QString) -> QCoro::Task<QHash<QString, double>> {
            // Read before the wait, so the outcome is fixed when a computation starts. Changing
            // `failing` affects the next one, which is why it is cleared before the retry is
            // clicked.
            const bool fails = failing;
            co_await clock.sleep(std::chrono::milliseconds(10));
            if (fails)
                throw CloudError(u"permission-denied"_s, u"denied"_s);
            QHash<QString, double> out;
            for (const InstallmentPlan &p : list)
                out.insert(*p.id, 123);
            co_return out;
        };
        return std::make_shared<EffectiveRemainingMap>(c.read(installmentDashboardPlansProvider), clock, compute);
    });
    open();
    stream->deliverError(std::make_exception_ptr(CloudError(u"unavailable"_s, u"down"_s)));
    settle();
    // The error view sits inside a page of its own, so the current page is compared with its
    // parent.
    ASSERT_EQ(screen->currentPage(), screen->errorView()->parentWidget());
    // Kept for the second failure, which has another error code and must show another text.
    const QString plansMessage = screen->errorView()->messageLabel()->text();
    EXPECT_FALSE(plansMessage.isEmpty());
    ASSERT_NE(screen->errorView()->retryButton(), nullptr);
    QTest::mouseClick(screen->errorView()->retryButton(), Qt::LeftButton);
    EXPECT_EQ(watched, 2);
    // The retry drops the error at once and goes back to the ring, as the new channel has
    // delivered nothing yet.
    EXPECT_EQ(screen->currentPage(), screen->loadingPage());

    // The id is needed because the computation dereferences it. The name lets the card show a
    // client.
    InstallmentPlan plan;
    plan.id = u"p1"_s;
    plan.clientName = u"سعد"_s;
    stream->deliver({plan});
    settle();
    ASSERT_EQ(screen->currentPage(), screen->errorView()->parentWidget()) << "the amounts failed";
    EXPECT_NE(screen->errorView()->messageLabel()->text(), plansMessage) << "the mapper's message for this failure";
    failing = false;
    // The same button now has to retry the amounts, since the plans have arrived and the
    // computation is what failed.
    QTest::mouseClick(screen->errorView()->retryButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(screen->currentPage(), static_cast<QWidget *>(screen->contentPage()));
    // 123 is the computation's fixed answer and the plan was given no such amount, so the card
    // must be showing the retried result.
    EXPECT_EQ(screen->planCards().first()->remainingLabel()->text(), u"123 د.ع"_s);
}

TEST_F(InstallmentDashboardScreenTest, WithTheFeatureOffOnlyTheTitleAndTheNoticeShow)
{
    // The feature is listed with the value false, so the shop is known and the gate has an answer:
    // the notice shows and not the ring.
    shop.setShopState(ShopState::of(ShopAccess{kShop, kShop, {{u"installments"_s, false}}}));
    open();
    EXPECT_EQ(screen->gate()->showing(), FeatureGate::Showing::fallback);
    EXPECT_EQ(labelText(screen.get(), u"installmentsFeatureOff"_s), u"هذه الميزة غير مفعّلة لمتجرك"_s);
    // isVisible is also false when a parent is hidden, so this holds whether the button or the
    // content around it is hidden.
    EXPECT_FALSE(screen->exportButton()->isVisible());
}

TEST_F(InstallmentDashboardScreenTest, TheNewPlanSheetExplainsAndCreatesNothing)
{
    open();
    QTest::mouseClick(screen->newPlanButton(), Qt::LeftButton);
    ASSERT_NE(screen->newPlanSheet(), nullptr);
    const QList<QWidget *> steps = screen->newPlanSheet()->findChildren<QWidget *>(u"stepRow"_s);
    ASSERT_EQ(steps.size(), 4);
    // The second of the four steps, counted from 0. Its text names the sale button, because a plan
    // comes from a sale and not from this sheet.
    EXPECT_EQ(labelText(steps.at(1), u"stepText"_s), u"اضغط زر \"بيع بالتقسيط\" الأزرق"_s);
    screenshot(screen->newPlanSheet(), u"installment_new_plan_sheet"_s);
    QTest::mouseClick(screen->newPlanSheet()->findChild<QPushButton *>(u"newPlanDone"_s), Qt::LeftButton);
    // Gives the sheet time to close before the accessor is expected to be null again.
    settle();
    EXPECT_EQ(screen->newPlanSheet(), nullptr);
    // Read from the plans stored on the device and not from the screen, so a plan that was written
    // but not shown would be noticed too.
    EXPECT_TRUE(plans->_loadLocalPlans(kShop).isEmpty());
}

} // namespace
} // namespace norvale::test
