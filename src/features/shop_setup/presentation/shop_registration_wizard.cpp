/*
 * Drives the shop registration: it holds the current step and the choices, moves between the pages
 * and has the controller create the shop. Handlers change a member and call refresh(), which
 * derives all that is shown from the members and the text fields. On the last step _createShop()
 * checks the slug, holds the gate and starts create(), which awaits the controller and ends in an
 * error or the success face. From there enter() releases the gate and asks for the reloads that
 * let it move on. The gate's hold must be set before creation starts and released before those
 * reloads.
 */
#include "features/shop_setup/presentation/shop_registration_wizard.h"

#include "features/authentication/presentation/auth_gate.h"
#include "core/base/async.h"
#include "features/shop_setup/application/has_shop.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/domain/website_slug.h"
#include "features/shop_setup/presentation/sliding_page_stack.h"
#include "shared/features/app_feature.h"
#include "shared/widgets/gradient_button.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRegistration, "norvale.shop.registration")

namespace norvale {

// Pages are added in step order, because m_step is also the page index that goTo() passes to the
// stack. refresh() comes last, as it uses widgets from every page. A missing controller is
// allowed: the wizard can then be walked through but creates nothing.
ShopRegistrationWizard::ShopRegistrationWizard(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"shopRegistrationWizard"_s);
    setLayoutDirection(Qt::RightToLeft);
    // A subclass of QWidget doesn't paint a stylesheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#shopRegistrationWizard { background:#F8F9FA; }"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = buildHeader();
    layout->addWidget(m_header);
    m_pages = new SlidingPageStack(this);
    m_pages->setObjectName(u"wizardPages"_s);
    m_pages->addWidget(buildWelcomePage());
    m_pages->addWidget(buildBusinessTypePage());
    m_pages->addWidget(buildOnlineStorePage());
    m_pages->addWidget(buildFeaturesPage());
    m_pages->addWidget(buildVariantsPage());
    m_pages->addWidget(buildReviewPage());
    layout->addWidget(m_pages, 1);
    if (m_services.shopController)
        connect(m_services.shopController, &ShopController::stateChanged, this, &ShopRegistrationWizard::onShopState);
    refresh();
}

ShopRegistrationWizard::~ShopRegistrationWizard() = default;

QRandomGenerator &ShopRegistrationWizard::random() const
{
    return m_services.random ? *m_services.random : *QRandomGenerator::global();
}

QString ShopRegistrationWizard::trimmedName() const
{
    return m_name->text().trimmed();
}

QString ShopRegistrationWizard::trimmedPhone() const
{
    return m_phone->text().trimmed();
}

QString ShopRegistrationWizard::trimmedSlug() const
{
    return m_slug->text().trimmed();
}

std::optional<QString> ShopRegistrationWizard::slugError() const
{
    // The slug goes into the public store address as sent, that is trimmed: it must pass the same
    // rule the shop settings hold it to.
    return websiteSlugError(trimmedSlug());
}

QString ShopRegistrationWizard::stepTitle(int step)
{
    switch (step) {
    case 0:
        return u"معلومات المتجر"_s;
    case 1:
        return u"نوع العمل"_s;
    case 2:
        return u"متجرك الإلكتروني"_s;
    case 3:
        return u"الميزات الإضافية"_s;
    case 4:
        return u"متغيرات المنتجات"_s;
    default:
        return u"تأكيد الإنشاء"_s;
    }
}

// Steps count from 0, so step 2 reads as 3 of 5. The review page isn't counted; the header is
// hidden there.
QString ShopRegistrationWizard::stepCounter(int step)
{
    return u"الخطوة "_s + QString::number(step + 1) + u" من "_s + u"5"_s;
}

// Takes out both arrows wherever they stand, then trims the space they leave: "التالي →" gives
// "التالي".
QString ShopRegistrationWizard::stepButtonLabel(const QString &label)
{
    QString text = label;
    text.remove(u'→');
    text.remove(u'←');
    return text.trimmed();
}

