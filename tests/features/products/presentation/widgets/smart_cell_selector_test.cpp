// The suggestion cell of the bulk table, under a fake clock.

#include "features/products/presentation/widgets/smart_cell_selector.h"

#include "form_sections_fixture.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace norvale::test {
namespace {

// Puts one selector and a plain line edit in a hosted window and collects what the selector
// reports. A test builds the pair with make(), opens the list with focusCell(), drives the cell
// through its inner field, then moves the clock by hand to let the delayed report fall due.
class SmartCellSelectorTest : public FormSectionsTest {
protected:
    // The views go before the clock and the rows they point at.
    void TearDown() override
    {
        // Members of a derived class are destroyed before those of its base, so an inherited
        // window left to its own destructor would outlive the clock whose address the selector was
        // given.
        window.reset();
        drainEvents();
    }
    SmartCellSelector *make(QStringList options, std::optional<QString> value = std::nullopt)
    {
        auto *box = new QWidget;
        auto *line = new QHBoxLayout(box);
        selector = new SmartCellSelector(u"الفئة"_s, std::move(options), std::move(value),
                                         [this](std::optional<QString> v) { reports.append(v); }, 110,
                                         QColor(0xFF2196F3u), &clock);
        // Gives the focus somewhere to go: Return is expected to land here, and the click-away
        // tests need a target.
        elsewhere = new QLineEdit;
        line->addWidget(selector);
        line->addWidget(elsewhere);
        host(box, 500, 400);
        return selector;
    }
    void focusCell()
    {
        selector->field()->setFocus(Qt::MouseFocusReason);
        drainEvents();
    }
    void key(int k) { QTest::keyClick(selector->field(), Qt::Key(k)); }

