/*
 * Drives a product picker with key and mouse events and checks its list, its text and what it
 * reports to its owner. The widget tests put the field in a window through open(), and those that
 * need the list then call focusField(), because the popup is null until the field has had the
 * focus. The owner callback appends to chosen, so the length of that list shows when a report was
 * made and its entries show what was reported. One test calls the static search() without a widget
 * and compares the answer from an index with the answer from plain records while the catalogue
 * changes.
 */
#include "features/products/presentation/product_typeahead_field.h"

#include "features/products/application/base_products.h"
#include "features/products/application/catalogue_search.h"
#include "features/products/application/pos_search_query.h"
#include "features/products/application/product_search_keys.h"
#include "shared/widgets/kit_test_theme.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

QString screenshotDir()
{
    // The folder is made on demand, since saving an image does not create missing folders.
    // mkpath() also succeeds when the folder is already there.
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

// The id, stock and default name all come from n, so a test can tell products apart by number:
// item(3, std::nullopt) is p3 with stock 3 and no barcode.
Product item(int n, std::optional<QString> barcode, const QString &name = {})
{
    Product p;
    p.id = u"p%1"_s.arg(n);
    p.name = name.isEmpty() ? u"منتج %1"_s.arg(n) : name;
    p.barcode = std::move(barcode);
    p.stock = n;
    return p;
}

// 30 products; every third has no barcode; two carry Latin names in capitals and a hamza.
QList<Product> catalogue()
{
    QList<Product> products;
    // n starts at 1 and the list at 0, so product pN sits at index N - 1. The number in the
    // barcode is padded to three digits: 17 gives 62910017.
    for (int n = 1; n <= 30; ++n)
        products.append(item(n, n % 3 == 0 ? std::nullopt : std::optional<QString>(u"62910%1"_s.arg(n, 3, 10, QChar(u'0')))));
    // Indexes 4, 25 and 7 are p5, p26 and p8. p26 lies beyond the first twenty, so finding it
    // shows that a search covers the whole list and not just the rows shown on focus.
    products[4].name = u"ABC Cola"_s;
    products[25].name = u"Pepsi abc"_s;
    products[7].name = u"شاي أحمد"_s;
    return products;
}

// Keeps the order of the list, so comparing two results checks their order as well as their
// content. Each product must have an id.
QStringList idsOf(const QList<Product> &products)
{
    QStringList ids;
    for (const Product &p : products)
        ids.append(*p.id);
    return ids;
}

// A window holding the field under a header, focused as a person would.
class ProductTypeaheadFieldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installKitTheme(); }

    void open(std::shared_ptr<BaseProducts> base, std::optional<QString> selected = std::nullopt)
    {
        catalogueHolder = std::move(base);
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(480, 520);
        auto *column = new QVBoxLayout(window.get());
        column->addWidget(new QLabel(u"إضافة مخزون"_s));
        // The screen's first field holds the focus when the window opens.
        auto *quantity = new QLineEdit;
        quantity->setPlaceholderText(u"الكمية"_s);
        column->addWidget(quantity);
        field = new ProductTypeaheadField(
            catalogueHolder, [this](const std::optional<ProductResult> &r) { chosen.append(r); }, selected);
        column->addWidget(field);
        column->addStretch();
        // Asked for before show(), so the picker starts without the focus and a test can see that
        // it has no popup yet.
        quantity->setFocus();
        window->show();
        QApplication::setActiveWindow(window.get());
        // A widget has the focus only while its window is active, so the focus steps of the tests
        // depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        drainEvents();
    }

    void focusField()
    {
        // The focus goes to the inner line edit, as a click would give it. Draining the events
        // lets the popup appear before a test looks at it.
        field->lineEdit()->setFocus(Qt::MouseFocusReason);
        drainEvents();
    }

    void screenshot(const QString &name)
    {
        drainEvents();
        EXPECT_TRUE(window->grab().save(screenshotDir() + u"/product-typeahead-"_s + name + u".png"_s));
    }

    // Each row is a widget set on its list item, so the text is read from the label with this
    // object name and not from the item. The row must be below the list's count.
    QString subtitleOfRow(int row) const
    {
        QWidget *rowWidget = field->resultList()->itemWidget(field->resultList()->item(row));
        return rowWidget->findChild<QLabel *>(u"subtitle"_s)->text();
    }

    // Declared before window and so destroyed after it: the fixture still holds the catalogue
    // while the field inside the window is torn down.
    std::shared_ptr<BaseProducts> catalogueHolder;
    std::unique_ptr<QWidget> window;
    // Owned by the window once it is in the layout, so it is not deleted here. It is null until
    // open() runs.
    ProductTypeaheadField *field = nullptr;
    // One entry for each call to the owner, oldest first. An entry without a value means that
    // nothing is chosen any more.
    QList<std::optional<ProductResult>> chosen;
};

