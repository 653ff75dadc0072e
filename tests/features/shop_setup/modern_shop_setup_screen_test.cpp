// The shop settings screen on one machine of an embedded cloud (documents, sign-in and files),
// with its local store, sync engine and picture uploads as the application assembles them.

#include "features/shop_setup/presentation/modern_shop_setup_screen.h"

#include "core/base/async.h"
#include "core/cloud/embedded/embedded_cloud.h"
#include "core/cloud/embedded/embedded_cloud_client.h"
#include "core/images/image_upload_processor.h"
#include "core/images/local_image_service.h"
#include "features/products/data/product_picture_records.h"
#include "core/images_ui/network_image_cache.h"
#include "core/network/connectivity_monitor.h"
#include "core/services/local_storage_service.h"
#include "core/storage/box_store.h"
#include "core/storage/secure_key_store.h"
#include "core/sync/sync_components.h"
#include "features/employees/data/employee_repository.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/data/shop_repository.h"
#include "features/shop_setup/presentation/qr_code_dialog.h"
#include "screen_shots.h"
#include "shop_application_fixture.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/app_toast.h"
#include "support/fake_url_opener.h"
#include "support/test_support.h"

// Results give their text as UTF-8.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// One owner's machine.
struct SetupPc {
    // Builds from the bottom up: cloud and account, local store, sync engine, pictures and
    // uploads, then the repositories on top. Each part takes references or pointers to earlier
    // ones, so the order matters. The controller and the screen are left to open(), which lets a
    // test seed the cloud first.
    SetupPc()
    {
        AppFonts::install();
        EmbeddedCloud::Options cloudOptions;
        // The cloud, the store, the pictures and the image cache each get a folder below dir, so
        // two machines share no files.
        cloudOptions.dataFolder = dir.filePath(u"cloud"_s);
        cloudOptions.clock = &clock;
        cloud = std::make_unique<EmbeddedCloud>(cloudOptions);
        client = cloud->createClient();
        // The uid serves as the shop's document id as well: seedShop(), stored() and cloudShop()
        // all look under it.
        uid = norvale::waitFor(client->auth().createUserWithEmailAndPassword(u"owner@shop.iq"_s, u"secret-123"_s)).user.uid;
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{dir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        // Finished before the sync components are built on the store.
        norvale::waitFor(local->initialize());
        sync = std::make_unique<SyncComponents>(*local, client->database(), client->auth(), connectivity, clock);
        LocalImageService::Options imageOptions;
        imageOptions.imageRoot = dir.filePath(u"kestrune"_s);
        imageOptions.clock = &clock;
        // The embedded cloud hands out its download addresses on this host, as the logo test sees
        // in the shop's logoUrl.
        imageOptions.storeHosts = {u"127.0.0.1"_s};
        images = std::make_unique<LocalImageService>(imageOptions);
        pictures = std::make_unique<ProductPictureRecords>(*local);
        uploads = std::make_unique<ImageUploadProcessor>(client->database(), client->fileStore(), *images, *local, *pictures,
                                                         clock);
        // Queued logo uploads are carried out by this handler, so the logo test depends on it when
        // it empties the queue.
        sync->writer().setUploadHandler(uploads.get());
        // As the application does once the shop is known: the engine sends this shop's records.
        sync->service().setSignedInShop(uid);
        NetworkImageCacheOptions cacheOptions;
        cacheOptions.diskCacheFolder = dir.filePath(u"image_cache"_s);
        networkImages = std::make_unique<NetworkImageCache>(cacheOptions);
        const RepositoryEnvironment environment{&clock, &connectivity};
        // Only the shop repository goes through the slow database. Employees, sync and uploads use
        // the client's own, so a delay set on it holds up shop reads without slowing the rest.
        slow = std::make_unique<SlowDatabase>(client->database(), clock);
        shops = std::make_shared<ShopRepository>(*slow, *local, sync->service(), &client->auth(), environment);
        employees =
            std::make_shared<EmployeeRepository>(client->database(), *local, sync->service(), &client->auth(), environment);
    }

    // The screen holds a plain pointer to the controller, so it has to go first. Both go before
    // the services they use.
    ~SetupPc()
    {
        screen.reset();
        controller.reset();
    }

    // Writes to the cloud only; the machine learns of the shop when open() loads it, so call this
    // before open(). The owner is set to this account whatever the caller passes.
    void seedShop(QVariantMap fields)
    {
        fields.insert(u"ownerId"_s, uid);
        // The default name is used only when the key is absent. A name given as empty stays empty.
        fields.insert(u"name"_s, fields.value(u"name"_s, u"متجر النور"_s));
        norvale::waitFor(cloud->trustedDatabase().set(CloudPath::fromSegments({u"shops"_s, uid}), fields));
    }

    // Waits for the controller before building the screen, and then for the screen's own loading,
    // so a test starts with a filled form, or with an empty one when no shop was seeded.
    void open()
    {
        controller = std::make_unique<ShopController>(
            ShopController::Services{shops, employees, &client->auth(), &clock, nullptr});
        runUntil([this] { return controller->state().status != ShopController::Status::loading; });
        ModernShopSetupScreen::Services services;
        services.shopController = controller.get();
        services.auth = &client->auth();
        services.shops = shops.get();
        services.sync = &sync->service();
        services.images = images.get();
        services.fileStore = &client->fileStore();
        services.networkImages = networkImages.get();
        services.urlOpener = &opener;
        services.clock = &clock;
        services.storeHost = u"norvale.app"_s;
        // Takes the place of the file dialog. duringPick runs while the choice is still open,
        // which lets a test act in the middle of a logo change. An unset picked is a dialog closed
        // without a choice.
        services.pickImage = [this](QWidget *) -> std::optional<QString> {
            ++picks;
            if (duringPick)
                duringPick();
            return picked;
        };
        screen = std::make_unique<ModernShopSetupScreen>(services);
        screen->resize(560, 900);
        // Needed for the checks on isVisible(), which is false for a child as long as its window
        // isn't shown.
        screen->show();
        runUntil([this] { return !screen->isLoading(); });
        settle();
    }

    // Handles events, tests the condition and only then moves the fake clock 50 ms. A delay of one
    // second is thus over after 20 rounds, and the 2000 rounds cover 100 seconds. No real time is
    // waited for, so work on another thread needs processEventsUntil() instead.
    bool runUntil(const std::function<bool()> &condition, int rounds = 2000)
    {
        for (int i = 0; i < rounds; ++i) {
            drainEvents();
            if (condition())
                return true;
            clock.advance(std::chrono::milliseconds(50));
        }
        // The last round moved the clock after its test, so the condition gets one more look.
        return condition();
    }
    // Lets pending work run while the time stands still: a delay set on the slow database isn't
    // over after this.
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            drainEvents();
            clock.advance(std::chrono::milliseconds(0));
        }
    }
    // The client and the monitor are separate: one decides whether the cloud can be reached, the
    // other what the application believes. They are switched together so that they agree.
    void setOnline(bool online)
    {
        client->setOffline(!online);
        connectivity.setOnline(online);
        settle();
    }
    // Online, until the queue is empty.
    void syncAll()
    {
        setOnline(true);
        // An empty queue isn't enough, as the engine may still be busy with its last round.
        EXPECT_TRUE(runUntil([this] { return sync->queue().list().records.isEmpty() && !sync->service().isSyncing(); }))
            << "the queue never emptied";
    }

    // The default type fits push buttons and tool buttons alike. A name that exists on a widget of
    // another type counts as not found; that is reported here and null is returned.
    template<typename T = QAbstractButton>
    T *find(const QString &name) const
    {
        T *found = screen->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Settles afterwards, so a test can read the result in its next line, unless the work needs
    // time or a worker thread.
    void click(const QString &name)
    {
        QTest::mouseClick(find(name), Qt::LeftButton);
        settle();
    }
    // The description is a multi-line widget with its own accessor. On a line edit, setText()
    // emits textChanged but not textEdited, so the screen sees a change of text and no typing.
    void setField(const QString &field, const QString &text)
    {
        if (field == u"description"_s)
            screen->descriptionField()->setPlainText(text);
        else
            screen->field(field)->setText(text);
    }
    // Empty means that no message is showing, which is how tests check that something happened
    // silently.
    QString toast() const
    {
        AppToast *t = AppToast::of(screen.get());
        return t && t->isShowing() ? t->message() : QString();
    }
    // Keeps the order in which the queue lists its records.
    QList<SyncTransaction> queued(SyncOperation op) const
    {
        QList<SyncTransaction> found;
        for (const SyncTransaction &t : sync->queue().list().records)
            if (t.operation == op)
                found.append(t);
        return found;
    }
    // Needs a local copy of the shop. Where there may be none, ask the store's getShop() instead.
    Shop stored() const { return Shop::fromMap(*local->getShop(uid), uid); }
    // Asks the cloud itself and not this machine's client, so it shows what has really arrived
    // there.
    std::optional<QVariantMap> cloudShop() const
    {
        return norvale::waitFor(cloud->trustedDatabase().get(CloudPath::fromSegments({u"shops"_s, uid}))).data();
    }
    // The suffix of the name decides the file format, so "logo.png" gives a PNG.
    QString picture(const QString &name, int width = 900, int height = 600)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(0x21, 0x96, 0xF3));
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Declared first and so destroyed last, after the parts that keep files in it. The clock
    // follows for the same reason: the services hold its address.
    TempDir dir;
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    std::unique_ptr<EmbeddedCloud> cloud;
    std::unique_ptr<EmbeddedCloudClient> client;
    QString uid;
    std::unique_ptr<LocalStorageService> local;
    FakeConnectivityMonitor connectivity;
    std::unique_ptr<SyncComponents> sync;
    std::unique_ptr<LocalImageService> images;
    std::unique_ptr<ProductPictureRecords> pictures;
    std::unique_ptr<ImageUploadProcessor> uploads;
    std::unique_ptr<NetworkImageCache> networkImages;
    std::unique_ptr<SlowDatabase> slow;  // the shop repository's cloud
    std::shared_ptr<ShopRepository> shops;
    std::shared_ptr<EmployeeRepository> employees;
    std::unique_ptr<ShopController> controller;
    FakeUrlOpener opener;
    // The path the next pick returns; unset, the pick is cancelled.
    std::optional<QString> picked;
    std::function<void()> duringPick;
    // Counts how often the picker was opened, also when nothing was chosen.
    int picks = 0;
    std::unique_ptr<ModernShopSetupScreen> screen;
};

