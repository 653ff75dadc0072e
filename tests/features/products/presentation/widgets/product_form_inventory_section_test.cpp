// The inventory, serial and online-store sections of the form.

#include "features/products/presentation/widgets/product_form_inventory_section.h"
#include "features/products/presentation/widgets/product_form_online_store_section.h"
#include "features/products/presentation/widgets/product_form_serial.h"

#include "features/inventory/presentation/warranty_months_dropdown.h"
#include "features/products/presentation/widgets/product_form_text_field.h"
#include "form_sections_fixture.h"
#include "shared/widgets/text_controller.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace norvale::test {
namespace {

// Types and clicks into the hosted widgets, then reads back the widgets and the TextController
// objects behind them. Typed text travels from a field to its controller, and setText() on a
// controller travels back to the field. Switches report through callbacks, and in the serial test
// the callback's owner rebuilds the section with the new value. Optional parts of a section are
// null when left out, so the tests check those pointers before or instead of reading from them.
class ProductFormInventorySectionTest : public FormSectionsTest {
protected:
    TextController stock, threshold;
};

TEST_F(ProductFormInventorySectionTest, ProductWithVariantsShowsTheNoticeAndTheThresholdOnly)
{
    // The two flags choose the mode: the third argument is true when a stored product is edited,
    // the fourth when the product has variants. With variants the stock field is not built at all,
    // so its accessor returns null, while the threshold field stays.
    auto *section = host(new ProductFormInventorySection(&stock, &threshold, false, true));
    save(u"product_form_inventory_variants"_s);
    EXPECT_EQ(section->stockField(), nullptr);
    ASSERT_NE(section->variantsNotice(), nullptr);
    EXPECT_TRUE(section->variantsNotice()->findChild<QLabel *>(u"noticeText"_s)->text().contains(u"(المتغيرات)"_s));
    ASSERT_NE(section->thresholdField(), nullptr);
    EXPECT_TRUE(section->thresholdField()->isVisible());
}

TEST_F(ProductFormInventorySectionTest, AddingTypesTheStockInDigits)
{
    auto *section = host(new ProductFormInventorySection(&stock, &threshold, false, false));
    save(u"product_form_inventory_add"_s);
    QLineEdit *field = section->stockField()->lineEdit();
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_EQ(section->stockField()->trailing(), nullptr);
    // An empty stock is refused, and validate() hands back the message itself. A passing field
    // gives nullopt, as the check after typing shows.
    EXPECT_EQ(section->stockField()->validate(), std::optional<QString>(u"هذا الحقل مطلوب"_s));
    // Digits are turned into Western ones and everything else is dropped, including the minus sign
    // and the point: "١٢-5.x" leaves 1, 2 and 5, so the controller holds "125".
    typeText(field, u"١٢-5.x"_s);
    EXPECT_EQ(stock.text(), u"125"_s);
    EXPECT_EQ(section->stockField()->validate(), std::nullopt);
    typeText(section->thresholdField()->lineEdit(), u"۱۰"_s);
    EXPECT_EQ(threshold.text(), u"10"_s) << "Persian digits too";
    EXPECT_EQ(section->thresholdField()->validate(), std::nullopt);
}

TEST_F(ProductFormInventorySectionTest, EditingLocksTheStockWhichStaysRequired)
{
    auto *section = host(new ProductFormInventorySection(&stock, &threshold, true, false));
    save(u"product_form_inventory_edit"_s);
    EXPECT_TRUE(section->stockField()->lineEdit()->isReadOnly());
    ASSERT_NE(section->stockField()->trailing(), nullptr);
    EXPECT_EQ(section->stockField()->trailing()->toolTip(),
              u"لا يمكن تعديل المخزون من شاشة تعديل المنتج. استخدم الجرد أو أوامر الشراء."_s);
    // Being read-only does not exempt the field from its check: with an empty controller the
    // locked stock still reports the required message, so the owner has to fill the controller
    // when editing.
    EXPECT_EQ(section->stockField()->validate(), std::optional<QString>(u"هذا الحقل مطلوب"_s));
    // The lock stops typing, not the controller: a value set by the owner still shows in the
    // field.
    stock.setText(u"7"_s);
    EXPECT_EQ(section->stockField()->lineEdit()->text(), u"7"_s);
}

class ProductFormSerialTest : public FormSectionsTest {};

TEST_F(ProductFormSerialTest, TheSwitchReportsAndTheWarrantyShowsOnlyWhileOn)
{
    QList<bool> switched;
    QList<std::optional<int>> warranties;
    std::optional<int> months = 12;
    bool on = true;
    QWidget holder;
    auto *column = new QVBoxLayout(&holder);
    ProductFormSerial *section = nullptr;
    // Plays the section's owner. The section gets its switch and warranty values in the
    // constructor, so a change is shown by deleting the old section and building another from `on`
    // and `months`. On the first call `section` is null, which delete accepts.
    std::function<void()> rebuild = [&] {
        delete section;
        section = new ProductFormSerial(
            on,
            [&](bool value) {
                switched.append(value);
                on = value;
                // The callback runs while the section's own switch is still handling the click,
                // and rebuild() deletes that section. Queuing the call lets the click finish
                // first; a direct call would destroy the object whose code is running.
                QMetaObject::invokeMethod(&holder, [&] { rebuild(); }, Qt::QueuedConnection);
            },
            months, [&](std::optional<int> value) { warranties.append(value); });
        column->addWidget(section);
    };
    auto *view = host(new QWidget);
    holder.setParent(view);
    auto *viewLayout = new QVBoxLayout(view);
    viewLayout->addWidget(&holder);
    rebuild();
    drainEvents();
    save(u"product_form_serial"_s);
    ASSERT_NE(section->findChild<QCheckBox *>(u"product_track_serial_switch"_s), nullptr);
    ASSERT_NE(section->warrantyRow(), nullptr);
    EXPECT_EQ(section->warrantyDropdown()->value(), std::optional<int>(12));
    const int none = section->warrantyDropdown()->findText(u"بلا ضمان"_s);
    ASSERT_GE(none, 0);
    section->warrantyDropdown()->setCurrentIndex(none);
    // setCurrentIndex() changes the entry without emitting activated(), which Qt keeps for a
    // choice made by the user, so the signal is emitted by hand.
    Q_EMIT section->warrantyDropdown()->activated(none);
    QTest::mouseClick(section->trackSwitch(), Qt::LeftButton);
    // Runs the queued rebuild. Until then `section` points to the old widget; afterwards it points
    // to the one built with `on` false, which has no warranty row.
    drainEvents();
    EXPECT_EQ(switched, QList<bool>{false});
    EXPECT_EQ(section->warrantyRow(), nullptr);
    // The warranty callback records the reported value without writing to `months`, so choosing
    // the no-warranty entry and then switching off both leave it at 12.
    EXPECT_EQ(months, std::optional<int>(12)) << "the owner keeps its warranty value";
    // A parent widget deletes its children, but `holder` lives on the stack, so it is taken out of
    // `view` before it goes out of scope.
    holder.setParent(nullptr);
}

class ProductFormOnlineStoreSectionTest : public FormSectionsTest {};

TEST_F(ProductFormOnlineStoreSectionTest, DescriptionAndVisibility)
{
    TextController description;
    description.setText(u"شاي أسود فاخر"_s);
    QList<bool> reported;
    auto *shown = host(new ProductFormOnlineStoreSection(&description, true, [&](bool v) { reported.append(v); }));
    save(u"product_form_online_store_on"_s);
    EXPECT_EQ(shown->descriptionField()->toPlainText(), u"شاي أسود فاخر"_s);
    EXPECT_EQ(shown->switchTitle()->text(), u"ظاهر في المتجر الإلكتروني"_s);
    // The cursor goes to the end first, so that the new line and the typed words follow the
    // existing text instead of landing in front of it.
    shown->descriptionField()->moveCursor(QTextCursor::End);
    shown->descriptionField()->setFocus();
    QTest::keyClick(shown->descriptionField(), Qt::Key_Return);
    typeText(shown->descriptionField(), u"من سيلان"_s);
    EXPECT_EQ(description.text(), u"شاي أسود فاخر\nمن سيلان"_s) << "Enter starts a new line";
    QTest::mouseClick(shown->showSwitch(), Qt::LeftButton);
    EXPECT_EQ(reported, QList<bool>{false});

    // No callback is passed because this switch is not clicked; the second section is there for
    // the title and subtitle of the hidden state.
    auto *hidden = host(new ProductFormOnlineStoreSection(&description, false, {}));
    save(u"product_form_online_store_off"_s);
    EXPECT_EQ(hidden->switchTitle()->text(), u"مخفي من المتجر الإلكتروني"_s);
    EXPECT_EQ(hidden->switchSubtitle()->text(), u"الزبائن ما يشوفون هذا المنتج"_s);
}

} // namespace
} // namespace norvale::test
