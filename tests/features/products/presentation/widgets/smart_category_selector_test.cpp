// The smart selector: which chips, create row or no-results line its panel shows for a typed
// text, and what choosing, creating, clearing and the "بدون" chip report to the owner.

#include "features/products/presentation/widgets/smart_category_selector.h"

#include "form_sections_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// Opens the selector with a list of names, types into its field and checks what the panel offers,
// then clicks through the ways of choosing and clearing. The table covers the panel's contents,
// and the single tests cover reports, focus and closing. Reports land in the fixture's list, where
// nullopt means no category. Chips are looked up afresh by label before each use, since typing
// changes which ones are there.
struct PanelCase {
    const char *name;
    QStringList items;
    QString typed;
    QStringList chips;  // the item chips, "بدون" left out
    std::optional<QString> createText;
    bool noResults = false;
};

// Counts from 1, so numbered(x, 10) equals the first ten entries of numbered(x, 12); the rows
// about the limit of ten rely on that.
QStringList numbered(const QString &stem, int count)
{
    QStringList items;
    for (int i = 1; i <= count; ++i)
        items.append(u"%1 %2"_s.arg(stem).arg(i));
    return items;
}

// Has to call open() before its other helpers, which read `selector`. The single tests below use
// the same fixture without a row, so they must not call GetParam().
class SmartCategorySelectorTest : public FormSectionsTest, public ::testing::WithParamInterface<PanelCase> {
protected:
    SmartCategorySelector *open(QStringList items, std::optional<QString> selected = std::nullopt)
    {
        // The callback records the report and does nothing else. Whatever the field shows after a
        // choice is therefore the selector's own doing, not an answer from the owner.
        selector = host(new SmartCategorySelector(u"فئة المنتج (اختياري)"_s, u"اكتب للبحث أو إنشاء فئة جديدة"_s,
                                                  u"category"_s, std::move(items), std::move(selected),
                                                  [this](std::optional<QString> v) { reports.append(v); },
                                                  QColor(0x21, 0x96, 0xF3)),
                        600, 500);
        return selector;
    }

    QStringList itemChipLabels() const
    {
        QStringList labels;
        for (QuickChip *chip : selector->chips()) {
            if (chip->label() != SmartCategorySelector::noneChipText())
                labels.append(chip->label());
        }
        return labels;
    }

    // Gives null when no chip has this label, so a caller needs to know that the chip is listed
    // before using the result.
    QuickChip *chip(const QString &label) const
    {
        for (QuickChip *c : selector->chips()) {
            if (c->label() == label)
                return c;
        }
        return nullptr;
    }

    SmartCategorySelector *selector = nullptr;
    QList<std::optional<QString>> reports;
};

TEST_P(SmartCategorySelectorTest, PanelForTypedText)
{
    const PanelCase &c = GetParam();
    open(c.items);
    selector->field()->setFocus();
    if (!c.typed.isEmpty())
        typeText(selector->field(), c.typed);
    drainEvents();
    EXPECT_TRUE(selector->isOpen());
    EXPECT_EQ(itemChipLabels(), c.chips);
    EXPECT_EQ(selector->chips().isEmpty(), c.chips.isEmpty()) << "the none chip comes with the item chips";
    // An ASSERT, because the next step reads the row's text. The row's presence and its text are
    // separate matters: createText may hold an empty string, which means a row with empty quotes.
    ASSERT_EQ(selector->createRow() != nullptr, c.createText.has_value());
    if (c.createText) {
        EXPECT_EQ(selector->createRow()->text(), u"إنشاء: \"%1\""_s.arg(*c.createText));
    }
    ASSERT_EQ(selector->noResultsLabel() != nullptr, c.noResults);
    if (c.noResults) {
        EXPECT_EQ(selector->noResultsLabel()->text(), u"ما في نتائج — اكتب لإنشاء فئة"_s);
    }
}

// Matching ignores letter case, so "tea" finds "Tea" and offers no new value. The search uses the
// text as typed but the create row trims it: "شاي " with a trailing space finds no chip and still
// offers "شاي". At most ten chips are shown, and eleven matches for "صنف" still offer to create it
// because no item has exactly that name.
INSTANTIATE_TEST_SUITE_P(
    Rows, SmartCategorySelectorTest,
    ::testing::Values(
        PanelCase{"EmptyListShowsOnlyNoResults", {}, {}, {}, std::nullopt, true},
        PanelCase{"EmptyListTypedOffersCreate", {}, u"مشروبات"_s, {}, u"مشروبات"_s, false},
        PanelCase{"LetterCaseIsNoNewValue", {u"Tea"_s, u"Coffee"_s}, u"tea"_s, {u"Tea"_s}, std::nullopt, false},
        PanelCase{"TrailingSpaceListsNoChipAndOffersCreate", {u"شاي"_s, u"قهوة"_s}, u"شاي "_s, {}, u"شاي"_s, false},
        PanelCase{"SpacesOnlyOfferAnEmptyCreate", {u"شاي"_s}, u"   "_s, {}, u""_s, false},
        PanelCase{"ElevenMatchesGiveTen", numbered(u"صنف"_s, 11), u"صنف"_s, numbered(u"صنف"_s, 10), u"صنف"_s, false},
        PanelCase{"EmptyQueryGivesTheFirstTen", numbered(u"صنف"_s, 12), {}, numbered(u"صنف"_s, 10), std::nullopt,
                  false}),
    [](const ::testing::TestParamInfo<PanelCase> &row) { return std::string(row.param.name); });