// Has more than the fields the form test reads back: rates, switches and the tiktok name are there
// so the save test can tell whether they survive. The gold switch starts as false, so a later true
// can only come from a change.
const QVariantMap kFullShop{
    {u"name"_s, u"متجر النور"_s},        {u"businessType"_s, u"mobileShop"_s}, {u"address"_s, u"بغداد، الكرادة"_s},
    {u"description"_s, u"هواتف وإكسسوارات"_s}, {u"phone1"_s, u"07701234567"_s},    {u"phone2"_s, u"07801234567"_s},
    {u"email"_s, u"nour@shop.iq"_s},       {u"whatsapp"_s, u"9647701234567"_s}, {u"facebook"_s, u"nour.mobile"_s},
    {u"instagram"_s, u"nour_mobile"_s},    {u"website"_s, u"https://nour.iq"_s}, {u"websiteSlug"_s, u"nour-mobile"_s},
    {u"tiktok"_s, u"nour.tt"_s},            {u"taxRate"_s, 5.0},                 {u"exchangeRate"_s, 1310.0},
    {u"shopFeatures"_s, QVariantMap{{u"installments"_s, true}, {u"gold"_s, false}}},
};

TEST(ModernShopSetupScreenTest, FillsTheFieldsFromTheShopAndShowsItsShareSection)
{
    SetupPc pc;
    pc.seedShop(kFullShop);
    pc.open();
    ModernShopSetupScreen &s = *pc.screen;
    ASSERT_TRUE(s.loadedShop().has_value());
    const QList<std::pair<QString, QString>> expected{
        {u"name"_s, u"متجر النور"_s},          {u"address"_s, u"بغداد، الكرادة"_s}, {u"phone1"_s, u"07701234567"_s},
        {u"phone2"_s, u"07801234567"_s},       {u"email"_s, u"nour@shop.iq"_s},       {u"whatsapp"_s, u"9647701234567"_s},
        {u"facebook"_s, u"nour.mobile"_s},     {u"instagram"_s, u"nour_mobile"_s},    {u"website"_s, u"https://nour.iq"_s},
        {u"websiteSlug"_s, u"nour-mobile"_s}};
    for (const auto &[field, text] : expected)
        EXPECT_EQ(s.field(field)->text(), text) << field.toStdString();
    EXPECT_EQ(s.descriptionField()->toPlainText(), u"هواتف وإكسسوارات");
    EXPECT_EQ(s.businessType(), BusinessType::mobileShop);
    EXPECT_EQ(s.businessTypeBox()->currentText(), businessTypeArabicName(BusinessType::mobileShop));
    // The count and the first entry hold the list of business types to a fixed order.
    EXPECT_EQ(s.businessTypeBox()->count(), 18);
    EXPECT_EQ(s.businessTypeBox()->itemText(0), businessTypeArabicName(BusinessType::autoSpare));
    EXPECT_TRUE(pc.find<QWidget>(u"shareSection"_s)->isVisible());
    EXPECT_EQ(s.storeLink(), u"https://norvale.app/shop/nour-mobile");
    EXPECT_EQ(pc.find<QLabel>(u"slugPreviewText"_s)->text(), u"🌐 الرابط: norvale.app/shop/nour-mobile");
    QStringList titles;
    // The titles come in the order of the widget tree, so the comparison covers the order of the
    // sections too.
    for (QLabel *title : s.findChildren<QLabel *>(u"sectionTitle"_s))
        titles.append(title->text());
    EXPECT_EQ(titles, (QStringList{u"المعلومات الأساسية"_s, u"معلومات الاتصال"_s, u"التواصل الاجتماعي"_s}));

    // The whole form in one picture.
    QWidget *content = pc.find<QScrollArea>(u"shopSetupForm"_s)->widget();
    // The scroll area would show only a part of the form. The window is made as high as the
    // content wants to be, plus 80 pixels for what lies around it.
    s.resize(560, content->sizeHint().height() + 80);
    pc.settle();
    saveScreenshot(s, u"shop_settings"_s);
}

