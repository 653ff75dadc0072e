/*
 * Drives the shop settings page: loads the shop, fills the fields, saves edits, replaces the logo
 * and shares the store link. The waiting work sits in the coroutines load, save and updateLogo,
 * which hold a QPointer to the screen and test it before touching the screen again after a wait,
 * because the widget may be gone by then. m_shop is the shop as last loaded or written here, and
 * m_filled records what was put into the fields, so that withEdits can tell what the owner
 * changed. Both save and updateLogo read the stored shop anew and lay only their own change over
 * it before updateShop.
 */
#include "features/shop_setup/presentation/modern_shop_setup_screen.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "core/images/image_validation_util.h"
#include "core/images/local_image_service.h"
#include "core/images_ui/network_image_cache.h"
#include "core/providers/clock_provider.h"
#include "core/shell/url_opener.h"
#include "core/shell/url_opener_provider.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_service.h"
#include "features/shop_setup/application/shop_controller.h"
#include "features/shop_setup/data/shop_repository.h"
#include "features/shop_setup/domain/store_links.h"
#include "features/shop_setup/domain/website_slug.h"
#include "features/shop_setup/presentation/qr_code_dialog.h"
#include "shared/widgets/app_toast.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcShopSetup, "norvale.shop.settings")

namespace norvale {

namespace {

// These names key m_fields, m_errors and m_filled. The description and slug names are spelled out
// again in kOptionalFields and in the table of optionalField, so a changed name has to change
// there too.
const QString kName = u"name"_s;
const QString kDescription = u"description"_s;
const QString kSlug = u"websiteSlug"_s;

// The optional text fields of the shop in the order the screen shows them.
const QStringList kOptionalFields{u"address"_s,  u"description"_s, u"phone1"_s,   u"phone2"_s,  u"email"_s,
                                  u"whatsapp"_s, u"facebook"_s,    u"instagram"_s, u"website"_s, u"websiteSlug"_s};

// Looks up a pointer to member by name and applies it to the given shop; the result points into
// that shop and lives no longer than it does. An unknown name gives null, and so does "name",
// which is a plain string and not an optional.
std::optional<QString> *optionalField(Shop &shop, const QString &field)
{
    static const QMap<QString, std::optional<QString> Shop::*> members{
        {u"address"_s, &Shop::address},     {u"description"_s, &Shop::description}, {u"phone1"_s, &Shop::phone1},
        {u"phone2"_s, &Shop::phone2},       {u"email"_s, &Shop::email},             {u"whatsapp"_s, &Shop::whatsapp},
        {u"facebook"_s, &Shop::facebook},   {u"instagram"_s, &Shop::instagram},     {u"website"_s, &Shop::website},
        {u"websiteSlug"_s, &Shop::websiteSlug},
    };
    const auto member = members.value(field);
    return member ? &(shop.*member) : nullptr;
}

QString storedText(const Shop &shop, const QString &field)
{
    if (field == kName)
        return shop.name;
    // optionalField needs a shop it may modify, hence the copy. The text is copied out before the
    // copy goes away. An unset value and an empty one both come out as empty text.
    Shop copy = shop;
    const std::optional<QString> *value = optionalField(copy, field);
    return value && *value ? **value : QString();
}

// The picked picture no larger than the logo needs, as a file of its own kind in `folder`; the
// picked file itself when it is small enough or can't be re-encoded here.
QString scaledLogo(const QString &picked, const QString &folder, int side, int quality)
{
    QImageReader reader(picked);
    const QSize size = reader.size();
    // An unreadable size also ends here, with the picked file returned untouched.
    if (!size.isValid() || (size.width() <= side && size.height() <= side))
        return picked;
    QImage image = reader.read();
    if (image.isNull())
        return picked;
    // The longer side is brought down to the limit and the other follows: with a side of 500, a
    // picture of 2000 by 1000 becomes 500 by 250.
    image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString out = QDir(folder).filePath(QFileInfo(picked).fileName());
    // With no format given, Qt chooses it from the file suffix, which is why the original file
    // name is kept. Where Qt can read a kind but not write it, as with GIF, saving fails and the
    // picked file is used.
    return image.save(out, nullptr, quality) ? out : picked;
}

} // namespace

// The services are filled in by position, so this list must follow the member order of Services.
// The screen keeps plain pointers, so the container's objects and the file store have to outlive
// it.
ModernShopSetupScreen::ModernShopSetupScreen(ProviderContainer &container, CloudFileStore &fileStore,
                                             QString storeHost, QWidget *parent)
    : ModernShopSetupScreen(
          Services{container.read(shopControllerProvider).get(), container.read(firebaseAuthProvider).get(),
                   container.read(shopRepositoryProvider).get(), container.read(syncServiceProvider).get(),
                   container.read(localImageServiceProvider).get(), &fileStore,
                   container.read(networkImageCacheProvider).get(), container.read(urlOpenerProvider).get(),
                   container.read(clockProvider).get(), std::move(storeHost), {}},
          parent)
{
}

ModernShopSetupScreen::ModernShopSetupScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"modernShopSetupScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    _initControllers();
    buildPage();
    refresh();
    // Has to come after the fields are made: when the controller already holds a shop, load gets
    // to _populateControllers without waiting. The QPointer lets the detached task outlive the
    // screen.
    startDetached(load(QPointer<ModernShopSetupScreen>(this)), u"shop settings load"_s);
}

