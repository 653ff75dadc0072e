// The registration of a new shop, driven page by page as an owner would, on one machine of an
// embedded cloud.

#include "features/shop_setup/presentation/shop_registration_wizard.h"

#include "features/authentication/presentation/auth_gate.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/domain/website_slug.h"
#include "features/shop_setup/presentation/sliding_page_stack.h"
#include "screen_shots.h"
#include "shared/theme/app_fonts.h"
#include "shared/widgets/gradient_button.h"
#include "shop_application_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

using Face = ShopRegistrationWizard::ReviewFace;

// The constructor works in a fixed order: sign in, let the controller look for a shop, check that
// it found none, and only then build and show the wizard. A test therefore starts on the first
// page with a settled controller, and whatever it counts afterwards comes from its own steps.
struct WizardPc : ShopPcFixture {
    explicit WizardPc(SharedCloud &cloud) : ShopPcFixture(cloud, u"u1"_s)
    {
        AppFonts::install();
        signIn(u"u1"_s);
        controller = std::make_unique<ShopController>(
            ShopController::Services{shops, employees, &machine.auth, &machine.clock, &preferences});
        // Counts notifications that arrive while the status is loading, not calls as such, so a
        // test that reads the number as calls relies on one such notification per call. The
        // controller is also the context object, which ends the connection when it is destroyed.
        QObject::connect(controller.get(), &ShopController::stateChanged, controller.get(), [this] {
            if (controller->state().status == ShopController::Status::loading)
                ++loadings;
        });
        // The first lookup has to be over before the status is read below; a wizard built while it
        // still ran would start from a loading controller.
        advance(std::chrono::seconds(20));
        EXPECT_EQ(controller->state().status, ShopController::Status::data);
        EXPECT_FALSE(controller->state().shop.has_value()) << "a new owner has no shop";
        // The random source has a fixed seed, so a slug made from random digits comes out the same
        // in each run. The host given here is the one the address preview and the review row show.
        wizard = std::make_unique<ShopRegistrationWizard>(
            ShopRegistrationWizard::Services{controller.get(), nullptr, u"norvale.app"_s, &random});
        wizard->resize(480, 860);
        wizard->show();
        settle();
        // Sign-in and the first lookup have raised the counter by now. Setting it back makes 1
        // mean "one loading since the test began".
        loadings = 0;
    }

