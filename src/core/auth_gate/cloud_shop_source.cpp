/*
 * Finds the account's shop, first at shops/{uid} and, when that is missing or out of reach with no
 * local copy, by the employee route: the token's claim, the employee record under the claimed
 * shop, then that shop itself. The token read and the listeners note what their step found as a
 * Fact, and settle() derives the published state from the facts in that same order. A step that is
 * lost clears the ones after it. m_generation marks token reads, so an answer for an earlier
 * account or route is recognised and dropped.
 */
#include "core/auth_gate/cloud_shop_source.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/listener_registration.h"
#include "core/services/local_storage_service.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcShopSource, "norvale.shopsource")

namespace norvale {

namespace {

ShopAccess accessOf(const Shop &shop)
{
    return ShopAccess{shop.id, shop.ownerId, shop.shopFeaturesMap()};
}

} // namespace

CloudShopSource::CloudShopSource(CloudAuth &auth, CloudDatabase &database, LocalStorageService *storage,
                                 QObject *parent)
    : CloudShopSource(auth, database, storage, Clock::system(), parent)
{
}

CloudShopSource::CloudShopSource(CloudAuth &auth, CloudDatabase &database, LocalStorageService *storage, Clock &clock,
                                 QObject *parent)
    : CurrentShopSource(parent), m_auth(&auth), m_database(database), m_storage(storage), m_clock(clock)
{
    auth.subscribeAuthState(this, [this](const std::optional<CloudUser> &user) { follow(user); });
}

CloudShopSource::~CloudShopSource() = default;

void CloudShopSource::follow(const std::optional<CloudUser> &user)
{
    std::optional<QString> accountId = user ? std::optional<QString>(user->uid) : std::nullopt;
    // A repeated report of the same user keeps the listeners and the facts gathered so far;
    // reload() is the way to start again for an unchanged account.
    if (accountId == m_accountId)
        return;
    // Stop the previous account's listeners before anything else: no snapshot of its shop may
    // reach the next account's state.
    m_ownerListener.reset();
    stopEmployeeRoute();
    m_accountId = std::move(accountId);
    restart();
}

void CloudShopSource::reload()
{
    restart();
}

void CloudShopSource::restart()
{
    ++m_generation;
    m_ownerListener.reset();
    stopEmployeeRoute();
    m_ownerFact = Fact::pending;
    m_ownerShop.reset();
    // An empty id can't name a shop document, so it is answered like a signed-out user and nothing
    // is followed.
    if (!m_accountId || m_accountId->isEmpty()) {
        publish(ShopState::none(), std::nullopt, Standing::outsider);
        return;
    }
    // Loading goes out before the listener is made, so the first snapshot's answer, or the failure
    // caught below, comes after it and is not overwritten by it.
    publish(ShopState::loading(), std::nullopt, Standing::unknown);
    try {
        const CloudPath path = CloudPath::fromSegments({u"shops"_s, *m_accountId});
        m_ownerListener = m_database.listen(
            path, [this](const DocumentSnapshot &document) { onOwnerSnapshot(document); },
            [this](const CloudError &error) {
                // takeError() has to run first, since the test below reads the fact it sets. The
                // employee route starts only if the cloud is unreachable and no local copy exists;
                // with a copy, settle() serves that instead. After any other error the route stays
                // unstarted and settle() reports the failure.
                takeError(m_ownerFact, error, "the shop");
                if (m_ownerFact == Fact::unreachable && !localShopOf(*m_accountId))
                    startEmployeeRoute();
                settle();
            });
    } catch (const CloudError &error) {
        // An id the database can't take as a path segment can't name a shop either.
        qCWarning(lcShopSource) << "the shop could not be followed:" << error.code();
        m_ownerFact = Fact::unreadable;
        settle();
    }
}

void CloudShopSource::stopEmployeeRoute()
{
    // A token read can't be recalled once it is on its way. Raising the generation makes onClaim()
    // ignore its result, and clearing m_routeStarted lets a fresh route begin later.
    ++m_generation;
    m_routeStarted = false;
    m_claimFact = Fact::pending;
    m_claimShopId.clear();
    m_recordListener.reset();
    m_recordFact = Fact::pending;
    m_activeRecord.reset();
    m_employeeShopListener.reset();
    m_employeeShopFact = Fact::pending;
    m_employeeShop.reset();
}

void CloudShopSource::onOwnerSnapshot(const DocumentSnapshot &document)
{
    if (document.exists()) {
        // An existing shop document outranks employment elsewhere, so the route ends even if the
        // document then proves unreadable.
        stopEmployeeRoute();
        try {
            m_ownerShop = Shop::fromMap(*document.data(), *m_accountId);
            m_ownerFact = Fact::present;
        } catch (const std::exception &e) {
            qCWarning(lcShopSource) << "the shop document could not be read:" << e.what();
            m_ownerShop.reset();
            // The document does exist, so a failed parse must not count as absent: that would
            // start the employee route, which can end in a definite "none".
            m_ownerFact = Fact::unreadable;
        }
    } else {
        m_ownerShop.reset();
        m_ownerFact = Fact::absent;
        // Further snapshots of a missing document change nothing here, as a route already started
        // is left running and the token isn't read again.
        startEmployeeRoute();
    }
    settle();
}

void CloudShopSource::startEmployeeRoute()
{
    if (m_routeStarted)
        return;
    // Set before the read begins, because onClaim() rejects an answer while the flag is false, and
    // the read may finish without waiting.
    m_routeStarted = true;
    startDetached(readClaim(QPointer<CloudShopSource>(this), m_generation), u"shop claim read"_s);
}

// A timeout, a failed token read and an unusable claim all arrive at onClaim() as an empty shopId,
// so the route doesn't hang in loading. Only the loss of the source or of the sign-in client ends
// it silently.
QCoro::Task<void> CloudShopSource::readClaim(QPointer<CloudShopSource> self, quint64 generation)
{
    if (!self || !self->m_auth)
        co_return;
    std::optional<QString> shopId;
    try {
        const IdTokenResult token = co_await withDeadline(self->m_clock, kTokenLimit,
                                                          self->m_auth->getIdTokenResult(false), u"token read"_s);
        const QVariant claim = token.claims.value(kShopIdClaim);
        if (claim.typeId() == QMetaType::QString && !claim.toString().isEmpty())
            shopId = claim.toString();
    } catch (const std::exception &e) {
        // Without a readable token the account names no shop of another owner.
        qCWarning(lcShopSource) << "the account's token could not be read:" << e.what();
    }
    if (self)
        self->onClaim(generation, std::move(shopId));
}

void CloudShopSource::onClaim(quint64 generation, std::optional<QString> shopId)
{
    // A read begun at generation 4 is dropped after a change of account: follow() and restart()
    // raise the counter three times, through stopEmployeeRoute() twice and once directly, which
    // leaves it at 7.
    if (generation != m_generation || !m_routeStarted || !m_accountId)
        return;
    // A claim naming the account's own id points at the document already read.
    if (!shopId || *shopId == *m_accountId) {
        // What an absent claim means is left to settle(): "none" if shops/{uid} is known to be
        // missing, a failure if it could not be reached.
        m_claimFact = Fact::absent;
        settle();
        return;
    }
    m_claimFact = Fact::present;
    m_claimShopId = *shopId;
    settle();
    try {
        const CloudPath path = CloudPath::fromSegments({u"shops"_s, m_claimShopId, u"employees"_s, *m_accountId});
        m_recordListener = m_database.listen(
            path, [this](const DocumentSnapshot &document) { onRecordSnapshot(document); },
            [this](const CloudError &error) {
                takeError(m_recordFact, error, "the employee record");
                settle();
            });
    } catch (const CloudError &error) {
        qCWarning(lcShopSource) << "the claim names no readable shop:" << error.code();
        // A claim that makes no valid path is recorded as unreadable, so the account sees a
        // failure and not a definite "none".
        m_recordFact = Fact::unreadable;
        settle();
    }
}

void CloudShopSource::onRecordSnapshot(const DocumentSnapshot &document)
{
    // Cleared before parsing, so a record that can't be read leaves no earlier role behind.
    m_activeRecord.reset();
    if (!document.exists()) {
        m_recordFact = Fact::absent;
    } else {
        try {
            Employee record = Employee::fromMap(*document.data(), *m_accountId, m_clock);
            if (record.isActive) {
                m_activeRecord = std::move(record);
                m_recordFact = Fact::present;
            } else {
                // An inactive record counts as no record at all, which gives the same answer as a
                // deleted one.
                m_recordFact = Fact::absent;
            }
        } catch (const std::exception &e) {
            qCWarning(lcShopSource) << "the employee record could not be read:" << e.what();
            m_recordFact = Fact::unreadable;
        }
    }
    if (m_recordFact != Fact::present) {
        // A dismissed employee stops following the shop at once.
        m_employeeShopListener.reset();
        // Back to pending, so a record that becomes active again shows loading until the shop has
        // been read anew.
        m_employeeShopFact = Fact::pending;
        m_employeeShop.reset();
        settle();
        return;
    }
    // When the shop is already followed, this publishes the changed record, such as a new role,
    // with the shop at hand. The listener is then kept; it is created only on the first active
    // record or after a dismissal.
    settle();
    if (m_employeeShopListener)
        return;
    try {
        const CloudPath path = CloudPath::fromSegments({u"shops"_s, m_claimShopId});
        m_employeeShopListener = m_database.listen(
            path, [this](const DocumentSnapshot &shopDocument) { onEmployeeShopSnapshot(shopDocument); },
            [this](const CloudError &error) {
                takeError(m_employeeShopFact, error, "the employing shop");
                settle();
            });
    } catch (const CloudError &error) {
        qCWarning(lcShopSource) << "the employing shop could not be followed:" << error.code();
        m_employeeShopFact = Fact::unreadable;
        settle();
    }
}

void CloudShopSource::onEmployeeShopSnapshot(const DocumentSnapshot &document)
{
    // The old shop goes first, so a deleted or unreadable document can't leave it in place;
    // settle() reads m_employeeShop only when its fact is present.
    m_employeeShop.reset();
    if (!document.exists()) {
        m_employeeShopFact = Fact::absent;
    } else {
        try {
            m_employeeShop = Shop::fromMap(*document.data(), m_claimShopId);
            m_employeeShopFact = Fact::present;
        } catch (const std::exception &e) {
            qCWarning(lcShopSource) << "the employing shop's document could not be read:" << e.what();
            m_employeeShopFact = Fact::unreadable;
        }
    }
    settle();
}

void CloudShopSource::takeError(Fact &fact, const CloudError &error, const char *what)
{
    // Only a step without an answer takes the error. A shop that is present stays present when its
    // listener fails, while a pending one becomes unreachable on "unavailable" and unreadable on
    // any other code. An unreachable step may still turn unreadable on a later error.
    if (fact != Fact::pending && fact != Fact::unreachable) {
        qCDebug(lcShopSource) << "listener of" << what << "failed, keeping the last answer:" << error.code();
        return;
    }
    qCWarning(lcShopSource) << what << "could not be read:" << error.code();
    fact = error.code() == cloud_codes::unavailable ? Fact::unreachable : Fact::unreadable;
}

// Publishes one state per call, decided by the first fact that isn't settled in the order owner,
// claim, record, employing shop. It changes no facts, so it may be called after any step, in
// whatever order the answers arrive.
void CloudShopSource::settle()
{
    if (!m_accountId || m_accountId->isEmpty()) {
        publish(ShopState::none(), std::nullopt, Standing::outsider);
        return;
    }
    switch (m_ownerFact) {
    case Fact::pending:
        publish(ShopState::loading(), std::nullopt, Standing::unknown);
        return;
    case Fact::present:
        // The shop is passed as a copy, because m_ownerShop has to stay filled for the next call.
        publish(ShopState::of(accessOf(*m_ownerShop)), m_ownerShop, Standing::owner);
        return;
    case Fact::unreadable:
        // The local copy stands in for an unreachable cloud only; every other read failure is
        // reported as failed.
        publish(ShopState::failed(), std::nullopt, Standing::unknown);
        return;
    case Fact::unreachable:
        if (std::optional<Shop> local = localShopOf(*m_accountId)) {
            qCDebug(lcShopSource) << "the cloud is unreachable: using the local copy of the shop";
            // Taken in a statement of its own: within a single call the arguments have no fixed
            // order, and the shop could be moved away before accessOf() reads it.
            ShopAccess access = accessOf(*local);
            // The standing stays unknown because the cloud has confirmed nothing;
            // CloudEmployeeSource then goes by the shop's ownerId or its own lookup.
            publish(ShopState::of(std::move(access)), std::move(local), Standing::unknown);
            return;
        }
        break;
    case Fact::absent:
        break;
    }

    // No shop of its own (or none known while the cloud is out of reach): the employee route.
    // Only an answered shops/{uid} makes a missing employee shop a definite "none"; otherwise
    // the account may well own a shop, and registering one could write over it.
    const bool definite = m_ownerFact == Fact::absent;
    const auto noEmployeeShop = [this, definite] {
        if (definite)
            publish(ShopState::none(), std::nullopt, Standing::outsider);
        else
            publish(ShopState::failed(), std::nullopt, Standing::unknown);
    };
    // Returns true once it has published an answer and false for a present fact, which sends the
    // decision on to the next step.
    const auto byFact = [this, &noEmployeeShop](Fact fact) {
        switch (fact) {
        case Fact::pending:
            publish(ShopState::loading(), std::nullopt, Standing::unknown);
            return true;
        case Fact::absent:
            noEmployeeShop();
            return true;
        case Fact::unreadable:
            publish(ShopState::failed(), std::nullopt, Standing::unknown);
            return true;
        case Fact::unreachable:
            settleByClaimCopy();
            return true;
        case Fact::present:
            return false;
        }
        return true;
    };
    if (m_claimFact == Fact::pending) {
        publish(ShopState::loading(), std::nullopt, Standing::unknown);
        return;
    }
    if (m_claimFact != Fact::present) {
        noEmployeeShop();
        return;
    }
    // The record is judged before the shop, and the || stops at the first answer. With the record
    // present and the shop pending, the first call gives false and the second publishes loading.
    if (byFact(m_recordFact) || byFact(m_employeeShopFact))
        return;
    // Both facts are present here, so the shop and the active record hold values. This is the one
    // place that publishes the employee standing and hands on the record.
    publish(ShopState::of(accessOf(*m_employeeShop)), m_employeeShop, Standing::employee, m_activeRecord);
}

void CloudShopSource::settleByClaimCopy()
{
    // Out of reach of the cloud, an employee works on the local copy of the claim's shop, provided
    // the local copy of its own record there is active.
    if (localRecordIsActive(m_claimShopId)) {
        // The id is compared as well as the key, so a stored entry that names another shop is not
        // served to the employee.
        if (std::optional<Shop> local = localShopOf(m_claimShopId); local && local->id == m_claimShopId) {
            qCDebug(lcShopSource) << "the cloud is unreachable: using the local copy of the employing shop";
            ShopAccess access = accessOf(*local);
            publish(ShopState::of(std::move(access)), std::move(local), Standing::unknown);
            return;
        }
    }
    // Without a usable copy the answer is a failure, never "none": an unreachable cloud proves
    // nothing about the employment.
    publish(ShopState::failed(), std::nullopt, Standing::unknown);
}

// Gives nothing when the storage is missing or not initialised, when there is no entry and when
// the entry can't be parsed. Callers treat these alike, so a damaged copy costs a log line and no
// exception escapes to the listener callbacks.
std::optional<Shop> CloudShopSource::localShopOf(const QString &key) const
{
    if (!m_storage || !m_storage->isInitialized())
        return std::nullopt;
    try {
        const std::optional<QVariantMap> entry = m_storage->getShop(key);
        if (!entry)
            return std::nullopt;
        return Shop::fromMap(*entry, Shop::storedEntryId(key, *entry));
    } catch (const std::exception &e) {
        qCWarning(lcShopSource) << "the local copy of the shop could not be read:" << e.what();
        return std::nullopt;
    }
}

// A missing storage, account or entry gives the same false as an inactive record, so local work
// needs positive proof of employment.
bool CloudShopSource::localRecordIsActive(const QString &shopId) const
{
    if (!m_storage || !m_storage->isInitialized() || !m_accountId)
        return false;
    // An unreadable entry reads as none there.
    const std::optional<Employee> entry = m_storage->getEmployee(shopId, *m_accountId);
    return entry && entry->isActive;
}

void CloudShopSource::publish(ShopState state, std::optional<Shop> shop, Standing standing,
                              std::optional<Employee> employee)
{
    // All four members change before the signal, because CloudEmployeeSource::evaluate() runs from
    // it and reads the state, the standing and the employee together. Emitting earlier would let
    // it pair a new shop with an old role.
    m_state = std::move(state);
    m_shop = std::move(shop);
    m_standing = standing;
    m_employee = std::move(employee);
    Q_EMIT shopStateChanged();
}

} // namespace norvale
