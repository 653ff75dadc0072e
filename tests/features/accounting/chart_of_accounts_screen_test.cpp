// The chart of accounts screen: the view over the default chart (cards, filter, search, groups,
// tiles, details sheet, help, the new-account hint) and the screen over the embedded cloud as the
// drawer opens it (the seed, a failed read and its retry, the gates).

#include "../employees/employee_screen_fixture.h"

#include "core/cloud/cloud_query.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/accounting/domain/default_chart_of_accounts.h"
#include "features/accounting/presentation/chart_of_accounts_screen.h"
#include "features/accounting/presentation/chart_of_accounts_view.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/kit_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

// Lists the types in the order of the group cards, so a comparison checks their order too.
QList<AccountType> groupTypes(const ChartOfAccountsView &view)
{
    QList<AccountType> types;
    for (AccountGroupCard *group : view.groupCards())
        types.append(group->type());
    return types;
}

QList<int> groupSizes(const ChartOfAccountsView &view)
{
    QList<int> sizes;
    for (AccountGroupCard *group : view.groupCards())
        sizes.append(int(group->tiles().size()));
    return sizes;
}

QStringList cardCounts(const ChartOfAccountsView &view)
{
    QStringList counts;
    for (AccountSummaryCard *card : view.summaryCards())
        counts.append(card->countLabel()->text());
    return counts;
}

// Goes through the groups in order and then the tiles within each, which gives the codes in the
// order the view lists them. Accounts hidden by a filter or search are missing from it.
QStringList shownCodes(const ChartOfAccountsView &view)
{
    QStringList codes;
    for (AccountGroupCard *group : view.groupCards())
        for (AccountTile *tile : group->tiles())
            codes.append(tile->account().code);
    return codes;
}

// Gives null when the code isn't among the tiles now listed, so the account must not be filtered
// out when a test clicks the result.
AccountTile *tileOf(const ChartOfAccountsView &view, const QString &code)
{
    for (AccountGroupCard *group : view.groupCards())
        for (AccountTile *tile : group->tiles())
            if (tile->account().code == code)
                return tile;
    return nullptr;
}

template<typename T>
T *shownTopLevel()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *w = qobject_cast<T *>(top); w && w->isVisible())
            return w;
    return nullptr;
}

// Types the text key by key as a keyboard would, Arabic letters included (QTest's own key clicks
// take Latin-1 only).
void typeInto(QWidget *field, const QString &text)
{
    // Sends one UTF-16 unit at a time. The letters typed in these tests each fit in one unit; a
    // character needing two would arrive as separate halves.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        // sendEvent delivers the event before it returns, which is why an event on the stack will
        // do; a posted one would have to live on the heap.
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(field, &release);
    }
}

void eraseAll(QWidget *field)
{
    // Selects everything and deletes it with one key. On an empty field both keys change nothing,
    // so cases without a search can call it as well.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
}

QStringList visibleTexts(QWidget *root)
{
    QStringList texts;
    // Searches all levels below root. Hidden labels are left out, so the result is the text a user
    // could see.
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible())
            texts.append(label->text());
    return texts;
}

// The same order as kAllTypes. The numbers add up to the 25 default accounts.
const QStringList kAllCounts{u"7 حساب"_s, u"4 حساب"_s, u"3 حساب"_s, u"4 حساب"_s, u"7 حساب"_s};
const QList<AccountType> kAllTypes{AccountType::asset, AccountType::liability, AccountType::equity, AccountType::revenue,
                                   AccountType::expense};

class ChartOfAccountsScreenTest : public EmployeeScreenFixture {
protected:
    // The base runs first, so the shop state set here, with the accounting module on, is the one
    // that remains.
    void SetUp() override
    {
        EmployeeScreenFixture::SetUp();
        shop.setShopState(ShopState::of(ShopAccess{shopId, ownerUid, {{u"accountingModule"_s, true}}, u"IQD"_s}));
    }

    // The view over the default chart, in a window of its own.
    ChartOfAccountsView *defaultView(QSize size = QSize(900, 760))
    {
        // No repository takes part: the retry callback does nothing and the accounts are handed in
        // below, so these tests look at the view alone.
        auto *view = show([](QWidget *parent) { return new ChartOfAccountsView([] {}, parent); }, size);
        view->setAccounts(DefaultChartOfAccounts::getDefaultAccounts(shopId, clock));
        // Lets pending layout work finish, because the tests measure tiles and click on them at
        // once.
        drainEvents();
        return view;
    }

