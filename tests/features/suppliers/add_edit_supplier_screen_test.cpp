// The supplier form and the picker driven with QTest on the offscreen platform over the supplier
// repository on the embedded backend: the checks, the stored phone, the type, an edit that leaves
// the money alone, one save per press, one close, and the picker's list, search and new supplier.

#include "features/purchase_orders/purchase_till.h"

#include "features/suppliers/presentation/add_edit_supplier_screen.h"
#include "features/suppliers/presentation/select_supplier_screen.h"
#include "shared/theme/theme_controller.h"
#include "shared/widgets/unified_text_field.h"
#include "support/screen_walker.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

const QString kShop = u"owner1"_s;

// Common ground for the form and picker tests: a till with its own supplier repository, a
// replaceable current shop and a theme. Both screens get their services from here, and results are
// checked in the repository as well as on screen.
class SupplierScreensFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        till = std::make_unique<PurchaseTill>(cloud, kShop);
        // With the machine offline, a save has to finish without reaching the cloud.
        till->machine.setOnline(false);
    }
    // Runs while the derived fixture's screen still exists, so the theme lets go of the widget
    // before it is destroyed.
    void TearDown() override { theme.follow(nullptr); }
    AddEditSupplierScreen::Services services()
    {
        AddEditSupplierScreen::Services s;
        s.suppliers = till->suppliers;
        // The shop is looked up when the screen asks, not copied here, so resetting shopId changes
        // what the screen sees.
        s.currentShopId = [this] { return shopId; };
        return s;
    }
    // The condition is never true, so the machine runs until the 400 ms limit. That gives a late
    // write or an unwanted second save time to show itself.
    void settle() { till->machine.runUntil([] { return false; }, std::chrono::milliseconds(400)); }
    // Reads under kShop rather than shopId, so the store can be inspected even when the current
    // shop has been cleared.
    QList<Supplier> storedSuppliers() { return till->run(till->suppliers->getAllSuppliers(kShop)); }
    // The folder must be created first because saving an image does not create it. Faults found by
    // the walker are added as non-fatal failures, so one run reports them all.
    void shoot(QWidget *w, const QString &name)
    {
        const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR) + u"/suppliers"_s;
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(QDir(dir).filePath(name + u".png"_s)));
        for (const ScreenFault &fault : ScreenWalker().walk(w, name))
            ADD_FAILURE() << fault.describe().toStdString();
    }

    ThemeController theme;
    FakeClock clock;
    // The cloud is built on the clock and the till on the cloud, so these members must stay in
    // this order; destruction then runs from till back to clock.
    SharedCloud cloud{clock};
    std::unique_ptr<PurchaseTill> till;
    std::optional<QString> shopId = kShop;
};

class AddEditSupplierScreenTest : public SupplierScreensFixture {
protected:
    // Replaces the previous screen and its spies, so a test can call it in a loop and count
    // signals from zero. Without a supplier the form adds; with one it edits.
    AddEditSupplierScreen *open(std::optional<Supplier> supplier = std::nullopt, QSize size = {1280, 800})
    {
        screen = std::make_unique<AddEditSupplierScreen>(services(), std::move(supplier));
        screen->setLayoutDirection(Qt::RightToLeft);
        screen->resize(size);
        theme.follow(screen.get());
        screen->show();
        saved = std::make_unique<QSignalSpy>(screen.get(), &AddEditSupplierScreen::supplierSaved);
        closes = std::make_unique<QSignalSpy>(screen.get(), &AddEditSupplierScreen::closeRequested);
        return screen.get();
    }
    // A refused save leaves isSaving() false, so the wait ends at once and only settle() spends
    // time. After this returns, signals, messages and stored rows can be checked.
    void save()
    {
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        till->machine.runUntil([&] { return !screen->isSaving(); });
        settle();
    }
    // Takes the first argument of the first signal, so the spy must not be empty. The second
    // argument tells an edit (true) from an add (false).
    Supplier savedSupplier() { return saved->at(0).at(0).value<Supplier>(); }

    std::unique_ptr<AddEditSupplierScreen> screen;
    std::unique_ptr<QSignalSpy> saved;
    std::unique_ptr<QSignalSpy> closes;
};