// Neither the controller nor the repository finds a shop: an empty form on which save and the
// logo do nothing.
TEST(ModernShopSetupScreenTest, WithoutAShopTheFormIsEmptyAndInert)
{
    SetupPc pc;
    pc.open();
    EXPECT_FALSE(pc.screen->loadedShop().has_value());
    EXPECT_EQ(pc.screen->field(u"name"_s)->text(), QString());
    EXPECT_FALSE(pc.find<QWidget>(u"shareSection"_s)->isVisible());
    // A valid name is entered on purpose, so that it is the absence of a shop that stops the save
    // and not the name rule.
    pc.setField(u"name"_s, u"متجر"_s);
    pc.click(u"saveButton"_s);
    // A picture is ready to be picked, so a count of zero below means that the picker was never
    // opened.
    pc.picked = pc.picture(u"logo.png"_s);
    pc.click(u"changeLogo"_s);
    EXPECT_EQ(pc.picks, 0) << "no picker without a shop";
    EXPECT_TRUE(pc.sync->queue().list().records.isEmpty());
    EXPECT_FALSE(pc.local->getShop(pc.uid).has_value());
}

TEST(ModernShopSetupScreenTest, NameAndSlugRulesStopTheSave)
{
    SetupPc pc;
    pc.seedShop({{u"name"_s, u"متجر النور"_s}});
    pc.open();
    struct Case {
        QString name;
        QString slug;
        QString nameError;  // empty: none
        QString slugError;
    };
    const QString tooShort = u"يجب أن يكون 3 أحرف على الأقل"_s;
    const QString characters = u"استخدم أحرف صغيرة وأرقام وشرطات فقط"_s;
    // A name of blanks counts as missing, while an empty slug is allowed and gives no error. "ab"
    // is one short of the three characters needed. "my-shop " shows that a blank at the end is
    // refused and not quietly cut off.
    const QList<Case> refused{
        {u"   "_s, {}, u"مطلوب"_s, {}},
        {u"متجر"_s, u"ab"_s, {}, tooShort},
        {u"متجر"_s, u"My-Shop"_s, {}, characters},
        {u"متجر"_s, u"my shop"_s, {}, characters},
        {u"متجر"_s, u"my-shop "_s, {}, characters},
        {u"متجر"_s, u"متجري"_s, {}, characters},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(QString(c.name + u'|' + c.slug).toStdString());
        pc.setField(u"name"_s, c.name);
        pc.setField(u"websiteSlug"_s, c.slug);
        pc.click(u"saveButton"_s);
        QLabel *nameError = pc.find<QLabel>(u"nameError"_s);
        QLabel *slugError = pc.find<QLabel>(u"websiteSlugError"_s);
        // Only a visible label counts, as a hidden one may still hold an older text. The rows
        // share one screen, so this also shows that the name error of the first row goes away in
        // the second.
        EXPECT_EQ(nameError->isVisible() ? nameError->text() : QString(), c.nameError);
        EXPECT_EQ(slugError->isVisible() ? slugError->text() : QString(), c.slugError);
        EXPECT_TRUE(pc.sync->queue().list().records.isEmpty()) << "nothing is written";
        if (c.nameError == u"مطلوب")
            saveScreenshot(*pc.screen, u"shop_settings_name_required"_s);
    }
    EXPECT_EQ(pc.stored().name, u"متجر النور");
    // These pass: no slug at all, digits and hyphens, and exactly three characters. The rule is
    // asked directly, without saving.
    for (const QString &slug : {QString(), u"my-shop-2"_s, u"abc"_s}) {
        SCOPED_TRACE(slug.toStdString());
        EXPECT_FALSE(ModernShopSetupScreen::slugFieldError(slug).has_value());
    }
}