    // Builds the screen through the container with the access as it stands at this moment, so a
    // test must set roles and features before calling it.
    ChartOfAccountsScreen *open()
    {
        return show([this](QWidget *parent) { return new ChartOfAccountsScreen(container(), access(), parent); },
                    QSize(900, 760));
    }

    CloudPath accountPath(const QString &id) const
    {
        return CloudPath::fromSegments(QStringList{u"shops"_s, shopId, u"accounts"_s, id});
    }
    int cloudCount()
    {
        // Counts the documents in the cloud itself, apart from what this machine keeps.
        return int(norvale::waitFor(cloud.trustedDatabase().get(
                                        CloudQuery::collection(CloudPath::fromSegments(QStringList{u"shops"_s, shopId, u"accounts"_s}))))
                       .size());
    }
};

TEST_F(ChartOfAccountsScreenTest, TheFilterAndTheSearchKeepTheirAccountsWhileTheCardsKeepTheirCounts)
{
    ChartOfAccountsView *view = defaultView();
    ASSERT_EQ(view->content(), ChartOfAccountsView::Content::accounts);
    EXPECT_EQ(groupTypes(*view), kAllTypes);
    EXPECT_EQ(groupSizes(*view), (QList<int>{7, 4, 3, 4, 7}));
    EXPECT_EQ(cardCounts(*view), kAllCounts);
    QStringList groupCounts;
    for (AccountGroupCard *group : view->groupCards())
        groupCounts.append(group->countLabel()->text());
    EXPECT_EQ(groupCounts, (QStringList{u"7"_s, u"4"_s, u"3"_s, u"4"_s, u"7"_s}));
    // Assets normally carry a debit balance and liabilities a credit one, so the first two groups
    // show both wordings.
    EXPECT_EQ(view->groupCards().first()->balanceLabel()->text(), u"الرصيد الطبيعي: مدين"_s);
    EXPECT_EQ(view->groupCards().at(1)->balanceLabel()->text(), u"الرصيد الطبيعي: دائن"_s);

    struct Case {
        const char *name;
        std::optional<AccountType> press;  // a card pressed before the search
        QString search;
        QStringList codes;  // empty: "ما في حسابات"
    };
    // A card and a search must both hold. "11" finds 1100, 1110 and 1120, which are assets, so
    // with the liabilities card pressed nothing is left. 2100 contains no "11" and stays out. The
    // "cash" case shows that the search tells capital letters from small ones.
    const Case cases[] = {
        {"the liabilities card", AccountType::liability, QString(), {u"2000"_s, u"2100"_s, u"2200"_s, u"2500"_s}},
        {"the digits 11", std::nullopt, u"11"_s, {u"1100"_s, u"1110"_s, u"1120"_s}},
        {"an Arabic name", std::nullopt, u"المخزون"_s, {u"1300"_s}},
        {"a part of a name", std::nullopt, u"قروض"_s, {u"2200"_s, u"2500"_s}},
        {"the assets card and 11", AccountType::asset, u"11"_s, {u"1100"_s, u"1110"_s, u"1120"_s}},
        {"the liabilities card and 11", AccountType::liability, u"11"_s, {}},
        {"no match", std::nullopt, u"غير موجود"_s, {}},
        {"a name in another case", std::nullopt, u"cash"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.press) {
            // The cards stand in the order of the enumerators, so the type's number is also its
            // card's index: liability is 1, the second card.
            QTest::mouseClick(view->summaryCards().at(int(*c.press)), Qt::LeftButton);
            ASSERT_EQ(view->selectedType(), c.press);
            EXPECT_TRUE(view->summaryCards().at(int(*c.press))->isSelected());
        }
        typeInto(view->searchField(), c.search);
        // The view's answer to the typing is given time to appear before its content is checked.
        drainEvents();
        if (c.codes.isEmpty()) {
            EXPECT_EQ(view->content(), ChartOfAccountsView::Content::empty);
            EXPECT_TRUE(view->emptyText()->isVisible());
            EXPECT_EQ(view->emptyText()->text(), u"ما في حسابات"_s);
        } else {
            EXPECT_EQ(view->content(), ChartOfAccountsView::Content::accounts);
            EXPECT_EQ(shownCodes(*view), c.codes);
            // The matches of each case belong to one type, so the groups left without accounts
            // must disappear rather than stay as empty cards.
            EXPECT_EQ(view->groupCards().size(), 1);
        }
        EXPECT_EQ(cardCounts(*view), kAllCounts) << "the cards count the whole chart";
        if (!c.search.isEmpty() && c.codes.isEmpty() && !c.press)
            screenshot(*window, u"chart_of_accounts_no_match"_s);
        // Undo: the same card again clears the filter, the field is emptied.
        eraseAll(view->searchField());
        if (c.press)
            QTest::mouseClick(view->summaryCards().at(int(*c.press)), Qt::LeftButton);
        drainEvents();
        // Each case has to leave the view unfiltered, since the next one runs on the same view.
        EXPECT_EQ(view->selectedType(), std::nullopt);
        EXPECT_EQ(groupSizes(*view), (QList<int>{7, 4, 3, 4, 7})) << "all five groups again";
    }
}