TEST_F(SmartCategorySelectorTest, CreatingTheTrimmedTextReportsTheExistingName)
{
    open({u"شاي"_s});
    selector->field()->setFocus();
    typeText(selector->field(), u"شاي "_s);
    ASSERT_NE(selector->createRow(), nullptr);
    QTest::mouseClick(selector->createRow(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first(), std::optional<QString>(u"شاي"_s));
    // The trimmed name replaces the typed text, so the field and the report agree, and the panel
    // closes as it does after choosing a chip.
    EXPECT_EQ(selector->field()->text(), u"شاي"_s);
    EXPECT_FALSE(selector->isOpen());
}

TEST_F(SmartCategorySelectorTest, CreateRowOfSpacesDoesNothing)
{
    open({u"شاي"_s});
    selector->field()->setFocus();
    typeText(selector->field(), u"   "_s);
    ASSERT_NE(selector->createRow(), nullptr);
    QTest::mouseClick(selector->createRow(), Qt::LeftButton);
    drainEvents();
    // Three spaces trim to nothing, so the row is shown but a click on it sends no report and
    // leaves the panel open.
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(selector->isOpen());
}

TEST_F(SmartCategorySelectorTest, NoneChipAndClearButtonBothReportNoneButOnlyTheChipCloses)
{
    open({u"شاي"_s, u"قهوة"_s}, u"شاي"_s);
    EXPECT_EQ(selector->field()->text(), u"شاي"_s);
    selector->field()->setFocus();
    drainEvents();
    ASSERT_TRUE(selector->isOpen());
    ASSERT_TRUE(chip(u"شاي"_s)->isSelectedChip());
    EXPECT_FALSE(chip(SmartCategorySelector::noneChipText())->isSelectedChip());

    // Clearing is meant for typing again: it reports nullopt but keeps the focus in the field and
    // the panel open.
    QTest::mouseClick(selector->clearButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.last(), std::nullopt);
    EXPECT_TRUE(selector->field()->text().isEmpty());
    EXPECT_TRUE(selector->isOpen()) << "the clear button leaves the panel as it was";
    EXPECT_TRUE(selector->field()->hasFocus());

    // The none chip is shown only together with item chips, so the text must match something; "ق"
    // keeps "قهوة" listed. It also gives the chip some text to remove.
    typeText(selector->field(), u"ق"_s);
    QTest::mouseClick(chip(SmartCategorySelector::noneChipText()), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.last(), std::nullopt);
    EXPECT_TRUE(selector->field()->text().isEmpty());
    EXPECT_FALSE(selector->isOpen());
    EXPECT_FALSE(selector->field()->hasFocus());
}

TEST_F(SmartCategorySelectorTest, ChoosingAChipReportsItAndTheToggleReopens)
{
    open({u"شاي"_s, u"قهوة"_s});
    // The window gave the field its focus, which opened the panel; the toggle closes and reopens it.
    ASSERT_TRUE(selector->isOpen());
    QTest::mouseClick(selector->toggleButton(), Qt::LeftButton);
    EXPECT_FALSE(selector->isOpen());
    EXPECT_EQ(selector->toggleButton()->toolTip(), u"عرض الكل"_s);
    QTest::mouseClick(selector->toggleButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(selector->isOpen());
    EXPECT_EQ(selector->toggleButton()->toolTip(), u"إغلاق"_s);
    // The extra 60 ms lets the fade finish, so the picture does not catch a half-transparent
    // panel.
    QTest::qWait(SmartCategorySelector::kFadeMs + 60);  // the panel fades in before the picture
    save(u"smart_category_selector_open"_s);
    QTest::mouseClick(chip(u"قهوة"_s), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(reports, (QList<std::optional<QString>>{u"قهوة"_s}));
    EXPECT_EQ(selector->field()->text(), u"قهوة"_s);
    // The chosen name is in the field but not in the query, so the choice does not act as a search
    // text.
    EXPECT_TRUE(selector->query().isEmpty());
    EXPECT_EQ(selector->toggleButton()->toolTip(), u"عرض الكل"_s);
}

TEST_F(SmartCategorySelectorTest, ChipsFollowTheWindowWidth)
{
    open({u"شاي"_s});
    selector->field()->setFocus();
    drainEvents();
    ASSERT_FALSE(selector->chips().isEmpty());
    EXPECT_EQ(selector->chips().first()->height(), 40) << "a window of 600 is not wider than 600";
    window->resize(800, 500);
    // The two clicks close and reopen the panel, so the chips are read from one opened at the new
    // width. Above 600 they are 44 high instead of 40.
    QTest::mouseClick(selector->toggleButton(), Qt::LeftButton);
    QTest::mouseClick(selector->toggleButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(selector->chips().first()->height(), 44);
}

} // namespace
} // namespace norvale::test
