/*
 * Checks how the variant picker splits a product's variants into those that can be chosen and
 * those that cannot, and what it answers. Two tests build the dialog directly and inspect its
 * lists, labels and tiles; the other goes through the awaitable pick() and plays the user's clicks
 * while it is suspended. Widgets are found by object name, so renaming one in the dialog breaks
 * these tests.
 */
#include "features/products/presentation/composites/variant_picker_dialog.h"

#include "../../../../shared/widgets/kit_test_theme.h"
#include "core/base/async.h"
#include "shared/theme/app_fonts.h"
#include "support/screen_walker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// Defaults to an active variant without a cost, so a call states only what matters to its test.
// The product id matches the fixture's product.
ProductVariant variant(const QString &id, const QString &size, int stock, bool active = true,
                       std::optional<double> cost = std::nullopt)
{
    ProductVariant v;
    v.id = id;
    v.productId = u"p1"_s;
    v.attributes = {{u"المقاس"_s, size}};
    v.stock = stock;
    v.isActive = active;
    v.costPriceInPrimaryCurrency = cost;
    return v;
}

// Keeps a visible host window as the dialogs' parent; the test of pick() also finds its dialogs by
// searching the host's children.
class VariantPickerDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installKitTheme(); }
    void SetUp() override
    {
        AppFonts::install();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        host.resize(700, 800);
        host.show();
        product.id = u"p1"_s;
        product.name = u"قميص"_s;
    }
    void TearDown() override
    {
        // Runs what is still queued while the host exists, since it is destroyed only after
        // TearDown().
        drainEvents();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
    // Collects the texts of all labels with that name, so comparing with a one-item list also
    // proves that the label appears exactly once.
    static QStringList texts(QWidget *w, const QString &name)
    {
        QStringList found;
        for (QLabel *l : w->findChildren<QLabel *>(name))
            found.append(l->text());
        return found;
    }

    QWidget host;
    Product product;
};