TEST_F(AddEditSupplierScreenTest, StoresThePhoneCanonicalOrTrimmedAndRefusesSixDigits)
{
    // A mobile number loses its spaces and leading zero: "0770 123 4567" becomes 7701234567.
    // 0215551234 is only trimmed and keeps its zero, and an empty phone is allowed and stored as
    // empty text.
    const struct {
        const char *typed;
        std::optional<QString> stored;  // none: refused
    } rows[] = {
        {"0770 123 4567", u"7701234567"_s},
        {"  07801234567 ", u"7801234567"_s},
        {" 0215551234 ", u"0215551234"_s},
        {"", u""_s},
        {"123456", std::nullopt},
        {"abc", std::nullopt},
    };
    // The store is not emptied between rows, so this is the expected number of suppliers: four
    // after the accepted rows, and still four after both refusals. It also gives the accepted
    // suppliers different names.
    int stored = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.typed);
        open();
        screen->nameField()->setText(u"مورد "_s + QString::number(stored));
        screen->phoneField()->setText(QString::fromUtf8(row.typed));
        save();
        if (!row.stored) {
            EXPECT_EQ(screen->phoneField()->errorText(), u"رقم الهاتف غير صحيح"_s);
            EXPECT_EQ(saved->size(), 0);
            EXPECT_EQ(storedSuppliers().size(), stored);
            continue;
        }
        ++stored;
        ASSERT_EQ(saved->size(), 1);
        const QList<Supplier> all = storedSuppliers();
        ASSERT_EQ(all.size(), stored);
        const Supplier &added = savedSupplier();
        ASSERT_TRUE(added.id.has_value());
        // The new row is found by the id in the signal, so the test does not depend on the order
        // in which the repository lists suppliers.
        const auto it = std::find_if(all.begin(), all.end(), [&](const Supplier &s) { return s.id == added.id; });
        ASSERT_NE(it, all.end());
        EXPECT_EQ(it->phoneNumber, row.stored);
    }
}

TEST_F(AddEditSupplierScreenTest, ANameIsRequiredAndFreeOfMarkup)
{
    // Spaces alone count as no name, "$" is refused just like a tag, and 256 letters are already
    // too many.
    const struct {
        QString name;
        QString error;
    } rows[] = {
        {u"   "_s, u"يجب إدخال اسم المورد"_s},
        {u"مورد $ الخليج"_s, u"اسم المورد يحتوي على أحرف غير مسموحة"_s},
        {u"<b>مورد</b>"_s, u"اسم المورد يحتوي على أحرف غير مسموحة"_s},
        {QString(256, u'م'), u"اسم المورد طويل جداً"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.error.toStdString());
        open();
        screen->nameField()->setText(row.name);
        save();
        EXPECT_EQ(screen->nameField()->errorText(), row.error);
        EXPECT_EQ(saved->size(), 0);
    }
    EXPECT_TRUE(storedSuppliers().isEmpty());
}

TEST_F(AddEditSupplierScreenTest, ANameAloneStoresNothingElseAndTheTypeFollowsTheDropDown)
{
    open();
    screen->nameField()->setText(u"  مورد الرافدين  "_s);
    EXPECT_EQ(screen->typeBox()->currentText(), AddEditSupplierScreen::kNoType);
    save();
    ASSERT_EQ(saved->size(), 1);
    EXPECT_FALSE(saved->at(0).at(1).toBool()) << "an add";
    Supplier only = storedSuppliers().value(0);
    EXPECT_EQ(only.name, u"مورد الرافدين"_s);
    // An untouched phone is stored as empty text, while the other untouched fields are stored as
    // absent.
    EXPECT_EQ(only.phoneNumber, u""_s);
    EXPECT_EQ(only.contactPerson, std::nullopt);
    EXPECT_EQ(only.email, std::nullopt);
    EXPECT_EQ(only.address, std::nullopt);
    EXPECT_EQ(only.notes, std::nullopt);
    EXPECT_EQ(only.supplierType, std::nullopt);
    EXPECT_EQ(screen->lastMessage(), AddEditSupplierScreen::kAdded);

    // The stored record carries its id, so this save changes the same supplier instead of adding
    // another.
    open(only);
    screen->typeBox()->setCurrentIndex(screen->typeBox()->findText(u"مستورد"_s));
    save();
    // The drop-down shows an Arabic label but the store keeps the code "importer". Reopening the
    // form checks the way back from code to label.
    EXPECT_EQ(storedSuppliers().value(0).supplierType, u"importer"_s);
    open(storedSuppliers().value(0));
    EXPECT_EQ(screen->typeBox()->currentText(), u"مستورد"_s);
    screen->typeBox()->setCurrentIndex(0);
    save();
    EXPECT_EQ(storedSuppliers().value(0).supplierType, std::nullopt) << "\"غير محدد\" saves no type";
}

