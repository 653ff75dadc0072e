/*
 * Drives a supplier search field and its create dialog with key and mouse events, over a
 * repository backed by local storage on an offline machine. Each test starts from the same three
 * stored suppliers, builds the field in a shown window, gives it focus or input, and then reads
 * back the rows, the text, the dialog and the recorded selection callbacks. Searches and saves run
 * as coroutines, so results are checked only after the machine has been run for a while. Searches
 * pass through a wrapper that can hold back chosen queries, which lets one test finish them out of
 * order.
 */
#include "shared/widgets/kit_test_theme.h"

#include "core/config/preferences_store.h"
#include "core/data/repo_test_fixture.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/features/access_sources.h"
#include "shared/widgets/app_toast.h"
#include "features/suppliers/presentation/create_supplier_dialog.h"
#include "features/suppliers/presentation/supplier_typeahead_field.h"
#include "shared/widgets/unified_text_field.h"
#include "support/drive.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>

namespace norvale::test {
namespace {

// The directory comes from a build-time macro and is created on demand, parents included; a
// directory that already exists is fine. Reusing a name overwrites the earlier picture.
QString screenshotPath(const QString &name)
{
    const QString dir = QString::fromUtf8(NORVALE_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

// The repository's answers, each after the delay named for its query (none: at once), so a
// slower earlier search can finish after a later one.
class DelayedDirectory final : public SupplierDirectory {
public:
    // The clock is held by reference, so it must outlive this object and any search still sleeping
    // on it.
    DelayedDirectory(std::shared_ptr<SupplierRepository> inner, Clock &clock) : m_inner(std::move(inner)), m_clock(clock) {}

    // The query and shop id are taken by value, so they live in the coroutine frame and stay valid
    // across the sleep.
    QCoro::Task<QList<Supplier>> searchSuppliers(QString query, QString shopId) const override
    {
        // The lookup matches the whole query exactly: a delay set for one letter does not slow a
        // longer text beginning with that letter.
        const auto delay = m_delays.find(query);
        if (delay != m_delays.end())
            co_await m_clock.sleep(delay->second);
        co_return co_await m_inner->searchSuppliers(query, shopId);
    }
    // Lookups and creation pass straight through, so a delay set for a query affects searching
    // alone.
    QCoro::Task<std::optional<Supplier>> getSupplierById(QString shopId, QString id) const override
    {
        co_return co_await m_inner->getSupplierById(shopId, id);
    }
    QCoro::Task<std::optional<Supplier>> getSupplier(QString shopId, QString id) const override
    {
        co_return co_await m_inner->getSupplier(shopId, id);
    }
    QCoro::Task<QString> ensureSupplierByKey(QString key, SupplierInput input) const override
    {
        co_return co_await m_inner->ensureSupplierByKey(key, input);
    }

    // Public so a test can fill it directly. It is read when a search starts, so an entry must be
    // in place before the text is typed.
    std::map<QString, std::chrono::milliseconds> m_delays;

private:
    std::shared_ptr<SupplierRepository> m_inner;
    Clock &m_clock;
};

// Owns everything a test needs, from storage up to the widget. Members are destroyed in reverse
// order of declaration, so the clock and cloud come first, the machine next, and the objects built
// on the machine after it.
class SupplierTypeaheadFieldTest : public ::testing::Test {
protected:
    static inline const QString kShop = QStringLiteral("owner1");

    static void SetUpTestSuite() { installKitTheme(); }

    void SetUp() override
    {
        machine = std::make_unique<Machine>(cloud, kShop);
        // Staying offline means a queue size of zero in the tests shows that nothing was queued,
        // rather than that a record was queued and already sent.
        machine->setOnline(false);
        preferences = std::make_shared<PreferencesStore>(machine->storeDir.filePath(u"preferences.ini"_s));
        ids = std::make_unique<UnifiedArabicIdGenerator>(preferences, machine->clock);
        repository = std::make_shared<SupplierRepository>(machine->database, *machine->local, *machine->sync, *ids,
                                                          RepositoryEnvironment{&machine->clock, &machine->connectivity});
        directory = std::make_shared<DelayedDirectory>(repository, machine->clock);
        // The order matters, because tests expect an unfiltered list to show s1, s2, s3. The first
        // and third names share their first word, so that word finds two suppliers, and the third
        // one's phone is the one matched when creating a duplicate.
        store(u"s1"_s, u"مخازن بغداد"_s, u"07701234567"_s);
        store(u"s2"_s, u"شركة الرافدين"_s, std::nullopt);
        store(u"s3"_s, u"مخازن البصرة"_s, u"07801112233"_s);
    }

    void TearDown() override
    {
        // The field is owned by the smart pointer but is also a child of the window. Deleting it
        // first detaches it from its parent; the window would otherwise delete it and the pointer
        // would then do so a second time.
        field.reset();
        window.reset();
    }

    // Writes to local storage directly instead of through the repository, so the starting
    // suppliers leave no queue records behind.
    void store(const QString &id, const QString &name, const std::optional<QString> &phone)
    {
        Supplier s;
        s.id = id;
        s.name = name;
        s.phoneNumber = phone;
        machine->local->saveSupplier(kShop, s.toMap());
    }

    // The label and the selection callback are always overwritten here, so a test can usefully
    // pass only other options, such as a preselected id. Delays and shop state that must hold from
    // the start are set before this call.
    void build(SupplierTypeaheadField::Options options = {})
    {
        options.labelText = u"اختر المورد"_s;
        options.onSupplierSelected = [this](const std::optional<SupplierResult> &r) { calls.push_back(r); };
        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(480, 420);
        auto *column = new QVBoxLayout(window.get());
        // The field gets a plain pointer to the fixture's shop source, which lets a test switch
        // shops while the field is alive.
        field = std::make_unique<SupplierTypeaheadField>(directory, &shop, options, window.get());
        column->addWidget(field.get());
        column->addStretch();
        window->show();
        // A line edit reports focus only inside the active window, so without this the wait in
        // focus() could time out.
        QApplication::setActiveWindow(window.get());
        settle();
    }

    // The assertion returns from this helper alone: if focus never arrives, the test is marked
    // failed but its body carries on.
    void focus()
    {
        field->lineEdit()->setFocus();
        ASSERT_TRUE(processEventsUntil([&] { return field->lineEdit()->hasFocus(); }));
        settle();
    }

    // Text goes in at the cursor and replaces any selection. Callers therefore select everything
    // first to replace the text, or simply call again to extend it.
    void type(const QString &text)
    {
        typeText(field->lineEdit(), text);
        settle();
    }

    // The condition never holds, so this runs for the full 200 ms, giving pending searches and
    // lookups time to finish. A search delayed for longer is still pending afterwards.
    void settle() { machine->runUntil([] { return false; }, std::chrono::milliseconds(200)); }

    // Leaves out the create row, so an empty result means no supplier matched even when creating
    // is offered.
    QStringList rowTitles() const
    {
        QStringList titles;
        for (SupplierPickerRow *row : field->rows())
            if (row != field->createRow())
                titles.append(row->title());
        return titles;
    }

    // Unlike rowTitles(), this also considers the create row. It returns null when no title
    // matches exactly.
    SupplierPickerRow *rowTitled(const QString &title) const
    {
        for (SupplierPickerRow *row : field->rows())
            if (row->title() == title)
                return row;
        return nullptr;
    }

    // Null both when the list is closed and when the open list has no such label.
    QLabel *emptyText() const
    {
        return field->floatingList() ? field->floatingList()->findChild<QLabel *>(u"supplierPickerEmpty"_s) : nullptr;
    }

    void shoot(QWidget *widget, const QString &name) { EXPECT_TRUE(widget->grab().save(screenshotPath(name))); }

    FakeClock clock;
    SharedCloud cloud{clock};
    std::unique_ptr<Machine> machine;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<UnifiedArabicIdGenerator> ids;
    std::shared_ptr<SupplierRepository> repository;
    std::shared_ptr<DelayedDirectory> directory;
    ManualShopSource shop{ShopState::of({kShop, kShop, {}})};
    std::unique_ptr<QWidget> window;
    std::unique_ptr<SupplierTypeaheadField> field;
    // Every selection callback in order: a value for a chosen supplier, an empty optional for a
    // dropped or cleared choice. Comparing its size shows that a step made no extra callback.
    std::vector<std::optional<SupplierResult>> calls;
};

TEST_F(SupplierTypeaheadFieldTest, TypingAfterAChoiceDropsItOnceAndTypingTheNameBackDoesNotRestoreIt)
{
    build();
    focus();
    ASSERT_TRUE(field->floatingList());
    EXPECT_EQ(rowTitles(), (QStringList{u"مخازن بغداد"_s, u"شركة الرافدين"_s, u"مخازن البصرة"_s}));
    EXPECT_FALSE(field->createRow()) << "no create row for an empty text";
    shoot(window.get(), u"supplier-picker-open.png"_s);

    QTest::mouseClick(rowTitled(u"مخازن بغداد"_s), Qt::LeftButton);
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (SupplierResult{u"s1"_s, u"مخازن بغداد"_s}));
    EXPECT_EQ(field->lineEdit()->text(), u"مخازن بغداد"_s);
    EXPECT_FALSE(field->floatingList());
    EXPECT_FALSE(field->lineEdit()->hasFocus());
    EXPECT_TRUE(field->clearButton()->isVisible());
    shoot(window.get(), u"supplier-picker-chosen.png"_s);

    focus();
    type(u"ي"_s);
    type(u"ي"_s);
    // One call for the click and one for the first letter; the second letter adds none because the
    // choice is already gone.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::nullopt);
    EXPECT_FALSE(field->selectedSupplier());

    field->lineEdit()->selectAll();
    type(u"مخازن بغداد"_s);
    EXPECT_EQ(calls.size(), 2u) << "typing the exact name back chooses nothing";
    EXPECT_FALSE(field->selectedSupplier());
    EXPECT_EQ(rowTitles(), QStringList{u"مخازن بغداد"_s});
}

TEST_F(SupplierTypeaheadFieldTest, ArrowKeysWalkTheRowsEnterPicksAndEscapeCloses)
{
    build();
    focus();
    QLineEdit *edit = field->lineEdit();
    EXPECT_EQ(field->currentRow(), nullptr) << "the keys start in the field";
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(field->currentRow(), nullptr) << "up from the field stays there";

    // A key and the title of the row expected to be current after pressing it.
    struct Move {
        Qt::Key key;
        QString current;
    };
    // Three presses of Down reach the last of the three rows, the fourth stays there instead of
    // wrapping round, and Up then lands on the second, which Enter picks below.
    const QList<Move> moves{
        {Qt::Key_Down, u"مخازن بغداد"_s},  {Qt::Key_Down, u"شركة الرافدين"_s}, {Qt::Key_Down, u"مخازن البصرة"_s},
        {Qt::Key_Down, u"مخازن البصرة"_s}, {Qt::Key_Up, u"شركة الرافدين"_s},
    };
    for (const Move &move : moves) {
        QTest::keyClick(edit, move.key);
        ASSERT_TRUE(field->currentRow());
        EXPECT_EQ(field->currentRow()->title(), move.current);
        int marked = 0;
        for (SupplierPickerRow *row : field->rows())
            marked += row->isCurrent() ? 1 : 0;
        EXPECT_EQ(marked, 1) << "one row is marked at a time";
    }
    EXPECT_TRUE(edit->hasFocus()) << "the typing stays in the field";
    shoot(window.get(), u"supplier-picker-keys.png"_s);

    QTest::keyClick(edit, Qt::Key_Return);
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (SupplierResult{u"s2"_s, u"شركة الرافدين"_s}));
    EXPECT_EQ(edit->text(), u"شركة الرافدين"_s);
    EXPECT_FALSE(field->floatingList());

    // Escape closes the list and chooses nothing; Down brings it back.
    focus();
    edit->selectAll();
    // Matches two suppliers but is no supplier's full name, so the list also offers a create row.
    // Replacing the chosen name makes the second callback.
    type(u"مخازن"_s);
    ASSERT_TRUE(field->floatingList());
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(field->floatingList());
    EXPECT_EQ(calls.size(), 2u) << "only the typing dropped the choice";
    // On a closed list Down only reopens it, with no row marked; it takes another press to reach
    // the first row.
    QTest::keyClick(edit, Qt::Key_Down);
    settle();
    ASSERT_TRUE(field->floatingList());
    EXPECT_EQ(field->currentRow(), nullptr);

    // The create row comes first under the keys; Enter on it opens the dialog with the text.
    QTest::keyClick(edit, Qt::Key_Down);
    ASSERT_EQ(field->currentRow(), field->createRow());
    // The keypad's Enter is a different key code from the Return used above, so both are covered.
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    ASSERT_TRUE(field->openDialog());
    EXPECT_EQ(field->openDialog()->nameField()->text(), u"مخازن"_s);
    field->openDialog()->reject();
    settle();
}

TEST_F(SupplierTypeaheadFieldTest, SpacesOnlyListEverySupplierWithoutACreateRow)
{
    build();
    focus();
    // Blank text counts as empty: it filters nothing and offers nothing to create.
    type(u"   "_s);
    EXPECT_FALSE(field->createRow());
    EXPECT_EQ(rowTitles(), (QStringList{u"مخازن بغداد"_s, u"شركة الرافدين"_s, u"مخازن البصرة"_s}));

    // A shop without suppliers says so.
    shop.setShopState(ShopState::of({u"empty-shop"_s, kShop, {}}));
    // One more space keeps the text blank but makes the field search again, now under the shop
    // that has no suppliers.
    type(u" "_s);
    EXPECT_TRUE(rowTitles().isEmpty());
    ASSERT_TRUE(emptyText());
    EXPECT_EQ(emptyText()->text(), u"ما في نتائج"_s);
    shoot(window.get(), u"supplier-picker-empty.png"_s);
}

TEST_F(SupplierTypeaheadFieldTest, TheCreateRowOpensTheDialogWithTheTextAndTheCreatedSupplierIsChosen)
{
    build();
    focus();
    // The outer spaces are there to be trimmed: both the row title and the dialog's name show the
    // text without them.
    type(u"  مخازن النور "_s);
    ASSERT_TRUE(field->createRow());
    EXPECT_EQ(field->createRow()->title(), u"إنشاء مورد جديد: \"مخازن النور\""_s);
    EXPECT_TRUE(rowTitles().isEmpty());
    shoot(window.get(), u"supplier-picker-create-row.png"_s);

    QTest::mouseClick(field->createRow(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(field->floatingList());
    CreateSupplierDialog *dialog = field->openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameField()->text(), u"مخازن النور"_s);
    dialog->phoneField()->setText(u" 0790 555 6677 "_s);
    ASSERT_TRUE(processEventsUntil([&] { return dialog->isVisible(); }));
    shoot(dialog, u"create-supplier-dialog.png"_s);

    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    // Saving finishes asynchronously, so this waits for the callback itself, for at most five
    // seconds.
    ASSERT_TRUE(machine->runUntil([&] { return calls.size() == 1; }, std::chrono::seconds(5)));
    ASSERT_TRUE(calls[0]);
    EXPECT_EQ(calls[0]->supplierName, u"مخازن النور"_s);
    EXPECT_EQ(field->lineEdit()->text(), u"مخازن النور"_s);
    ASSERT_TRUE(field->selectedSupplier());
    // Reads the supplier back from the repository to show it was really stored. The phone loses
    // its outer spaces but keeps the inner ones.
    const std::optional<Supplier> stored = drive(repository->getSupplier(kShop, calls[0]->supplierId), clock);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->phoneNumber, u"0790 555 6677"_s);
    shoot(window.get(), u"supplier-picker-created.png"_s);
}

TEST_F(SupplierTypeaheadFieldTest, CreatingWithAnExistingSuppliersPhoneChoosesThatSupplier)
{
    build();
    focus();
    type(u"اسم آخر"_s);
    QTest::mouseClick(field->createRow(), Qt::LeftButton);
    settle();
    CreateSupplierDialog *dialog = field->openDialog();
    ASSERT_TRUE(dialog);
    // The stored number is 07801112233. Without the country code here and the leading zero there,
    // both come down to 7801112233, so they count as the same phone.
    dialog->phoneField()->setText(u"+964 780 111 2233"_s);
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    ASSERT_TRUE(machine->runUntil([&] { return calls.size() == 1; }, std::chrono::seconds(5)));
    // The callback carries the stored supplier's name, not the one typed, and the empty queue
    // shows that no new supplier was recorded.
    EXPECT_EQ(calls[0], (SupplierResult{u"s3"_s, u"مخازن البصرة"_s}));
    EXPECT_EQ(machine->queue->size(), 0);
}

TEST_F(SupplierTypeaheadFieldTest, ABlankNameIsRefusedAndNothingIsSaved)
{
    build();
    // The dialog lives on the stack with the window as its parent. It is destroyed when the test
    // body ends, before TearDown() deletes the window, so the parent never tries to delete it.
    CreateSupplierDialog dialog(directory, kShop, u"   "_s, window.get());
    dialog.show();
    settle();
    QTest::mouseClick(dialog.createButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(dialog.nameField()->errorText(), u"اكتب اسم المورد"_s);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isSaving());
    EXPECT_FALSE(dialog.supplier());
    EXPECT_EQ(machine->queue->size(), 0);
    // An empty query lists the whole shop, so three results mean only the starting suppliers
    // exist.
    EXPECT_EQ(drive(repository->searchSuppliers(QString(), kShop), clock).size(), 3);
    shoot(&dialog, u"create-supplier-dialog-refused.png"_s);

    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.supplier());
}

TEST_F(SupplierTypeaheadFieldTest, AFailedCreationSaysSoAndKeepsTheDialogOpenWithItsInput)
{
    build();
    // The queue record can't be written: the creation fails whole.
    machine->local->store()->closeBox(u"sync_queue"_s);
    CreateSupplierDialog dialog(directory, kShop, u"مخازن الكوفة"_s, window.get());
    dialog.show();
    settle();
    dialog.notesField()->setText(u"يوصل الأحد"_s);
    QTest::mouseClick(dialog.createButton(), Qt::LeftButton);
    // The failure surfaces asynchronously, so the toast is awaited before the dialog's state is
    // checked.
    ASSERT_TRUE(machine->runUntil([&] { return AppToast::of(&dialog)->isShowing(); }, std::chrono::seconds(2)));
    EXPECT_EQ(AppToast::of(&dialog)->message(), u"صار خطأ — حاول مرة ثانية"_s);
    EXPECT_EQ(AppToast::of(&dialog)->kind(), ToastKind::error);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isSaving());
    EXPECT_TRUE(dialog.createButton()->isEnabled());
    EXPECT_EQ(dialog.nameField()->text(), u"مخازن الكوفة"_s);
    EXPECT_EQ(dialog.notesField()->text(), u"يوصل الأحد"_s);
    EXPECT_FALSE(dialog.supplier());
}

