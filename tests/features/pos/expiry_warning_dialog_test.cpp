// The expiry warning of the checkout: its title, colour and rows by kind, its answers, the check
// that opens it over the selling screen, and its picture.

#include "features/pos/presentation/expiry_warning_dialog.h"

#include "core/base/async.h"
#include "checkout_guard_fixture.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/pos_theme.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace norvale::test {
namespace {

// Exercises the real warning dialog over a shown window: its texts and colours, the answer each
// way of closing it gives, its use by confirmNoExpiredItems, and its layout with many rows. Tests
// that only read texts build the dialog directly, while those that need an answer start a detached
// coroutine and pump events until the dialog is visible. The coroutine writes into an optional
// that belongs to the test, so a test has to see its dialog closed and the answer stored before it
// ends. This constant is the shared warning with lines of both kinds.
const ExpiryWarning kBoth{{u"حليب المراعي (منتهي منذ 1 يوم)"_s, u"لبن أربيل (منتهي منذ 4 يوم)"_s},
                          {u"جبن كيري (باقي 6 يوم)"_s}};

class ExpiryWarningDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppFonts::install();
        // Application-wide state that would leak into other tests, so TearDown sets it back.
        QApplication::setLayoutDirection(Qt::RightToLeft);
        POSTheme::applyTo(&window, POSTheme::responsiveLightTheme(&window));
        window.resize(1000, 720);
        window.show();
    }
    void TearDown() override
    {
        // Lets pending events run while the window and the answer still exist, since the members
        // are destroyed only after TearDown.
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Opens the warning through ask() and returns it once shown; the answer lands in `answer`.
    ExpiryWarningDialog *ask(ExpiryWarning warning)
    {
        // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in
        // the coroutine's frame, whereas captures would vanish with the temporary lambda while the
        // coroutine is still suspended.
        startDetached(
            [](QWidget *parent, ExpiryWarning w, std::optional<bool> &out) -> QCoro::Task<void> {
                out = co_await ExpiryWarningDialog::ask(parent, std::move(w));
            }(&window, std::move(warning), answer),
            u"expiry warning"_s);
        return shownDialog();
    }

    ExpiryWarningDialog *shownDialog()
    {
        ExpiryWarningDialog *dialog = nullptr;
        // The dialog may exist as a child before it is on screen, so the wait also asks for
        // visibility; clicks and geometry need a shown dialog.
        processEventsUntil([&] {
            dialog = window.findChild<ExpiryWarningDialog *>();
            return dialog && dialog->isVisible();
        });
        return dialog;
    }

    QWidget window;
    // Empty until the warning is answered, which keeps "not answered yet" apart from "answered
    // no". A test that asks again resets it first.
    std::optional<bool> answer;
};

TEST_F(ExpiryWarningDialogTest, ShowsTheExpiredBlockFirstThenTheNearOneInRed)
{
    ExpiryWarningDialog dialog(kBoth, &window);

    EXPECT_EQ(dialog.titleLabel()->text(), u"تحذير: منتجات منتهية الصلاحية!"_s);
    EXPECT_EQ(dialog.iconColour(), ExpiryWarningDialog::kExpiredColour);
    // Six entries in order: the expired heading, its two rows, the note, the near heading and its
    // one row. The dialog adds the bullets, as kBoth holds none.
    EXPECT_EQ(dialog.bodyTexts(),
              (QStringList{u"توجد دفعة منتهية الصلاحية بالمخزن لهذه المنتجات:"_s, u"• حليب المراعي (منتهي منذ 1 يوم)"_s,
                           u"• لبن أربيل (منتهي منذ 4 يوم)"_s, ExpiryWarningDialog::kExpiredNote,
                           u"منتجات قريبة من انتهاء الصلاحية:"_s, u"• جبن كيري (باقي 6 يوم)"_s}));
    EXPECT_EQ(dialog.cancelSaleButton()->text(), u"إلغاء البيع"_s);
    EXPECT_EQ(dialog.continueButton()->text(), u"متابعة رغم ذلك"_s);
}

TEST_F(ExpiryWarningDialogTest, OnlyNearLinesGiveTheOrangeNoticeWithoutTheExpiredBlock)
{
    ExpiryWarningDialog dialog(ExpiryWarning{{}, {u"جبن كيري (باقي 6 يوم)"_s}}, &window);

    EXPECT_EQ(dialog.titleLabel()->text(), u"تنبيه: منتجات قريبة من الانتهاء"_s);
    EXPECT_EQ(dialog.iconColour(), ExpiryWarningDialog::kNearColour);
    // With no expired lines, both their heading and their note are left out, so the near heading
    // comes first.
    EXPECT_EQ(dialog.bodyTexts(), (QStringList{u"منتجات قريبة من انتهاء الصلاحية:"_s, u"• جبن كيري (باقي 6 يوم)"_s}));
}