    FakeClock clock;
    SmartCellSelector *selector = nullptr;
    QLineEdit *elsewhere = nullptr;
    // An element of nullopt is a report that the cell was cleared, while an empty list means
    // nothing was reported at all.
    QList<std::optional<QString>> reports;
};

TEST_F(SmartCellSelectorTest, APartOfANameListsItAndOffersTheTextAsNew)
{
    make({u"ملابس"_s, u"أحذية"_s});
    focusCell();
    ASSERT_TRUE(selector->isOverlayOpen());
    // The typed text is only the start of a name, so it both filters the list and counts as a new
    // name. Once the full name stands in the field, the offer to create it goes away. "بدون" stays
    // in both lists.
    typeText(selector->field(), u"ملا"_s);
    EXPECT_EQ(selector->entryTexts(), (QStringList{u"بدون"_s, u"ملابس"_s, u"إنشاء: \"ملا\""_s}));
    selector->field()->clear();
    typeText(selector->field(), u"ملابس"_s);
    EXPECT_EQ(selector->entryTexts(), (QStringList{u"بدون"_s, u"ملابس"_s}));
    save(u"bulk_smart_cell_selector"_s);
}

TEST_F(SmartCellSelectorTest, OnlyTheFirstEightMatchesAreListedInOrder)
{
    QStringList many;
    // All twelve names contain the typed text, so only the limit of eight can shorten the list,
    // leaving numbers 1 to 8.
    for (int i = 1; i <= 12; ++i)
        many.append(u"صنف "_s + QString::number(i));
    make(many);
    focusCell();
    typeText(selector->field(), u"صنف"_s);
    EXPECT_EQ(selector->filteredNames(), many.mid(0, 8));
    // The offer to create is not one of the eight, so a full list does not push it out.
    EXPECT_TRUE(selector->showsCreate());
}

TEST_F(SmartCellSelectorTest, DownDownEnterTakesTheFirstNameAndMovesOn)
{
    make({u"ملابس"_s, u"أحذية"_s});
    focusCell();
    // Index 0 is "بدون" and the names start at 1, which is why the first name takes two presses.
    key(Qt::Key_Down);
    EXPECT_EQ(selector->highlight(), 0);
    key(Qt::Key_Down);
    EXPECT_EQ(selector->highlight(), 1);
    key(Qt::Key_Return);
    EXPECT_EQ(reports, (QList<std::optional<QString>>{u"ملابس"_s}));
    EXPECT_EQ(selector->field()->text(), u"ملابس"_s);
    EXPECT_FALSE(selector->isOverlayOpen());
    EXPECT_TRUE(elsewhere->hasFocus());
    // Goes past the 200 ms after which a cell that was left reports, so a second report would have
    // shown by now.
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(reports.size(), 1) << "leaving after the choice reports nothing more";
}

TEST_F(SmartCellSelectorTest, UpWrapsAroundAndNeverGoesNegative)
{
    make({u"ملابس"_s, u"أحذية"_s});
    focusCell();
    // Three entries: "بدون" and the two names. From nothing highlighted, (-1 + 3 - 1) mod 3.
    key(Qt::Key_Up);
    // The rest follows the same sum: 1 goes to 0, then (0 + 3 - 1) mod 3 = 2, and Down from 2
    // gives (2 + 1) mod 3 = 0.
    EXPECT_EQ(selector->highlight(), 1);
    key(Qt::Key_Up);
    EXPECT_EQ(selector->highlight(), 0);
    key(Qt::Key_Up);
    EXPECT_EQ(selector->highlight(), 2);
    key(Qt::Key_Down);
    EXPECT_EQ(selector->highlight(), 0);
}

TEST_F(SmartCellSelectorTest, WithNoOptionsDownThenEnterClearsTheCell)
{
    make({}, u"قديم"_s);
    // With no options and no text, "بدون" at index 0 is what Down reaches, and taking it reports
    // nullopt rather than an empty string.
    selector->field()->clear();
    focusCell();
    key(Qt::Key_Down);
    EXPECT_EQ(selector->highlight(), 0);
    key(Qt::Key_Return);
    EXPECT_EQ(reports, (QList<std::optional<QString>>{std::nullopt}));
    EXPECT_TRUE(selector->field()->text().isEmpty());
}

TEST_F(SmartCellSelectorTest, EscapeClosesAndTheTypedNameIsReportedLater)
{
    make({u"ملابس"_s});
    focusCell();
    typeText(selector->field(), u"عطور"_s);
    key(Qt::Key_Escape);
    EXPECT_FALSE(selector->isOverlayOpen());
    EXPECT_FALSE(selector->field()->hasFocus());
    // Pins the delay to the millisecond: nothing at 199, the report at 200.
    clock.advance(std::chrono::milliseconds(199));
    EXPECT_TRUE(reports.isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(reports, (QList<std::optional<QString>>{u"عطور"_s}));
}

TEST_F(SmartCellSelectorTest, TabWithTheCurrentValueReportsNothing)
{
    make({u"ملابس"_s}, u"ملابس"_s);
    focusCell();
    key(Qt::Key_Tab);
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_FALSE(selector->isOverlayOpen());
}

TEST_F(SmartCellSelectorTest, TabWithANewNameReportsItOnce)
{
    make({u"ملابس"_s}, u"ملابس"_s);
    focusCell();
    // The new text must replace the current value, since plain typing would add to it.
    selector->field()->selectAll();
    typeText(selector->field(), u"أحذية"_s);
    key(Qt::Key_Tab);
    // Waits out the delay too, so a report made by Tab and another by the lost focus would show as
    // two elements.
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(reports, (QList<std::optional<QString>>{u"أحذية"_s}));
}

TEST_F(SmartCellSelectorTest, AClickElsewhereReportsTheNewNameAfterTheDelay)
{
    make({u"ملابس"_s});
    focusCell();
    typeText(selector->field(), u"ساعات"_s);
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    elsewhere->setFocus(Qt::MouseFocusReason);
    drainEvents();
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(reports.isEmpty());
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(reports, (QList<std::optional<QString>>{u"ساعات"_s}));
}

TEST_F(SmartCellSelectorTest, AnEmptiedCellKeepsTheOldName)
{
    make({u"ملابس"_s}, u"ملابس"_s);
    focusCell();
    selector->field()->selectAll();
    key(Qt::Key_Backspace);
    // Leaving with an empty field is not a choice of "بدون": no nullopt is reported.
    elsewhere->setFocus(Qt::MouseFocusReason);
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(SmartCellSelectorTest, TypingClearsTheHighlight)
{
    make({u"ملابس"_s, u"أحذية"_s});
    focusCell();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(selector->highlight(), 1);
    // An index counted in the old list would point at another entry once the text filters it, so
    // the highlight goes back to -1, nothing chosen.
    typeText(selector->field(), u"أ"_s);
    EXPECT_EQ(selector->highlight(), -1);
}

TEST_F(SmartCellSelectorTest, TheListFollowsTheCellWhenItsPageScrolls)
{
    auto *area = new QScrollArea;
    auto *page = new QWidget;
    page->setMinimumHeight(1200);
    // Built without make(), because the cell must be a child of the scrolled page. Its reports are
    // dropped, as only the position matters here.
    selector = new SmartCellSelector(u"الفئة"_s, {u"ملابس"_s}, std::nullopt, [](std::optional<QString>) {}, 110,
                                     QColor(0xFF2196F3u), &clock, page);
    selector->move(40, 300);
    area->setWidget(page);
    host(area, 500, 400);
    focusCell();
    ASSERT_TRUE(selector->isOverlayOpen());
    const int before = selector->overlay()->y();
    area->verticalScrollBar()->setValue(100);
    drainEvents();
    EXPECT_EQ(selector->overlay()->y(), before - 100);
}

} // namespace
} // namespace norvale::test