TEST_F(ChartOfAccountsScreenTest, TilesAreIndentedByTheirLevelAndTheHeadAccountsAreBold)
{
    ChartOfAccountsView *view = defaultView();
    AccountTile *head = tileOf(*view, u"1000"_s);
    AccountTile *cash = tileOf(*view, u"1100"_s);
    AccountTile *box = tileOf(*view, u"1110"_s);
    ASSERT_TRUE(head && cash && box);
    // Level 1 starts at 16, and each further level adds 20: 16 + 2 × 20 = 56 for a level-3
    // account.
    EXPECT_EQ(head->indent(), 16);
    EXPECT_EQ(box->indent(), 16 + 40);
    // On screen: the code chip of a level-3 account starts 40 further from the start (right) side.
    const auto fromStart = [](AccountTile *tile) { return tile->width() - (tile->codeChip()->geometry().right() + 1); };
    // In a right-to-left layout the start is the right edge, so the distance runs from there to
    // the chip. QRect::right() is one less than the true edge, hence the added 1: in a tile 900
    // wide, a chip whose right() is 843 gives 900 − 844 = 56.
    EXPECT_EQ(fromStart(head), 16);
    EXPECT_EQ(fromStart(cash), 36);
    EXPECT_EQ(fromStart(box), 56);
    // Bold marks the level-1 account; levels 2 and 3 are in normal weight.
    EXPECT_TRUE(head->nameLabel()->font().bold());
    EXPECT_FALSE(cash->nameLabel()->font().bold());
    EXPECT_FALSE(box->nameLabel()->font().bold());
    ASSERT_NE(box->systemBadge(), nullptr);
    EXPECT_EQ(box->systemBadge()->text(), u"نظام"_s);
    screenshot(*window, u"chart_of_accounts_view"_s);
    window->resize(390, 760);
    drainEvents();
    // The indent is a fixed distance and doesn't shrink with the window.
    EXPECT_EQ(fromStart(box), 56);
    screenshot(*window, u"chart_of_accounts_view_narrow"_s);
}