TEST_F(AddEditSupplierScreenTest, EditingThePhoneOfASupplierWhoOwesLeavesHisMoney)
{
    till->saveSupplier(u"S"_s, 500);
    Supplier owed = till->supplier(u"S"_s);
    owed.totalPaidInPrimaryCurrency = 0;
    // Read before the edit, this copy is both what the form opens with and what the money is
    // compared against afterwards.
    const Supplier before = till->supplier(u"S"_s);
    open(before);
    EXPECT_EQ(screen->saveButton()->text(), u"تحديث المورد"_s);
    screen->phoneField()->setText(u"0770 123 4567"_s);
    save();
    ASSERT_EQ(saved->size(), 1);
    EXPECT_TRUE(saved->at(0).at(1).toBool()) << "an edit";
    const Supplier after = till->supplier(u"S"_s);
    EXPECT_EQ(after.phoneNumber, u"7701234567"_s);
    // Only the phone was typed, so the debt of 500, both totals and the last payment date must
    // come through the save unchanged.
    EXPECT_DOUBLE_EQ(after.debtInPrimaryCurrency, 500);
    EXPECT_DOUBLE_EQ(after.totalDebtInPrimaryCurrency, before.totalDebtInPrimaryCurrency);
    EXPECT_DOUBLE_EQ(after.totalPaidInPrimaryCurrency, before.totalPaidInPrimaryCurrency);
    EXPECT_EQ(after.lastPaymentDate, before.lastPaymentDate);
    EXPECT_EQ(screen->lastMessage(), AddEditSupplierScreen::kUpdated);
}

TEST_F(AddEditSupplierScreenTest, ASecondPressAddsNothingAndTheScreenClosesOnce)
{
    open();
    screen->nameField()->setText(u"مورد واحد"_s);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // Called directly while the first save is still pending, since the event loop has not run
    // since the click. Neither this call nor goBack() may lead to a second supplier or an extra
    // close.
    screen->save();
    screen->goBack();
    till->machine.runUntil([&] { return !screen->isSaving(); });
    settle();
    EXPECT_EQ(storedSuppliers().size(), 1);
    EXPECT_EQ(saved->size(), 1);
    // The fixture still owns the screen after it asked to close, so late calls can reach it. They
    // must neither repeat the close request nor save again.
    screen->goBack();
    screen->save();
    EXPECT_EQ(closes->size(), 1);
    EXPECT_EQ(storedSuppliers().size(), 1);
}

TEST_F(AddEditSupplierScreenTest, WithoutAShopNothingIsSaved)
{
    shopId.reset();
    open();
    screen->nameField()->setText(u"مورد"_s);
    save();
    EXPECT_EQ(screen->lastMessage(), AddEditSupplierScreen::kNoShop);
    EXPECT_EQ(saved->size(), 0);
    // The form stays open after the refusal, with the message on it.
    EXPECT_EQ(closes->size(), 0);
}

TEST_F(AddEditSupplierScreenTest, ReadsInArabicUnclippedAndLegibleWideAndNarrow)
{
    for (const QSize size : {QSize(1280, 800), QSize(390, 800)}) {
        open(std::nullopt, size);
        // The width goes into the file name, so the narrow picture does not overwrite the wide
        // one.
        shoot(screen.get(), u"supplier_form_%1"_s.arg(size.width()));
    }
}

// Counterpart of the form fixture for the picker, with a helper that stores suppliers without
// going through the form.
class SelectSupplierScreenTest : public SupplierScreensFixture {
protected:
    SelectSupplierScreen *open(QSize size = {1280, 800})
    {
        picker = std::make_unique<SelectSupplierScreen>(services());
        picker->setLayoutDirection(Qt::RightToLeft);
        picker->resize(size);
        theme.follow(picker.get());
        picker->show();
        selected = std::make_unique<QSignalSpy>(picker.get(), &SelectSupplierScreen::supplierSelected);
        // Lets the list load before the test reads it, which is why suppliers are stored before
        // open() is called.
        settle();
        return picker.get();
    }
    void saveSupplier(const QString &id, const QString &name, std::optional<QString> phone)
    {
        Supplier s;
        s.id = id;
        s.name = name;
        s.phoneNumber = phone;
        // Writes the map straight to the local store, so the test picks the id and none of the
        // form's checks or phone changes apply.
        till->machine.local->saveSupplier(kShop, s.toMap());
    }
    QStringList names()
    {
        QStringList out;
        for (const Supplier &s : picker->shownSuppliers())
            out.append(s.name);
        return out;
    }

