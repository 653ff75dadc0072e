/*
 * Drives the shared feedback widgets as a user would, with real mouse and key events, and checks
 * what they show and what they report to their owner. Callbacks write into local counters and
 * lists, while dialogs and sheets return a task that waitFor turns into the answer. Tests that
 * depend on time give the widget a FakeClock and advance it by hand, so they need no real waiting.
 * Many widgets are found through, or owned by, a window on the stack, which has to outlive them.
 */
#include "core/base/async.h"
#include "core/base/clock.h"
#include "kit_test_theme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/constrained_report_layout.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/form_bottom_sheet.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/iraqi_friendly_dialog.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/tavo_filter_bar.h"
#include "shared/widgets/tavo_search_box.h"
#include "shared/widgets/unified_shimmer.h"
#include "support/test_support.h"

#include <QFontInfo>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;
using namespace std::chrono_literals;

namespace {

class FeedbackViews : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so all its tests share the one installed
    // theme.
    static void SetUpTestSuite() { test::installKitTheme(); }
};

// Stands in for a panel's bottom widget with a known preferred height, so the sum in the size test
// is exact.
class FixedHint final : public QWidget {
public:
    explicit FixedHint(int height) : m_height(height) {}
    QSize sizeHint() const override { return {400, m_height}; }

private:
    int m_height;
};

} // namespace

TEST_F(FeedbackViews, EmptyStateShowsItsButtonOnlyWithLabelAndAction)
{
    QWidget window;
    // The label is given but the action is null, and that alone is enough to leave the button out.
    auto *noAction = new FriendlyEmptyState({u"📦"_s, u"فارغ"_s, u"رسالة"_s, u"إضافة"_s, nullptr, false}, &window);
    EXPECT_EQ(noAction->actionButton(), nullptr);
    int adds = 0;
    auto *products = FriendlyEmptyState::products([&adds] { ++adds; }, &window);
    ASSERT_NE(products->actionButton(), nullptr);
    EXPECT_EQ(products->actionButton()->text(), u"+ إضافة مادة"_s);
    EXPECT_EQ(products->messageLabel()->text(), u"يالله نبدأ — اضغط \"إضافة\" وسجّل أول مادة"_s);
    window.show();
    QTest::mouseClick(products->actionButton(), Qt::LeftButton);
    EXPECT_EQ(adds, 1);

    // An empty message selects the built-in text for a failed report.
    EXPECT_EQ(FriendlyEmptyState::error(QString(), &window)->messageLabel()->text(),
              u"تعذّر تحميل التقرير. تحقق من الاتصال وحاول مرة ثانية."_s);
    EXPECT_EQ(FriendlyEmptyState::report(u"لا مبيعات"_s, &window)->titleLabel()->text(), u"ما في بيانات"_s);

    // The two states differ only in the last field, which selects the compact form: title 15 px
    // where the normal one has 18, and margin 16 where it has 32.
    auto *normal = new FriendlyEmptyState({u"🧾"_s, u"عنوان"_s, u"رسالة"_s, QString(), nullptr, false}, &window);
    auto *compact = new FriendlyEmptyState({u"🧾"_s, u"عنوان"_s, u"رسالة"_s, QString(), nullptr, true}, &window);
    test::drainEvents();
    EXPECT_EQ(QFontInfo(normal->titleLabel()->font()).pixelSize(), 18);
    EXPECT_EQ(QFontInfo(compact->titleLabel()->font()).pixelSize(), 15);
    EXPECT_EQ(QFontInfo(compact->messageLabel()->font()).pixelSize(), 12);
    EXPECT_EQ(QFontInfo(compact->emojiLabel()->font()).pixelSize(), 40);
    EXPECT_EQ(compact->layout()->contentsMargins().left(), 16);
    EXPECT_EQ(normal->layout()->contentsMargins().left(), 32);
}