TEST_F(ChartOfAccountsScreenTest, ATileOpensItsDetailsSheetAndTheHelpAndNewAccountButtonsSayTheirTexts)
{
    ChartOfAccountsView *view = defaultView();
    struct Case {
        QString code;
        QStringList values;  // type, category, level, normal balance
    };
    // The three cases cover both normal balances and two levels. 5100 also shows that the category
    // has its own label, different from the type's.
    const Case cases[] = {
        {u"1110"_s, {u"أصول"_s, u"أصول متداولة"_s, u"المستوى 3"_s, u"مدين"_s}},
        {u"2500"_s, {u"خصوم"_s, u"خصوم طويلة الأجل"_s, u"المستوى 2"_s, u"دائن"_s}},
        {u"5100"_s, {u"مصروفات"_s, u"تكلفة البضاعة المباعة"_s, u"المستوى 2"_s, u"مدين"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        QTest::mouseClick(tileOf(*view, c.code), Qt::LeftButton);
        drainEvents();
        auto *sheet = shownTopLevel<FormBottomSheet>();
        ASSERT_NE(sheet, nullptr);
        const QStringList texts = visibleTexts(sheet);
        EXPECT_TRUE(texts.contains(u"رقم الحساب: "_s + c.code)) << texts.join(u" | "_s).toStdString();
        QStringList values;
        // The value labels share one object name, and their order in the sheet is the order of
        // Case::values.
        for (QLabel *value : sheet->findChildren<QLabel *>(u"accountDetailValue"_s))
            values.append(value->text());
        EXPECT_EQ(values, c.values);
        // The default accounts are system accounts, so the sheet must carry the warning for those.
        EXPECT_TRUE(texts.contains(ChartOfAccountsView::kSystemWarning));
        EXPECT_TRUE(sheet->findChildren<QPushButton *>().isEmpty()) << "the sheet has no buttons";
        if (c.code == u"1110"_s)
            screenshot(*sheet, u"chart_of_accounts_details_sheet"_s);
        // With no button to press, the sheet is dismissed from code.
        sheet->reject();
        drainEvents();
        // Confirms that the sheet is gone before the next case; otherwise that case could find
        // this one and read the wrong account.
        EXPECT_EQ(shownTopLevel<FormBottomSheet>(), nullptr);
    }

    // The help button may be a wrapper around the real button. The click goes to the inner button
    // when there is one, and to the widget itself otherwise.
    QTest::mouseClick(view->helpButton()->findChild<QAbstractButton *>() ? view->helpButton()->findChild<QAbstractButton *>()
                                                                        : view->helpButton(),
                      Qt::LeftButton);
    drainEvents();
    auto *help = shownTopLevel<KitDialog>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), u"دليل الحسابات"_s);
    const QList<QLabel *> lines = help->findChildren<QLabel *>(u"chartHelpLine"_s);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.first()->text(), u"دليل الحسابات هو قائمة منظمة لجميع الحسابات المالية في عملك:"_s);
    EXPECT_EQ(lines.at(3)->text(), u"🟣 حقوق الملكية (3xxx): رأس المال والأرباح المحتجزة"_s);
    EXPECT_EQ(lines.first()->styleSheet(), u"font-weight:bold;"_s);
    screenshot(*help, u"chart_of_accounts_help"_s);
    auto *understood = help->findChild<QPushButton *>(u"chartHelpUnderstood"_s);
    ASSERT_NE(understood, nullptr);
    EXPECT_EQ(understood->text(), u"فهمت"_s);
    // The help closes through its own button here, so the button's connection is tested along with
    // its text.
    QTest::mouseClick(understood, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(shownTopLevel<KitDialog>(), nullptr);

    QTest::mouseClick(view->newAccountButton(), Qt::LeftButton);
    EXPECT_EQ(view->newAccountButton()->text(), u"حساب جديد"_s);
    EXPECT_EQ(toastText(view), u"💡 الحسابات الأساسية مُعدة تلقائياً. يمكنك إضافة حسابات فرعية حسب الحاجة."_s);
    // The default chart is still complete at 25: pressing the button shows a hint and changes no
    // accounts.
    EXPECT_EQ(shownCodes(*view).size(), 25) << "the button adds nothing";
}

TEST_F(ChartOfAccountsScreenTest, TheOwnersFirstOpeningSeedsTheChartAndShowsItInFiveGroups)
{
    ChartOfAccountsScreen *screen = open();
    // The guard has to let the owner in first; for a refused viewer the screen has no view.
    ASSERT_EQ(screen->guard()->decision(), AccessDecision::allow);
    ChartOfAccountsView *view = screen->view();
    ASSERT_NE(view, nullptr);
    // The first opening has to read the empty cloud and seed the chart, so the accounts appear
    // only after some waiting.
    ASSERT_TRUE(waitFor([view] { return view->content() == ChartOfAccountsView::Content::accounts; }));
    EXPECT_EQ(groupSizes(*view), (QList<int>{7, 4, 3, 4, 7}));
    EXPECT_EQ(cardCounts(*view), kAllCounts);
    // Stored on this machine under the codes (the repository's tests follow the seed to the cloud).
    const QList<Account> stored = container().read(accountingRepositoryProvider)->localAccounts(shopId);
    ASSERT_EQ(stored.size(), 25);
    // Index 2 is 1110, after 1000 and 1100. The default accounts are built without ids, so having
    // one here shows that it was stored.
    EXPECT_EQ(stored.at(2).id, std::optional<QString>(u"1110"_s));
    screenshot(*window, u"chart_of_accounts_screen"_s);
}

