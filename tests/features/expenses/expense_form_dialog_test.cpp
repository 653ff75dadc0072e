/*
 * Drives the expense form through its widgets and checks what ends up in the form's state, the
 * local expense records and the file store. A test opens the form on a shown host, fills it and
 * presses save, then reads the outcome from the form itself: a stored expense closes and deletes
 * it, while a refused one leaves it open with an error or a toast. A cash session has to be opened
 * first for an expense to be stored. Receipts go through the fixture's switchable store, which
 * counts uploads and can refuse them.
 */
#include "expense_screen_fixture.h"

#include "features/expenses/presentation/expense_form_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace norvale::test {
namespace {

class ExpenseFormDialogTest : public ExpenseScreenFixture {
protected:
    ExpenseFormDialog *openForm()
    {
        auto *host = show([](QWidget *parent) { return new QWidget(parent); });
        auto *dialog = new ExpenseFormDialog(container(), fileStore, shopId, host);
        // Closing must delete the dialog, not just hide it: the tests recognise a finished save by
        // the QPointer below turning null.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        drainEvents();
        form = dialog;
        return dialog;
    }

    void fill(const QString &description, const QString &amount)
    {
        form->descriptionField()->setText(description);
        form->amountField()->setText(amount);
    }

    // Presses save and waits until the save has run (or the form has closed).
    void save()
    {
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        // The pointer is tested before the state because a successful save deletes the form, and
        // reading its state after that would dereference null.
        waitFor([this] { return !form || !form->state().saving; });
        drainEvents();
    }

    // Becomes null by itself when the dialog is destroyed, so EXPECT_FALSE(form) means the form
    // has closed.
    QPointer<ExpenseFormDialog> form;
};

TEST_F(ExpenseFormDialogTest, TheFieldsRefuseAndAcceptAsTheirChecksSay)
{
    struct Case {
        QString description;
        QString amount;
        // The two error texts are empty where the field is expected to pass.
        QString descriptionError;
        QString amountError;
    };
    const QString ok = u"إيجار المحل"_s;
    // The first five rows vary the amount under a valid description, the rest vary the description
    // under a valid amount, so a row shows at most one error. The length limit is pinned from both
    // sides: 255 characters pass and 256 do not. A description of spaces alone counts as missing.
    const std::vector<Case> cases{
        {ok, u"12.345"_s, {}, u"السعر يجب أن يحتوي على رقمين عشريين فقط"_s},
        {ok, u"1000000000"_s, {}, u"السعر كبير جداً"_s},
        {ok, u"-3"_s, {}, u"السعر لا يمكن أن يكون سالباً"_s},
        {ok, u"abc"_s, {}, u"السعر يجب أن يكون رقماً صحيحاً"_s},
        {ok, u""_s, {}, u"يجب إدخال السعر"_s},
        {QString(255, u'ص'), u"12.5"_s, {}, {}},
        {QString(256, u'ص'), u"12.5"_s, u"الوصف طويل جداً"_s, {}},
        {u"كهرباء <الشهر>"_s, u"12.5"_s, u"الوصف يحتوي على أحرف غير مسموحة"_s, {}},
        {u"ماء $ شهري"_s, u"12.5"_s, u"الوصف يحتوي على أحرف غير مسموحة"_s, {}},
        {u"   "_s, u"12.5"_s, u"يجب إدخال الوصف"_s, {}},
    };
    openForm();
    // One form serves all the rows, so a save must also clear what the row before it left. The
    // 255-character row expects no error right after the empty amount has set one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount.toStdString() + " / " + std::to_string(c.description.size()));
        fill(c.description, c.amount);
        save();
        // Even a row with two valid fields must leave the form open, since the next row types into
        // the same one.
        ASSERT_TRUE(form);
        EXPECT_EQ(form->descriptionError(), c.descriptionError);
        EXPECT_EQ(form->amountError(), c.amountError);
    }
    // No open session: the valid ones reached the service, which refused them; nothing is stored.
    EXPECT_TRUE(storedExpenses().isEmpty());
}

TEST_F(ExpenseFormDialogTest, ZeroPassesTheFieldButTheSaveRefusesIt)
{
    // With a session open, the refusal below can come from the amount and not from a missing
    // session.
    openSession();
    openForm();
    fill(u"نقل"_s, u"0"_s);
    save();
    ASSERT_TRUE(form);
    // Zero counts as a number to the field's own check, so the field stays without an error and
    // the refusal shows up as a toast instead.
    EXPECT_TRUE(form->amountError().isEmpty());
    EXPECT_EQ(toastText(form), ExpenseFormDialog::kAmountNotPositive);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->state().saving);
    EXPECT_TRUE(storedExpenses().isEmpty());
}

