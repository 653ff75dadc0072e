/*
 * Finds the shop of the signed-in account, keeps it current and saves changes to it. An account
 * change or a reload goes through restart to load, which tries the account's own shop, then one
 * that names it as owner, then the one of its employee record. Once a shop is found, its stream
 * feeds onStreamed, and an employee's record feeds onRecord, which takes the shop away or brings
 * it back. Results are published through setState, and a generation number makes searches
 * overtaken by a newer one end without effect.
 */
#include "features/shop_setup/application/shop_controller.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/listener_registration.h"
#include "core/config/cloud_providers.h"
#include "core/config/preferences_store.h"
#include "core/config/shared_preferences_provider.h"
#include "core/data/read_report.h"
#include "core/providers/clock_provider.h"
#include "core/shell/crash_reporter.h"
#include "core/shell/fcm_service.h"
#include "features/employees/data/employee_repository.h"
#include "features/shop_setup/application/has_shop.h"
#include "features/shop_setup/data/shop_repository.h"
#include "features/shop_setup/domain/business_feature_config.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcShopController, "norvale.shop.controller")

namespace norvale {

namespace {

// Holds what a bounded read writes into until the read itself ends: past the bound the read runs
// on, and must still find its repository and report there.
QCoro::Task<std::optional<Shop>> holding(QCoro::Task<std::optional<Shop>> read, std::shared_ptr<ShopRepository>,
                                         std::shared_ptr<ReadReport>)
{
    // The unnamed parameters do the work: their copies live in this coroutine's frame until the
    // awaited read ends, even when the caller stopped waiting long before.
    co_return co_await std::move(read);
}

// A shop read bounded on the clock: past the bound, or on a failure, the answer is none and the
// report undecided.
QCoro::Task<std::optional<Shop>> boundedRead(Clock &clock, std::chrono::seconds limit, QCoro::Task<std::optional<Shop>> read,
                                             std::shared_ptr<ReadReport> report, const char *what)
{
    try {
        co_return co_await withDeadline<std::optional<Shop>>(clock, limit, std::move(read), QString::fromUtf8(what));
    } catch (const std::exception &e) {
        qCInfo(lcShopController) << what << "gave no answer:" << e.what();
        // The mark is not taken back later in the same search, so one unanswered read is enough to
        // keep load from concluding "no shop".
        report->undecided = true;
    }
    co_return std::nullopt;
}

} // namespace

std::shared_ptr<PreferencesStore> optionalPreferences(ProviderContainer &container)
{
    try {
        return container.read(sharedPreferencesProvider);
    } catch (const std::exception &e) {
        // A container without a preferences store (a tool, a test machine) keeps no flags.
        qCInfo(lcShopController) << "no preferences store:" << e.what();
        return nullptr;
    }
}

ShopController::ShopController(Services services, QObject *parent)
    : CurrentShopSource(parent), m_services(std::move(services)),
      m_clock(m_services.clock ? *m_services.clock : Clock::system())
{
    Q_ASSERT(m_services.shops && m_services.employees && m_services.auth);
    m_services.auth->subscribeAuthState(this, [this](const std::optional<CloudUser> &user) { onAccount(user); });
    // Covers a client that doesn't call back while subscribing; if it did, onAccount has already
    // run and the search is not started twice.
    if (!m_accountSeen)
        onAccount(m_services.auth->currentUser());
}

ShopController::~ShopController()
{
    dispose();
}

// Keeps "no shop" (data without a shop) apart from "failed". The error text is not passed on, only
// the fact.
ShopState ShopController::shopState() const
{
    switch (m_state.status) {
    case Status::loading:
        return ShopState::loading();
    case Status::error:
        return ShopState::failed();
    case Status::data:
        break;
    }
    if (!m_state.shop)
        return ShopState::none();
    return ShopState::of(ShopAccess{m_state.shop->id, m_state.shop->ownerId, m_state.shop->shopFeaturesMap(),
                                    m_state.shop->primaryCurrency});
}

void ShopController::onAccount(const std::optional<CloudUser> &user)
{
    std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
    // The same account again leaves the state and its followers alone. The first notice passes
    // even when signed out, because m_accountSeen is still false then, and so moves the state to a
    // definite "no shop".
    if (m_accountSeen && uid == m_accountId)
        return;
    m_accountSeen = true;
    m_accountId = std::move(uid);
    restart();
}

void ShopController::reload()
{
    // Goes past the same-account test of onAccount, so the search runs again for the current
    // account.
    restart();
}

void ShopController::restart()
{
    if (m_disposed)
        return;
    // Raised before anything else so that a load or reachEmployeeShop waiting on a read sees
    // itself outdated when it resumes.
    ++m_generation;
    // Nothing of the previous account's shop may reach the next one's state.
    stopFollowing();
    m_recordListener.reset();
    m_employee.reset();
    // Signed out is a definite answer, not a failure: data without a shop, and no search starts.
    // An empty id is treated the same way.
    if (!m_accountId || m_accountId->isEmpty()) {
        setState(State::data(std::nullopt), Standing::none);
        return;
    }
    setState(State::loading(), Standing::none);
    startDetached(load(QPointer<ShopController>(this), m_generation, *m_accountId), u"shop load"_s);
}

QCoro::Task<void> ShopController::load(QPointer<ShopController> self, quint64 generation, QString uid)
{
    // The QPointer is tested first because the other two tests read through it. The reference to
    // self stays valid, since a parameter lives in the coroutine's frame as long as this lambda
    // does.
    const auto stale = [&self, generation] { return !self || self->m_disposed || self->m_generation != generation; };
    try {
        Clock &clock = self->m_clock;
        // Taken out of self before the first await: afterwards self may be null, and the reads
        // still need the repositories.
        const std::shared_ptr<ShopRepository> shops = self->m_services.shops;
        const std::shared_ptr<EmployeeRepository> employees = self->m_services.employees;
        auto report = std::make_shared<ReadReport>();

        // The account's own shop: its id is the account's id.
        std::optional<Shop> own = co_await boundedRead(clock, kOwnShopLimit,
                                                       holding(shops->getShop(uid, report.get()), shops, report), report,
                                                       "the own shop");
        if (stale())
            co_return;
        if (own) {
            // The state comes before the stream: onStreamed then has a shop to compare with and
            // drops a first document that brings nothing new.
            self->setState(State::data(own), Standing::owner);
            self->follow(own->id);
            self->announce(own->id, uid, u"owner"_s);
            co_return;
        }

        // A shop with another id that names the account as its owner.
        std::optional<Shop> owned = co_await boundedRead(
            clock, kOwnerQueryLimit, holding(shops->getShopByOwnerId(uid, report.get()), shops, report), report,
            "the owner query");
        if (stale())
            co_return;
        if (owned) {
            self->setState(State::data(owned), Standing::owner);
            self->follow(owned->id);
            self->announce(owned->id, uid, u"owner"_s);
            // Shops made before owners had employee records get one in the background.
            const auto repair = [](std::shared_ptr<ShopRepository> repository, QString shopId, QString owner) -> QCoro::Task<void> {
                // Takes its values as parameters, not captures, because the repair may still run
                // after load has returned and this lambda is gone.
                co_await repository->verifyOwnerEmployeeRecord(shopId, owner);
            };
            startDetached(repair(shops, owned->id, uid), u"owner record repair"_s);
            co_return;
        }

        // The shop of the account's employee record; only an active record reaches it.
        const std::optional<Employee> employee = co_await employees->getEmployeeById(uid, report.get());
        if (stale())
            co_return;
        if (employee && employee->isActive) {
            // Must come before the next step: reachEmployeeShop gives up unless m_employee holds
            // an active record, and a dismissal during its read is noticed only through this
            // listener.
            self->followRecord(*employee);
            co_await self->reachEmployeeShop(generation, *employee);
            if (!stale())
                self->announce(employee->shopId, uid, u"employee"_s);
            co_return;
        }

        if (report->undecided) {
            // Nothing definite was learnt: never "no shop". The own document is followed, so an
            // owner's shop shows up as soon as the cloud answers.
            qCInfo(lcShopController) << "the account's shop could not be found out";
            self->setState(State::failed(kFailed), Standing::none);
            // Followed with Standing::none; when a document arrives whose ownerId is this account,
            // onStreamed raises the standing to owner and replaces the failure.
            self->follow(uid);
            co_return;
        }
        // Reached when no read was left undecided and there is no active employee record; an
        // inactive record ends here too.
        self->setState(State::data(std::nullopt), Standing::none);
    } catch (const std::exception &e) {
        // The bounded reads turn their failures into an undecided report, so what arrives here
        // comes from other steps, such as the employee lookup.
        qCWarning(lcShopController) << "the shop load failed:" << e.what();
        if (!stale())
            self->setState(State::failed(QString::fromUtf8(e.what())), Standing::none);
    }
}

// Serves both the first search and an employee taken back on. The record is passed by value
// because m_employee can change during the read.
QCoro::Task<void> ShopController::reachEmployeeShop(quint64 generation, Employee employee)
{
    QPointer<ShopController> self(this);
    const std::shared_ptr<ShopRepository> shops = m_services.shops;
    auto report = std::make_shared<ReadReport>();
    const std::optional<Shop> shop = co_await boundedRead(
        m_clock, kEmployeeShopLimit, holding(shops->getShop(employee.shopId, report.get()), shops, report), report,
        "the employing shop");
    if (!self || m_disposed || m_generation != generation)
        co_return;
    // A record dismissed meanwhile keeps the shop away.
    if (!m_employee || !m_employee->isActive)
        co_return;
    // The three outcomes share Standing::employee, even the failed one: with another standing
    // setState would clear m_employee, and the next active record would look like a return to
    // work.
    if (shop)
        setState(State::data(shop), Standing::employee);
    else if (report->undecided)
        setState(State::failed(kFailed), Standing::employee);
    else
        setState(State::data(std::nullopt), Standing::employee);
    // Followed whatever the read gave: a shop that could not be read in time arrives with its
    // document.
    follow(employee.shopId);
}

void ShopController::follow(const QString &shopId)
{
    // One shop is followed at a time, so the old subscription ends before the new stream is asked
    // for.
    stopFollowing();
    try {
        m_stream = m_services.shops->getShopStream(shopId);
        // A stream error is only logged: the shop shown last stays in the state.
        m_subscription = m_stream->listen(
            this, [this](const std::optional<Shop> &shop) { onStreamed(shop); },
            [](std::exception_ptr error) {
                qCInfo(lcShopController) << "the followed shop gave an error:" << describeException(error);
            });
    } catch (const std::exception &e) {
        qCWarning(lcShopController) << "the shop" << shopId << "can't be followed:" << e.what();
        // Leaves no half-made follow behind. The state is untouched, so the shop stays visible
        // without live changes.
        m_stream.reset();
    }
}

void ShopController::stopFollowing()
{
    m_subscription.cancel();
    m_stream.reset();
}

void ShopController::onStreamed(const std::optional<Shop> &shop)
{
    // A document that disappears does not clear the state.
    if (m_disposed || !shop)
        return;
    // Outside the data status there is nothing to compare with, so a document arriving during
    // loading or after a failure is taken.
    const std::optional<Shop> current = m_state.status == Status::data ? m_state.shop : std::nullopt;
    Shop incoming = *shop;
    // Merged before the comparison, so changesState judges the feature map that would really be
    // stored.
    incoming.shopFeatures = mergedFeatures(current, incoming);
    if (current && !changesState(*current, incoming))
        return;
    // A shop that arrives after a failed search is the account's own one.
    const Standing standing = m_standing == Standing::none && m_accountId && incoming.ownerId == *m_accountId
                                  ? Standing::owner
                                  : m_standing;
    // Otherwise the standing is carried over; for an employee this also keeps m_employee, which
    // onRecord needs to recognise a dismissal.
    setState(State::data(std::move(incoming)), standing);
}

QMap<QString, bool> ShopController::mergedFeatures(const std::optional<Shop> &current, const Shop &incoming)
{
    return resolvePreservedShopFeatures(current ? current->shopFeatures : QMap<QString, bool>(), incoming.shopFeatures);
}

// Compares selected fields only. A document that differs just in taxRate, with the same updatedAt,
// is dropped; a field that must show up without a new updatedAt has to be listed here.
bool ShopController::changesState(const Shop &current, const Shop &incoming)
{
    return current.updatedAt != incoming.updatedAt || current.name != incoming.name
           || current.businessType != incoming.businessType || current.logoUrl != incoming.logoUrl
           || current.address != incoming.address || current.primaryCurrency != incoming.primaryCurrency
           || current.allowNegativeStock != incoming.allowNegativeStock || current.shopFeatures != incoming.shopFeatures;
}

void ShopController::followRecord(const Employee &employee)
{
    // Set before the listener exists: a first callback then finds an active record and doesn't
    // start a second read of the shop.
    m_employee = employee;
    m_recordListener.reset();
    try {
        m_recordListener = m_services.employees->watchEmployee(
            employee.shopId, employee.id, [this](const std::optional<Employee> &record) { onRecord(record); });
    } catch (const std::exception &e) {
        qCWarning(lcShopController) << "the employee record can't be followed:" << e.what();
    }
}

void ShopController::onRecord(const std::optional<Employee> &record)
{
    if (m_disposed || !m_accountId)
        return;
    // Read before m_employee is overwritten, because the change decides: inactive to active
    // fetches the shop, active to inactive leaves it, and no change of activity fetches or leaves
    // nothing.
    const bool wasActive = m_employee && m_employee->isActive;
    if (record && record->isActive) {
        // Stored before reachEmployeeShop starts, which checks it after its read.
        m_employee = record;
        if (!wasActive) {
            // Taken back on: the shop returns.
            startDetached(reachEmployeeShop(m_generation, *record), u"employing shop"_s);
        }
        return;
    }
    if (!wasActive)
        return;
    // Dismissed or removed: the shop goes at once, and its changes no longer reach the account.
    qCInfo(lcShopController) << "the employee record is no longer active: the shop is left";
    m_employee = record;
    // Only the shop's stream ends. The record listener stays, so a later active record can bring
    // the shop back.
    stopFollowing();
    setState(State::data(std::nullopt), Standing::none);
}

QCoro::Task<bool> ShopController::createShop(BusinessType businessType, std::optional<QString> phone,
                                             QMap<QString, bool> features, QString name, std::optional<QString> slug)
{
    // A search still on its way must not replace the shop made here.
    ++m_generation;
    setState(State::loading());
    const std::optional<CloudUser> user = m_services.auth->currentUser();
    if (!user) {
        setState(State::failed(kNotAllowed), Standing::none);
        co_return false;
    }
    // An empty display name is replaced by the default, while an empty email is passed on as none.
    const QString ownerName = user->displayName.isEmpty() ? kDefaultOwnerName : user->displayName;
    const std::optional<QString> ownerEmail = user->email.isEmpty() ? std::nullopt : std::optional<QString>(user->email);
    // The defaults apply only to an empty map; a map with a single entry is taken as it is,
    // without the other two.
    if (features.isEmpty())
        features = {{u"onlineStore"_s, true}, {u"barcodePrinting"_s, true}, {u"discountManagement"_s, true}};

    Shop shop;
    // Shop id and owner id are both the account's id, so the first read in load finds this shop
    // directly and the owner query isn't needed.
    shop.id = user->uid;
    shop.ownerId = user->uid;
    shop.name = name;
    shop.primaryCurrency = u"IQD"_s;
    shop.businessType = businessType;
    shop.createdAt = m_clock.now();
    shop.phone1 = phone;
    shop.email = ownerEmail;
    shop.websiteSlug = slug;
    shop.enableMultiCurrency = true;
    shop.allowNegativeStock = false;
    shop.enableReceiptPrinting = true;
    shop.taxRate = 0;
    shop.featuresConfig = {};
    shop.shopFeatures = features;
    shop.openingHour = 8;
    shop.closingHour = 22;
    shop.is24Hours = false;
    shop.paymentMethods = {u"نقد"_s};
    shop.closedPeriods = {};
    try {
        m_services.shops->createShop(ownerEmail, ownerName, shop);
    } catch (const std::exception &e) {
        qCWarning(lcShopController) << "the shop was not created:" << e.what();
        setState(State::failed(kFailed), Standing::none);
        co_return false;
    }
    // Set before the state is published, so a has-shop decision started by a listener of the
    // signals already finds the flag.
    HasShop::keepFlag(m_services.preferences, user->uid);
    setState(State::data(shop), Standing::owner);
    co_return true;
}

QCoro::Task<bool> ShopController::setAllowNegativeStock(bool value)
{
    // Needs a loaded shop: while loading, after a failure or without a shop nothing is written and
    // the answer is false.
    if (m_state.status != Status::data || !m_state.shop)
        co_return false;
    Shop copy = *m_state.shop;
    // Changed on a copy, which becomes the state only after updateShop returned without throwing.
    copy.allowNegativeStock = value;
    try {
        m_services.shops->updateShop(copy);
    } catch (const std::exception &e) {
        qCWarning(lcShopController) << "the negative-stock switch was not saved:" << e.what();
        setState(State::failed(kFailed));
        co_return false;
    }
    setState(State::data(std::move(copy)));
    co_return true;
}

QCoro::Task<void> ShopController::updateShopFeatures(QMap<QString, bool> features)
{
    if (m_state.status != Status::data || !m_state.shop)
        co_return;
    Shop copy = *m_state.shop;
    // Only the entries this change sets go out, each by its own path: an entry another writer
    // (the platform's administrator, another till) changed meanwhile stays as that writer left it.
    QMap<QString, bool> changes;
    for (auto it = features.cbegin(); it != features.cend(); ++it) {
        // The contains test is needed because value() gives false for a missing key: a new entry
        // set to false would otherwise look unchanged. With onlineStore true and barcodePrinting
        // false stored, passing both as true sends only barcodePrinting.
        if (!copy.shopFeatures.contains(it.key()) || copy.shopFeatures.value(it.key()) != it.value())
            changes.insert(it.key(), it.value());
    }
    // The local copy takes all passed entries and keeps those not mentioned, so a switch can be
    // turned off here but not removed.
    for (auto it = features.cbegin(); it != features.cend(); ++it)
        copy.shopFeatures.insert(it.key(), it.value());
    try {
        m_services.shops->updateShopFeatureEntries(copy.id, changes);
    } catch (const std::exception &e) {
        qCWarning(lcShopController) << "the feature switches were not saved:" << e.what();
        setState(State::failed(kFailed));
        co_return;
    }
    setState(State::data(std::move(copy)));
}

// May be called more than once; the destructor relies on that. Afterwards pending searches count
// as outdated and setState neither changes the state nor emits.
void ShopController::dispose()
{
    if (m_disposed)
        return;
    stopFollowing();
    m_recordListener.reset();
    ++m_generation;
    m_disposed = true;
}

void ShopController::setState(State state, Standing standing)
{
    if (m_disposed)
        return;
    m_state = std::move(state);
    m_standing = standing;
    // An employee record belongs only to an employee's standing. Clearing it here also stops a
    // reachEmployeeShop still on its way, which tests m_employee after its read.
    if (standing != Standing::employee)
        m_employee.reset();
    // Emitted once state, standing and record agree, so a slot reads a consistent picture. Equal
    // states are not filtered here; onStreamed does that for its documents.
    Q_EMIT shopStateChanged();
    Q_EMIT stateChanged();
}

// Ties the messaging token and the crash reports to the shop. load calls it after its last
// staleness test, with the role "owner" or "employee".
void ShopController::announce(const QString &shopId, const QString &uid, const QString &role)
{
    FcmService::saveFcmToken(shopId);
    CrashReporter::setShopContext(shopId, uid, role);
}

const Provider<ShopController> shopControllerProvider{"shopControllerProvider", [](ProviderContainer &c) {
    auto preferences = optionalPreferences(c);
    ShopController::Services services{c.read(shopRepositoryProvider), c.read(employeeRepositoryProvider),
                                      c.read(firebaseAuthProvider).get(), c.read(clockProvider).get(), preferences.get()};
    // The controller gets the store as a plain pointer, so the deleter holds the shared one until
    // the controller is gone. It may be null, and then no flag is kept.
    return std::shared_ptr<ShopController>(new ShopController(std::move(services)),
                                           [preferences](ShopController *controller) { delete controller; });
}};

} // namespace norvale