TEST_F(FeedbackViews, ErrorMessageOffersRetryOnlyWithAnAction)
{
    QWidget window;
    EXPECT_EQ((new ErrorMessageWidget(u"فشل"_s, nullptr, &window))->retryButton(), nullptr);
    int retries = 0;
    auto *withRetry = new ErrorMessageWidget(u"فشل"_s, [&retries] { ++retries; }, &window);
    ASSERT_NE(withRetry->retryButton(), nullptr);
    EXPECT_EQ(withRetry->retryButton()->text(), u"إعادة المحاولة"_s);
    window.show();
    QTest::mouseClick(withRetry->retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
}

TEST_F(FeedbackViews, ConfirmDialogAnswersBothWays)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Looks the dialog up afresh for each round. findChild returns a single match, so a dialog
    // left over from an earlier round could be taken for the new one; events are drained after
    // each answer before the next dialog is opened.
    auto pending = [&window] {
        return window.findChild<IraqiFriendlyDialog *>();
    };

    // The dialog already exists when confirm returns, before the task is waited for, which is what
    // lets the test press its buttons first and collect the answer afterwards.
    auto yes = IraqiFriendlyDialog::confirm(&window, u"تمسح المادة؟"_s);
    ASSERT_NE(pending(), nullptr);
    EXPECT_EQ(pending()->messageLabel()->text(), u"تمسح المادة؟"_s);
    QTest::mouseClick(pending()->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(norvale::waitFor(std::move(yes)));
    test::drainEvents();

    auto no = IraqiFriendlyDialog::confirm(&window, u"تمسح المادة؟"_s);
    QTest::mouseClick(pending()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(norvale::waitFor(std::move(no)));
    test::drainEvents();

    auto escaped = IraqiFriendlyDialog::confirm(&window, u"تمسح المادة؟"_s);
    QTest::keyClick(pending(), Qt::Key_Escape);
    EXPECT_FALSE(norvale::waitFor(std::move(escaped))) << "closing any other way answers no";
    test::drainEvents();

    auto enter = IraqiFriendlyDialog::confirm(&window, u"تمسح المادة؟"_s);
    // Kept in a variable because the same dialog is needed again after the key press, to check
    // that it stayed open and then to close it.
    IraqiFriendlyDialog *dialog = pending();
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible()) << "Enter alone must not delete";
    dialog->close();
    EXPECT_FALSE(norvale::waitFor(std::move(enter)));
}

TEST_F(FeedbackViews, ReportLayoutLimitsTheWidthTo1200)
{
    auto *child = new QWidget;
    ConstrainedReportLayout layout(child);
    layout.show();
    layout.resize(900, 400);
    EXPECT_EQ(child->geometry(), QRect(0, 0, 900, 400));
    // The 400 px left over from 1600 are split evenly, which puts the child at x = 200.
    layout.resize(1600, 400);
    EXPECT_EQ(child->geometry(), QRect(200, 0, 1200, 400)) << "1200 wide, centred";

    QWidget window;
    window.resize(1000, 600);
    auto *area = new QScrollArea(&window);
    // With this off, the scroll area does not fit its content to the viewport, so the layout's own
    // width is no guide to the space there is. The child then takes the window's width up to the
    // limit: 1000 for a window of 1000, but 1200 for one of 1500. The 300 given to the layout
    // itself must not count.
    area->setWidgetResizable(false);
    auto *unboundedChild = new QWidget;
    auto *unbounded = new ConstrainedReportLayout(unboundedChild);
    area->setWidget(unbounded);
    window.show();
    unbounded->resize(300, 200);
    EXPECT_EQ(unboundedChild->width(), 1000) << "in an unbounded area the window's width counts";
    window.resize(1500, 600);
    unbounded->resize(300, 200);
    EXPECT_EQ(unboundedChild->width(), 1200);
}

TEST_F(FeedbackViews, ControlPanelPrefersBarHeightPlusItsBottom)
{
    TavoControlPanel plain({u"المنتجات"_s, QString(), u"inventory_2"_s, {}, nullptr, QColor(0xFF2196F3u), nullptr});
    EXPECT_EQ(plain.sizeHint().height(), 56);
    // The panel is never shown, so isVisible would be false for either label. isVisibleTo asks
    // whether the label would appear once its panel did.
    EXPECT_FALSE(plain.subtitleLabel()->isVisibleTo(&plain));
    TavoControlPanel tabs({u"المنتجات"_s, u"124 منتج"_s, u"inventory_2"_s, {}, nullptr, QColor(0xFF4CAF50u),
                           new FixedHint(48)});
    // The bar's 56 px plus the bottom widget's 48.
    EXPECT_EQ(tabs.sizeHint().height(), 104);
    EXPECT_TRUE(tabs.subtitleLabel()->isVisibleTo(&tabs));
}

TEST_F(FeedbackViews, SearchBoxClearsThenTellsItsOwner)
{
    QStringList edits;
    int clears = 0;
    TavoSearchBox box(u"بحث سريع عن المنتجات..."_s, [&edits](const QString &t) { edits << t; }, [&] {
        ++clears;
    });
    // isVisible is true only inside a shown parent, so the button checks below depend on this
    // call.
    box.show();
    EXPECT_FALSE(box.clearButton()->isVisible()) << "no clear button while empty";
    test::typeText(box.lineEdit(), u"شا"_s);
    // The owner hears of each keystroke with the whole text so far, not just the new letter.
    EXPECT_EQ(edits, (QStringList{u"ش"_s, u"شا"_s}));
    EXPECT_TRUE(box.clearButton()->isVisible());
    QTest::mouseClick(box.clearButton(), Qt::LeftButton);
    EXPECT_EQ(box.text(), QString());
    EXPECT_EQ(clears, 1);
    EXPECT_FALSE(box.clearButton()->isVisible());
}

TEST_F(FeedbackViews, TappingTheSelectedChipReportsItsKeyAgain)
{
    QStringList taps;
    TavoFilterBar bar(TavoFilterItem::productListFilters(), u"all"_s, [&taps](const QString &k) { taps << k; });
    bar.resize(800, 60);
    bar.show();
    test::drainEvents();
    ASSERT_EQ(bar.chips().size(), 5);
    EXPECT_TRUE(bar.chip(u"all"_s)->isSelected());
    EXPECT_EQ(bar.chip(u"all"_s)->chipColor(), QColor(0xFF2196F3u));
    EXPECT_EQ(bar.chip(u"low_stock"_s)->chipColor(), QColor(0xFFF44336u));
    // A second press on the selected chip is not swallowed, so an owner can use it, for example,
    // to reload. Pressing on_sale is reported as well, yet the bar leaves the selection where it
    // was until its owner changes it.
    QTest::mouseClick(bar.chip(u"all"_s), Qt::LeftButton);
    QTest::mouseClick(bar.chip(u"all"_s), Qt::LeftButton);
    QTest::mouseClick(bar.chip(u"on_sale"_s), Qt::LeftButton);
    EXPECT_EQ(taps, (QStringList{u"all"_s, u"all"_s, u"on_sale"_s}));
    EXPECT_TRUE(bar.chip(u"all"_s)->isSelected()) << "the owner decides the selection";
}

TEST_F(FeedbackViews, ShimmerSweepsOncePerPeriodOnItsClock)
{
    FakeClock clock;
    UnifiedShimmer shimmer(new PlaceholderBox(20));
    // Set before show, so that the sweep is measured on the fake clock from its start.
    shimmer.setClock(&clock);
    shimmer.show();
    EXPECT_DOUBLE_EQ(shimmer.value(), -1);
    clock.advance(750ms);
    // An ease-in-out curve is symmetric, so half of the 1500 ms period is half of the distance.
    // Starting from -1 and passing 0.5 there, the sweep heads for 2 before it jumps back to -1.
    EXPECT_NEAR(shimmer.value(), 0.5, 1e-3) << "halfway through an ease-in-out sweep";
    clock.advance(750ms);
    EXPECT_NEAR(shimmer.value(), -1, 1e-9) << "the sweep repeats";
    // A hidden shimmer must stop its animation and not go on working unseen.
    shimmer.hide();
    EXPECT_FALSE(shimmer.isAnimating());
}

TEST_F(FeedbackViews, ToastShowsOneMessageAndGoesAwayByItself)
{
    FakeClock clock;
    QWidget window;
    window.resize(800, 600);
    window.show();
    AppToast *toast = AppToast::of(&window);
    toast->setClock(&clock);
    // A widget nested in the window leads to the window's own toast, so callers can pass whichever
    // widget they have at hand.
    EXPECT_EQ(AppToast::of(new QWidget(&window)), toast) << "one toast per window";
    showSnackBar(&window, u"تم الحفظ"_s, ToastKind::success);
    EXPECT_TRUE(toast->isShowing());
    EXPECT_EQ(toast->message(), u"تم الحفظ"_s);
    clock.advance(2000ms);
    showSnackBar(&window, u"صار خطأ — حاول مرة ثانية"_s, ToastKind::error);
    // Now 4000 ms after the first message but only 2000 ms after the second. The toast is gone by
    // 3001 ms after the second, so without the restart it would have closed already.
    clock.advance(2000ms);
    EXPECT_TRUE(toast->isShowing()) << "a new message restarts the time";
    EXPECT_EQ(toast->kind(), ToastKind::error);
    clock.advance(1001ms);
    EXPECT_FALSE(toast->isShowing());
}

TEST_F(FeedbackViews, QueuedMessagesFollowOneAnotherEachForItsOwnTime)
{
    FakeClock clock;
    QWidget window;
    window.resize(800, 600);
    window.show();
    AppToast *toast = AppToast::of(&window);
    toast->setClock(&clock);
    // enqueue waits its turn, unlike showSnackBar, which replaces the message on screen at once.
    // With 4000, 3000 and 4000 ms, the three messages end at 4000, 7000 and 11000 ms on the clock.
    toast->enqueue(u"بدء التصدير"_s, ToastKind::info, 4000ms);
    toast->enqueue(u"فشل التصدير"_s, ToastKind::error, 3000ms);
    toast->enqueue(u"فشل إنشاء الملف"_s, ToastKind::info, 4000ms);
    EXPECT_EQ(toast->message(), u"بدء التصدير"_s);
    EXPECT_EQ(toast->waitingMessages(), (QStringList{u"فشل التصدير"_s, u"فشل إنشاء الملف"_s}));
    // One millisecond before the end the first message must still stand, and the next step lands
    // exactly on the change.
    clock.advance(3999ms);
    EXPECT_EQ(toast->message(), u"بدء التصدير"_s);
    clock.advance(1ms);
    EXPECT_EQ(toast->message(), u"فشل التصدير"_s);
    EXPECT_EQ(toast->kind(), ToastKind::error);
    clock.advance(3000ms);
    EXPECT_EQ(toast->message(), u"فشل إنشاء الملف"_s);
    EXPECT_TRUE(toast->waitingMessages().isEmpty());
    clock.advance(4000ms);
    EXPECT_FALSE(toast->isShowing());
    toast->enqueue(u"تم"_s);
    EXPECT_TRUE(toast->isShowing()) << "nothing on screen: at once";
}

// The toast draws its kind's icon from the icon font: a status emoji at the head of the message
// would stand beside it as a second one.
TEST_F(FeedbackViews, AToastShowsItsIconOnceWithoutTheMessagesStatusEmoji)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    AppToast *toast = AppToast::of(&window);
    const struct {
        QString message;
        ToastKind kind;
        QString shown;
    } cases[] = {
        {u"✅ انضاف سكر"_s, ToastKind::success, u"انضاف سكر"_s},
        {u"⚠️ حدّد سعر هذا المنتج قبل بيعه: صابون"_s, ToastKind::error, u"حدّد سعر هذا المنتج قبل بيعه: صابون"_s},
        {u"❌ ما اشتغلت"_s, ToastKind::error, u"ما اشتغلت"_s},
        {u"ℹ️ تم"_s, ToastKind::info, u"تم"_s},
        {u"تم الحفظ ✅"_s, ToastKind::success, u"تم الحفظ ✅"_s},
        {u"🎉 مبروك"_s, ToastKind::accent, u"🎉 مبروك"_s},
        {u"تم الحفظ"_s, ToastKind::success, u"تم الحفظ"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Each call replaces the message before it, so the loop needs no clock to move from one
        // row to the next.
        showSnackBar(&window, c.message, c.kind);
        EXPECT_EQ(toast->shownText(), c.shown);
        EXPECT_EQ(toast->message(), c.message) << "callers still read what they gave";
    }
}

TEST_F(FeedbackViews, AToastsActionRunsOnceAndALaterMessageTakesItAway)
{
    FakeClock clock;
    QWidget window;
    window.resize(800, 600);
    window.show();
    AppToast *toast = AppToast::of(&window);
    toast->setClock(&clock);
    int ran = 0;
    toast->showWithAction(u"لا يمكن"_s, u"الذهاب"_s, [&ran] { ++ran; }, ToastKind::warning, 4000ms);
    ASSERT_NE(toast->actionButton(), nullptr);
    EXPECT_EQ(toast->actionButton()->text(), u"الذهاب"_s);
    QTest::mouseClick(toast->actionButton(), Qt::LeftButton);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(toast->isShowing()) << "pressing the action dismisses the message";

    toast->showWithAction(u"لا يمكن"_s, u"الذهاب"_s, [&ran] { ++ran; });
    // Held on purpose past the next message. The click below still uses this pointer, so the toast
    // may detach the old button when a message is replaced but must not destroy it on the spot.
    QPushButton *stale = toast->actionButton();
    showSnackBar(&window, u"تم الحفظ"_s);
    EXPECT_EQ(toast->actionButton(), nullptr);
    stale->click();
    EXPECT_EQ(ran, 1) << "the earlier message's action went with it";
}

TEST_F(FeedbackViews, BottomSheetAnswersAndRisesWithTheKeyboard)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    // The builder receives the sheet and returns the widget to place in it. Passing the sheet as
    // the connection's context ends the connection with the sheet, so the lambda cannot call
    // finish on a sheet that is gone.
    auto task = showFormBottomSheet(&window, [](FormBottomSheet *sheet) -> QWidget * {
        auto *done = new QPushButton(u"حفظ"_s);
        QObject::connect(done, &QPushButton::clicked, sheet, [sheet] { sheet->finish(u"مورد جديد"_s); });
        return done;
    });
    auto *sheet = window.findChild<FormBottomSheet *>();
    ASSERT_NE(sheet, nullptr);
    test::drainEvents();
    EXPECT_EQ(sheet->geometry().bottom(), window.geometry().bottom()) << "anchored at the bottom";

    FakeClock clock;
    // The clock is swapped only after the sheet has opened, so the fake time governs just the rise
    // with the keyboard.
    sheet->setClock(&clock);
    sheet->setKeyboardInset(300);
    // Half of the 150 ms rise. A linear movement would stand at exactly 150 here, so a greater
    // value shows the ease-out curve; the next 80 ms carry it past the end to the full 300.
    clock.advance(75ms);
    EXPECT_GT(sheet->bottomInset(), 150) << "ease-out: more than half way at half time";
    EXPECT_LT(sheet->bottomInset(), 300);
    clock.advance(80ms);
    EXPECT_EQ(sheet->bottomInset(), 300);

    QTest::mouseClick(qobject_cast<QPushButton *>(sheet->content()), Qt::LeftButton);
    const std::optional<QVariant> answer = norvale::waitFor(std::move(task));
    // An answer given through finish fills the optional. Escape leaves it empty, which lets a
    // caller tell dismissal from an answer that is itself blank.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->toString(), u"مورد جديد"_s);

    auto dismissed = showFormBottomSheet(&window, [](FormBottomSheet *) { return new QWidget; });
    test::drainEvents();
    QTest::keyClick(window.findChild<FormBottomSheet *>(), Qt::Key_Escape);
    EXPECT_FALSE(norvale::waitFor(std::move(dismissed)).has_value());
}