TEST_F(ProductTypeaheadFieldTest, FocusShowsTheFirstTwentyUnderTheField)
{
    const QList<Product> products = catalogue();
    open(BaseProducts::fixed(products));
    EXPECT_EQ(field->popup(), nullptr) << "no list before the field has the focus";
    focusField();
    ASSERT_NE(field->popup(), nullptr);
    EXPECT_TRUE(field->popup()->isVisible());
    EXPECT_EQ(idsOf(field->results()), idsOf(products.mid(0, 20)));
    EXPECT_EQ(field->resultList()->count(), 20);
    // Tied to the field: as wide as it, 5 pixels under it, at most 250 high.
    const QPoint fieldBottom = field->mapTo(window.get(), QPoint(0, field->height()));
    // geometry() is relative to the popup's parent and fieldBottom is in window coordinates, so
    // the two share one origin when the window is that parent.
    EXPECT_EQ(field->popup()->geometry().top(), fieldBottom.y() + 5);
    EXPECT_EQ(field->popup()->geometry().left(), fieldBottom.x());
    EXPECT_EQ(field->popup()->width(), field->width());
    EXPECT_LE(field->popup()->height(), 250);
    // A product without a barcode says so; stock follows.
    EXPECT_EQ(subtitleOfRow(0), u"الباركود: 62910001 | المخزون: 1"_s);
    // Row 2 is p3, which has no barcode because 3 divides by 3.
    EXPECT_EQ(subtitleOfRow(2), u"الباركود: غير محدد | المخزون: 3"_s);
    screenshot(u"first-twenty"_s);

    // Losing the focus leaves the list where it is.
    field->lineEdit()->clearFocus();
    drainEvents();
    EXPECT_NE(field->popup(), nullptr);
}

TEST_F(ProductTypeaheadFieldTest, TypingListsAtMostTwentyMatchesAsTyped)
{
    const QList<Product> products = catalogue();
    open(BaseProducts::fixed(products));
    focusField();

    struct Case {
        QString typed;
        QStringList expected;
    };
    QStringList withOne;  // "1" in the name or the barcode, in list order, the first 20
    for (const Product &p : products) {
        // Each barcode starts with 62910 and so holds a 1, which leaves only products without a
        // barcode to depend on their names. p3, p6 and p9 drop out, p12, p15, p18 and p21 match by
        // name, and the twentieth match is p23.
        if (withOne.size() < 20 && (p.name.contains(u'1') || p.barcode.value_or(QString()).contains(u'1')))
            withOne.append(*p.id);
    }
    const QList<Case> cases{
        {u"1"_s, withOne},
        // Any letter case, in names and barcodes alike.
        {u"abc"_s, {u"p5"_s, u"p26"_s}},
        {u"ABC"_s, {u"p5"_s, u"p26"_s}},
        {u"pEpSi"_s, {u"p26"_s}},
        // Barcodes match anywhere inside.
        {u"0017"_s, {u"p17"_s}},
        // As typed: a bare alef does not find a hamza-carrying one here.
        {u"احمد"_s, {}},
        {u"أحمد"_s, {u"p8"_s}},
    };
    for (const Case &c : cases) {
        // With the old text selected, the first key replaces it. Otherwise the cases would run
        // together, as in 1abc.
        field->lineEdit()->selectAll();
        typeText(field->lineEdit(), c.typed);
        EXPECT_EQ(field->lineEdit()->text(), c.typed);
        EXPECT_EQ(idsOf(field->results()), c.expected) << c.typed.toStdString();
    }
    field->lineEdit()->selectAll();
    typeText(field->lineEdit(), u"1"_s);
    screenshot(u"matches"_s);

    field->lineEdit()->selectAll();
    typeText(field->lineEdit(), u"zzz"_s);
    EXPECT_TRUE(field->results().isEmpty());
    const QLabel *empty = field->popup()->findChild<QLabel *>(u"emptyResults"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), u"لا توجد منتجات مطابقة للبحث"_s);
    // With no match the popup stays open but holds a label in place of the list, so resultList()
    // is null and must be checked before use.
    EXPECT_EQ(field->resultList(), nullptr);
    screenshot(u"no-match"_s);
}