// insert() replaces an existing value, so the order decides. If the type recommends loyalty and
// the switch is off, the key is first stored as true and then as false.
QMap<QString, bool> ShopRegistrationWizard::featureMap(BusinessType type, bool installments, bool loyalty,
                                                       bool advancedVariants)
{
    QMap<QString, bool> features;
    features.insert(u"onlineStore"_s, true);
    features.insert(u"barcodePrinting"_s, true);
    features.insert(u"discountManagement"_s, true);
    for (AppFeature feature : recommendedFeatures(type))
        features.insert(appFeatureKey(feature), true);
    // The switches come last: a recommended feature the owner switched off is stored off.
    features.insert(u"installments"_s, installments);
    features.insert(u"loyalty"_s, loyalty);
    features.insert(u"advancedVariants"_s, advancedVariants);
    return features;
}

// The step changes before refresh(), so the header and the review cards show the new page from the
// start of the slide.
void ShopRegistrationWizard::goTo(int step, int durationMs)
{
    m_step = step;
    m_pages->animateToPage(step, durationMs);
    refresh();
}

// Checks only the step; whether the page's input is good enough is left to its buttons.
void ShopRegistrationWizard::_nextStep()
{
    if (m_step >= kReviewStep)
        return;
    // Recommendations are applied once, on leaving the store page, when the type has been chosen.
    // They only switch features on. The flag keeps a later pass from switching on again what the
    // owner has switched off.
    if (m_step == 2 && !m_recommendationsApplied) {
        const QList<AppFeature> recommended = recommendedFeatures(m_businessType);
        m_installments = m_installments || recommended.contains(AppFeature::installments);
        m_loyalty = m_loyalty || recommended.contains(AppFeature::loyalty);
        m_recommendationsApplied = true;
        // The members are set first, so the refresh that a toggled switch triggers already sees
        // both values.
        m_installmentsSwitch->setChecked(m_installments);
        m_loyaltySwitch->setChecked(m_loyalty);
    }
    goTo(m_step + 1, kPageSlideMs);
}

void ShopRegistrationWizard::_prevStep()
{
    if (m_step <= 0)
        return;
    goTo(m_step - 1, kPageSlideMs);
}

// Runs on each change of the name until the owner types a slug. Emptying the slug by hand clears
// the flag, and the proposals start again with the next change of the name.
void ShopRegistrationWizard::_autoSlug()
{
    if (m_slugTypedByHand)
        return;
    m_slug->setText(autoSlug(m_name->text(), random()));
}

void ShopRegistrationWizard::selectBusinessType(BusinessType type)
{
    m_businessType = type;
    refresh();
}

// The order matters. Creating comes first because the controller can hold the new shop before the
// slide to success has ended. A held shop counts only on the review step, so it doesn't change the
// face on earlier pages.
ShopRegistrationWizard::ReviewFace ShopRegistrationWizard::reviewFace() const
{
    if (m_creating)
        return ReviewFace::creating;
    // The controller decides again after the success button: its spinner stays until the gate
    // moves on.
    if (m_entering)
        return ReviewFace::success;
    const bool held = m_services.shopController && m_services.shopController->state().shop.has_value();
    if (held && m_step == kReviewStep)
        return ReviewFace::success;
    return ReviewFace::review;
}

void ShopRegistrationWizard::setHoldsGate(bool hold)
{
    setProperty(AuthGate::kHoldsRegistration, hold);
}

// Does nothing while a creation runs, without a controller or once the shop exists, so a second
// click can't create a second shop. The error of the last attempt is cleared here, when a new one
// starts.
void ShopRegistrationWizard::_createShop()
{
    if (m_creating || !m_services.shopController || reviewFace() == ReviewFace::success)
        return;
    if (slugError()) {
        // The slug page keeps an invalid slug from coming this far; an edit that slipped past it
        // is sent back there rather than into the store address.
        goTo(2, kPageSlideMs);
        return;
    }
    m_creating = true;
    m_error.reset();
    // The gate must not leave for the main screen the moment the controller holds the new shop:
    // the success page comes first.
    setHoldsGate(true);
    refresh();
    // create() gets a QPointer and not `this`, because the wizard may be deleted while the task
    // waits.
    startDetached(create(QPointer<ShopRegistrationWizard>(this)), u"shop registration"_s);
}