    std::unique_ptr<SelectSupplierScreen> picker;
    std::unique_ptr<QSignalSpy> selected;
};

TEST_F(SelectSupplierScreenTest, ListsTheShopsSuppliersAndSearchesByName)
{
    saveSupplier(u"a"_s, u"ABC Trading"_s, u"7701234567"_s);
    saveSupplier(u"b"_s, u"مورد الخليج"_s, std::nullopt);
    open();
    ASSERT_EQ(picker->list()->count(), 2);
    // Texts are collected first and searched afterwards, so the test does not fix the order of the
    // rows.
    QStringList texts;
    for (int i = 0; i < picker->list()->count(); ++i)
        texts.append(picker->list()->item(i)->text());
    EXPECT_TRUE(texts.contains(u"مورد الخليج\n"_s + SelectSupplierScreen::kNoPhone)) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts.contains(u"ABC Trading\n7701234567"_s));
    // Lower-case "abc" has to find "ABC Trading". The "x" typed next is appended, making the
    // search "abcx", which matches nothing.
    QTest::keyClicks(picker->searchField(), u"abc"_s);
    EXPECT_EQ(names(), QStringList{u"ABC Trading"_s});
    QTest::keyClicks(picker->searchField(), u"x"_s);
    EXPECT_EQ(picker->emptyText(), SelectSupplierScreen::kNoMatch);
    picker->searchField()->clear();
    EXPECT_EQ(names().size(), 2);

    const QRect row = picker->list()->visualItemRect(picker->list()->item(0));
    // visualItemRect() is in viewport coordinates and the viewport receives the mouse events, so
    // the click goes there and not to the list itself.
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(selected->size(), 1);
    EXPECT_EQ(selected->at(0).at(0).value<Supplier>().name, picker->shownSuppliers().at(0).name);
}

TEST_F(SelectSupplierScreenTest, WithoutAShopTheListIsEmpty)
{
    // Stored under kShop, so the empty list comes from the missing current shop and not from an
    // empty store.
    saveSupplier(u"a"_s, u"مورد"_s, std::nullopt);
    shopId.reset();
    open();
    EXPECT_EQ(picker->emptyText(), SelectSupplierScreen::kEmpty);
}

TEST_F(SelectSupplierScreenTest, ASupplierAddedFromThePickerIsPickedAtOnce)
{
    open();
    EXPECT_EQ(picker->emptyText(), SelectSupplierScreen::kEmpty);
    QTest::mouseClick(picker->addButton(), Qt::LeftButton);
    AddEditSupplierScreen *form = picker->form();
    // Stops the test here if the press opened no form, before the pointer is used.
    ASSERT_NE(form, nullptr);
    form->nameField()->setText(u"مورد جديد"_s);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // Waits for the selection itself, which has to follow the save with no further click in the
    // list.
    ASSERT_TRUE(till->machine.runUntil([&] { return selected->size() > 0; }));
    const Supplier picked = selected->at(0).at(0).value<Supplier>();
    EXPECT_EQ(picked.name, u"مورد جديد"_s);
    ASSERT_TRUE(picked.id.has_value());
    // Looking the id up in the till shows that the picked supplier is the stored record, not just
    // the typed name.
    EXPECT_EQ(till->supplier(*picked.id).name, u"مورد جديد"_s);
}

TEST_F(SelectSupplierScreenTest, ReadsInArabicUnclippedAndLegibleWideAndNarrow)
{
    // Saved once for both sizes: each pass builds a new picker, but the till keeps its data.
    saveSupplier(u"b"_s, u"مورد الخليج للتجارة"_s, std::nullopt);
    for (const QSize size : {QSize(1280, 800), QSize(390, 800)}) {
        open(size);
        shoot(picker.get(), u"supplier_picker_%1"_s.arg(size.width()));
    }
}

} // namespace
} // namespace norvale::test
