// The installment checkout dialog on the offscreen platform: which terms may be confirmed, the
// defaults and shortcuts, the live summary, and the terms each way of closing it answers.

#include "features/installments/presentation/installment_checkout_dialog.h"

#include "core/base/async.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

Client buyer()
{
    Client client(u"shop1"_s, u"أحمد علي"_s);
    client.id = u"c1"_s;
    return client;
}

// The dialog has no parent, so the returned pointer owns it. open() shows it without blocking,
// which lets the test go on to drive its widgets.
std::unique_ptr<InstallmentCheckoutDialog> dialogFor(double total, QStringList products = {u"ثلاجة"_s, u"غسالة"_s})
{
    auto dialog = std::make_unique<InstallmentCheckoutDialog>(buyer(), products, total);
    dialog->open();
    return dialog;
}

void typeDownPayment(InstallmentCheckoutDialog &dialog, const QString &text)
{
    // The field starts out with a suggested amount, which would otherwise stay in front of the
    // typed text.
    dialog.downPaymentField()->clear();
    QTest::keyClicks(dialog.downPaymentField(), text);
}

TEST(InstallmentCheckoutDialogTest, OnlyADownPaymentBelowTheTotalThatPassesThePriceCheckMayBeConfirmed)
{
    struct Row {
        const char *name;
        double total;
        QString downPayment;
        bool valid;
    };
    // With a total of 0 no amount can be below it, so even a blank field is refused. A blank
    // otherwise means no down payment, and 999.99 of 1000 shows that the limit itself is the first
    // refused value.
    const Row rows[] = {
        {"a total of 0", 0, u"0"_s, false},
        {"a total of 0, blank", 0, u""_s, false},
        {"equal to the total", 1000, u"1000"_s, false},
        {"above the total", 1000, u"1200"_s, false},
        {"three decimals", 1000, u"100.125"_s, false},
        {"two decimals", 1000, u"100.25"_s, true},
        {"a thousands separator", 5000, u"1,000"_s, false},
        {"negative", 1000, u"-5"_s, false},
        {"not a number", 1000, u"abc"_s, false},
        {"empty: the whole total spread", 1000, u""_s, true},
        {"blank: the whole total spread", 1000, u"   "_s, true},
        {"surrounded by blanks", 1000, u" 300 "_s, true},
        {"just below the total", 1000, u"999.99"_s, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new dialog, because a valid row closes its dialog and leaves chosen
        // terms behind.
        auto dialog = dialogFor(row.total);
        typeDownPayment(*dialog, row.downPayment);
        EXPECT_EQ(dialog->_isValid(), row.valid);
        EXPECT_EQ(dialog->confirmButton()->isEnabled(), row.valid);
        // The click is made for invalid rows too: the button is disabled then, so nothing is
        // chosen and the dialog stays open.
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->chosenConfig().has_value(), row.valid);
        EXPECT_EQ(dialog->isVisible(), !row.valid) << "only valid terms close it";
        if (!row.valid) {
            // Calling it directly goes around the disabled button and checks that the method tests
            // the terms itself.
            dialog->_confirm();
            EXPECT_FALSE(dialog->chosenConfig()) << "confirming invalid terms does nothing";
        }
    }
}