// The owner's edits alone are applied to the shop as stored when saving: switches, rates and a
// field another machine changed meanwhile are kept, and only the edited keys are queued. An
// emptied field clears the stored value, in the cloud too.
TEST(ModernShopSetupScreenTest, SaveAppliesOnlyTheEditsToTheShopAsStoredNow)
{
    SetupPc pc;
    pc.seedShop(kFullShop);
    pc.open();
    // Offline, the update stays in the queue, where its keys can be read before anything is sent.
    pc.setOnline(false);
    // Meanwhile the cloud's newer copy reached the local store: a rate, a switch and a phone.
    Shop meanwhile = pc.stored();
    meanwhile.exchangeRate = 1450;
    meanwhile.shopFeatures.insert(u"gold"_s, true);
    meanwhile.phone2 = u"07901111111"_s;
    // Goes straight into the store, past the open screen, whose form still holds the old phone2.
    pc.local->saveShop(pc.uid, meanwhile.toMap());

    // The blanks around the name must be gone in the saved shop, and an address of blanks only
    // counts as emptied.
    pc.setField(u"name"_s, u"  متجر النور الجديد  "_s);
    pc.setField(u"address"_s, u"   "_s);
    pc.setField(u"description"_s, QString());
    pc.screen->businessTypeBox()->setCurrentIndex(static_cast<int>(allBusinessTypes().indexOf(BusinessType::retail)));
    // setCurrentIndex() doesn't emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    Q_EMIT pc.screen->businessTypeBox()->activated(pc.screen->businessTypeBox()->currentIndex());
    pc.click(u"saveButton"_s);
    EXPECT_EQ(pc.toast(), u"✅ انحفظت التغييرات");

    const Shop saved = pc.stored();
    EXPECT_EQ(saved.name, u"متجر النور الجديد");
    EXPECT_EQ(saved.address, std::nullopt) << "an emptied field is cleared";
    EXPECT_EQ(saved.description, std::nullopt);
    EXPECT_EQ(saved.businessType, BusinessType::retail);
    EXPECT_EQ(saved.exchangeRate, 1450) << "a rate changed meanwhile is kept";
    EXPECT_TRUE(saved.shopFeatures.value(u"gold"_s)) << "a switch changed meanwhile is kept";
    EXPECT_EQ(saved.phone2, u"07901111111") << "a field the owner didn't touch keeps its newer value";
    EXPECT_EQ(saved.tiktok, u"nour.tt");
    EXPECT_EQ(pc.screen->field(u"phone2"_s)->text(), u"07901111111") << "the form shows what was saved";

    const QList<SyncTransaction> updates = pc.queued(SyncOperation::update);
    ASSERT_EQ(updates.size(), 1);
    QStringList keys = updates[0].data.keys();
    // The time stamp is no edit of the owner's, so it is left out of the comparison.
    keys.removeAll(u"updatedAt"_s);
    keys.sort();
    EXPECT_EQ(keys, (QStringList{u"address"_s, u"businessType"_s, u"description"_s, u"name"_s}));

    pc.syncAll();
    // The two copies now differ on purpose: the local shop has the rate 1450 and the cloud still
    // 1310, because only the four edited keys were sent.
    const QVariantMap cloud = pc.cloudShop().value_or(QVariantMap());
    EXPECT_EQ(cloud.value(u"name"_s).toString(), u"متجر النور الجديد");
    // Holds for a key that is gone and for one stored as null.
    EXPECT_TRUE(cloud.value(u"address"_s).isNull()) << "cleared in the cloud too";
    EXPECT_EQ(cloud.value(u"phone2"_s).toString(), u"07801234567") << "this save never sent the phone";
    EXPECT_EQ(cloud.value(u"exchangeRate"_s).toDouble(), 1310.0) << "nor the rate";
}

