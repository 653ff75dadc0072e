/*
 * Opens real dialogs over a shown right-to-left window, ends each with a click, a key or a call,
 * and checks what was visible, which result came back and which button was credited. The theme is
 * installed once for the suite, while the window is new for each test. A dialog opened with open()
 * does not block, so the tests drain the event queue after an action before they read its effect.
 */
#include "kit_test_theme.h"
#include "shared/widgets/kit_message_dialog.h"
#include "support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

namespace {

class KitMessageDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::installKitTheme(); }

    void SetUp() override
    {
        window.setLayoutDirection(Qt::RightToLeft);
        window.setGeometry(100, 60, 1366, 768);
        window.show();
        test::drainEvents();
    }

    // Outlives every dialog of a test: the dialogs are locals of the test body, so they are
    // destroyed and leave this parent before the window deletes its children.
    QWidget window;
};

} // namespace

TEST_F(KitMessageDialogTest, EachWayOfClosingGivesItsResultAndNamesTheButton)
{
    enum class Way { accept, reject, escape, close };
    const struct {
        Way way;
        int result;
        bool byButton;
    } cases[] = {
        {Way::accept, QDialog::Accepted, true},
        {Way::reject, QDialog::Rejected, true},
        {Way::escape, QDialog::Rejected, false},
        {Way::close, QDialog::Rejected, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.way));
        // Title and message are the same text here, which is the case where the message label must
        // stay hidden; text() still returns the message. A new box for each way keeps the result
        // and clicked button of one row out of the next.
        KitMessageDialog box(u"مسح السلة؟"_s, u"مسح السلة؟"_s, &window);
        box.setInformativeText(u"هل تريد حذف جميع المنتجات من السلة؟"_s);
        QPushButton *no = box.addButton(u"ارجع"_s, KitMessageDialog::Role::reject);
        QPushButton *yes = box.addButton(u"مسح الكل"_s, KitMessageDialog::Role::accept);
        box.open();
        test::drainEvents();
        ASSERT_TRUE(box.isVisible());
        EXPECT_EQ(box.buttonRole(yes), KitMessageDialog::Role::accept);
        EXPECT_EQ(box.buttonRole(no), KitMessageDialog::Role::reject);
        EXPECT_TRUE(box.informativeLabel()->isVisible());
        // The title is said once: by the frame's title row, with its close button.
        EXPECT_FALSE(box.textLabel()->isVisible());
        EXPECT_EQ(box.text(), u"مسح السلة؟"_s);
        ASSERT_EQ(box.visibleTitle(), box.titleLabel());
        EXPECT_TRUE(box.closeButton()->isVisible());
        switch (c.way) {
        case Way::accept: QTest::mouseClick(yes, Qt::LeftButton); break;
        case Way::reject: QTest::mouseClick(no, Qt::LeftButton); break;
        case Way::escape: QTest::keyClick(&box, Qt::Key_Escape); break;
        case Way::close: QTest::mouseClick(box.closeButton(), Qt::LeftButton); break;
        }
        test::drainEvents();
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result(), c.result);
        // Three of the four ways end in Rejected, so the result alone cannot tell the reject
        // button from a dismissal. Escape and the close button must therefore leave
        // clickedButton() null.
        QAbstractButton *expected = c.way == Way::accept ? yes : c.way == Way::reject ? no : nullptr;
        EXPECT_EQ(box.clickedButton(), expected);
        EXPECT_EQ(box.clickedButton() != nullptr, c.byButton);
    }
}

TEST_F(KitMessageDialogTest, AMessageUnderItsTitleShowsBoth)
{
    KitMessageDialog box(u"خطأ"_s, u"⚠️ ما انغلق الصندوق — جرب مرة ثانية"_s, &window);
    box.addButton(u"حسناً"_s, KitMessageDialog::Role::accept);
    box.open();
    test::drainEvents();
    EXPECT_TRUE(box.textLabel()->isVisible());
    EXPECT_FALSE(box.informativeLabel()->isVisible()) << "no empty paragraph";
    ASSERT_EQ(box.visibleTitle(), box.titleLabel());
    EXPECT_EQ(box.titleLabel()->text(), u"خطأ"_s);
}

TEST_F(KitMessageDialogTest, EnterPressesOnlyTheNamedDefaultButton)
{
    KitMessageDialog box(u"إلغاء الدفع؟"_s, u"إلغاء الدفع؟"_s, &window);
    QPushButton *stay = box.addButton(u"بقاء"_s, KitMessageDialog::Role::reject);
    QPushButton *leave = box.addButton(u"خروج"_s, KitMessageDialog::Role::accept);
    // Neither role makes its button the default by itself, so Enter has a target only once
    // setDefaultButton() names one.
    EXPECT_FALSE(stay->isDefault());
    EXPECT_FALSE(leave->isDefault());
    box.setDefaultButton(stay);
    box.open();
    test::drainEvents();
    QTest::keyClick(&box, Qt::Key_Return);
    test::drainEvents();
    EXPECT_EQ(box.result(), QDialog::Rejected);
    // A QDialog's result is 0 until it ends, the same value as Rejected, so it is this check that
    // shows Enter really pressed the button.
    EXPECT_EQ(box.clickedButton(), stay);
}

TEST_F(KitMessageDialogTest, AWaitNoticeStaysUntilItsOwnerEndsIt)
{
    KitMessageDialog wait(u"كشف حساب الزبون"_s, u"جاري تجهيز كشف الحساب…"_s, &window);
    wait.setBusy(true);
    wait.open();
    test::drainEvents();
    EXPECT_FALSE(wait.closeButton()->isVisible());
    QTest::keyClick(&wait, Qt::Key_Escape);
    wait.close();
    test::drainEvents();
    EXPECT_TRUE(wait.isVisible()) << "neither Escape nor closing ends the wait";
    // Escape and close() have just been ignored, so finish() is what ends the notice. It gives
    // Accepted, which sets it apart from a dismissal.
    wait.finish();
    test::drainEvents();
    EXPECT_FALSE(wait.isVisible());
    EXPECT_EQ(wait.result(), QDialog::Accepted);
}