TEST_F(ExpenseFormDialogTest, TheDescriptionIsStoredAsTypedAndDatedWhenTheFormOpened)
{
    openSession();
    // Read before the form opens and compared exactly below, so nothing may move the clock between
    // this line and the next.
    const Timestamp opened = clock.now();
    openForm();
    // Time passes while the user types; the expense keeps the moment the form opened.
    clock.advance(std::chrono::minutes(7));
    // The items carry the category's integer value as their data, so the lookup does not depend on
    // the label or the position. findData gives -1 for a missing category, which would clear the
    // selection.
    form->categoryField()->setCurrentIndex(form->categoryField()->findData(static_cast<int>(ExpenseCategory::rent)));
    form->recurringBox()->setChecked(true);
    fill(u"  إيجار كانون الأول  "_s, u"12.5"_s);
    save();
    EXPECT_FALSE(form);
    const QList<ExpenseRecord> stored = storedExpenses();
    ASSERT_EQ(stored.size(), 1);
    // The surrounding spaces survive: a blank description is refused, but one with text in it is
    // not trimmed on its way to the record.
    EXPECT_EQ(stored.first().description, u"  إيجار كانون الأول  "_s);
    EXPECT_EQ(stored.first().date, opened);
    EXPECT_EQ(stored.first().category, ExpenseCategory::rent);
    EXPECT_DOUBLE_EQ(stored.first().amountIqd, 12.5);
    EXPECT_TRUE(stored.first().isRecurring);
    EXPECT_FALSE(stored.first().attachmentUrl.has_value());
}

TEST_F(ExpenseFormDialogTest, APickedDayIsItsIraqMidnight)
{
    openSession();
    openForm();
    form->setPickedDate(QDate(2025, 11, 3));
    EXPECT_EQ(form->dateButton()->text(), u"التاريخ: 2025/11/03"_s);
    fill(u"صيانة"_s, u"5000"_s);
    save();
    const QList<ExpenseRecord> stored = storedExpenses();
    ASSERT_EQ(stored.size(), 1);
    // Iraq is three hours ahead of UTC, so midnight on 3 November there is 21:00 UTC on 2
    // November.
    EXPECT_EQ(stored.first().date.toDateTime(), QDateTime(QDate(2025, 11, 2), QTime(21, 0), Qt::UTC));
}

TEST_F(ExpenseFormDialogTest, TheCategoriesOfferEverythingButSupplierPaymentsStartingAtOther)
{
    openForm();
    EXPECT_EQ(form->categoryField()->currentText(), expenseCategoryLabel(ExpenseCategory::other));
    // findData returns -1 when no item carries the value, which here means supplier payments are
    // not on offer.
    EXPECT_EQ(form->categoryField()->findData(static_cast<int>(ExpenseCategory::inventory)), -1);
    EXPECT_EQ(form->categoryField()->count(), 10);
}

TEST_F(ExpenseFormDialogTest, AReceiptIsStoredUnderItsLowerCasedKindWithTheTypeItsBytesShow)
{
    openSession();
    openForm();
    // The name ends in upper-case PNG while the stored path is expected to end in .png, so the
    // extension must be lower-cased along the way.
    ASSERT_TRUE(form->setReceiptFile(pictureFile(u"receipt.PNG"_s, "PNG")));
    EXPECT_TRUE(form->removeReceiptButton()->isVisibleTo(form));
    fill(u"قرطاسية"_s, u"2500"_s);
    screenshot(*form, u"expense_form_with_receipt"_s);
    save();
    EXPECT_FALSE(form);
    const QList<ExpenseRecord> stored = storedExpenses();
    ASSERT_EQ(stored.size(), 1);
    ASSERT_TRUE(stored.first().attachmentUrl.has_value());
    // The stored address is a percent-encoded URL, so it is decoded before the path is searched
    // for. Cutting from the prefix up to the first question mark leaves the object path,
    // shops/<shop>/expense_receipts/<name>.png, which the store can be asked for directly.
    const QString address = QUrl::fromPercentEncoding(stored.first().attachmentUrl->toUtf8());
    const QString prefix = u"shops/"_s + shopId + u"/expense_receipts/"_s;
    ASSERT_TRUE(address.contains(prefix)) << address.toStdString();
    const QString objectPath = address.mid(address.indexOf(prefix)).section(u'?', 0, 0);
    EXPECT_TRUE(objectPath.endsWith(u".png"_s)) << objectPath.toStdString();
    const CloudFileMetadata meta = norvale::waitFor(fileStore.getMetadata(objectPath));
    EXPECT_EQ(meta.contentType, u"image/png"_s);
    const QByteArray bytes = norvale::waitFor(fileStore.getData(objectPath, 10'000'000));
    // Naming the format makes Qt decode the bytes as PNG, so a null image would mean the content
    // was damaged or replaced during the upload.
    EXPECT_FALSE(QImage::fromData(bytes, "PNG").isNull());
}