ModernShopSetupScreen::~ModernShopSetupScreen() = default;

// The line edits are keyed by the shop's field names and get object names such as "phone1Field".
// The description has a widget of another class and so stands outside m_fields; code that loops
// over the map must handle it separately.
void ModernShopSetupScreen::_initControllers()
{
    for (const QString &field : {kName, u"address"_s, u"phone1"_s, u"phone2"_s, u"email"_s, u"whatsapp"_s,
                                 u"facebook"_s, u"instagram"_s, u"website"_s, kSlug}) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(field + u"Field"_s);
        m_fields.insert(field, edit);
    }
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(u"descriptionField"_s);
}

// Gives the text as typed, untrimmed, because withEdits compares it with the text that was filled
// in. An unknown name gives an empty string.
QString ModernShopSetupScreen::fieldText(const QString &shopField) const
{
    if (shopField == kDescription)
        return m_description->toPlainText();
    const QLineEdit *edit = m_fields.value(shopField);
    return edit ? edit->text() : QString();
}

std::optional<QString> ModernShopSetupScreen::slugFieldError(const QString &text)
{
    return websiteSlugError(text);
}

// Built from the slug in m_shop, not from the text in the field, so an edited but unsaved slug is
// not shared. Empty when there is no shop or no slug, which the callers take as nothing to do.
QString ModernShopSetupScreen::storeLink() const
{
    if (!m_shop || !m_shop->websiteSlug || m_shop->websiteSlug->isEmpty())
        return {};
    // The member function hides the free function of the same name, so the namespace has to be
    // written out.
    return norvale::storeLink(m_services.storeHost, *m_shop->websiteSlug);
}

QCoro::Task<void> ModernShopSetupScreen::_loadShopData()
{
    return load(QPointer<ModernShopSetupScreen>(this));
}