TEST_F(SupplierTypeaheadFieldTest, ASlowerEarlierSearchNeverReplacesALaterOnesResults)
{
    // Each type() call settles for 200 ms, so the longer text's results are in while this search
    // still has well over a second to sleep. The three-second run further down then carries it
    // past its end.
    directory->m_delays[u"م"_s] = std::chrono::milliseconds(2000);
    build();
    focus();
    type(u"م"_s);
    // Appended to the first letter, this makes a text that only the first supplier's name
    // contains; the third name has a different letter after the space.
    type(u"خازن ب"_s);
    EXPECT_EQ(rowTitles(), QStringList{u"مخازن بغداد"_s});
    // The first letter's search, which matches both stores, comes back last.
    machine->runUntil([] { return false; }, std::chrono::seconds(3));
    EXPECT_EQ(rowTitles(), QStringList{u"مخازن بغداد"_s})
        << "the earlier search's answer was dropped";
}

TEST_F(SupplierTypeaheadFieldTest, TheSelectedIdIsShownAtStartAndClearingCallsBackWithNone)
{
    SupplierTypeaheadField::Options options;
    options.selectedSupplierId = u"s2"_s;
    build(options);
    // The name is looked up from the id, and the settling at the end of build() gives that time to
    // finish.
    EXPECT_EQ(field->lineEdit()->text(), u"شركة الرافدين"_s);
    ASSERT_TRUE(field->clearButton()->isVisible());
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(field->lineEdit()->text(), QString());
    // A single call, made by the clear button, also proves that showing the preselected supplier
    // did not call back.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::nullopt);
}

TEST_F(SupplierTypeaheadFieldTest, CreatingWithoutAShopClosesTheListAndDoesNothingElse)
{
    // Set before build(), so the field never sees a usable shop.
    shop.setShopState(ShopState::loading());
    build();
    focus();
    type(u"مورد"_s);
    // The create row depends on the text alone, so it is offered even with no shop; clicking it
    // closes the list without opening a dialog.
    ASSERT_TRUE(field->createRow());
    EXPECT_TRUE(rowTitles().isEmpty()) << "no shop, no results";
    QTest::mouseClick(field->createRow(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(field->floatingList());
    EXPECT_FALSE(field->openDialog());
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace norvale::test
