// Both currency selectors report the chosen code and show only what the owner passes back.

#include "features/products/presentation/widgets/compact_currency_selector.h"
#include "features/products/presentation/widgets/simple_currency_selector.h"

#include "form_sections_fixture.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace norvale::test {
namespace {

// Hosts both selectors on one bar and emits their boxes' activated() signals in place of a user.
// Each choice goes out through a callback into a shared list, while the box keeps showing the old
// code until the owner calls setSelectedCode().
class SimpleCurrencySelectorTest : public FormSectionsTest {};

TEST_F(SimpleCurrencySelectorTest, ReportsTheChoiceAndWaitsForTheOwner)
{
    QStringList reported;
    auto *bar = new QWidget;
    bar->setStyleSheet(u"background:#1565C0;"_s);
    auto *row = new QHBoxLayout(bar);
    auto *simple = new SimpleCurrencySelector(u"IQD"_s, [&](const QString &code) { reported.append(code); });
    auto *compact = new CompactCurrencySelector(u"USD"_s, [&](const QString &code) { reported.append(code); });
    row->addWidget(simple);
    row->addWidget(compact);
    row->addStretch();
    host(bar, 500, 120);
    save(u"currency_selectors"_s, bar);

    QComboBox *box = simple->dropDown();
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemData(0).toString(), u"IQD"_s);
    EXPECT_EQ(box->itemData(1).toString(), u"USD"_s);
    EXPECT_EQ(box->itemText(0), u"IQD  د.ع"_s);
    // The selected entry is blue and the other grey; the colours are item data, so they have to be
    // set again whenever the selection changes.
    EXPECT_EQ(box->itemData(0, Qt::ForegroundRole).value<QColor>(), QColor(0x21, 0x96, 0xF3));
    EXPECT_EQ(box->itemData(1, Qt::ForegroundRole).value<QColor>(), QColor(0x75, 0x75, 0x75));

    box->activated(1);
    EXPECT_EQ(reported, QStringList{u"USD"_s});
    EXPECT_EQ(box->currentData().toString(), u"IQD"_s) << "no state of its own";
    // Plays the owner's answer to the report: this call moves both the current entry and the blue
    // colour to USD.
    simple->setSelectedCode(u"USD"_s);
    EXPECT_EQ(box->currentData().toString(), u"USD"_s);
    EXPECT_EQ(box->itemData(1, Qt::ForegroundRole).value<QColor>(), QColor(0x21, 0x96, 0xF3));

    QComboBox *small = compact->dropDown();
    EXPECT_EQ(small->itemText(0), u"IQD"_s);
    EXPECT_EQ(small->itemText(1), u"USD"_s);
    EXPECT_EQ(small->currentText(), u"USD"_s);
    small->activated(0);
    // The list is shared, so it still holds the USD from the first selector. The compact box stays
    // on USD because nobody passed the new code back.
    EXPECT_EQ(reported, (QStringList{u"USD"_s, u"IQD"_s}));
    EXPECT_EQ(small->currentText(), u"USD"_s);
}

} // namespace
} // namespace norvale::test