// Of seven variants, v1 with 10 and v3 with 11 can be chosen. The other five cannot: v2, v6 and v7
// have 0 in stock, v5 has -2, and v4 has 5 but is inactive. Three of those get a tile and the
// remaining 5 - 3 = 2 are summed up in one line.
TEST_F(VariantPickerDialogTest, UnavailableVariantsAreListedThreeAtMostAndCannotBeChosen)
{
    VariantPickerDialog dialog(product,
                               {variant(u"v1"_s, u"S"_s, 10, true, 12000), variant(u"v2"_s, u"M"_s, 0),
                                variant(u"v3"_s, u"L"_s, 11), variant(u"v4"_s, u"XL"_s, 5, false),
                                variant(u"v5"_s, u"XXL"_s, -2), variant(u"v6"_s, u"3XL"_s, 0),
                                variant(u"v7"_s, u"4XL"_s, 0)},
                               &host);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), u"اختر نوع قميص"_s);
    // An assertion and not an expectation, because the next lines index into the list.
    ASSERT_EQ(dialog.available().size(), 2);
    EXPECT_EQ(dialog.available()[0].id, u"v1"_s);
    EXPECT_EQ(dialog.available()[1].id, u"v3"_s);
    ASSERT_EQ(dialog.unavailable().size(), 5);
    EXPECT_EQ(dialog.findChildren<QWidget *>(u"variantPickerTile"_s).size(), 2);
    const QList<QWidget *> off = dialog.findChildren<QWidget *>(u"variantPickerTileOff"_s);
    ASSERT_EQ(off.size(), 3);
    for (QWidget *tile : off)
        EXPECT_FALSE(tile->isEnabled());
    // The headings count whole groups, so this one says 5 although three tiles are shown.
    EXPECT_EQ(texts(&dialog, u"variantPickerAvailableHeading"_s), QStringList{u"الأنواع المتاحة (2)"_s});
    EXPECT_EQ(texts(&dialog, u"variantPickerUnavailableHeading"_s), QStringList{u"غير متوفر (5)"_s});
    EXPECT_EQ(texts(&dialog, u"variantPickerMore"_s), QStringList{u"+ 2 أنواع أخرى غير متوفرة"_s});
    const QList<QWidget *> on = dialog.findChildren<QWidget *>(u"variantPickerTile"_s);
    // Stocks of 10 and 11 sit on either side of the colour change, so moving the limit by one in
    // either direction fails one of these two checks.
    EXPECT_EQ(on[0]->findChild<QLabel *>(u"variantPickerStock"_s)->property("stockColour").toString(), u"#BF360C"_s)
        << "stock 10 is orange";
    EXPECT_EQ(on[1]->findChild<QLabel *>(u"variantPickerStock"_s)->property("stockColour").toString(), u"#1565C0"_s)
        << "stock 11 is blue";
    // Only v1 was given a cost, and the amount is expected without decimals.
    EXPECT_TRUE(texts(on[0], QString()).contains(u"الكلفة: 12000 د.ع"_s));
    QTest::mouseClick(off[0], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(dialog.isVisible()) << "an unavailable tile does nothing";
    EXPECT_FALSE(dialog.chosen().has_value());
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/composites"_s;
    QDir().mkpath(dir);
    EXPECT_TRUE(dialog.grab().toImage().save(QDir(dir).filePath(u"variant_picker.png"_s)));
    // The sizes are the shop's data, not the dialog's text.
    ScreenWalker::Options data;
    // Added to the tokens already allowed, so the walker does not report the size names as stray
    // Latin text.
    data.allowedTokens += {u"S"_s, u"M"_s, u"L"_s, u"XL"_s, u"XXL"_s};
    // The walk and the screenshot come before the last click, because choosing a variant closes
    // the dialog.
    for (const ScreenFault &fault : ScreenWalker(data).walk(&dialog, u"variant_picker"_s))
        ADD_FAILURE() << fault.describe().toStdString();
    // Takes the second tile, so a dialog that merely answered with its first variant would fail.
    QTest::mouseClick(on[1], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(dialog.chosen().has_value());
    EXPECT_EQ(dialog.chosen()->id, u"v3"_s);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Runs pick() twice, leaving by the back button and then choosing, to show that both ways resume
// the waiting coroutine.
TEST_F(VariantPickerDialogTest, PickAnswersTheChosenVariantOrNoneWhenLeft)
{
    // The outer optional tells whether pick() has finished, the inner one whether a variant was
    // chosen. Left without a choice, it is a filled outer around an empty inner.
    std::optional<std::optional<ProductVariant>> answer;
    const QList<ProductVariant> variants{variant(u"v1"_s, u"S"_s, 3)};
    // The closure has a name because a coroutine lambda reaches its captures through the closure
    // object, which must live until the coroutine ends. A temporary would be gone after the first
    // suspension.
    auto run = [&]() -> QCoro::Task<void> {
        auto picking = VariantPickerDialog::pick(&host, product, variants);
        answer = co_await std::move(picking);
    };
    startDetached(run(), u"pick"_s);
    // Lets the dialog open before it is looked up; pick() stays suspended until a click ends it.
    drainEvents();
    VariantPickerDialog *dialog = host.findChild<VariantPickerDialog *>();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"variantPickerBack"_s), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());

    // Cleared so that the checks below cannot pass on the first run's answer.
    answer.reset();
    startDetached(run(), u"pick"_s);
    drainEvents();
    // Carries out pending deleteLater() calls, which ordinary event processing may leave for
    // later, so that a dialog from the first run does not linger among the host's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialog = nullptr;
    // Visibility is still checked, in case a closed dialog remains under the host.
    for (VariantPickerDialog *d : host.findChildren<VariantPickerDialog *>())
        if (d->isVisible())
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChildren<QWidget *>(u"variantPickerTile"_s).value(0), Qt::LeftButton, {}, QPoint(10, 10));
    drainEvents();
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ((*answer)->id, u"v1"_s);
}

// Covers both reasons for being unavailable, no stock and inactive with 4 in stock. The available
// heading must be absent altogether and not read zero, while both variants keep their disabled
// tiles.
TEST_F(VariantPickerDialogTest, NoVariantInStockSaysSo)
{
    VariantPickerDialog dialog(product, {variant(u"v1"_s, u"S"_s, 0), variant(u"v2"_s, u"M"_s, 4, false)}, &host);
    EXPECT_TRUE(dialog.available().isEmpty());
    ASSERT_NE(dialog.findChild<QWidget *>(u"variantPickerNone"_s), nullptr);
    EXPECT_TRUE(texts(&dialog, QString()).contains(u"ما في أنواع متوفرة الحين"_s));
    EXPECT_TRUE(texts(&dialog, u"variantPickerAvailableHeading"_s).isEmpty());
    EXPECT_EQ(dialog.findChildren<QWidget *>(u"variantPickerTileOff"_s).size(), 2);
}

} // namespace
} // namespace norvale::test