TEST(ModernShopSetupScreenTest, ASecondSavePressWhileTheFirstRunsDoesNothing)
{
    SetupPc pc;
    pc.seedShop(kFullShop);
    pc.open();
    // Without a local copy the save reads the cloud first, which takes its time here, so the save
    // is still running when pressed again.
    pc.setOnline(false);
    pc.slow->delay = std::chrono::seconds(1);
    // Removed directly from the box, so that the removal itself queues nothing and the one update
    // counted below is the save's.
    pc.local->store()->openedBox(u"shops"_s)->remove(pc.uid);
    pc.setField(u"name"_s, u"متجر آخر"_s);
    QAbstractButton *save = pc.find(u"saveButton"_s);
    // Pressed without click(), so the state is read right after the press, while the save is under
    // way.
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(pc.screen->isSaving());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->text(), u"جاري الحفظ...");
    // A disabled button ignores the mouse. Emitting its signal goes past that and reaches the
    // screen's own handling of a second save.
    Q_EMIT save->clicked();
    ASSERT_TRUE(pc.runUntil([&] { return !pc.screen->isSaving(); }));
    EXPECT_EQ(pc.queued(SyncOperation::update).size(), 1);
    EXPECT_EQ(pc.stored().name, u"متجر آخر");
}

TEST(ModernShopSetupScreenTest, AShopWithoutASlugGetsItsShareSectionOnceOneIsSaved)
{
    SetupPc pc;
    // Seeded without a slug, so there is neither a link to share nor a preview of one.
    pc.seedShop({{u"name"_s, u"متجر النور"_s}});
    pc.open();
    EXPECT_FALSE(pc.find<QWidget>(u"shareSection"_s)->isVisible());
    EXPECT_FALSE(pc.find<QWidget>(u"slugPreview"_s)->isVisible());
    pc.setField(u"websiteSlug"_s, u"al-noor"_s);
    EXPECT_FALSE(pc.find<QWidget>(u"shareSection"_s)->isVisible()) << "typing alone shares nothing";
    pc.click(u"saveButton"_s);
    // The same screen shows the section after the save; it isn't opened again.
    EXPECT_TRUE(pc.find<QWidget>(u"shareSection"_s)->isVisible());
    EXPECT_EQ(pc.find<QLabel>(u"shareLink"_s)->text(), u"https://norvale.app/shop/al-noor");

    // A slug typed and not saved changes nothing that is shared.
    pc.setField(u"websiteSlug"_s, u"other-name"_s);
    pc.click(u"whatsAppChip"_s);
    ASSERT_EQ(pc.opener.opened.size(), 1);
    // The link travels inside a query, so its slashes appear as %2F. The ending al-noor shows that
    // the saved slug was shared and not the typed other-name.
    EXPECT_TRUE(pc.opener.opened[0].toString(QUrl::FullyEncoded).endsWith(u"%2Fshop%2Fal-noor"_s));
}