// Tries the controller's shop first, then the shop stored under the user's id, then a search by
// owner. The caller must pass a live screen, as self is used unchecked until the first wait.
QCoro::Task<void> ModernShopSetupScreen::load(QPointer<ModernShopSetupScreen> self)
{
    // Each way out of load goes through here, so that m_loading is cleared whatever happened.
    // Without a shop the fields and m_shop are left as they are.
    const auto finish = [&self](std::optional<Shop> shop) {
        if (!self)
            return;
        if (shop) {
            self->m_shop = std::move(shop);
            self->_populateControllers(*self->m_shop);
        }
        self->m_loading = false;
        self->refresh();
    };
    if (ShopController *controller = self->m_services.shopController; controller && controller->state().shop) {
        finish(controller->state().shop);
        co_return;
    }
    try {
        const std::optional<CloudUser> user =
            self->m_services.auth ? self->m_services.auth->currentUser() : std::optional<CloudUser>();
        // Having no signed-in user is not treated as an error: the loading state ends without a
        // message.
        if (!user || !self->m_services.shops) {
            finish(std::nullopt);
            co_return;
        }
        // Copied out of the screen so that the second lookup doesn't need to reach through it.
        ShopRepository *shops = self->m_services.shops;
        const QString uid = user->uid;
        QCoro::Task<std::optional<Shop>> own = shops->getShop(uid);
        std::optional<Shop> shop = co_await std::move(own);
        // Covers an owner whose shop has another id: for user "u1" owning shop "s9", the first
        // lookup finds nothing under "u1" and this one goes by ownerId. It is skipped once the
        // screen is closed.
        if (!shop && self) {
            QCoro::Task<std::optional<Shop>> owned = shops->getShopByOwnerId(uid);
            shop = co_await std::move(owned);
        }
        finish(std::move(shop));
    } catch (const std::exception &e) {
        qCWarning(lcShopSetup) << "the shop was not loaded:" << e.what();
        finish(std::nullopt);
        if (self)
            self->showMessage(kFailed, ToastKind::error);
    }
}

// Replaces whatever is in the fields and takes the same texts as the new baseline, so right after
// this nothing counts as edited.
void ModernShopSetupScreen::_populateControllers(const Shop &shop)
{
    m_filled = {};
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const QString text = storedText(shop, it.key());
        it.value()->setText(text);
        m_filled.texts.insert(it.key(), text);
    }
    const QString description = storedText(shop, kDescription);
    m_description->setPlainText(description);
    m_filled.texts.insert(kDescription, description);
    m_businessType = shop.businessType;
    m_filled.businessType = shop.businessType;
    // The position in allBusinessTypes is used as the box's index, so the box must list the types
    // in that same order.
    if (m_businessBox)
        m_businessBox->setCurrentIndex(static_cast<int>(allBusinessTypes().indexOf(shop.businessType)));
}

// Both checks run before either label is set, so two errors show together, and a corrected field
// has its old message removed. The labels for both fields must already be in m_errors, since they
// are used without a null check.
bool ModernShopSetupScreen::validate()
{
    const std::optional<QString> nameError =
        fieldText(kName).trimmed().isEmpty() ? std::optional<QString>(kRequired) : std::nullopt;
    // The slug is checked as typed: a leading space is an error here, while the name is trimmed
    // first. An empty slug passes, which lets the owner remove it.
    const std::optional<QString> slugError = slugFieldError(fieldText(kSlug));
    for (const auto &[field, error] : {std::pair{kName, nameError}, std::pair{kSlug, slugError}}) {
        QLabel *label = m_errors.value(field);
        label->setText(error.value_or(QString()));
        label->setVisible(error.has_value());
    }
    return !nameError && !slugError;
}

