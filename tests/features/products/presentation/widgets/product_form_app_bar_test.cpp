// The form's bar, quick-edit strip, submit button and section header: what they show adding,
// editing and saving, and the actions they run.

#include "features/products/presentation/widgets/product_form_app_bar.h"
#include "features/products/presentation/widgets/product_form_quick_edit_actions.h"
#include "features/products/presentation/widgets/product_form_submit_button.h"
#include "features/products/presentation/widgets/tavo_section_header.h"

#include "features/products/presentation/widgets/simple_currency_selector.h"
#include "form_sections_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace norvale::test {
namespace {

// Puts the form's pieces together in one column and logs the actions they run. The bar takes its
// state and callbacks in one inputs struct, while the strip and the submit button take theirs as
// constructor arguments. Each test shows one state, adding, editing or saving, then clicks what
// that state offers.
class ProductFormAppBarTest : public FormSectionsTest {
protected:
    // Stacks the views from top to bottom in the order given. Adding them to the layout makes the
    // holder their parent, so they are deleted along with it.
    QWidget *column(std::initializer_list<QWidget *> views)
    {
        auto *holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        layout->setSpacing(16);
        for (QWidget *view : views)
            layout->addWidget(view);
        return holder;
    }

    // One log shared by the callbacks, so a single comparison checks which actions ran, how often
    // and in what order.
    QStringList ran;
};

TEST_F(ProductFormAppBarTest, AddingShowsTheBlueBarAndTheAddButtons)
{
    ProductFormAppBar::Inputs in;
    in.onSave = [this] { ran.append(u"save"_s); };
    in.onCurrencyChanged = [this](const QString &code) { ran.append(code); };
    auto *bar = new ProductFormAppBar(in);
    // The first flag means a save is running and the second that an existing product is edited;
    // together they choose the button's text.
    auto *submit = new ProductFormSubmitButton(false, false, [this] { ran.append(u"submit"_s); });
    auto *header = new TavoSectionHeader(u"تفاصيل المنتج"_s, u"info"_s, QColor(0x21, 0x96, 0xF3));
    host(column({bar, submit, header}), 760, 320);
    save(u"product_form_app_bar_add"_s);
    EXPECT_EQ(bar->height(), 56);
    EXPECT_EQ(bar->titleLabel()->text(), u"منتج جديد"_s);
    EXPECT_EQ(bar->nameLabel(), nullptr);
    EXPECT_EQ(bar->deleteButton(), nullptr);
    // Stops the test here if the button is missing, since it is dereferenced below.
    ASSERT_NE(bar->saveButton(), nullptr);
    EXPECT_EQ(bar->saveButton()->text(), u"إضافة"_s);
    EXPECT_EQ(submit->text(), u"إضافة المنتج"_s);
    EXPECT_EQ(header->titleLabel()->text(), u"تفاصيل المنتج"_s);
    QTest::mouseClick(bar->saveButton(), Qt::LeftButton);
    QTest::mouseClick(submit, Qt::LeftButton);
    // Emitting the signal picks the second currency without opening the popup. The callback gets
    // the code, "USD", not the row number.
    Q_EMIT bar->currencySelector()->dropDown()->activated(1);
    EXPECT_EQ(ran, (QStringList{u"save"_s, u"submit"_s, u"USD"_s}));
}

TEST_F(ProductFormAppBarTest, EditingShowsTheNameTheDeleteButtonAndTheQuickStrip)
{
    ProductFormAppBar::Inputs in;
    in.editing = true;
    in.productName = u"شاي أحمد 500 غرام بالهيل الأصلي من سيلان"_s;
    in.costCurrency = u"USD"_s;
    in.onDelete = [this] { ran.append(u"delete"_s); };
    auto *bar = new ProductFormAppBar(in);
    auto *quick = new ProductFormQuickEditActions([this] { ran.append(u"prices"_s); }, [this] { ran.append(u"image"_s); });
    // No action is given because this test reads the button's text and never clicks it.
    auto *submit = new ProductFormSubmitButton(false, true, {});
    host(column({bar, quick, submit}), 560, 360);
    save(u"product_form_app_bar_edit"_s);
    EXPECT_EQ(bar->titleLabel()->text(), u"تعديل المنتج"_s);
    ASSERT_NE(bar->nameLabel(), nullptr);
    ASSERT_NE(bar->deleteButton(), nullptr);
    EXPECT_EQ(bar->deleteButton()->toolTip(), u"حذف المنتج"_s);
    EXPECT_EQ(bar->saveButton()->text(), u"حفظ التغييرات"_s);
    // Compares the row's data, which holds the currency code, so the check does not depend on how
    // the row is worded.
    EXPECT_EQ(bar->currencySelector()->dropDown()->currentData().toString(), u"USD"_s);
    EXPECT_EQ(submit->text(), u"تحديث المنتج"_s);
    QTest::mouseClick(bar->deleteButton(), Qt::LeftButton);
    QTest::mouseClick(quick->editPricesButton(), Qt::LeftButton);
    QTest::mouseClick(quick->changeImageButton(), Qt::LeftButton);
    EXPECT_EQ(ran, (QStringList{u"delete"_s, u"prices"_s, u"image"_s}));
}

TEST_F(ProductFormAppBarTest, SavingShowsTheRingAndDisablesTheSubmitButton)
{
    ProductFormAppBar::Inputs in;
    in.editing = true;
    // Loading is set on top of editing, so the title side and the delete button stay as in editing
    // and only the save button gives way to the ring.
    in.loading = true;
    in.productName = u"شاي"_s;
    auto *bar = new ProductFormAppBar(in);
    auto *submit = new ProductFormSubmitButton(true, true, [this] { ran.append(u"submit"_s); });
    host(column({bar, submit}), 560, 200);
    save(u"product_form_app_bar_saving"_s);
    // The accessor returns null while saving, so code that uses the save button has to check it
    // first.
    EXPECT_EQ(bar->saveButton(), nullptr);
    ASSERT_NE(bar->progressRing(), nullptr);
    EXPECT_TRUE(bar->progressRing()->isVisible());
    ASSERT_NE(bar->deleteButton(), nullptr) << "nothing else changes";
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(submit->text(), u"جاري الحفظ..."_s);
    // The button has a working action, so an empty log shows that being disabled is what stops the
    // click. Qt does not deliver mouse presses to a disabled widget's handlers.
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_TRUE(ran.isEmpty());
}

} // namespace
} // namespace norvale::test