// The shared addresses carry the link encoded as a URI component, byte for byte as a browser's
// encodeURIComponent gives it.
TEST(ModernShopSetupScreenTest, ShareLinksAreEncodedAsUriComponents)
{
    SetupPc pc;
    pc.seedShop({{u"name"_s, u"متجر النور"_s}, {u"websiteSlug"_s, u"my-shop-2"_s}});
    pc.open();
    pc.click(u"whatsAppChip"_s);
    pc.click(u"facebookChip"_s);
    ASSERT_EQ(pc.opener.opened.size(), 2);
    // Blanks must be %20 and not a plus sign, and the colon and slashes of the link are encoded as
    // well. The bytes %EF%B8%8F are the variation selector U+FE0F, which is easily lost when the
    // text is edited.
    EXPECT_EQ(pc.opener.opened[0].toString(QUrl::FullyEncoded),
              u"https://wa.me/?text=%F0%9F%9B%8D%EF%B8%8F%20%D8%B2%D9%88%D8%B1%20%D9%85%D8%AA%D8%AC%D8%B1%D9%8A%3A%20"
              "https%3A%2F%2Fnorvale.app%2Fshop%2Fmy-shop-2"_s);
    EXPECT_EQ(pc.opener.opened[1].toString(QUrl::FullyEncoded),
              u"https://www.facebook.com/sharer/sharer.php?u=https%3A%2F%2Fnorvale.app%2Fshop%2Fmy-shop-2"_s);
    // Decoding gives the readable message back, so the check covers the words as well as the
    // bytes.
    const QString whatsAppText = QUrlQuery(pc.opener.opened[0]).queryItemValue(u"text"_s, QUrl::FullyDecoded);
    EXPECT_EQ(whatsAppText, u"🛍️ زور متجري: https://norvale.app/shop/my-shop-2");
    EXPECT_TRUE(whatsAppText.contains(QChar(0xFE0F))) << "the emoji keeps its variation selector";

    // An address the system declines or can't take: silently nothing.
    for (FakeUrlOpener::Answer answer : {FakeUrlOpener::Answer::no, FakeUrlOpener::Answer::fail}) {
        // Clears an earlier message first, so an empty toast after the click belongs to this
        // click.
        AppToast::of(pc.screen.get())->dismiss();
        pc.opener.answer = answer;
        pc.click(u"facebookChip"_s);
        EXPECT_EQ(pc.toast(), QString());
    }

    // The opener is still set to fail here; copying goes to the clipboard and doesn't need it.
    pc.click(u"copyLink"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://norvale.app/shop/my-shop-2");
    EXPECT_EQ(pc.toast(), u"✅ انتنسّخ الرابط!");
}

TEST(ModernShopSetupScreenTest, TheQrCodeDecodesToTheLink)
{
    SetupPc pc;
    pc.seedShop({{u"name"_s, u"متجر النور"_s}, {u"websiteSlug"_s, u"nour-mobile-2026"_s}});
    pc.open();
    pc.click(u"qrChip"_s);
    // The press has returned while the dialog is open, so it can be examined here as a child of
    // the screen.
    auto *dialog = pc.screen->findChild<QrCodeDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"qrTitle"_s)->text(), u"رمز QR للمتجر");
    EXPECT_EQ(dialog->findChild<QLabel *>(u"qrLink"_s)->text(), u"https://norvale.app/shop/nour-mobile-2026");
    // One byte per pixel, which is the layout that the Lum format below expects.
    const QImage code = dialog->codeImage().convertToFormat(QImage::Format_Grayscale8);
    EXPECT_EQ(code.size(), QSize(250, 250));
    // QImage pads each row to a multiple of four bytes, so 250 pixels take 252 bytes. Without the
    // row length the reader would slip by two bytes a row. The view only points to the pixels, so
    // the image must live until the reading is done.
    const ZXing::ImageView view(code.constBits(), code.width(), code.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(code.bytesPerLine()));
    const ZXing::Result read = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    ASSERT_TRUE(read.isValid());
    // Compared as bytes, so a code that decodes to a slightly different link doesn't pass.
    EXPECT_EQ(QByteArray::fromStdString(read.text()), QByteArray("https://norvale.app/shop/nour-mobile-2026"));
    saveScreenshot(*dialog, u"shop_settings_qr"_s);
    QTest::keyClick(dialog, Qt::Key_Escape);
    pc.settle();
    EXPECT_FALSE(dialog->isVisible());
}