TEST_F(ProductTypeaheadFieldTest, TheIndexFindsWhatTheRecordsHoldAfterEachReportedChange)
{
    QList<Product> products = catalogue();
    auto base = BaseProducts::fixed(products);
    // Built before the first edit, so the steps test how the index follows changes and not how it
    // is first filled.
    auto index = std::make_shared<ProductSearchKeys>(base);
    const auto idOf = std::function<QString(const Product &)>([](const Product &p) { return *p.id; });
    const auto deliver = [&](const QList<Product> &before, const QSet<QString> &touched) {
        // products is captured by reference and already holds the edit, while before is the copy
        // made ahead of it. touched names the ids that were added, removed or altered.
        base->setFixedList(products, list_changes::between<Product>(before, products, touched, idOf));
    };

    struct Step {
        const char *what;
        std::function<QSet<QString>()> edit;
        QString typed;
        QStringList expected;
    };
    // The steps share one list and must run in this order. After p31 is put in front, p5 sits at
    // index 5, and once it is removed p1 is still at index 1, which is what the later edits rely
    // on.
    const QList<Step> steps{
        {"a rename", [&] { products[9].name = u"زيت الوزة"_s; return QSet<QString>{u"p10"_s}; }, u"زيت"_s,
         {u"p10"_s}},
        {"the old name is gone", [&] { return QSet<QString>{}; }, u"منتج 10"_s, {}},
        {"an add at the front", [&] { products.prepend(item(31, u"777"_s, u"Zeit ABC"_s)); return QSet<QString>{u"p31"_s}; },
         u"ABC"_s, {u"p31"_s, u"p5"_s, u"p26"_s}},
        {"a removal", [&] { products.removeAt(5); return QSet<QString>{u"p5"_s}; }, u"abc"_s, {u"p31"_s, u"p26"_s}},
        {"a new barcode", [&] { products[1].barcode = u"X-9981"_s; return QSet<QString>{u"p1"_s}; }, u"x-99"_s,
         {u"p1"_s}},
        // As typed: the bare alef still misses the hamza-carrying name the index normalises.
        {"a hamza name", [&] { return QSet<QString>{}; }, u"احمد"_s, {}},
        {"the hamza typed", [&] { return QSet<QString>{}; }, u"شاي أ"_s, {u"p8"_s}},
    };
    for (const Step &step : steps) {
        // The copy must be taken before edit() runs, or both lists would be the same and no change
        // would be found.
        const QList<Product> before = products;
        const QSet<QString> touched = step.edit();
        if (!touched.isEmpty())
            deliver(before, touched);
        EXPECT_EQ(idsOf(ProductTypeaheadField::search(*index, step.typed)), step.expected) << step.what;
        // The same answer as the rule applied record by record.
        EXPECT_EQ(idsOf(ProductTypeaheadField::search(*index, step.typed)),
                  idsOf(ProductTypeaheadField::search(products, step.typed)))
            << step.what;
    }
    EXPECT_EQ(idsOf(ProductTypeaheadField::search(*index, u"1"_s)),
              idsOf(ProductTypeaheadField::search(products, u"1"_s)))
        << "the first twenty of a broad text, in list order";
}

