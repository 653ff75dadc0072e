/*
 * Presses the suggestions dialog's widgets with mouse clicks and checks the selection, the change
 * chips and what applying writes. The tests share three products: p1 with each price raised, p2
 * with a current price of 0, and p3 with a lower retail price and two prices that have no
 * suggestion. The first two tests look at the dialog alone. The last one stores the products
 * first, applies, and then reads both the stored records and the sync queue.
 */
#include "features/settings/rate_dialog_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

class PricingSuggestionsDialogTest : public RateDialogFixture {
protected:
    static PricingSuggestion suggestion(const QString &id, PriceMap current, PriceMap suggested, double cost = 14500)
    {
        return PricingSuggestion{id, u"منتج "_s + id, cost, std::move(current), std::move(suggested)};
    }
    // Built anew on each call, so a dialog can take its list by move while the apply test reads
    // the same current prices from another copy.
    static QList<PricingSuggestion> three()
    {
        return {suggestion(u"p1"_s, {{u"retail"_s, 16000}, {u"wholesale"_s, 15000}, {u"vip"_s, 15500}},
                           {{u"retail"_s, 18250}, {u"wholesale"_s, 16750}, {u"vip"_s, 17500}}),
                suggestion(u"p2"_s, {{u"retail"_s, 0}}, {{u"retail"_s, 5000}}, 4000),
                suggestion(u"p3"_s, {{u"retail"_s, 20000}, {u"wholesale"_s, 19000}, {u"cost"_s, 13000}},
                           {{u"retail"_s, 18250}})};
    }
    // The new rate comes before the old one. The wait for exposure matters because clicks are sent
    // by position and need a dialog that is already laid out.
    PricingSuggestionsDialog *open(QList<PricingSuggestion> list, double newRate = 1450, double oldRate = 1300)
    {
        auto *dialog = new PricingSuggestionsDialog(kShop, std::move(list), newRate, oldRate, productsPtr(), window.get());
        // Closing deletes the dialog, which is why the tests hold it in a QPointer: that turns
        // null instead of dangling.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }
    // A QCheckBox pointer picks the overload below; other widgets are pressed at their centre.
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
    // On its box, wherever the layout put the box.
    static void click(QCheckBox *box)
    {
        QStyleOptionButton option;
        // Copies the widget's rectangle and layout direction into the option. Without them the
        // style would place the box for an empty left-to-right widget, while these dialogs run
        // right to left.
        option.initFrom(box);
        QTest::mouseClick(box, Qt::LeftButton, {},
                          box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
    }
};

TEST_F(PricingSuggestionsDialogTest, EverySuggestionStartsTickedAndTheTicksFollowEachOther)
{
    QPointer<PricingSuggestionsDialog> dialog = open(three());
    ASSERT_EQ(dialog->rowCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dialog->row(i).check->isChecked());
    EXPECT_TRUE(dialog->selectAllBox()->isChecked());
    EXPECT_EQ(dialog->selectAllBox()->text(), u"تحديد الكل (3 منتج)"_s);
    EXPECT_EQ(dialog->selectedCountLabel()->text(), u"3 منتج محدد"_s);
    EXPECT_EQ(dialog->applyButton()->text(), u"تطبيق المحدد (3)"_s);

    // One row unticked takes the count from 3 to 2 and clears the select-all box; ticking it again
    // must fill that box without a press on it.
    click(dialog->row(1).check);
    EXPECT_FALSE(dialog->selectAllBox()->isChecked());
    EXPECT_EQ(dialog->selectedCountLabel()->text(), u"2 منتج محدد"_s);
    EXPECT_EQ(dialog->applyButton()->text(), u"تطبيق المحدد (2)"_s);
    click(dialog->row(1).check);
    EXPECT_TRUE(dialog->selectAllBox()->isChecked());

    // From the fully ticked state one press clears the rows, and a second press ticks them all
    // again.
    click(dialog->selectAllBox());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(dialog->row(i).check->isChecked());
    EXPECT_FALSE(dialog->applyButton()->isEnabled());
    EXPECT_EQ(dialog->selectedCountLabel()->text(), u"0 منتج محدد"_s);
    click(dialog->selectAllBox());
    EXPECT_EQ(dialog->selectedCount(), 3);
    EXPECT_TRUE(dialog->applyButton()->isEnabled());
}

TEST_F(PricingSuggestionsDialogTest, TheRateCardAndTheChipsShowTheChangeInItsColour)
{
    // (1450 - 1300) / 1300 is 0.1154, shown as +11.5% in red; (1450 - 1500) / 1500 is -0.0333,
    // shown as -3.3% in green.
    const struct {
        double oldRate, newRate;
        QString text;
        QString colour;
    } cards[] = {{1300, 1450, u"+11.5%"_s, u"#C62828"_s}, {1500, 1450, u"-3.3%"_s, u"#2E7D32"_s}};
    for (const auto &c : cards) {
        QPointer<PricingSuggestionsDialog> dialog = open(three(), c.newRate, c.oldRate);
        EXPECT_EQ(dialog->rateChangeLabel()->text(), c.text);
        EXPECT_TRUE(dialog->rateChangeLabel()->styleSheet().contains(c.colour));
        EXPECT_TRUE(dialog->rateCard()->styleSheet().contains(c.colour));
        // Closed and drained before the next round, so that the next dialog does not open over
        // this one.
        dialog->close();
        drainEvents();
    }

    QPointer<PricingSuggestionsDialog> dialog = open(three());
    // The rows are expanded so that the price lines are also part of the screenshots and of the
    // readability walk below.
    click(dialog->row(0).expand);
    click(dialog->row(1).expand);
    click(dialog->row(2).expand);
    EXPECT_TRUE(dialog->row(0).details->isVisible());
    // p1: every tier up.
    EXPECT_EQ(dialog->row(0).current[0]->text(), u"16,000 د.ع"_s);
    EXPECT_TRUE(dialog->row(0).current[0]->font().strikeOut());
    EXPECT_EQ(dialog->row(0).suggested[0]->text(), u"18,250 د.ع"_s);
    // (18250 - 16000) / 16000 is 0.1406.
    EXPECT_EQ(dialog->row(0).chips[0]->text(), u"+14.1%"_s);
    EXPECT_TRUE(dialog->row(0).chips[0]->styleSheet().contains(u"#C62828"_s));
    // p2: a current price of 0 gives +0.0 %, in red.
    EXPECT_EQ(dialog->row(1).chips[0]->text(), u"+0.0%"_s);
    // Going from 0 to 5000 has no finite percentage, so the text falls back to zero while the
    // colour is the one used for a rise.
    EXPECT_TRUE(dialog->row(1).chips[0]->styleSheet().contains(u"#C62828"_s));
    // p3: a lower retail price is green; tiers without a suggestion keep their price.
    EXPECT_EQ(dialog->row(2).chips[0]->text(), u"-8.8%"_s);
    // (18250 - 20000) / 20000 is exactly -8.75%, shown with one decimal as -8.8%.
    EXPECT_TRUE(dialog->row(2).chips[0]->styleSheet().contains(u"#2E7D32"_s));
    // The suggested column repeats the current wholesale price, and the chip says unchanged
    // instead of showing a percentage.
    EXPECT_EQ(dialog->row(2).suggested[1]->text(), u"19,000 د.ع"_s);
    EXPECT_EQ(dialog->row(2).chips[1]->text(), PricingSuggestionsDialog::kUnchanged);
    EXPECT_EQ(dialog->row(2).chips[2]->text(), PricingSuggestionsDialog::kUnchanged);
    shootScreen(u"pricing_suggestions_wide"_s);
    expectReadable(dialog, u"pricing suggestions, wide"_s);

    // The main window is resized with the dialog still open, so the narrow picture keeps the three
    // rows expanded.
    window->resize(440, 780);
    drainEvents();
    shootScreen(u"pricing_suggestions_narrow"_s);
    expectReadable(dialog, u"pricing suggestions, narrow"_s);
}

TEST_F(PricingSuggestionsDialogTest, ApplyingSetsTheSuggestedTiersKeepsTheOthersAndCountsWhatWasWritten)
{
    for (const QString &id : {u"p1"_s, u"p2"_s, u"p3"_s}) {
        Product p;
        p.id = id;
        p.name = u"منتج "_s + id;
        p.shopId = kShop;
        p.stock = 4;
        // The stored prices are the ones the dialog lists as current: p1 takes entry 0, p2 entry 1
        // and p3 entry 2.
        p.pricesIqd = three()[id == u"p1"_s ? 0 : id == u"p2"_s ? 1 : 2].currentPrices;
        // The dollar price and the stock of 4 are there to be found untouched at the end; a write
        // that replaced the whole product would lose them.
        p.pricesUsd = {{u"retail"_s, 12.5}};
        ProductLocalRecords(*till.machine.local).saveProduct(kShop, p);
    }
    // Deleted since the re-valuation.
    till.run(till.products.deleteProduct(kShop, u"p2"_s));
    // Taken after the set-up and the deletion, so that queuedAfter returns only what applying
    // adds.
    const qint64 before = till.lastQueued();

    QPointer<PricingSuggestionsDialog> dialog = open(three());
    // An optional, because QDialog::Rejected is 0 and a plain int starting at 0 could not tell
    // "rejected" from "not finished yet".
    std::optional<int> finished;
    QObject::connect(dialog, &QDialog::finished, [&](int code) { finished = code; });
    click(dialog->applyButton());
    // A second press while the first apply runs does nothing.
    dialog->apply();
    // Applying goes on after the click has returned, so the test waits for the finished signal
    // before it reads any result.
    ASSERT_TRUE(settle([&] { return finished.has_value(); }));
    EXPECT_EQ(*finished, QDialog::Accepted);
    // Three rows were ticked and p2 is gone, so 3 - 1 = 2.
    EXPECT_EQ(toast(), u"✅ انتطبّق 2 تغيير سعر"_s) << "the deleted product is not counted";

    const std::optional<Product> p1 = till.storedProduct(u"p1"_s);
    EXPECT_EQ(p1->pricesIqd, (PriceMap{{u"retail"_s, 18250}, {u"wholesale"_s, 16750}, {u"vip"_s, 17500}}));
    const std::optional<Product> p3 = till.storedProduct(u"p3"_s);
    // Only retail had a suggestion, 20000 to 18250; the two other entries must come through the
    // merge unchanged.
    EXPECT_EQ(p3->pricesIqd, (PriceMap{{u"retail"_s, 18250}, {u"wholesale"_s, 19000}, {u"cost"_s, 13000}}))
        << "a tier without a suggestion and the cost stay";
    EXPECT_EQ(p3->pricesUsd, (PriceMap{{u"retail"_s, 12.5}}));
    EXPECT_EQ(p3->stock, 4);

    const QList<SyncTransaction> queued = till.queuedAfter(before);
    // p1 and p3 queue one write each, and the deleted p2 queues none.
    ASSERT_EQ(queued.size(), 2);
    for (const SyncTransaction &t : queued) {
        EXPECT_EQ(t.collection, u"products"_s);
        QStringList keys = t.data.keys();
        // The time stamp is taken out before the comparison; any other extra key, such as the
        // stock, fails the test.
        keys.removeAll(u"updatedAt"_s);
        EXPECT_EQ(keys, QStringList{u"pricesIqd"_s}) << "only the dinar prices travel";
    }
}

} // namespace
} // namespace norvale::test