TEST_F(ExpiryWarningDialogTest, OnlyContinuingAnywayAnswersTrue)
{
    ExpiryWarningDialog *dialog = ask(kBoth);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->continueButton(), Qt::LeftButton);
    // Waits for the coroutine to store the answer, because reading an empty optional would be
    // undefined.
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);

    answer.reset();
    dialog = ask(kBoth);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->cancelSaleButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);

    answer.reset();
    dialog = ask(kBoth);
    ASSERT_TRUE(dialog);
    // Escape closes the dialog without a button, and that must count as a refusal.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer) << "closing the warning sold the expired goods";

    answer.reset();
    dialog = ask(kBoth);
    ASSERT_TRUE(dialog);
    QTest::keyClick(dialog, Qt::Key_Return);
    // Drains events instead of waiting for an answer, because Enter may rightly do nothing and
    // leave the dialog open.
    drainEvents();
    // Two outcomes pass: no answer yet, or a refusal. Only a true answer fails.
    EXPECT_FALSE(answer && *answer) << "Enter sold the expired goods";
    // The dialog is touched only if it is still unanswered. Rejecting it lets the waiting
    // coroutine finish before the test ends.
    if (!answer)
        dialog->reject();
    processEventsUntil([&] { return answer.has_value(); });
}

TEST_F(ExpiryWarningDialogTest, TheCheckOpensTheWarningOverTheScreenAndAnswersWithIt)
{
    Product milk = shelfProduct(u"milk"_s, u"حليب"_s);
    // 30 hours ago is one whole day with 6 hours dropped, which gives the count of 1 in the row
    // below.
    milk.expiryDate = kPosNow.addMillis(-30 * kHourMillis);
    GuardCounter counter({{u"expiryTracking"_s, true}}, {milk});
    counter.ring(milk);

    std::optional<bool> result;
    // The coroutine keeps references to the container and to result, both local to this test, so
    // each run is waited for before the test goes on.
    startDetached(
        [](QWidget *screen, ProviderContainer &ref, std::optional<bool> &out) -> QCoro::Task<void> {
            out = co_await confirmNoExpiredItems(screen, ref);
        }(&window, counter.container, result),
        u"expiry check"_s);
    ExpiryWarningDialog *dialog = shownDialog();
    ASSERT_TRUE(dialog);
    // Entry 0 is the heading, so the first product row is entry 1. value() gives an empty text if
    // the list is too short, which fails the comparison without an invalid access.
    EXPECT_EQ(dialog->bodyTexts().value(1), u"• حليب (منتهي منذ 1 يوم)"_s);
    QTest::mouseClick(dialog->continueButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);

    // A screen that is no longer shown stops the sale without a dialog.
    window.hide();
    result.reset();
    startDetached(
        [](QWidget *screen, ProviderContainer &ref, std::optional<bool> &out) -> QCoro::Task<void> {
            out = co_await confirmNoExpiredItems(screen, ref);
        }(&window, counter.container, result),
        u"expiry check"_s);
    // Nothing is clicked this time, so the answer has to come from the check itself.
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    // Passes with no dialog at all or with a hidden one left from the first run; only a visible
    // one fails.
    EXPECT_FALSE(window.findChild<ExpiryWarningDialog *>() && window.findChild<ExpiryWarningDialog *>()->isVisible());
}

TEST_F(ExpiryWarningDialogTest, ScreenshotShowsEveryRowAndBothButtonsWhole)
{
    // Nine more near lines on top of the shared three give twelve product rows.
    ExpiryWarning many = kBoth;
    for (int i = 1; i <= 9; ++i)
        many.nearExpiry.append(u"معلبات تونة رقم %1 (باقي %1 يوم)"_s.arg(i));
    ExpiryWarningDialog *dialog = ask(many);
    ASSERT_TRUE(dialog);
    // Lets the layout settle before sizes and positions are read.
    drainEvents();

    // Nothing is cut: each button shows its whole text, the rows scroll inside their area, and
    // the buttons stay inside the dialog below the rows.
    for (QPushButton *button : {dialog->cancelSaleButton(), dialog->continueButton()})
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    auto *body = dialog->findChild<QScrollArea *>(u"expiryWarningBody"_s);
    ASSERT_TRUE(body);
    // Both this area and the buttons are mapped to the dialog's coordinates, as positions inside
    // different parents cannot be compared directly.
    const QRect bodyRect(body->mapTo(dialog, QPoint(0, 0)), body->size());
    for (QPushButton *button : {dialog->cancelSaleButton(), dialog->continueButton()}) {
        const QRect rect(button->mapTo(dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(dialog->rect().contains(rect));
        // QRect::bottom() is top plus height minus 1: an area at 100 with height 400 ends at 499,
        // and a button right under it starts at 500.
        EXPECT_GE(rect.top(), bodyRect.bottom());
    }
    // 720 is the height SetUp gives the window.
    EXPECT_LE(dialog->height(), 720) << "a long list grew the dialog past the screen";

    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    // Saving a picture does not create missing folders, so the folder is made first.
    QDir().mkpath(dir);
    EXPECT_TRUE(dialog->grab().save(dir + u"/expiry-warning.png"_s));
    // Shown with show(), which returns at once, so the picture can be taken without anyone
    // answering this second dialog.
    ExpiryWarningDialog nearOnly(ExpiryWarning{{}, {u"جبن كيري (باقي 6 يوم)"_s}}, &window);
    nearOnly.show();
    drainEvents();
    EXPECT_TRUE(nearOnly.grab().save(dir + u"/expiry-warning-near.png"_s));
    // Ends the question opened by ask(), so that its coroutine stores an answer while the fixture
    // is still alive.
    dialog->reject();
    processEventsUntil([&] { return answer.has_value(); });
}

} // namespace
} // namespace norvale::test