// If another device changed the phone while this screen was open and the owner edits only the
// address here, the result has the new phone and the new address.
Shop ModernShopSetupScreen::withEdits(Shop stored) const
{
    // Only a field whose text the owner changed is written, over the shop as it is stored now: a
    // field left alone never sends back what this screen read when it opened.
    const auto edited = [this](const QString &field) { return fieldText(field) != m_filled.texts.value(field); };
    if (edited(kName))
        stored.name = fieldText(kName).trimmed();
    if (m_businessType != m_filled.businessType)
        stored.businessType = m_businessType;
    for (const QString &field : kOptionalFields) {
        if (!edited(field))
            continue;
        // Trimming comes after the comparison, so a field holding nothing but spaces is treated as
        // emptied. Each name in kOptionalFields must be known to optionalField, whose result is
        // dereferenced below unchecked.
        const QString text = fieldText(field).trimmed();
        // An emptied field clears the stored value.
        *optionalField(stored, field) = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    return stored;
}

QCoro::Task<void> ModernShopSetupScreen::_saveChanges()
{
    return save(QPointer<ModernShopSetupScreen>(this));
}

QCoro::Task<void> ModernShopSetupScreen::save(QPointer<ModernShopSetupScreen> self)
{
    // m_saving turns away a second press while the first save is still waiting. It is set before
    // the first wait, so two saves can't overlap.
    if (!self || self->m_saving || !self->m_shop || !self->m_services.shops)
        co_return;
    if (!self->validate())
        co_return;
    self->m_saving = true;
    self->refresh();
    ShopRepository *shops = self->m_services.shops;
    const QString shopId = self->m_shop->id;
    try {
        QCoro::Task<std::optional<Shop>> reading = shops->getShop(shopId);
        std::optional<Shop> stored = co_await std::move(reading);
        // The edits live in the widgets, so if the screen was closed during the read there is
        // nothing left to apply and nothing is written.
        if (!self)
            co_return;
        // When no stored shop is found, the one this screen holds is the base for the edits.
        const Shop copy = self->withEdits(stored.value_or(*self->m_shop));
        shops->updateShop(copy);
        // Reached only if updateShop didn't throw. After a failure m_shop and m_filled keep their
        // old values, so the typed text still counts as edited and a new attempt writes it.
        self->m_shop = copy;
        // Shows the trimmed texts and makes them the baseline for the next save.
        self->_populateControllers(copy);
        self->m_saving = false;
        self->refresh();
        self->showMessage(kSaved, ToastKind::success);
    } catch (const std::exception &e) {
        qCWarning(lcShopSetup) << "the shop was not saved:" << e.what();
        if (!self)
            co_return;
        self->m_saving = false;
        self->refresh();
        self->showMessage(kFailed, ToastKind::error);
    }
}

// A pickImage function in the services takes the place of the file dialog. A cancelled dialog
// returns an empty path, which becomes nullopt.
std::optional<QString> ModernShopSetupScreen::pickLogo()
{
    if (m_services.pickImage)
        return m_services.pickImage(this);
    const QString file = QFileDialog::getOpenFileName(this, u"تغيير الشعار"_s, {},
                                                      u"الصور (*.jpg *.jpeg *.png *.webp *.gif)"_s);
    return file.isEmpty() ? std::nullopt : std::optional<QString>(file);
}

QCoro::Task<void> ModernShopSetupScreen::_updateLogo()
{
    return updateLogo(QPointer<ModernShopSetupScreen>(this));
}

// The order is: pick, validate, shrink, store locally, queue the upload, start a sync, then write
// the local reference into the shop. The upload is queued before the screen is tested again, so
// closing the screen while the file is being stored doesn't lose it.
QCoro::Task<void> ModernShopSetupScreen::updateLogo(QPointer<ModernShopSetupScreen> self)
{
    if (!self || self->m_updatingLogo || !self->m_shop)
        co_return;
    const Services &services = self->m_services;
    if (!services.images || !services.sync || !services.shops)
        co_return;
    // From the tap on, a second tap does nothing: not while the picker is open either.
    self->m_updatingLogo = true;
    const std::optional<QString> picked = self->pickLogo();
    // The file dialog runs its own event loop, during which the screen can be destroyed.
    if (!self)
        co_return;
    if (!picked) {
        // Each early return after the flag was set has to clear it, or the logo could not be
        // changed again on this screen.
        self->m_updatingLogo = false;
        co_return;
    }
    const ImageValidationResult check = validateImageFile(*picked);
    if (!check.valid) {
        self->m_updatingLogo = false;
        self->showMessage(check.errorMessage.value_or(kFailed), ToastKind::info);
        co_return;
    }
    self->refresh();
    // services refers to a member of the screen and is not valid once the screen is gone, so the
    // pointers needed after the waits are copied first.
    LocalImageService *images = services.images;
    SyncService *sync = services.sync;
    ShopRepository *shops = services.shops;
    Clock &clock = services.clock ? *services.clock : Clock::system();
    const QString shopId = self->m_shop->id;
    try {
        // The folder and its contents are deleted when this object goes out of scope. It lives in
        // the coroutine's frame, so a shrunken picture stays on disk while saveShopLogoLocally is
        // awaited.
        const QTemporaryDir scratch;
        const QString source = scaledLogo(*picked, scratch.path(), kLogoSide, kLogoQuality);
        QCoro::Task<QString> saving = images->saveShopLogoLocally(source, shopId);
        const QString reference = co_await std::move(saving);
        SyncService::QueueOptions options;
        // The time in microseconds keeps the ids of successive logo changes apart: shop "s9" gives
        // "shopLogo_s9_" followed by the time.
        options.queueIdOverride = u"shopLogo_"_s + shopId + u'_' + QString::number(clock.now().toMicros());
        sync->queueTransaction(SyncOperation::uploadShopLogo, shopId, u"shops"_s, shopId,
                               {{u"localLogoPath"_s, reference}, {u"shopId"_s, shopId}}, options);
        // The engine is passed as a parameter and not captured: a coroutine keeps its parameters
        // in its own frame, while captures would vanish with the temporary lambda. Being detached,
        // the sync doesn't hold up the steps below.
        startDetached(
            [](SyncService *engine) -> QCoro::Task<void> { co_await engine->syncNow(); }(sync), u"logo sync"_s);
        if (!self)
            co_return;
        // The shop as stored now, with the new reference: nothing else this screen read earlier
        // goes with it. The repository keeps the reference local; the upload's replay writes the
        // download address to the cloud.
        QCoro::Task<std::optional<Shop>> reading = shops->getShop(shopId);
        std::optional<Shop> stored = co_await std::move(reading);
        if (!self)
            co_return;
        Shop copy = stored.value_or(*self->m_shop);
        copy.logoUrl = reference;
        shops->updateShop(copy);
        // The fields are not filled again here, so text the owner has typed but not saved survives
        // a logo change and still counts as edited.
        self->m_shop = copy;
        self->m_updatingLogo = false;
        self->refresh();
        self->showMessage(kLogoUpdated, ToastKind::success);
    } catch (const std::exception &e) {
        qCWarning(lcShopSetup) << "the logo was not changed:" << e.what();
        if (!self)
            co_return;
        self->m_updatingLogo = false;
        self->refresh();
        self->showMessage(kFailed, ToastKind::error);
    }
}

void ModernShopSetupScreen::copyLink()
{
    const QString link = storeLink();
    if (link.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(link);
    showMessage(kLinkCopied, ToastKind::success);
}

// A refusal and an exception are both only logged; the owner gets no message either way.
void ModernShopSetupScreen::openShareUrl(const QUrl &url)
{
    if (!m_services.urlOpener)
        return;
    try {
        if (!m_services.urlOpener->openExternally(url))
            qCInfo(lcShopSetup) << "the system did not open the share address";
    } catch (const std::exception &e) {
        qCInfo(lcShopSetup) << "the share address could not be opened:" << e.what();
    }
}

void ModernShopSetupScreen::shareOnWhatsApp()
{
    if (const QString link = storeLink(); !link.isEmpty())
        openShareUrl(whatsAppShareUrl(link));
}

void ModernShopSetupScreen::shareOnFacebook()
{
    // Facebook receives the bare link, whereas the WhatsApp address carries the invitation text in
    // front of it.
    if (const QString link = storeLink(); !link.isEmpty())
        openShareUrl(facebookShareUrl(link));
}

void ModernShopSetupScreen::_showQRDialog()
{
    const QString link = storeLink();
    if (link.isEmpty())
        return;
    auto *dialog = new QrCodeDialog(link, this);
    // Without this each closed dialog would stay in memory as a child of the screen until the
    // screen itself goes. show doesn't block, so the page remains usable.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void ModernShopSetupScreen::showMessage(const QString &text, ToastKind kind)
{
    showSnackBar(this, text, kind);
}

} // namespace norvale