TEST_F(ProductTypeaheadFieldTest, ChoosingClearingAndEmptyingTellTheOwner)
{
    open(BaseProducts::fixed(catalogue()));
    focusField();
    typeText(field->lineEdit(), u"Pepsi"_s);
    ASSERT_EQ(field->resultList()->count(), 1);
    EXPECT_TRUE(chosen.isEmpty()) << "typing alone chooses nothing";

    // visualItemRect() answers in viewport coordinates and the viewport takes the mouse events, so
    // the click below goes there and not to the list itself.
    const QRect row = field->resultList()->visualItemRect(field->resultList()->item(0));
    QTest::mouseClick(field->resultList()->viewport(), Qt::LeftButton, {}, row.center());
    drainEvents();
    ASSERT_EQ(chosen.size(), 1);
    ASSERT_TRUE(chosen[0]);
    EXPECT_EQ(chosen[0]->productId, u"p26"_s);
    EXPECT_EQ(chosen[0]->productName, u"Pepsi abc"_s);
    // p26 was made with stock 26, so this shows that the owner gets the product's record along
    // with its id and name.
    EXPECT_EQ(chosen[0]->product.stock, 26);
    EXPECT_EQ(field->lineEdit()->text(), u"Pepsi abc"_s);
    EXPECT_EQ(field->popup(), nullptr);
    EXPECT_FALSE(field->lineEdit()->hasFocus());
    screenshot(u"chosen"_s);

    // The clear button empties the field and tells the owner nothing is chosen.
    ASSERT_NE(field->clearButton(), nullptr);
    ASSERT_TRUE(field->clearButton()->isVisible());
    EXPECT_EQ(field->clearButton()->defaultAction()->toolTip(), u"مسح"_s);
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_FALSE(chosen[1]);
    EXPECT_TRUE(field->lineEdit()->text().isEmpty());
    EXPECT_FALSE(field->clearButton()->isVisible());

    // Deleting the whole text by hand does the same.
    focusField();
    typeText(field->lineEdit(), u"ab"_s);
    EXPECT_EQ(chosen.size(), 2);
    // The first backspace leaves one letter and reports nothing. Only the second, which empties
    // the text, calls the owner, so the count goes from 2 to 3 there.
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(chosen.size(), 2);
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_FALSE(chosen[2]);
    EXPECT_EQ(field->results().size(), 20) << "an empty text lists the first 20 again";
}

TEST_F(ProductTypeaheadFieldTest, TheOwnersSelectionSetsTheText)
{
    open(BaseProducts::fixed(catalogue()), u"p8"_s);
    EXPECT_EQ(field->lineEdit()->text(), u"شاي أحمد"_s);
    field->setSelectedProductId(u"p5"_s);
    EXPECT_EQ(field->lineEdit()->text(), u"ABC Cola"_s);
    field->setSelectedProductId(std::nullopt);
    EXPECT_TRUE(field->lineEdit()->text().isEmpty());
    // p5 is set again so that the next call has a text to clear.
    field->setSelectedProductId(u"p5"_s);
    field->setSelectedProductId(u""_s);
    EXPECT_TRUE(field->lineEdit()->text().isEmpty());
    // An id the catalogue does not hold leaves the text alone; no owner call either way.
    field->lineEdit()->setText(u"شيء"_s);
    field->setSelectedProductId(u"missing"_s);
    EXPECT_EQ(field->lineEdit()->text(), u"شيء"_s);
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(ProductTypeaheadFieldTest, ThePointOfSaleSearchTextChangesNothing)
{
    const QList<Product> products = catalogue();
    auto base = BaseProducts::fixed(products);
    auto keys = std::make_shared<ProductSearchKeys>(base);
    auto posText = std::make_shared<PosSearchQuery>();
    // Only the till list is given posText. The picker below shares just base with it, so the two
    // must agree on the products but not on the search.
    CatalogueSearch tillList(base, keys, posText);
    // The cashier's search at the till hides all but one product there...
    posText->setText(u"Pepsi"_s);
    // p26 alone matches. Checking this first proves that the till's filter is active before the
    // picker is shown to ignore it.
    ASSERT_EQ(tillList.state().products.size(), 1);

    // ...and the inventory screen's picker still offers the whole catalogue.
    open(base);
    focusField();
    EXPECT_EQ(idsOf(field->results()), idsOf(products.mid(0, 20)));
    typeText(field->lineEdit(), u"ABC"_s);
    EXPECT_EQ(idsOf(field->results()), (QStringList{u"p5"_s, u"p26"_s}));
    screenshot(u"pos-text-ignored"_s);
}

TEST_F(ProductTypeaheadFieldTest, AnEmptyCatalogueShowsTheEmptyState)
{
    QList<Product> none;
    open(BaseProducts::fixed(none));
    focusField();
    EXPECT_TRUE(field->results().isEmpty());
    // The popup opens on focus even with nothing to list, and this lookup goes through it.
    EXPECT_NE(field->popup()->findChild<QLabel *>(u"emptyResults"_s), nullptr);
}

} // namespace
} // namespace norvale::test