// Reads all it needs before the first wait, when the wizard is still there, since a QCoro task
// starts running at once. After the wait `self` has to be checked before any use. An empty phone
// or slug is sent as no value rather than as an empty string.
QCoro::Task<void> ShopRegistrationWizard::create(QPointer<ShopRegistrationWizard> self)
{
    const QString slug = self->trimmedSlug();
    const QString phone = self->trimmedPhone();
    std::optional<QString> sentPhone;
    if (!phone.isEmpty())
        sentPhone = phone;
    std::optional<QString> sentSlug;
    if (!slug.isEmpty())
        sentSlug = slug;
    QMap<QString, bool> features =
        featureMap(self->m_businessType, self->m_installments, self->m_loyalty, self->m_advancedVariants);
    // The call is made before it is awaited: GCC 12 mishandles temporaries inside an awaited
    // expression.
    QCoro::Task<bool> creation = self->m_services.shopController->createShop(
        self->m_businessType, std::move(sentPhone), std::move(features), self->trimmedName(), std::move(sentSlug));
    const bool created = co_await std::move(creation);
    if (!self)
        co_return;
    // Failure returns to the review face with the error. The choices are kept for another try, and
    // the gate is released because there is no success page to wait for.
    if (!created) {
        qCInfo(lcRegistration) << "the shop was not created";
        self->m_creating = false;
        self->m_error = kCreateFailed;
        self->setHoldsGate(false);
        self->refresh();
        co_return;
    }
    // m_creating stays set until the slide ends, so the spinner remains in front till then. The
    // wizard may be deleted during the slide, hence the second check of `self`.
    self->m_pages->animateToPage(kReviewStep, kCreatedSlideMs, QEasingCurve::InOutCubic, [self] {
        if (!self)
            return;
        self->m_step = kReviewStep;
        self->m_creating = false;
        self->refresh();
    });
}

// Only the review page depends on the controller's shop, so changes on other steps need no redraw.
void ShopRegistrationWizard::onShopState()
{
    if (m_step == kReviewStep)
        refresh();
}

// m_entering is set first: it blocks a second click and holds the success face even if the reload
// leaves the controller without a shop for a while.
void ShopRegistrationWizard::enter()
{
    if (m_entering)
        return;
    m_entering = true;
    refresh();
    // The gate goes on at its next decision, which these two reloads bring.
    setHoldsGate(false);
    if (m_services.hasShop)
        m_services.hasShop->reload();
    if (m_services.shopController)
        m_services.shopController->reload();
}

// Safe to call at any time after construction and as often as needed. It writes to labels, buttons
// and visibility but to no text field or switch, so it can't set off the handlers that call it.
void ShopRegistrationWizard::refresh()
{
    m_header->setVisible(m_step != kReviewStep);
    m_back->setVisible(m_step > 0);
    m_title->setText(stepTitle(m_step));
    m_counter->setText(stepCounter(m_step));
    m_progress->setValue(m_step + 1);

    m_welcomeNext->setEnabled(!trimmedName().isEmpty());
    const std::optional<QString> slugProblem = slugError();
    m_slugError->setVisible(slugProblem.has_value());
    m_slugError->setText(slugProblem.value_or(QString()));
    m_storeNext->setEnabled(!slugProblem);
    // An empty slug may be accepted, but it has no link to show.
    m_slugPreview->setVisible(!trimmedSlug().isEmpty() && !slugProblem);
    m_slugPreviewText->setText(u"🌐 "_s + storeLinkPreview());
    m_variantsSubtitle->setText(m_advancedVariants ? u"سيظهر قسم المتغيرات عند إضافة كل منتج"_s
                                                   : u"يمكن تفعيله لاحقاً من إعدادات المتجر"_s);
    refreshBusinessTiles();
    refreshReview();
}

} // namespace norvale