TEST(ModernShopSetupScreenTest, RefusedPicturesStoreAndQueueNothing)
{
    SetupPc pc;
    pc.seedShop({{u"name"_s, u"متجر النور"_s}});
    pc.open();
    const QString gif = pc.dir.filePath(u"logo.gif"_s);
    QImage(40, 40, QImage::Format_RGB32).save(gif, "GIF");
    QFile big(pc.dir.filePath(u"big.png"_s));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The limit is 5 × 1024 × 1024 = 5,242,880 bytes, and this file is one byte over it. Its
    // content is no picture at all, yet the message is about the size, so the size is judged
    // before the content.
    big.write(QByteArray(5'242'881, 'x'));
    big.close();
    const QList<std::pair<QString, QString>> cases{
        {gif, u"نوع الملف غير مدعوم، يرجى اختيار صورة JPG أو PNG"_s},
        {big.fileName(), u"حجم الصورة كبير جداً، الحد الأقصى 5 ميغابايت"_s},
    };
    for (const auto &[file, message] : cases) {
        SCOPED_TRACE(file.toStdString());
        pc.picked = file;
        pc.click(u"changeLogo"_s);
        EXPECT_EQ(pc.toast(), message);
        EXPECT_TRUE(pc.sync->queue().list().records.isEmpty());
        // A refused file must leave no trace: no logo folder, no queued record and no address in
        // the stored shop.
        EXPECT_FALSE(QDir(pc.images->imageRoot()).exists(u"image/"_s + pc.uid + u"/logo"_s));
        EXPECT_EQ(pc.stored().logoUrl, std::nullopt);
    }
}

// The name becomes part of the test's name and of the screenshot's file name, so keep it to
// letters, digits and underscores.
struct LogoOrder {
    const char *name;
    bool saveFirst;  // the other edit's update queued before the upload
};

