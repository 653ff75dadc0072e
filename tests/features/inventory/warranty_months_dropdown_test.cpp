// The warranty months drop-down: the lengths it offers, the value it starts with and the choices
// it announces.

#include "features/inventory/presentation/warranty_months_dropdown.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

TEST(WarrantyMonthsDropdownTest, OffersTheFiveLengthsInOrder)
{
    WarrantyMonthsDropdown dropdown;
    EXPECT_EQ(dropdown.objectName(), u"warranty_months_dropdown"_s);
    const QList<std::pair<QString, std::optional<int>>> expected = {
        {u"بلا ضمان"_s, std::nullopt}, {u"3 أشهر"_s, 3}, {u"6 أشهر"_s, 6},
        {u"سنة (12 شهر)"_s, 12}, {u"سنتان (24 شهر)"_s, 24}};
    // Fatal on purpose: the loop below indexes the expected list by the drop-down's count.
    ASSERT_EQ(dropdown.count(), expected.size());
    for (int i = 0; i < dropdown.count(); ++i) {
        EXPECT_EQ(dropdown.itemText(i), expected.at(i).first);
        // Each entry is selected in turn because value() answers for the current entry only.
        dropdown.setCurrentIndex(i);
        EXPECT_EQ(dropdown.value(), expected.at(i).second) << i;
    }
}

TEST(WarrantyMonthsDropdownTest, StartsAtTheGivenLengthAndShowsALengthItDoesNotOfferAsItsOwn)
{
    struct Case {
        std::optional<int> given;
        QString shown;
        std::optional<int> value;
    };
    // 5, 18 and 36 are not among the offered lengths and still come back unchanged, under a label
    // made from the number. Zero is treated as no warranty and comes back as none, not as 0.
    for (const Case &c : {Case{12, u"سنة (12 شهر)"_s, 12}, Case{6, u"6 أشهر"_s, 6}, Case{5, u"5 أشهر"_s, 5},
                          Case{18, u"18 أشهر"_s, 18}, Case{36, u"36 أشهر"_s, 36},
                          Case{std::nullopt, u"بلا ضمان"_s, std::nullopt}, Case{0, u"بلا ضمان"_s, std::nullopt}}) {
        WarrantyMonthsDropdown dropdown(c.given);
        EXPECT_EQ(dropdown.currentText(), c.shown) << c.given.value_or(-1);
        EXPECT_EQ(dropdown.value(), c.value);
    }
}

TEST(WarrantyMonthsDropdownTest, AnnouncesTheUsersChoiceButNotTheOwnersSetting)
{
    // Declared before the drop-down, whose callback holds a reference to it, so the list outlives
    // the widget.
    QList<std::optional<int>> announced;
    WarrantyMonthsDropdown dropdown(3, [&](std::optional<int> months) { announced.append(months); });
    dropdown.setValue(24);
    EXPECT_TRUE(announced.isEmpty()) << "setValue is the owner's own value, not a change to report";

    dropdown.show();
    dropdown.setFocus();
    // The keyboard picks as a user does: Home to the first entry, then Down twice.
    QTest::keyClick(&dropdown, Qt::Key_Home);
    QTest::keyClick(&dropdown, Qt::Key_Down);
    QTest::keyClick(&dropdown, Qt::Key_Down);
    // The value stood at 24, so Home is a change and announces none; each Down then announces its
    // own step, 3 and 6, and not just the last one.
    EXPECT_EQ(announced, (QList<std::optional<int>>{std::nullopt, 3, 6}));
    EXPECT_EQ(dropdown.value(), 6);
}

TEST(WarrantyMonthsDropdownTest, AStoredLengthOutsideTheSetIsKeptUntilTheUserPicksAnother)
{
    QList<std::optional<int>> announced;
    WarrantyMonthsDropdown dropdown(18, [&](std::optional<int> months) { announced.append(months); });
    // The five fixed lengths and one more entry for the stored 18.
    ASSERT_EQ(dropdown.count(), 6);
    // In order of length: between a year and two.
    EXPECT_EQ(dropdown.itemText(4), u"18 أشهر"_s);
    EXPECT_EQ(dropdown.value(), 18) << "saving again keeps the 18 months";
    EXPECT_TRUE(announced.isEmpty());

    dropdown.show();
    dropdown.setFocus();
    QTest::keyClick(&dropdown, Qt::Key_Home);
    EXPECT_EQ(announced, (QList<std::optional<int>>{std::nullopt})) << "\"بلا ضمان\" passes none";
    EXPECT_EQ(dropdown.value(), std::nullopt);

    // A length of the set leaves the five entries alone.
    dropdown.setValue(12);
    // The extra entry for 18 goes when a length of the set is given. In the same way 30 then gets
    // its own entry, last because it is longer than 24.
    EXPECT_EQ(dropdown.count(), 5);
    EXPECT_EQ(dropdown.currentText(), u"سنة (12 شهر)"_s);
    dropdown.setValue(30);
    EXPECT_EQ(dropdown.count(), 6);
    EXPECT_EQ(dropdown.itemText(5), u"30 أشهر"_s);
    EXPECT_EQ(dropdown.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding) << "it fills its width";
}

} // namespace
} // namespace norvale::test
