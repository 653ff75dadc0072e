// The assistant's welcome slides and about sheet under QTest, opened by the chat page.

#include "chat_input_harness.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace norvale::test {
namespace {

// Fixture that drives the welcome slides through the real chat page: a test opens the page with
// the harness, looks the modal up among the window's children, clicks it, and reads the stored
// preference back. Animation is stepped by advancing the harness's fake clock, so a test can stop
// in the middle of a movement.
class AiWelcomeModalTest : public ::testing::Test {
protected:
    // Drains the event loop before looking, so an opening or deletion that is still queued has
    // taken effect. Hidden modals are passed over, so null means nothing is on screen even if an
    // object still exists.
    AiWelcomeModal *shownModal() const
    {
        drainEvents();
        for (AiWelcomeModal *m : h.window.findChildren<AiWelcomeModal *>())
            if (m->isVisible())
                return m;
        return nullptr;
    }
    // Keeps three answers apart: nullopt while the key was never written, otherwise the stored
    // value. The tests need nullopt to show that nothing has been saved yet.
    std::optional<bool> welcomed() const { return h.preferences->getBool(AiWelcomeModal::kWelcomedKey); }
    // Opens a second page on the same window and preferences. Passing false keeps the harness from
    // writing the key itself, so what appears depends on what the earlier page stored.
    void reopen()
    {
        // open() does not remove an earlier page, which would stay a child of the window and could
        // still be found by shownModal().
        delete h.screen.data();
        drainEvents();
        h.open(false);
    }
    // Presses at the centre of the widget and releases dx pixels away, with no move events
    // between. Positive dx drags to the right.
    void swipe(QWidget *on, int dx)
    {
        const QPoint from(on->width() / 2, on->height() / 2);
        QTest::mousePress(on, Qt::LeftButton, {}, from);
        QTest::mouseRelease(on, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }

    ChatInputHarness h;
};

TEST_F(AiWelcomeModalTest, TheFirstOpeningWelcomesAndTheLastSlideClosesAndRemembers)
{
    h.open(false);
    AiWelcomeModal *modal = shownModal();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->currentPage(), 0);
    EXPECT_FALSE(modal->backButton()->isVisible()) << "no way back on the first slide";
    EXPECT_EQ(modal->forwardButton()->text(), AiWelcomeModal::kNext);
    EXPECT_LE(modal->card()->width(), 460);

    // A tap on the barrier does nothing.
    QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_EQ(shownModal(), modal);

    QTest::mouseClick(modal->forwardButton(), Qt::LeftButton);
    EXPECT_EQ(modal->currentPage(), 1);
    EXPECT_EQ(modal->wideDotIndex(), 1);
    EXPECT_TRUE(modal->backButton()->isVisible());
    EXPECT_EQ(modal->backButton()->text(), AiWelcomeModal::kBack);
    EXPECT_EQ(modal->forwardButton()->text(), AiWelcomeModal::kStart);
    QTest::mouseClick(modal->backButton(), Qt::LeftButton);
    EXPECT_EQ(modal->currentPage(), 0);
    QTest::mouseClick(modal->forwardButton(), Qt::LeftButton);
    EXPECT_EQ(welcomed(), std::nullopt) << "written only when it closes";
    // The same button that advanced the first slide closes the modal on the last one.
    QTest::mouseClick(modal->forwardButton(), Qt::LeftButton);
    EXPECT_EQ(shownModal(), nullptr);
    EXPECT_EQ(welcomed(), std::optional<bool>(true));