class ModernShopSetupScreenLogoTest : public ::testing::TestWithParam<LogoOrder> {};

// A picked logo is stored here at once and its upload queued; no queued record carries the local
// reference into the cloud, so whichever of the upload and a shop update replays first, the cloud
// ends with the download address.
TEST_P(ModernShopSetupScreenLogoTest, TheCloudEndsWithTheDownloadAddress)
{
    SetupPc pc;
    pc.seedShop({{u"name"_s, u"متجر النور"_s}});
    pc.open();
    // Keeps both records in the queue, so their order is settled before the first one is sent.
    pc.setOnline(false);
    const auto saveName = [&pc] {
        pc.setField(u"name"_s, u"متجر النور للهواتف"_s);
        pc.click(u"saveButton"_s);
    };
    // The two branches differ in what the shop holds when the name is saved. Here it has no logo
    // yet; in the later branch it already holds the local reference, which the update must leave
    // out.
    if (GetParam().saveFirst)
        saveName();
    pc.picked = pc.picture(u"logo.png"_s);
    // A second tap while the first change runs does nothing.
    pc.duringPick = [&pc] { pc.click(u"changeLogo"_s); };
    // The press inside the pick comes while this one is still running. If it were accepted, the
    // picker would open again and the count below would pass 1.
    pc.click(u"changeLogo"_s);
    pc.duringPick = {};
    // The picture is compressed on a worker thread.
    ASSERT_TRUE(processEventsUntil([&pc] { return !pc.screen->isUpdatingLogo(); }, std::chrono::seconds(20)));
    pc.settle();
    EXPECT_EQ(pc.picks, 1);
    EXPECT_EQ(pc.toast(), u"✅ انحدّث شعار المحل");
    if (!GetParam().saveFirst)
        saveName();

    // The stored shop points to the picture on this machine until the upload has run, and the open
    // screen must show the same reference.
    const QString reference = pc.stored().logoUrl.value_or(QString());
    EXPECT_TRUE(reference.startsWith(u"local://"_s + pc.uid + u"/logo/logo_"_s)) << reference.toStdString();
    EXPECT_EQ(pc.screen->loadedShop()->logoUrl, reference);
    const std::optional<QString> file = pc.images->getLocalImageFile(reference);
    ASSERT_TRUE(file.has_value());
    // The stored file is the scaled one: the picked picture is 900 pixels wide and the copy may be
    // no wider than the logo's side.
    EXPECT_LE(QImage(*file).width(), ModernShopSetupScreen::kLogoSide);
    const QList<SyncTransaction> uploads = pc.queued(SyncOperation::uploadShopLogo);
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploads[0].id.startsWith(u"shopLogo_"_s + pc.uid + u'_')) << uploads[0].id.toStdString();
    EXPECT_EQ(uploads[0].data.value(u"localLogoPath"_s), reference);
    EXPECT_EQ(uploads[0].data.value(u"shopId"_s), pc.uid);
    // Searches the whole encoded record and not only logoUrl, so a reference nested deeper in the
    // data is found too.
    for (const SyncTransaction &t : pc.sync->queue().list().records) {
        if (t.operation != SyncOperation::uploadShopLogo) {
            EXPECT_FALSE(SyncTransaction::encodeData(t.data).contains(u"local://"_s)) << t.operationName.toStdString();
        }
    }
    saveScreenshot(*pc.screen, u"shop_settings_logo_"_s + QString::fromUtf8(GetParam().name));

    pc.syncAll();
    const QVariantMap cloud = pc.cloudShop().value_or(QVariantMap());
    // The local reference has given way to an address that other machines' shops can read from the
    // document, served here by the embedded cloud.
    const QString address = cloud.value(u"logoUrl"_s).toString();
    EXPECT_TRUE(address.startsWith(u"http://127.0.0.1:"_s)) << address.toStdString();
    EXPECT_TRUE(address.contains(u"logo"_s));
    // The name is checked along with the logo, because the record sent second must not undo what
    // the first one wrote.
    EXPECT_EQ(cloud.value(u"name"_s).toString(), u"متجر النور للهواتف");
}

// The last argument names the two runs after the parameter, so a failure reads as upload_first or
// update_first instead of a number.
INSTANTIATE_TEST_SUITE_P(BothReplayOrders, ModernShopSetupScreenLogoTest,
                         ::testing::Values(LogoOrder{"upload_first", false}, LogoOrder{"update_first", true}),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace norvale::test