    // Searches all descendants, hidden ones included, so a test can read a field on a page that is
    // not in view. The default type lets buttons be asked for by name alone; labels, switches and
    // plain widgets need their type spelled out. An unknown name records a failure here and gives
    // null.
    template<typename T = QAbstractButton>
    T *find(const QString &name) const
    {
        T *found = wizard->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLineEdit *field(const QString &name) const { return find<QLineEdit>(name); }
    // The visibility check ends this helper, not the calling test, which goes on with the failure
    // recorded. A disabled button passes the check and its click then has no effect, so callers
    // prove the click by what changed afterwards.
    void click(const QString &name)
    {
        QAbstractButton *button = find(name);
        ASSERT_TRUE(button->isVisible()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // Adds to what the field holds; select the text first to replace it. Both branches below count
    // as editing by the user, so QLineEdit emits textEdited, which setText() does not. Tests about
    // a slug typed by hand depend on that difference.
    void type(const QString &name, const QString &text)
    {
        QLineEdit *edit = field(name);
        edit->setFocus();
        // QTest types ASCII keys only; other text arrives as an input method would deliver it.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            QTest::keyClicks(edit, text);
        } else {
            QInputMethodEvent event;
            // The whole text arrives as one commit, so the field changes once here, while the key
            // branch changes it once per character.
            event.setCommitString(text);
            QCoreApplication::sendEvent(edit, &event);
        }
        settle();
    }
    // A tile is looked up as a plain widget under a name built from its type. Unlike click(), this
    // makes no visibility check, so the caller must have brought the business type page up first.
    void clickTile(BusinessType type)
    {
        QWidget *tile = find<QWidget>(u"businessTile_"_s + businessTypeValue(type));
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        settle();
    }
    // A picture of the page once its slide has ended.
    void shot(const QString &name)
    {
        EXPECT_TRUE(processEventsUntil([this] { return !wizard->pages()->isAnimating(); }));
        settle();
        saveScreenshot(*wizard, name);
    }
    QString counter() const { return find<QLabel>(u"wizardCounter"_s)->text(); }
    // isVisible() is also false when a parent is hidden, so the answer means something only
    // because the constructor has shown the wizard.
    bool headerShown() const { return find<QWidget>(u"wizardHeader"_s)->isVisible(); }
    // Label and value of every row of the review page, in order.
    QStringList reviewRows() const
    {
        // A row reads like "اسم المتجر: Volt Electric": the label comes from a property on the
        // value's widget, the rest from its text. findChildren() follows the order in which
        // children were added, so the expected lists depend on the order in which the page builds
        // its rows.
        QStringList rows;
        for (QLabel *value : wizard->findChildren<QLabel *>(u"reviewValue"_s))
            rows.append(value->property("rowLabel").toString() + u": "_s + value->text());
        return rows;
    }
    // Picks the creations out of the queue and passes over other operations. An empty list shows
    // that nothing was queued for creation, and a size of one shows that repeated presses did not
    // add up.
    QList<SyncTransaction> creations() const
    {
        QList<SyncTransaction> found;
        for (const SyncTransaction &t : queued())
            if (t.operation == SyncOperation::createShop)
                found.append(t);
        return found;
    }

    // The wizard holds plain pointers to this generator and to the controller. Members are
    // destroyed from the last to the first, so the wizard must stay declared after both.
    QRandomGenerator random{7};
    std::unique_ptr<ShopController> controller;
    std::unique_ptr<ShopRegistrationWizard> wizard;
    int loadings = 0;
};

class ShopRegistrationWizardTest : public ::testing::Test {
protected:
    // Declared before the cloud, which is built on it. The time is fixed, so stamps do not depend
    // on when the test runs, and GoogleTest makes a new pair for each test.
    FakeClock clock{Timestamp::fromMillis(1'765'000'000'000)};
    SharedCloud cloud{clock};
};

// The six pages, as an electrical shop's owner goes through them with the variants left off, end
// in one creation with the type's features: installments pre-ticked, variants stored off.
TEST_F(ShopRegistrationWizardTest, SixPagesLeadToOneCreationWithTheFeatureMap)
{
    WizardPc pc(cloud);
    ShopRegistrationWizard &w = *pc.wizard;
    EXPECT_EQ(w.currentStep(), 0);
    EXPECT_FALSE(pc.find(u"welcomeNext"_s)->isEnabled()) << "a blank name can't leave the first page";
    EXPECT_FALSE(pc.find<QToolButton>(u"wizardBack"_s)->isVisible());
    pc.shot(u"wizard_1_welcome_empty"_s);

    // The spaces around name and phone are deliberate. The slug must come out as "volt-electric"
    // with no hyphen at either end, and the creation further down must carry "Volt Electric" and
    // "07701234567" without them.
    pc.type(u"nameField"_s, u"  Volt Electric  "_s);
    pc.type(u"phoneField"_s, u" 07701234567 "_s);
    EXPECT_EQ(pc.field(u"slugField"_s)->text(), u"volt-electric") << "the name proposes the slug";
    EXPECT_TRUE(pc.find(u"welcomeNext"_s)->isEnabled());
    pc.shot(u"wizard_1_welcome"_s);
    pc.click(u"welcomeNext"_s);
    EXPECT_EQ(w.currentStep(), 1);
    // The wizard's step and the page stack's index are checked separately, since a step could
    // advance without its page following. The two checks after this read what the stack recorded
    // about that slide.
    EXPECT_EQ(w.pages()->currentIndex(), 1);
    EXPECT_EQ(w.pages()->lastDurationMs(), ShopRegistrationWizard::kPageSlideMs);
    EXPECT_EQ(w.pages()->lastCurve(), QEasingCurve::InOutCubic);

    pc.clickTile(BusinessType::electricalDevices);
    EXPECT_EQ(w.businessType(), BusinessType::electricalDevices);
    pc.shot(u"wizard_2_business_type"_s);
    pc.click(u"businessTypeNext"_s);
    EXPECT_EQ(w.currentStep(), 2);
    // The preview joins the host from the services, "/shop/" and the slug proposed two pages
    // earlier.
    EXPECT_EQ(pc.find<QLabel>(u"slugPreviewText"_s)->text(), u"🌐 norvale.app/shop/volt-electric");
    pc.shot(u"wizard_3_online_store"_s);
    pc.click(u"onlineStoreNext"_s);
    EXPECT_EQ(w.currentStep(), 3);
    // The store page has just been left for the first time, which is the moment the
    // recommendations for the chosen type reach the switches.
    EXPECT_TRUE(pc.find<QCheckBox>(u"installmentsSwitch"_s)->isChecked()) << "recommended for electrical devices";
    EXPECT_FALSE(pc.find<QCheckBox>(u"loyaltySwitch"_s)->isChecked());
    pc.shot(u"wizard_4_features"_s);
    pc.click(u"featuresNext"_s);
    EXPECT_EQ(w.currentStep(), 4);
    EXPECT_FALSE(pc.find<QCheckBox>(u"variantsSwitch"_s)->isChecked());
    EXPECT_EQ(pc.find<QLabel>(u"variantsSubtitle"_s)->text(), u"يمكن تفعيله لاحقاً من إعدادات المتجر");
    pc.shot(u"wizard_5_variants"_s);
    pc.click(u"reviewNext"_s);
    EXPECT_EQ(w.currentStep(), 5);
    EXPECT_EQ(w.reviewFace(), Face::review);
    // Loyalty and variants are off and so have no row, while installments has one. Barcode
    // printing and discounts are listed although no switch was touched for them.
    EXPECT_EQ(pc.reviewRows(), (QStringList{u"اسم المتجر: Volt Electric"_s, u"نوع النشاط: محل اجهزة كهربائية"_s,
                                            u"رقم الهاتف: 07701234567"_s,
                                            u"المتجر الإلكتروني: norvale.app/shop/volt-electric"_s,
                                            u"طباعة الباركود: مفعّل"_s, u"الخصومات: مفعّل"_s, u"التقسيط: مفعّل"_s}));
    pc.shot(u"wizard_6_review"_s);
    EXPECT_TRUE(pc.creations().isEmpty()) << "nothing is written before the create button";

    QTest::mouseClick(pc.find<GradientButton>(u"createShop"_s), Qt::LeftButton);
    pc.settle();
    // A second press once the shop exists does nothing.
    w._createShop();
    pc.settle();
    // The counter was 0 when the test began, so the first press accounts for the 1. Had the second
    // press reached the controller, this would be 2.
    EXPECT_EQ(pc.loadings, 1) << "exactly one createShop call";
    const QList<SyncTransaction> creations = pc.creations();
    ASSERT_EQ(creations.size(), 1);
    const QVariantMap shop = creations[0].data.value(u"shop"_s).toMap();
    EXPECT_EQ(shop.value(u"name"_s).toString(), u"Volt Electric");
    EXPECT_EQ(shop.value(u"phone1"_s).toString(), u"07701234567");
    EXPECT_EQ(shop.value(u"websiteSlug"_s).toString(), u"volt-electric");
    EXPECT_EQ(shop.value(u"businessType"_s).toString(), u"electricalDevices");
    // A feature that is off is stored as false, not left out: loyalty and advancedVariants are in
    // the map although the review page gave them no row.
    EXPECT_EQ(shop.value(u"shopFeatures"_s).toMap(),
              (QVariantMap{{u"onlineStore"_s, true}, {u"barcodePrinting"_s, true}, {u"discountManagement"_s, true},
                           {u"installments"_s, true}, {u"loyalty"_s, false}, {u"advancedVariants"_s, false}}));

    ASSERT_TRUE(pc.controller->state().shop.has_value());
    EXPECT_EQ(w.reviewFace(), Face::success);
    EXPECT_EQ(pc.find<QLabel>(u"successWelcome"_s)->text(), u"مرحباً بك، Volt Electric!");
    EXPECT_TRUE(w.property(AuthGate::kHoldsRegistration).toBool()) << "the gate waits for the success button";
    pc.shot(u"wizard_6_success"_s);

    QTest::mouseClick(pc.find<GradientButton>(u"enterButton"_s), Qt::LeftButton);
    // Read right after the press, with no settle() between, because entering and loading describe
    // the time before the controller has answered. The five seconds further down let it answer.
    EXPECT_TRUE(w.isEntering());
    EXPECT_TRUE(pc.find<GradientButton>(u"enterButton"_s)->isLoading());
    EXPECT_FALSE(w.property(AuthGate::kHoldsRegistration).toBool());
    EXPECT_EQ(pc.loadings, 2) << "the controller decides again";
    pc.advance(std::chrono::seconds(5));
    EXPECT_EQ(pc.controller->state().shop->name, u"Volt Electric") << "the local copy is found again";
}

// The header reads "الخطوة n من 5" with its title and progress on the five counted pages, and
// leaves the review page alone; the back arrow shows from the second page on.
TEST_F(ShopRegistrationWizardTest, TheHeaderCountsFivePagesAndLeavesTheReviewOut)
{
    WizardPc pc(cloud);
    // A name is all this test fills in; the other pages are passed with their defaults.
    pc.type(u"nameField"_s, u"Green Market"_s);
    const QStringList titles{u"معلومات المتجر"_s, u"نوع العمل"_s, u"متجرك الإلكتروني"_s, u"الميزات الإضافية"_s,
                             u"متغيرات المنتجات"_s};
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        // Stops the test at a wrong step; otherwise the title and counter of one page would be
        // compared with those of another and each later round would fail too.
        ASSERT_EQ(pc.wizard->currentStep(), step);
        EXPECT_TRUE(pc.headerShown());
        // Steps count from 0 and the header from 1: step 0 reads "الخطوة 1 من 5" with progress 1,
        // step 4 reads "الخطوة 5 من 5" with progress 5.
        EXPECT_EQ(pc.counter(), u"الخطوة %1 من 5"_s.arg(step + 1));
        EXPECT_EQ(pc.find<QLabel>(u"wizardTitle"_s)->text(), titles[step]);
        EXPECT_EQ(pc.find<QProgressBar>(u"wizardProgress"_s)->value(), step + 1);
        EXPECT_EQ(pc.find<QToolButton>(u"wizardBack"_s)->isVisible(), step > 0);
        pc.wizard->_nextStep();
        pc.settle();
    }
    EXPECT_EQ(pc.wizard->currentStep(), 5);
    EXPECT_FALSE(pc.headerShown());
    pc.wizard->_nextStep();
    EXPECT_EQ(pc.wizard->currentStep(), 5) << "nothing lies beyond the review";

    pc.click(u"editButton"_s);
    EXPECT_EQ(pc.wizard->currentStep(), 4);
    EXPECT_EQ(pc.counter(), u"الخطوة 5 من 5");
    // No settle() follows, so the step must have changed within the click itself and not at the
    // end of the slide.
    QTest::mouseClick(pc.find<QToolButton>(u"wizardBack"_s), Qt::LeftButton);
    EXPECT_EQ(pc.wizard->currentStep(), 3);
    EXPECT_EQ(pc.field(u"nameField"_s)->text(), u"Green Market") << "what was typed survives the way back";
}

TEST_F(ShopRegistrationWizardTest, AutoSlugFollowsTheNameUntilTheOwnerTypesOne)
{
    WizardPc pc(cloud);
    struct Case {
        QString name;
        QString slug;  // empty: the fallback
    };
    // Whitespace turns into one hyphen, the no-break space included, and "Tech - Hub" gets one
    // hyphen, not three. Other characters drop out without leaving a hyphen: "Shop_2024" gives
    // "shop2024" and "Café" gives "caf". Arabic words vanish, so "متجر Best 4U للهواتف" keeps
    // "best-4u". A purely Arabic name leaves nothing and "AB" leaves two characters, too short for
    // the slug rule, so both take the fallback.
    const QList<Case> cases{
        {u"Mobile World 2"_s, u"mobile-world-2"_s},
        {u"  Green   Market!!  "_s, u"green-market"_s},
        {u"Tech - Hub"_s, u"tech-hub"_s},
        {u"Shop_2024"_s, u"shop2024"_s},
        {u"Café Roma"_s, u"caf-roma"_s},
        {u"متجر Best 4U للهواتف"_s, u"best-4u"_s},
        {u"Shop\u00A0Two"_s, u"shop-two"_s},
        {u"متجر النور"_s, {}},
        {u"AB"_s, {}},
    };
    // The digits are random, so the shape is checked: "shop-" and exactly six digits, anchored at
    // both ends.
    const QRegularExpression fallback(u"^shop-[0-9]{6}$"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // setText() replaces the previous case's name, where typing would add to it. The slug
        // follows because no case has touched the slug field itself.
        pc.field(u"nameField"_s)->setText(c.name);
        const QString slug = pc.field(u"slugField"_s)->text();
        if (c.slug.isEmpty())
            EXPECT_TRUE(fallback.match(slug).hasMatch()) << slug.toStdString();
        else
            EXPECT_EQ(slug, c.slug);
        EXPECT_FALSE(websiteSlugError(slug)) << "every proposal passes the slug rule";
    }

    // A slug typed by hand stays; emptied by typing, the name proposes again; the skip button
    // empties it and leaves the mark as it was.
    pc.wizard->_nextStep();
    pc.wizard->_nextStep();
    QLineEdit *slug = pc.field(u"slugField"_s);
    // The field still holds the last proposal; with it selected, the typed text replaces it.
    slug->selectAll();
    pc.type(u"slugField"_s, u"my-phones"_s);
    EXPECT_TRUE(pc.wizard->slugTypedByHand());
    pc.field(u"nameField"_s)->setText(u"Other Name"_s);
    EXPECT_EQ(slug->text(), u"my-phones");
    slug->setFocus();
    // "my-phones" has nine characters, so the last backspace empties the field, and that is what
    // takes the mark away.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(slug, Qt::Key_Backspace);
    EXPECT_FALSE(pc.wizard->slugTypedByHand());
    pc.field(u"nameField"_s)->setText(u"Third Name"_s);
    EXPECT_EQ(slug->text(), u"third-name");
    // The cursor stands at the end of the proposal, so this makes "third-name-x". Typing sets the
    // mark again, which the skip button must then leave alone.
    pc.type(u"slugField"_s, u"-x"_s);
    pc.click(u"skipSlug"_s);
    EXPECT_EQ(slug->text(), QString());
    EXPECT_TRUE(pc.wizard->slugTypedByHand()) << "skipping leaves the mark";
    EXPECT_EQ(pc.wizard->currentStep(), 3);
}

// The slug that reaches the store address passes the settings' rule before the shop is created.
TEST_F(ShopRegistrationWizardTest, ASlugThatBreaksTheRuleCannotLeaveItsPage)
{
    WizardPc pc(cloud);
    pc.type(u"nameField"_s, u"Nour"_s);
    pc.wizard->_nextStep();
    pc.wizard->_nextStep();
    // The checks below ask what is visible, so the store page has to be in place first.
    pc.settle();
    QLineEdit *slug = pc.field(u"slugField"_s);
    // The first three fail on their characters: capitals and a space, Arabic letters, and signs
    // with a meaning of their own in an address. "ab" uses allowed characters and fails on its
    // length.
    const QList<std::pair<QString, QString>> refused{
        {u"My Shop"_s, kSlugBadCharacters}, {u"متجري"_s, kSlugBadCharacters}, {u"a/b?c"_s, kSlugBadCharacters},
        {u"ab"_s, kSlugTooShort}};
    for (const auto &[text, message] : refused) {
        SCOPED_TRACE(text.toStdString());
        // The slug is set by code, not typed, so the check has to follow the text itself and not
        // just the owner's keys. Error and preview exclude each other: a refused slug never
        // appears as an address.
        slug->setText(text);
        pc.settle();
        EXPECT_FALSE(pc.find(u"onlineStoreNext"_s)->isEnabled());
        EXPECT_EQ(pc.find<QLabel>(u"slugError"_s)->text(), message);
        EXPECT_TRUE(pc.find<QLabel>(u"slugError"_s)->isVisible());
        EXPECT_FALSE(pc.find<QWidget>(u"slugPreview"_s)->isVisible());
    }
    pc.shot(u"wizard_3_online_store_refused"_s);
    slug->setText(u" nour-store "_s);
    pc.settle();
    EXPECT_TRUE(pc.find(u"onlineStoreNext"_s)->isEnabled()) << "sent trimmed, so judged trimmed";
    EXPECT_FALSE(pc.find<QLabel>(u"slugError"_s)->isVisible());
}

// Recommendations are applied once, on leaving the store page the first time; a later type still
// brings its own recommended features into the creation as true.
TEST_F(ShopRegistrationWizardTest, RecommendationsAreAppliedOnceOnLeavingTheStorePage)
{
    WizardPc pc(cloud);
    pc.type(u"nameField"_s, u"Rose Beauty"_s);
    pc.wizard->_nextStep();
    pc.clickTile(BusinessType::beauty);
    pc.wizard->_nextStep();
    EXPECT_FALSE(pc.wizard->loyalty()) << "not before the store page is left";
    // The third step forward is the one that leaves the store page. For beauty it turns loyalty on
    // and leaves installments off.
    pc.wizard->_nextStep();
    EXPECT_TRUE(pc.wizard->loyalty());
    EXPECT_FALSE(pc.wizard->installments());
    // Loyalty switched off; then back to another type and forward again.
    QTest::mouseClick(pc.find<QCheckBox>(u"loyaltySwitch"_s), Qt::LeftButton);
    EXPECT_FALSE(pc.wizard->loyalty());
    // Two steps back lead from the features page to the business types. Going forward again then
    // leaves the store page a second time, now with another type chosen.
    pc.wizard->_prevStep();
    pc.wizard->_prevStep();
    pc.clickTile(BusinessType::pharmacy);
    pc.wizard->_nextStep();
    pc.wizard->_nextStep();
    EXPECT_FALSE(pc.wizard->loyalty()) << "the switches are not applied a second time";
    EXPECT_FALSE(pc.wizard->installments());
    pc.wizard->_nextStep();
    pc.wizard->_nextStep();
    pc.click(u"createShop"_s);
    const QList<SyncTransaction> creations = pc.creations();
    ASSERT_EQ(creations.size(), 1);
    const QVariantMap features = creations[0].data.value(u"shop"_s).toMap().value(u"shopFeatures"_s).toMap();
    // The map mixes two sources. Expiry, batch and unit features are true because the final type
    // is pharmacy, while installments and loyalty hold what the switches say. Nothing of the
    // earlier beauty choice remains.
    EXPECT_EQ(features, (QVariantMap{{u"onlineStore"_s, true}, {u"barcodePrinting"_s, true},
                                     {u"discountManagement"_s, true}, {u"expiryTracking"_s, true},
                                     {u"batchAndSerialTracking"_s, true}, {u"unitConversion"_s, true},
                                     {u"installments"_s, false}, {u"loyalty"_s, false}, {u"advancedVariants"_s, false}}));
}

// A blank phone shows no row and is sent as absent; a blank slug is "added later" and absent.
TEST_F(ShopRegistrationWizardTest, BlankPhoneAndSlugAreLeftOut)
{
    WizardPc pc(cloud);
    pc.type(u"nameField"_s, u"متجر السلام"_s);
    pc.type(u"phoneField"_s, u"   "_s);
    pc.wizard->_nextStep();
    pc.wizard->_nextStep();
    // The skip button moves on to the features page by itself, so a single step forward after it
    // reaches the variants page.
    pc.click(u"skipSlug"_s);
    pc.wizard->_nextStep();
    QTest::mouseClick(pc.find<QCheckBox>(u"variantsSwitch"_s), Qt::LeftButton);
    EXPECT_EQ(pc.find<QLabel>(u"variantsSubtitle"_s)->text(), u"سيظهر قسم المتغيرات عند إضافة كل منتج");
    pc.wizard->_nextStep();
    pc.settle();
    // No tile was clicked, so the type is the default retail shop. The phone row is missing, the
    // store row says "added later", and variants now have a row because their switch is on.
    EXPECT_EQ(pc.reviewRows(), (QStringList{u"اسم المتجر: متجر السلام"_s, u"نوع النشاط: محل بيع بالتجزئة"_s,
                                            u"المتجر الإلكتروني: سيُضاف لاحقاً"_s, u"طباعة الباركود: مفعّل"_s,
                                            u"الخصومات: مفعّل"_s, u"متغيرات المنتجات: مفعّل"_s}));
    pc.click(u"createShop"_s);
    const QList<SyncTransaction> creations = pc.creations();
    ASSERT_EQ(creations.size(), 1);
    const QVariantMap shop = creations[0].data.value(u"shop"_s).toMap();
    // isNull() holds for a missing key as well as for a null value, so this accepts either way of
    // sending nothing.
    EXPECT_TRUE(shop.value(u"phone1"_s).isNull());
    EXPECT_TRUE(shop.value(u"websiteSlug"_s).isNull());
    EXPECT_TRUE(shop.value(u"shopFeatures"_s).toMap().value(u"advancedVariants"_s).toBool());
}

// A creation that fails (nobody signed in any more) keeps every field and shows the message on the
// review page; the gate is let go.
TEST_F(ShopRegistrationWizardTest, AFailedCreationShowsTheErrorAndKeepsTheFields)
{
    WizardPc pc(cloud);
    pc.type(u"nameField"_s, u"Sky Toys"_s);
    for (int i = 0; i < 5; ++i)
        pc.wizard->_nextStep();
    pc.settle();
    // Signed out only once the review page is reached, so the form is complete and the creation
    // itself is what fails.
    pc.signOut();
    pc.settle();
    pc.click(u"createShop"_s);
    EXPECT_FALSE(pc.wizard->isCreating());
    EXPECT_EQ(pc.wizard->errorText(), ShopRegistrationWizard::kCreateFailed);
    EXPECT_EQ(pc.wizard->reviewFace(), Face::review);
    EXPECT_TRUE(pc.find<QLabel>(u"createError"_s)->isVisible());
    EXPECT_EQ(pc.find<QLabel>(u"createError"_s)->text(), u"حدث خطأ أثناء إنشاء المتجر. حاول مرة أخرى.");
    EXPECT_EQ(pc.field(u"nameField"_s)->text(), u"Sky Toys");
    EXPECT_EQ(pc.field(u"slugField"_s)->text(), u"sky-toys");
    EXPECT_FALSE(pc.wizard->property(AuthGate::kHoldsRegistration).toBool());
    // The failure leaves no record behind, so a later attempt would not find a half-made creation
    // waiting in the queue.
    EXPECT_TRUE(pc.creations().isEmpty());
    pc.shot(u"wizard_6_review_failed"_s);
}

// Needs no cloud and no wizard, since the label function is static. It takes arrows and the spaces
// beside them from both ends: "← رجوع →" becomes "رجوع", and the spaces inside a longer label
// stay.
TEST(ShopRegistrationWizardLabels, StepButtonsDropTheirArrows)
{
    EXPECT_EQ(ShopRegistrationWizard::stepButtonLabel(u"التالي →"_s), u"التالي");
    EXPECT_EQ(ShopRegistrationWizard::stepButtonLabel(u"مراجعة وإنشاء المتجر →"_s), u"مراجعة وإنشاء المتجر");
    EXPECT_EQ(ShopRegistrationWizard::stepButtonLabel(u"← رجوع →"_s), u"رجوع");
}

} // namespace
} // namespace norvale::test