TEST_F(ChartOfAccountsScreenTest, AFailedReadShowsTheErrorViewAndItsRetryReadsAgain)
{
    // A damaged document: the chart can't be read, and this machine has no copy.
    norvale::waitFor(cloud.trustedDatabase().set(accountPath(u"1000"_s), {{u"code"_s, 1000}}));
    ChartOfAccountsScreen *screen = open();
    ChartOfAccountsView *view = screen->view();
    ASSERT_NE(view, nullptr);
    // A code held as a number makes the read fail, and with no local copy the view has only the
    // error to show.
    ASSERT_TRUE(waitFor([view] { return view->content() == ChartOfAccountsView::Content::error; }));
    EXPECT_EQ(view->errorView()->messageLabel()->text(), AccountingRepository::kLoadFailed);
    EXPECT_TRUE(view->groupCards().isEmpty()) << "no default chart in its place";
    // The one document is the damaged one. A seed would have raised the count to 25.
    EXPECT_EQ(cloudCount(), 1) << "nothing seeded";
    screenshot(*window, u"chart_of_accounts_failed"_s);

    Account head = DefaultChartOfAccounts::getDefaultAccounts(shopId, clock).first();
    // Writes a valid account over the same id, which removes the cause of the failure before the
    // retry.
    norvale::waitFor(cloud.trustedDatabase().set(accountPath(u"1000"_s), head.toFirestore()));
    ASSERT_NE(view->errorView()->retryButton(), nullptr);
    QTest::mouseClick(view->errorView()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([view] { return view->content() == ChartOfAccountsView::Content::accounts; }));
    // One account is enough for the chart to count as existing, so the load doesn't fill it up to
    // the 25 defaults.
    EXPECT_EQ(shownCodes(*view), QStringList{u"1000"_s}) << "the shop's own chart, as stored";
}

TEST_F(ChartOfAccountsScreenTest, AManagerAndACashierAreRefusedAndTheFeatureOffSaysSo)
{
    for (const QString &role : {u"manager"_s, u"cashier"_s}) {
        SCOPED_TRACE(role.toStdString());
        // Set before open(), because the screen takes the viewer's access when it is built.
        viewer.setEmployeeState(EmployeeState::withRole(role));
        ChartOfAccountsScreen *refused = open();
        EXPECT_EQ(refused->guard()->decision(), AccessDecision::refuse);
        // A refused viewer gets no chart view at all, rather than an empty one.
        EXPECT_EQ(refused->view(), nullptr);
    }
    // Gives a load started by mistake the chance to run, so that the empty box checked next means
    // something.
    drainEvents();
    EXPECT_EQ(container().read(accountingRepositoryProvider)->localAccounts(shopId).size(), 0) << "nothing loaded";

    // Removes the employee role, so the viewer is the owner again and what follows depends on the
    // feature alone.
    viewer.setEmployeeState(EmployeeState::noRecord());
    // The feature map is empty, and a module that isn't listed counts as off.
    shop.setShopState(ShopState::of(ShopAccess{shopId, ownerUid, {}, u"IQD"_s}));
    ChartOfAccountsScreen *off = open();
    // Role and feature are checked separately: the guard allows the owner, and the gate inside
    // then shows its fallback.
    ASSERT_EQ(off->guard()->decision(), AccessDecision::allow);
    auto *gate = off->findChild<FeatureGate *>();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->showing(), FeatureGate::Showing::fallback);
    const QStringList texts = visibleTexts(off);
    EXPECT_TRUE(texts.contains(u"هذه الميزة غير مفعّلة لمتجرك"_s));
    // The page title stays visible, so the user can tell which feature is off.
    EXPECT_TRUE(texts.contains(u"دليل الحسابات"_s));
}

} // namespace
} // namespace norvale::test
