/*
 * Shows the legal pages screen alone and inside a navigator, with a fake clock and a fake URL
 * opener in place of real time and a browser. The fixture builds a screen, keeps ownership of it
 * and shows it, because the tests read label visibility and that needs a shown window. Widgets are
 * then looked up by object name and compared with the expected tab, text, date and address. The
 * navigator test builds its own screen and does not put it in the fixture's list.
 */
#include "features/settings/presentation/legal_pages_screen.h"

#include "core/base/clock.h"
#include "core/gates/legal_summaries.h"
#include "core/routing/navigator.h"
#include "support/fake_url_opener.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class LegalPagesScreenTest : public ::testing::Test {
protected:
    LegalPagesScreen *open(LegalPage page)
    {
        auto *screen = new LegalPagesScreen(page, {&opener, &clock, u"help@shop.iq"_s, u"https://site.example/"_s});
        screens.emplace_back(screen);
        screen->resize(800, 900);
        screen->show();
        return screen;
    }
    // A function that returns a value cannot hold an ASSERT, so a miss is recorded with the
    // widget's name and the caller gets null.
    template<typename T>
    static T *child(QWidget *root, const QString &name)
    {
        T *found = root->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // 2026-12-31 22:30 UTC is already 2027 in Iraq.
    FakeClock clock{Timestamp::fromMillis(QDateTime(QDate(2026, 12, 31), QTime(22, 30), Qt::UTC).toMSecsSinceEpoch())};
    FakeUrlOpener opener;
    // Declared after the clock and the opener, so it is destroyed before them: each screen was
    // given pointers to both.
    std::vector<std::unique_ptr<QWidget>> screens;
};

TEST_F(LegalPagesScreenTest, EachRouteOpensOnItsOwnTab)
{
    LegalPagesScreen *privacy = open(LegalPage::privacy);
    EXPECT_EQ(privacy->currentPage(), LegalPage::privacy);
    EXPECT_EQ(privacy->tabBar()->tabText(0), u"سياسة الخصوصية"_s);
    EXPECT_EQ(privacy->tabBar()->tabText(1), u"شروط الاستخدام"_s);
    // isVisible is true only when the parents are shown too, which tells the page of the open tab
    // from the hidden one.
    EXPECT_TRUE(child<QLabel>(privacy, u"legalPrivacyTitle"_s)->isVisible());
    EXPECT_FALSE(child<QLabel>(privacy, u"legalTermsTitle"_s)->isVisible());

    // Saving an image does not create its folder.
    QDir().mkpath(QString::fromUtf8(NORVALE_SCREENSHOT_DIR));
    EXPECT_TRUE(privacy->grab().save(QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/legal_pages_privacy.png"_s));

    LegalPagesScreen *terms = open(LegalPage::terms);
    EXPECT_EQ(terms->currentPage(), LegalPage::terms);
    EXPECT_TRUE(child<QLabel>(terms, u"legalTermsTitle"_s)->isVisible());
    // Switching tabs shows the other document.
    terms->tabBar()->setCurrentIndex(0);
    EXPECT_EQ(terms->currentPage(), LegalPage::privacy);
    EXPECT_TRUE(child<QLabel>(terms, u"legalPrivacyTitle"_s)->isVisible());
}

TEST_F(LegalPagesScreenTest, EachBodyShowsItsTextAddressAndTheTextsOwnDate)
{
    LegalPagesScreen *screen = open(LegalPage::privacy);
    // Both bodies are read from the one screen opened on privacy: findChild reaches widgets on the
    // hidden tab as well, so no tab switch is needed.
    const struct {
        const char *prefix;
        QString text;
        QString address;
    } bodies[] = {
        {"legalPrivacy", LegalSummaries::privacy(u"help@shop.iq"_s), u"https://site.example/legal/privacy"_s},
        {"legalTerms", LegalSummaries::terms(u"help@shop.iq"_s), u"https://site.example/legal/terms"_s},
    };
    for (const auto &body : bodies) {
        SCOPED_TRACE(body.prefix);
        const QString prefix = QString::fromUtf8(body.prefix);
        // The label holds escaped text, so each line is escaped before it is searched for; an `&`
        // is looked up as `&amp;`. Presence is checked, not order.
        auto *text = child<QLabel>(screen, prefix + u"Text"_s);
        // Every line of the document, the support address last.
        for (const QString &line : body.text.trimmed().split(u'\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(text->text().contains(line.toHtmlEscaped())) << line.toStdString();
        EXPECT_EQ(child<QLabel>(screen, prefix + u"Address"_s)->text(), body.address);
        // The texts' date, not the clock's year (the clock stands in 2027 here).
        EXPECT_EQ(child<QLabel>(screen, prefix + u"Updated"_s)->text(), u"آخر تحديث: 2026/12/01"_s);
        EXPECT_EQ(child<QPushButton>(screen, prefix + u"OpenWeb"_s)->text(), u"قراءة النص الكامل على الويب"_s);
    }
    child<QPushButton>(screen, u"legalPrivacyOpenWeb"_s)->click();
    // Set between the two clicks, so only the terms address meets the failure. click() needs an
    // enabled button, not a visible one, so it works on the hidden tab too.
    opener.answer = FakeUrlOpener::Answer::fail;
    child<QPushButton>(screen, u"legalTermsOpenWeb"_s)->click();  // a browser that fails changes nothing
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl(u"https://site.example/legal/privacy"_s),
                                          QUrl(u"https://site.example/legal/terms"_s)}));
}

TEST_F(LegalPagesScreenTest, ItsBackArrowLeavesItInANavigator)
{
    Navigator navigator;
    navigator.setRoot(new QLabel(u"التسجيل"_s));
    auto *screen = new LegalPagesScreen(LegalPage::terms, {&opener, &clock, u"help@shop.iq"_s, u"https://site.example"_s});
    navigator.push(screen);
    navigator.resize(800, 900);
    navigator.show();
    drainEvents();
    EXPECT_FALSE(navigator.backButton()->isVisible()) << "its own arrow, not a second one";
    // ASSERT, because pressing a hidden arrow would tell nothing about leaving.
    ASSERT_TRUE(screen->backButton()->isVisible());
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    // Only the root is left of the two pages.
    EXPECT_EQ(navigator.depth(), 1);
}

} // namespace
} // namespace norvale::test