    reopen();
    EXPECT_EQ(shownModal(), nullptr) << "later openings show nothing";
}

TEST_F(AiWelcomeModalTest, TheCrossAlsoRemembersAndASwipeChangesTheSlide)
{
    h.open(false);
    AiWelcomeModal *modal = shownModal();
    ASSERT_NE(modal, nullptr);
    // In Arabic the next slide comes from the left: a drag to the right.
    swipe(modal->pager(), -120);
    // A drag to the left asks for the slide before index 0, so the page stays at 0.
    EXPECT_EQ(modal->currentPage(), 0) << "the wrong way moves nothing from the first slide";
    swipe(modal->pager(), 120);
    EXPECT_EQ(modal->currentPage(), 1);
    EXPECT_EQ(modal->wideDotIndex(), 1);
    EXPECT_EQ(modal->forwardButton()->text(), AiWelcomeModal::kStart);
    swipe(modal->pager(), 30);
    EXPECT_EQ(modal->currentPage(), 1) << "a short drag is no swipe";
    swipe(modal->pager(), -120);
    EXPECT_EQ(modal->currentPage(), 0);
    EXPECT_EQ(modal->wideDotIndex(), 0);
    EXPECT_EQ(modal->forwardButton()->text(), AiWelcomeModal::kNext);

    QTest::mouseClick(modal->closeButton(), Qt::LeftButton);
    EXPECT_EQ(shownModal(), nullptr);
    EXPECT_EQ(welcomed(), std::optional<bool>(true));
}

TEST_F(AiWelcomeModalTest, ItEntersAndChangesSlidesAndDotsOverTheirTimes)
{
    h.open(false);
    AiWelcomeModal *modal = shownModal();
    ASSERT_NE(modal, nullptr);
    // Computed again on each call from the current heights, so the comparison holds if the card's
    // size changes during the test.
    const auto centred = [&] { return (modal->height() - modal->card()->height()) / 2; };
    EXPECT_EQ(modal->entrance(), 0.0);
    EXPECT_GT(modal->card()->y(), centred()) << "it starts below its place";
    // 160 ms falls inside the entrance. With the 200 ms below, 360 ms have passed and it must have
    // ended.
    h.chat.clock.advance(160ms);
    drainEvents();
    EXPECT_GT(modal->entrance(), 0.0);
    EXPECT_LT(modal->entrance(), 1.0);
    h.chat.clock.advance(200ms);
    drainEvents();
    EXPECT_EQ(modal->entrance(), 1.0);
    EXPECT_EQ(modal->card()->y(), centred());
    EXPECT_FALSE(modal->isAnimating());

    QTest::mouseClick(modal->forwardButton(), Qt::LeftButton);
    EXPECT_EQ(modal->dotWidth(1), AiWelcomeModal::kNarrowDot) << "the change has only begun";
    EXPECT_EQ(modal->dotWidth(0), AiWelcomeModal::kWideDot);
    // The second direct child of the pager is taken as the second slide. value(1) gives null when
    // there is none, which the assertion further down catches.
    QWidget *slide = modal->pager()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).value(1);
    h.chat.clock.advance(112ms);
    drainEvents();
    EXPECT_GT(modal->dotWidth(1), AiWelcomeModal::kNarrowDot);
    EXPECT_LT(modal->dotWidth(1), AiWelcomeModal::kWideDot);
    // One dot grows by what the other loses, so the two widths keep the same sum throughout the
    // change.
    EXPECT_NEAR(modal->dotWidth(0) + modal->dotWidth(1), AiWelcomeModal::kWideDot + AiWelcomeModal::kNarrowDot, 1e-9);
    // Now 224 ms in: past the dots' 220 ms but short of the slide's 280 ms. The next 80 ms bring
    // the total to 304 ms and end both.
    h.chat.clock.advance(112ms);
    drainEvents();
    EXPECT_EQ(modal->dotWidth(1), AiWelcomeModal::kWideDot) << "the dots settle after 220 ms";
    EXPECT_EQ(modal->dotWidth(0), AiWelcomeModal::kNarrowDot);
    EXPECT_TRUE(modal->isAnimating()) << "the slide still glides until 280 ms";
    h.chat.clock.advance(80ms);
    drainEvents();
    EXPECT_FALSE(modal->isAnimating());
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(modal->currentPage(), 1);
    EXPECT_EQ(slide->x(), 0) << "the new slide ends in its place";
}

TEST_F(AiWelcomeModalTest, APageClosedBeforeThePreferenceIsReadShowsAndWritesNothing)
{
    h.open(false);
    AiWelcomeModal *first = shownModal();
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first->closeButton(), Qt::LeftButton);
    delete h.screen.data();
    drainEvents();
    // Closing the first modal stored true. Without removing the key, the new page would have no
    // reason to welcome and the test would prove nothing.
    h.preferences->remove(AiWelcomeModal::kWelcomedKey);

    // A new page shown and closed within the same turn of the event loop.
    AgentChatScreen::Services services;
    services.views.controller = h.chat.controller.get();
    services.views.products = h.chat.products;
    services.views.clock = &h.chat.clock;
    services.preferences = h.preferences.get();
    auto *page = new AgentChatScreen(std::move(services), &h.window);
    page->show();
    delete page;
    // shownModal() drains events, so anything the deleted page left queued runs here, before the
    // preference is checked.
    EXPECT_EQ(shownModal(), nullptr);
    EXPECT_EQ(welcomed(), std::nullopt);
}

TEST_F(AiWelcomeModalTest, TheAboutSheetOpensAnyNumberOfTimesAndChangesNothing)
{
    // The default argument stores the welcomed key first, so no welcome modal covers the about
    // button.
    h.open();
    const qsizetype messages = h.chat.controller->state().messages.size();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QTest::mouseClick(h.screen->aboutButton(), Qt::LeftButton);
        FormBottomSheet *sheet = h.waitForChild<FormBottomSheet>(u"aiAboutSheetDialog"_s);
        ASSERT_NE(sheet, nullptr);
        QStringList headers;
        for (QLabel *l : sheet->findChildren<QLabel *>(u"aboutSectionHeader"_s))
            headers.append(l->text());
        EXPECT_EQ(headers, (QStringList{u"شنو يسوّي حالياً"_s, u"نسير قدّم"_s}));
        QStringList rows;
        for (QLabel *l : sheet->findChildren<QLabel *>(u"welcomeLine"_s))
            rows.append(l->text());
        EXPECT_EQ(rows.size(), 6);
        // The rows of both sections are collected in one list, and index 3 is the fourth of the
        // six. value() gives an empty string when the row is absent, so the check fails without a
        // crash.
        EXPECT_EQ(rows.value(3), u"يمسح فاتورة المورد كاملة مع تحويل الوحدات والمتغيّرات"_s);
        QTest::mouseClick(sheet->findChild<QPushButton *>(u"aboutStart"_s), Qt::LeftButton);
        drainEvents();
        EXPECT_FALSE(sheet && sheet->isVisible());
    }
    EXPECT_EQ(h.chat.controller->state().messages.size(), messages);
    EXPECT_EQ(h.preferences->getBool(AiWelcomeModal::kWelcomedKey), std::optional<bool>(true));
}

} // namespace
} // namespace norvale::test