TEST_F(ExpenseFormDialogTest, AJpegNamedPngIsTypedByItsBytes)
{
    openSession();
    openForm();
    ASSERT_TRUE(form->setReceiptFile(pictureFile(u"scan.png"_s, "JPEG")));
    // Type and extension come from different sources: the type from the file's bytes, the
    // extension from its name. They may disagree, as here.
    EXPECT_EQ(form->state().receipt->contentType, u"image/jpeg"_s);
    EXPECT_EQ(form->state().receipt->extension, u"png"_s);
}

TEST_F(ExpenseFormDialogTest, FilesThatAreNotPicturesOfTheTakenKindsAreRefusedBeforeAnyUpload)
{
    openSession();
    openForm();
    // Name and content must both fit. notes.jpg has a good name over plain text, noextension holds
    // a real PNG without a usable name, and photo.bmp is a real picture of a kind that is not
    // taken.
    const QStringList refused{textFile(u"notes.jpg"_s), textFile(u"a.exe"_s), pictureFile(u"photo.bmp"_s, "BMP"),
                              pictureFile(u"noextension"_s, "PNG")};
    for (const QString &path : refused) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(form->setReceiptFile(path));
        EXPECT_EQ(form->formError(), u"نوع الصورة غير مدعوم"_s);
        EXPECT_FALSE(form->state().receipt.has_value());
        EXPECT_TRUE(form->addReceiptButton()->isVisibleTo(form));
    }
    fill(u"قرطاسية"_s, u"2500"_s);
    // The error left by the last refused file does not block the save; the expense is stored
    // without a receipt.
    save();
    EXPECT_EQ(fileStore.uploads, 0);
    ASSERT_EQ(storedExpenses().size(), 1);
    EXPECT_FALSE(storedExpenses().first().attachmentUrl.has_value());
}

TEST_F(ExpenseFormDialogTest, AFailedUploadKeepsTheInputAndRecordsNothingUntilRetriedOrRemoved)
{
    openSession();
    openForm();
    ASSERT_TRUE(form->setReceiptFile(pictureFile(u"bill.jpg"_s, "JPEG")));
    fill(u"فاتورة مولدة"_s, u"30000"_s);
    fileStore.failing = true;
    save();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->formError(), ExpenseFormDialog::kUploadFailed);
    EXPECT_EQ(form->descriptionField()->text(), u"فاتورة مولدة"_s);
    EXPECT_EQ(form->amountField()->text(), u"30000"_s);
    EXPECT_TRUE(form->state().receipt.has_value());
    // A failed upload must stop the save before the expense is recorded, or the record would exist
    // without its receipt and a retry would add a second one.
    EXPECT_TRUE(storedExpenses().isEmpty());
    screenshot(*form, u"expense_form_upload_failed"_s);

    // The retry uploads once and records once.
    fileStore.failing = false;
    save();
    EXPECT_FALSE(form);
    const QList<ExpenseRecord> stored = storedExpenses();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().attachmentUrl.has_value());
    // The store counts an attempt before it decides to refuse it, so the total is one refused
    // upload plus one that went through.
    EXPECT_EQ(fileStore.uploads, 2);
}

TEST_F(ExpenseFormDialogTest, RemovingThePictureAfterAFailedUploadSavesWithoutIt)
{
    openSession();
    openForm();
    ASSERT_TRUE(form->setReceiptFile(pictureFile(u"bill.webp"_s, "WEBP")));
    fill(u"فاتورة"_s, u"1000"_s);
    fileStore.failing = true;
    save();
    ASSERT_TRUE(form);
    QTest::mouseClick(form->removeReceiptButton(), Qt::LeftButton);
    EXPECT_TRUE(form->formError().isEmpty());
    // The store is still failing here, so this save can succeed only by not attempting an upload.
    save();
    EXPECT_FALSE(form);
    ASSERT_EQ(storedExpenses().size(), 1);
    EXPECT_FALSE(storedExpenses().first().attachmentUrl.has_value());
}

TEST_F(ExpenseFormDialogTest, ASecondPressWhileTheSaveRunsRecordsNothingMore)
{
    openSession();
    openForm();
    fill(u"وقود"_s, u"15000"_s);
    // Both presses land before the first save has had a turn of the event loop.
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(form->state().saving);
    // Called directly and not through the button, so the guard against a second save has to sit in
    // the submit step itself; a disabled button alone would not pass.
    form->_submitExpense();
    waitFor([this] { return !form; });
    EXPECT_EQ(storedExpenses().size(), 1);
}

TEST_F(ExpenseFormDialogTest, WithoutAnOpenSessionTheSaveFailsAndTheFormStays)
{
    // No session is opened on purpose. Both fields are valid, so the refusal comes from the save
    // and appears as the general failure toast.
    openForm();
    fill(u"وقود"_s, u"15000"_s);
    save();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(toastText(form), ExpenseFormDialog::kFailure);
    EXPECT_EQ(form->descriptionField()->text(), u"وقود"_s);
    EXPECT_TRUE(storedExpenses().isEmpty());
}

} // namespace
} // namespace norvale::test
