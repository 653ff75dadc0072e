/*
 * Pushes pages onto a Navigator and goes back from them by keyboard, mouse and visible button,
 * checking the depth and the back button on the way. The fixture keeps a right-to-left window on
 * screen with a root page in the navigator, so depth 1 means the root alone and depth 2 means one
 * page over it. Plain pages from page() give way to a back action, while GuardedPage swallows it
 * for as long as it holds work.
 */
#include "core/routing/navigator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// A pushed page with a text field and a label, as a client's page or a settings page has.
QWidget *page(QWidget *parent, bool ownBack = false)
{
    auto *p = new QWidget(parent);
    auto *column = new QVBoxLayout(p);
    auto *field = new QLineEdit(p);
    field->setObjectName(u"field"_s);
    column->addWidget(field);
    auto *label = new QLabel(u"صفحة"_s, p);
    label->setObjectName(u"label"_s);
    column->addWidget(label);
    // The navigatorBack property marks the page's own button, which keeps the navigator's button
    // hidden in the test that passes ownBack.
    if (ownBack) {
        auto *back = new QToolButton(p);
        back->setProperty("navigatorBack", true);
        column->addWidget(back);
    }
    return p;
}

// A page with unsaved work: while `holding` it takes the back action (the Back key every way back
// hands it first, and an Escape typed on it), and counts the asks.
class GuardedPage final : public QWidget {
public:
    explicit GuardedPage(QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->addWidget(new QLineEdit(this));
    }
    bool holding = true;
    int asks = 0;

protected:
    // Accepting the event and returning tells the sender that the page used the back action. The
    // base class ignores a key it has no use for, which lets the navigator go on and leave the
    // page.
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape) && holding) {
            ++asks;
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

class NavigatorTest : public ::testing::Test {
protected:
    NavigatorTest()
    {
        window.setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(&window);
        navigator = new Navigator(&window);
        column->addWidget(navigator);
        navigator->setRoot(new QLabel(u"الرئيسية"_s));
        window.resize(800, 600);
        // A widget's isVisible() needs its ancestors shown too, so the back button checks depend
        // on this call.
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QWidget window;
    // Owned by window as its child; the tests must not delete it.
    Navigator *navigator = nullptr;
};

TEST_F(NavigatorTest, EveryWayBackLeavesAPushedPage)
{
    const struct {
        const char *name;
        std::function<void(QWidget *top)> goBack;
    } ways[] = {
        {"Escape on the page", [](QWidget *top) { QTest::keyClick(top, Qt::Key_Escape); }},
        {"Escape in its text field", [](QWidget *top) { QTest::keyClick(top->findChild<QLineEdit *>(), Qt::Key_Escape); }},
        {"Alt+Right, the right-to-left back key",
         [](QWidget *top) { QTest::keyClick(top->findChild<QLineEdit *>(), Qt::Key_Right, Qt::AltModifier); }},
        {"Alt+Left", [](QWidget *top) { QTest::keyClick(top, Qt::Key_Left, Qt::AltModifier); }},
        {"the mouse's back button over a label",
         [](QWidget *top) { QTest::mouseClick(top->findChild<QLabel *>(u"label"_s), Qt::BackButton); }},
        {"the mouse's back button over the text field",
         [](QWidget *top) { QTest::mouseClick(top->findChild<QLineEdit *>(), Qt::BackButton); }},
        {"the visible back button",
         [this](QWidget *) {
             // ASSERT_TRUE returns from the function it stands in, so a failure here leaves this
             // lambda, and the depth check in the loop still runs and reports.
             ASSERT_TRUE(navigator->backButton()->isVisible());
             QTest::mouseClick(navigator->backButton(), Qt::LeftButton);
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        navigator->push(page(navigator));
        // Each way must bring the depth back to 1, or this check stops the test at the next push
        // with a depth of 3.
        ASSERT_EQ(navigator->depth(), 2);
        EXPECT_TRUE(navigator->backButton()->isVisible());
        way.goBack(navigator->topPage());
        EXPECT_EQ(navigator->depth(), 1);
        EXPECT_FALSE(navigator->backButton()->isVisible());
    }
}

TEST_F(NavigatorTest, AGuardedPageAnswersEveryWayBackItself)
{
    auto *guarded = new GuardedPage(navigator);
    navigator->push(guarded);
    QTest::keyClick(guarded, Qt::Key_Escape);
    QTest::keyClick(guarded->findChild<QLineEdit *>(), Qt::Key_Right, Qt::AltModifier);
    QTest::mouseClick(guarded->findChild<QLineEdit *>(), Qt::BackButton);
    // One ask each for Escape, Alt+Right and the back button. The last two come from the text
    // field, so they must reach the page as a back key and not stop at the field.
    EXPECT_EQ(guarded->asks, 3);
    EXPECT_EQ(navigator->depth(), 2);
    // With nothing to keep, the page lets the back action through.
    guarded->holding = false;
    QTest::keyClick(guarded, Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(NavigatorTest, TheRootPageIsNeverLeft)
{
    QWidget *root = navigator->topPage();
    QTest::keyClick(root, Qt::Key_Escape);
    QTest::keyClick(root, Qt::Key_Right, Qt::AltModifier);
    QTest::mouseClick(root, Qt::BackButton);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_FALSE(navigator->backButton()->isVisible());
}

TEST_F(NavigatorTest, APageWithItsOwnBackButtonGetsNoSecondOne)
{
    navigator->push(page(navigator, true));
    // Deliver pending events first, so that a button shown late would still be caught.
    QApplication::processEvents();
    EXPECT_FALSE(navigator->backButton()->isVisible());
    // The keys still go back.
    QTest::keyClick(navigator->topPage(), Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(NavigatorTest, TheBackButtonSitsOnTheReadingSide)
{
    navigator->push(page(navigator));
    const QRect r = navigator->backButton()->geometry();
    EXPECT_GT(r.center().x(), navigator->width() / 2) << "the top right corner in Arabic";
    EXPECT_LT(r.top(), 20);
}

} // namespace
} // namespace norvale