TEST_F(FeedbackViews, ABusyButtonShowsOneCentredSpinnerAndGetsItsIconBack)
{
    QWidget window;
    auto *button = new QToolButton(&window);
    button->setGeometry(0, 0, 44, 36);
    const QIcon idle = MaterialIcons::icon(u"file_download"_s, Qt::white, 22);
    button->setIcon(idle);
    window.show();

    // The second round shows that the cycle can repeat. findChildren counts hidden children too,
    // so a new ring added beside the one hidden in the first round would make the count 2.
    for (int round = 0; round < 2; ++round) {
        LoadingSpinner::showOnButton(*button, true, idle);
        const QList<LoadingSpinner *> rings = button->findChildren<LoadingSpinner *>();
        ASSERT_EQ(rings.size(), 1) << "round " << round;
        EXPECT_TRUE(rings.front()->isVisible());
        EXPECT_FALSE(button->isEnabled());
        // The icon is taken off while busy, as it would otherwise be drawn beneath the spinner.
        EXPECT_TRUE(button->icon().isNull());
        EXPECT_EQ(rings.front()->geometry().center(), button->rect().center());

        LoadingSpinner::showOnButton(*button, false, idle);
        EXPECT_FALSE(rings.front()->isVisible());
        EXPECT_TRUE(button->isEnabled());
        // QIcon has no equality operator. Copies of one icon share their cache key until one is
        // changed, so equal keys show that the very same icon came back.
        EXPECT_EQ(button->icon().cacheKey(), idle.cacheKey());
    }
}