TEST(InstallmentCheckoutDialogTest, OnAThousandTheDefaultsAreTwoHundredNowAndThreeMonthsOnTheFirst)
{
    auto dialog = dialogFor(1000);
    EXPECT_EQ(dialog->downPaymentField()->text(), u"200"_s);
    EXPECT_EQ(dialog->totalText(), u"1,000 د.ع"_s);
    // The down payment is 20 % of 1000, which leaves 800; over three months that is 266.67 each,
    // shown as 267.
    EXPECT_EQ(dialog->summaryLines(), (QStringList{u"• الدفعة الأولى (مقدم الآن): 200 د.ع"_s,
                                                   u"• الباقي كدين (متبقي للتقسيط): 800 د.ع"_s,
                                                   u"• يدفع الزبون كل شهر: 267 د.ع"_s,
                                                   u"• عدد الأقساط: 3 أشهر (يوم 1 من كل شهر)"_s}));
    EXPECT_EQ(dialog->installmentsBox()->count(), 12);
    EXPECT_EQ(dialog->installmentsBox()->currentText(), u"3 قسط"_s);
    // The choice ends at 28, the last day that every month has.
    EXPECT_EQ(dialog->dayBox()->count(), 28);
    EXPECT_EQ(dialog->dayBox()->currentText(), u"اليوم 1 من كل شهر"_s);
    ASSERT_TRUE(dialog->productSection());

    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->chosenConfig());
    const InstallmentConfig config = *dialog->chosenConfig();
    EXPECT_EQ(config.downPayment, 200);
    EXPECT_EQ(config.numberOfInstallments, 3);
    EXPECT_EQ(config.dayOfMonth, 1);
    // The terms carry the exact quotient and only the summary shows whole dinars, since three
    // payments of 267 would come to 801 instead of 800.
    EXPECT_DOUBLE_EQ(config.installmentAmount, 800.0 / 3) << "unrounded";
    EXPECT_NE(config.installmentAmount, 267);
    // Notes that were never typed are absent from the terms, not an empty text.
    EXPECT_FALSE(config.notes);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST(InstallmentCheckoutDialogTest, ChipsAndDropDownsRefreshTheSummaryAndTheTerms)
{
    auto dialog = dialogFor(1234);
    EXPECT_EQ(dialog->downPaymentField()->text(), u"247"_s) << "20 % rounded to whole dinars";
    ASSERT_EQ(dialog->percentChips().size(), 4);
    const QStringList chipTexts{u"10%"_s, u"20%"_s, u"30%"_s, u"50%"_s};
    // The shares of 1234 are 123.4, 246.8, 370.2 and 617, each rounded to the nearest whole dinar.
    const QStringList fieldAfter{u"123"_s, u"247"_s, u"370"_s, u"617"_s};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dialog->percentChips()[i]->text(), chipTexts[i]);
        QTest::mouseClick(dialog->percentChips()[i], Qt::LeftButton);
        EXPECT_EQ(dialog->downPaymentField()->text(), fieldAfter[i]);
    }
    EXPECT_EQ(dialog->summaryLines()[0], u"• الدفعة الأولى (مقدم الآن): 617 د.ع"_s);

    dialog->installmentsBox()->setCurrentIndex(5);  // 6 installments
    dialog->dayBox()->setCurrentIndex(14);          // the 15th
    // After the last chip 617 remains to be paid, and 617 / 6 = 102.83 is shown as 103.
    EXPECT_EQ(dialog->summaryLines()[2], u"• يدفع الزبون كل شهر: 103 د.ع"_s);
    EXPECT_EQ(dialog->summaryLines()[3], u"• عدد الأقساط: 6 أشهر (يوم 15 من كل شهر)"_s);
    // Index -1 clears the selection of a combo box and still signals a change; the last valid
    // number of installments has to survive it.
    dialog->installmentsBox()->setCurrentIndex(-1);  // no value: ignored
    EXPECT_EQ(dialog->summaryLines()[3], u"• عدد الأقساط: 6 أشهر (يوم 15 من كل شهر)"_s);

    QTest::keyClicks(dialog->notesField(), u"  "_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->chosenConfig());
    EXPECT_EQ(dialog->chosenConfig()->numberOfInstallments, 6);
    EXPECT_EQ(dialog->chosenConfig()->dayOfMonth, 15);
    // Worked out from the rounded 617 in the field, again without rounding the result.
    EXPECT_DOUBLE_EQ(dialog->chosenConfig()->installmentAmount, (1234.0 - 617) / 6);
    EXPECT_EQ(dialog->chosenConfig()->notes, u"  "_s) << "blanks kept as typed";
}

TEST(InstallmentCheckoutDialogTest, BackTheCloseButtonAndShowAnswerAsTheyShould)
{
    for (int way = 0; way < 2; ++way) {
        auto dialog = dialogFor(1000);
        // The cast gives both branches the common type QWidget, as the two buttons are of
        // different classes.
        QTest::mouseClick(way == 0 ? static_cast<QWidget *>(dialog->backButton()) : dialog->closeButton(),
                          Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->chosenConfig());
    }
    EXPECT_EQ(dialogFor(1000)->closeButton()->toolTip(), u"إغلاق"_s);

    // Escape does not close it.
    auto kept = dialogFor(1000);
    // A plain QDialog is rejected by Escape, so staying visible depends on the dialog handling the
    // key itself.
    QTest::keyClick(kept.get(), Qt::Key_Escape);
    EXPECT_TRUE(kept->isVisible());

    // An empty product list shows no product section.
    EXPECT_FALSE(dialogFor(1000, {})->productSection());

    // Through show(): the terms once the cashier confirms.
    QWidget parent;
    parent.resize(900, 700);
    parent.show();
    // The outer optional is empty until show() has answered; the inner one is empty when the
    // dialog was closed without terms. This keeps "no answer yet" apart from "cancelled".
    std::optional<std::optional<InstallmentConfig>> answer;
    // The lambda captures nothing and takes what it needs as parameters, since those are kept in
    // the coroutine's frame while captures would vanish with the temporary lambda at the first
    // suspension. The frame holds only a reference to answer, which must therefore outlive the
    // coroutine.
    startDetached(
        [](QWidget *context, std::optional<std::optional<InstallmentConfig>> &out) -> QCoro::Task<void> {
            QStringList products;
            products.append(u"مكيف"_s);
            out = co_await InstallmentCheckoutDialog::show(context, buyer(), products, 600);
        }(&parent, answer),
        u"checkout dialog"_s);
    InstallmentCheckoutDialog *dialog = nullptr;
    // The dialog may appear only after some events have run, so it is looked for repeatedly; the
    // limit makes a missing dialog fail the test instead of hanging it.
    for (int i = 0; i < 100 && !dialog; ++i) {
        QApplication::processEvents();
        dialog = parent.findChild<InstallmentCheckoutDialog *>();
    }
    ASSERT_TRUE(dialog);
    typeDownPayment(*dialog, u"100"_s);
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    // The picture is taken before confirming, while the dialog is still open.
    EXPECT_TRUE(dialog->grab().save(dir + u"/installment-checkout.png"_s));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // The answer arrives once the waiting coroutine has resumed, which may need further events.
    // The dialog pointer is not used after the click, because show() may already have ended the
    // dialog's life.
    for (int i = 0; i < 100 && !answer; ++i)
        QApplication::processEvents();
    // Checks both layers: show() has answered, and the answer holds terms.
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->downPayment, 100);
    // Of 600 dinars 100 are paid now, and the other 500 are spread over the default three months.
    EXPECT_DOUBLE_EQ((*answer)->installmentAmount, 500.0 / 3);
}

} // namespace
} // namespace norvale::test
