/*
 * Runs a shop's loyalty programme: it loads the programme and its members into one observable
 * state and turns sales into point changes on client accounts. Most reads ask the cloud first,
 * under a time limit, and some fall back to a local cache. A point change goes through a saga as a
 * pair, an account update made of increments and a log entry, both under ids derived from the sale
 * so that a repeat can be recognised. Awards and redemptions are first checked, then staged;
 * voiding a sale looks up what it moved and stages the opposite.
 */
#include "features/loyalty/application/loyalty_controller.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/cloud/cloud_path.h"
#include "core/cloud/cloud_query.h"
#include "core/cloud/document_snapshot.h"
#include "core/config/cloud_providers.h"
#include "core/data/repository_handles.h"
#include "core/data/saga_scope.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "core/sync/sync_queue.h"
#include "core/sync/sync_service.h"
#include "features/employees/application/employee_providers.h"
#include "features/loyalty/domain/loyalty_transaction.h"
#include "shared/features/access_rules.h"
#include "shared/features/current_shop_source_provider.h"
#include "features/clients/data/client_local_records.h"

#include <QLoggingCategory>
#include <QUuid>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLoyalty, "norvale.loyalty.controller")

namespace norvale {

namespace {

const QString kShops = u"shops"_s;

// Tells "no connection" from a real failure. Only these two codes let cloudAnswer return none; a
// refused permission, for instance, still reaches the caller as an exception.
bool isUnreachable(const AppError &error)
{
    return error.code() == cloud_codes::unavailable || error.code() == cloud_codes::deadlineExceeded;
}

// Stands for Firestore's increment, which the server adds to the stored number. Two devices that
// award 5 and 3 points to a balance of 100 end at 108, where writing totals would let the later
// write erase the earlier one. A negative value subtracts.
QVariantMap increment(qint64 by)
{
    return {{u"@type"_s, u"FieldValue.increment"_s}, {u"value"_s, by}};
}

// Stands for the server's own time at the write, so a device with a wrong clock doesn't disturb
// the order of account activity.
QVariantMap serverTime()
{
    return {{u"@type"_s, u"FieldValue.serverTimestamp"_s}};
}

// <base>_<suffix>, or a fresh UUID when there is no base: a change that can't be repeated.
QString stableId(const std::optional<QString> &base, QStringView suffix)
{
    // A blank base counts as missing, since otherwise all changes without a sale would share one
    // id such as "_voided" and be taken for repeats of each other.
    if (!base || base->trimmed().isEmpty())
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Sale "S7" with suffix "loyalty_award" gives "S7_loyalty_award" each time, which is what
    // makes a repeat recognisable. The base is used untrimmed, so callers must pass the same text
    // for the same sale.
    return *base + u'_' + suffix;
}

// A snapshot without data becomes a document with an empty map, so callers can read fields without
// a further check.
LoyaltyReadCache::Document documentOf(const DocumentSnapshot &snapshot)
{
    return {snapshot.id(), snapshot.data().value_or(QVariantMap())};
}

CloudPath shopCollection(const QString &shopId, const QString &collection)
{
    return CloudPath::parse(QString(kShops + u'/' + shopId + u'/' + collection));
}

// The cloud's answer within the read limit, or none when the cloud can't be reached
// ("unavailable", "deadline-exceeded"); any other failure is rethrown.
template<typename T>
QCoro::Task<std::optional<T>> cloudAnswer(Clock &clock, QCoro::Task<T> read, QString what)
{
    // The await stays inside the try because a failure of the read surfaces there, not where the
    // task is created. Only AppError is caught; other exceptions pass straight through to the
    // caller.
    try {
        auto bounded = withDeadline<T>(clock, LoyaltyController::kReadLimit, std::move(read), what);
        T value = co_await std::move(bounded);
        co_return std::optional<T>(std::move(value));
    } catch (const AppError &e) {
        if (!isUnreachable(e))
            throw;
        qCDebug(lcLoyalty) << what << "not read from the cloud:" << e.code();
    }
    co_return std::nullopt;
}

} // namespace

// The cache is built from m_services, not from the parameter, which has been moved from by then;
// m_services must therefore stay declared before m_cache. The local storage is dereferenced here
// and can't be null, while a missing clock falls back to the system's.
LoyaltyController::LoyaltyController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_cache(*m_services.local)
{
    if (!m_services.clock)
        m_services.clock = &Clock::system();
}

// Coroutines can outlive the controller while they wait for the cloud. loadProgram and awardPoints
// hold a copy of the shared flag and check it after waiting, before they touch the state or stage
// anything.
LoyaltyController::~LoyaltyController()
{
    *m_alive = false;
}

// Starts from an empty state and reads nothing; the programme arrives only with loadProgram. Until
// then programIsOn is false, so no client is enrolled by an award.
void LoyaltyController::build()
{
    setState(LoyaltyState{});
}

// The state is replaced before the signal goes out, so a slot that reads it back sees the new
// values.
void LoyaltyController::setState(LoyaltyState state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// An unknown role is an empty optional, which equals neither value, so it may not manage the
// programme.
bool LoyaltyController::mayManageProgram(std::optional<EmployeeRole> role)
{
    return role == EmployeeRole::owner || role == EmployeeRole::manager;
}

// Works out the role afresh from the present employee, account and shop at each call, so a change
// of account or shop counts at the next save.
std::optional<EmployeeRole> LoyaltyController::currentRole() const
{
    // A missing source counts as unknown: the least rights.
    const EmployeeState employee = m_services.employee ? m_services.employee->employeeState() : EmployeeState::failed();
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::loading();
    const std::optional<QString> account = m_services.accountId ? m_services.accountId() : std::nullopt;
    return resolveEmployeeRole(employee, account, shop);
}

// ---- reads ----

QCoro::Task<std::optional<std::optional<LoyaltyReadCache::Document>>> LoyaltyController::readProgram(QString shopId)
{
    // The result has two levels. An empty outer optional means "not known": the cloud is out of
    // reach and the cache has no answer. A filled outer with an empty inner means "known to have
    // no programme". loadProgram sets loadFailed only for the first.
    const CloudPath path = shopCollection(shopId, LoyaltyProgram::kCollection).child(LoyaltyProgram::kDocumentId);
    const std::optional<DocumentSnapshot> snapshot =
        co_await cloudAnswer(*m_services.clock, m_services.database->get(path), u"loyalty program"_s);
    if (!snapshot)
        co_return m_cache.program(shopId);
    std::optional<LoyaltyReadCache::Document> program;
    if (snapshot->exists())
        program = documentOf(*snapshot);
    // Absence is stored too, so a later offline load can tell a shop without a programme from one
    // that was not read yet.
    m_cache.storeProgram(shopId, program);
    co_return std::optional<std::optional<LoyaltyReadCache::Document>>(program);
}

QCoro::Task<std::optional<QList<LoyaltyAccount>>> LoyaltyController::readMembers(QString shopId)
{
    // Holds the highest balances only, up to kMembersLimit; getAllAccounts is the one to use where
    // the whole membership counts.
    const CloudQuery query = CloudQuery::collection(shopCollection(shopId, LoyaltyAccount::kCollection))
                                 .orderBy(u"currentPoints", Direction::Descending)
                                 .limit(kMembersLimit);
    const std::optional<QuerySnapshot> snapshot =
        co_await cloudAnswer(*m_services.clock, m_services.database->get(query), u"loyalty members"_s);
    // Offline the members held from the last load stay on the screen.
    if (!snapshot)
        co_return std::nullopt;
    QList<LoyaltyAccount> members;
    members.reserve(snapshot->size());
    for (const DocumentSnapshot &doc : snapshot->docs())
        members.append(LoyaltyAccount::fromFirestore(doc, *m_services.clock));
    co_return members;
}

// Flattens the two levels of lookUpAccount, so "no account" and "not known" look the same here.
// Code that might create an account must call lookUpAccount itself, as prepareAward does.
QCoro::Task<std::optional<LoyaltyReadCache::Document>> LoyaltyController::readAccount(QString shopId, QString clientId)
{
    co_return (co_await lookUpAccount(std::move(shopId), std::move(clientId))).value_or(std::nullopt);
}

QCoro::Task<std::optional<std::optional<LoyaltyReadCache::Document>>>
LoyaltyController::lookUpAccount(QString shopId, QString clientId)
{
    // Searches by the clientId field instead of the document id, so an account stored under some
    // other id is found as well.
    const CloudQuery query = CloudQuery::collection(shopCollection(shopId, LoyaltyAccount::kCollection))
                                 .where(u"clientId", FilterOp::Equal, clientId)
                                 .limit(1);
    const std::optional<QuerySnapshot> snapshot =
        co_await cloudAnswer(*m_services.clock, m_services.database->get(query), u"loyalty account"_s);
    if (!snapshot)
        co_return m_cache.account(shopId, clientId);
    std::optional<LoyaltyReadCache::Document> account;
    if (!snapshot->isEmpty())
        account = documentOf(snapshot->docs().first());
    m_cache.storeAccount(shopId, clientId, account);
    // The result's outer optional is filled even when the account is empty: the cloud answered and
    // knows of none. prepareAward relies on this difference before it enrols a client.
    co_return account;
}

// Loads programme and members one after the other and publishes the state twice, once as loading
// and once with the result. The shop id is taken by value, as in the other coroutines here,
// because a reference could dangle once the caller has moved on.
QCoro::Task<void> LoyaltyController::loadProgram(QString shopId)
{
    const std::shared_ptr<bool> alive = m_alive;
    LoyaltyState loading = m_state.copyWith(true);
    loading.loadFailed = false;
    setState(loading);
    try {
        const auto program = co_await readProgram(shopId);
        const auto members = co_await readMembers(shopId);
        // The controller may be gone after the two reads, so the flag is checked through the local
        // copy before the state is used again.
        if (!*alive)
            co_return;
        std::optional<LoyaltyProgram> loaded;
        if (program && *program)
            loaded = LoyaltyProgram::fromFirestore((*program)->id, (*program)->data, *m_services.clock);
        // Builds on m_state as it is now, not on the loading copy made before the reads, because
        // another method may have changed it in the meantime.
        LoyaltyState done = m_state.copyWith(false, loaded, members);
        // Unreachable with no copy read before: whether a programme exists is not known.
        done.loadFailed = !program.has_value();
        setState(done);
    } catch (const std::exception &e) {
        qCWarning(lcLoyalty) << "loading the loyalty programme failed:" << e.what();
        // An exception can also arrive after the controller was destroyed, so this path needs the
        // same check.
        if (*alive) {
            LoyaltyState failed = m_state.copyWith(false);
            failed.loadFailed = true;
            setState(failed);
        }
    }
}

// Reads the accounts without a limit and without the cache. It uses withDeadline directly, so an
// unreachable cloud throws to the caller instead of giving a short or empty list that could pass
// for the truth.
QCoro::Task<QList<LoyaltyAccount>> LoyaltyController::getAllAccounts(QString shopId)
{
    const CloudQuery query = CloudQuery::collection(shopCollection(shopId, LoyaltyAccount::kCollection))
                                 .orderBy(u"currentPoints", Direction::Descending);
    const QuerySnapshot snapshot = co_await withDeadline<QuerySnapshot>(*m_services.clock, kReadLimit,
                                                                        m_services.database->get(query),
                                                                        u"every loyalty account"_s);
    QList<LoyaltyAccount> accounts;
    accounts.reserve(snapshot.size());
    int unreadable = 0;
    for (const DocumentSnapshot &doc : snapshot.docs()) {
        try {
            accounts.append(LoyaltyAccount::fromFirestore(doc, *m_services.clock));
        } catch (const std::exception &e) {
            // One damaged account never hides the others.
            if (unreadable++ == 0)
                qCWarning(lcLoyalty) << "loyalty account" << doc.id() << "unreadable, left out:" << e.what();
        }
    }
    if (unreadable > 1)
        qCWarning(lcLoyalty) << unreadable << "loyalty accounts of" << shopId << "unreadable, left out";
    // Accounts enrolled without a name (older ones carry none) show their client's.
    QHash<QString, QString> names;
    // The clients are read at the first account without a name and at most once. The flag is set
    // before the attempt, so a failing read is not tried again for each further account.
    bool namesRead = false;
    for (LoyaltyAccount &account : accounts) {
        if (!account.clientName.isEmpty())
            continue;
        if (!namesRead) {
            namesRead = true;
            try {
                for (const Client &client : ClientLocalRecords(*m_services.local).getAllClients(shopId))
                    if (client.id)
                        names.insert(*client.id, client.name);
            } catch (const std::exception &e) {
                qCWarning(lcLoyalty) << "clients of" << shopId << "unreadable; accounts stay unnamed:" << e.what();
            }
        }
        // An account without a clientId is matched by its own id, since accounts enrolled by
        // prepareAward use the client's id as theirs. When no client matches, the name stays
        // empty.
        account.clientName = names.value(account.clientId.isEmpty() ? account.accountId : account.clientId);
    }
    co_return accounts;
}

// False both for a programme switched off and for one that isn't loaded; enrolmentFields depends
// on this check.
bool LoyaltyController::programIsOn() const
{
    return m_state.program && m_state.program->isActive;
}

// Builds the fields of a new account, leaving out current and lifetime points because stageAward
// adds them as increments. m_state.program must be set: prepareAward checks programIsOn directly
// before the call, with no await in between that could change it.
QVariantMap LoyaltyController::enrolmentFields(const QString &shopId, const QString &clientId) const
{
    QVariantMap fields{{u"shopId"_s, shopId},
                       {u"clientId"_s, clientId},
                       {u"clientName"_s, QString()},
                       {u"redeemedPoints"_s, 0},
                       {u"joinedAt"_s, QVariant::fromValue(m_services.clock->now())}};
    try {
        if (const std::optional<Client> client = ClientLocalRecords(*m_services.local).getClient(shopId, clientId)) {
            fields.insert(u"clientName"_s, client->name);
            if (client->phoneNumber && !client->phoneNumber->isEmpty())
                fields.insert(u"clientPhone"_s, *client->phoneNumber);
        }
    } catch (const std::exception &e) {
        qCWarning(lcLoyalty) << "client" << clientId << "unreadable; enrolled without a name:" << e.what();
    }
    // A new account starts in the tier for 0 points. When the programme has no such tier, the
    // field is left out.
    if (const std::optional<LoyaltyTier> tier = m_state.program->getTierForPoints(0))
        fields.insert(u"currentTier"_s, tier->name);
    return fields;
}

// Gives none for a missing account, an unknown one and a failed lookup alike, so an empty result
// does not prove that the client isn't enrolled.
QCoro::Task<std::optional<LoyaltyAccount>> LoyaltyController::getClientAccount(QString shopId, QString clientId)
{
    try {
        const std::optional<LoyaltyReadCache::Document> doc = co_await readAccount(shopId, clientId);
        if (!doc)
            co_return std::nullopt;
        co_return LoyaltyAccount::fromFirestore(doc->id, doc->data, *m_services.clock);
    } catch (const std::exception &e) {
        qCWarning(lcLoyalty) << "looking up the loyalty account of" << clientId << "failed:" << e.what();
        co_return std::nullopt;
    }
}

// ---- writes ----

QCoro::Task<bool> LoyaltyController::saveProgram(QString shopId, QString name, double pointsPerDinar,
                                                 double dinarPerPoint, int minPointsToRedeem, bool isActive)
{
    // Checked before the state turns to loading, so a refused save changes nothing and sends no
    // signal.
    if (!mayManageProgram(currentRole())) {
        qCWarning(lcLoyalty) << "loyalty settings not saved: the role may not change them";
        co_return false;
    }
    setState(m_state.copyWith(true));
    try {
        LoyaltyProgram program;
        program.shopId = shopId;
        program.name = name;
        program.isActive = isActive;
        // A negative rate or a point value of 0 or less would make negative points or a negative
        // cart discount: such values are saved as their defaults, like text that does not parse.
        program.pointsPerDinar = std::isfinite(pointsPerDinar) && pointsPerDinar >= 0
                                     ? pointsPerDinar
                                     : LoyaltyProgram::kDefaultPointsPerDinar;
        program.dinarPerPoint = std::isfinite(dinarPerPoint) && dinarPerPoint > 0
                                    ? dinarPerPoint
                                    : LoyaltyProgram::kDefaultDinarPerPoint;
        // The smallest minimum kept is 1; 0 or a negative number becomes the default.
        program.minPointsToRedeem = minPointsToRedeem >= 1 ? minPointsToRedeem : LoyaltyProgram::kDefaultMinPointsToRedeem;
        const Timestamp now = m_services.clock->now();
        // The caller passes no tiers, cap or creation time, so they are carried over from the
        // loaded programme. Without this, saving a new name would write the programme with its
        // tiers reset.
        if (m_state.program) {
            program.tiers = m_state.program->tiers;
            program.maxPointsPerTransaction = m_state.program->maxPointsPerTransaction;
            program.createdAt = m_state.program->createdAt;
        } else {
            program.createdAt = now;
        }
        program.updatedAt = now;
        // The save is queued, not awaited: the new settings show at once and true means "queued",
        // not "arrived in the cloud".
        m_services.sync->queueTransaction(SyncOperation::update, shopId, LoyaltyProgram::kCollection,
                                          LoyaltyProgram::kDocumentId, program.toFirestore());
        setState(m_state.copyWith(false, program));
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcLoyalty) << "saving the loyalty settings failed:" << e.what();
        setState(m_state.copyWith(false));
        co_return false;
    }
}

// Looks for the log entry that stageAward writes with an award, for sale "S7" the document
// "S7_earned". False means "not known to have arrived", so it also covers an unreachable cloud and
// a failed check.
QCoro::Task<bool> LoyaltyController::awardReachedCloud(QString shopId, QString saleId)
{
    const CloudPath path = shopCollection(shopId, loyalty_transaction::kCollection).child(QString(saleId + u"_earned"_s));
    try {
        const std::optional<DocumentSnapshot> snapshot =
            co_await cloudAnswer(*m_services.clock, m_services.database->get(path), u"loyalty award"_s);
        // Offline the award is queued; its queue id still keeps a pending repeat to one.
        co_return snapshot && snapshot->exists();
    } catch (const AppError &e) {
        qCWarning(lcLoyalty) << "award of sale" << saleId << "not checked against the cloud:" << e.code();
    }
    co_return false;
}

QCoro::Task<std::optional<LoyaltyController::PreparedAward>> LoyaltyController::prepareAward(
    QString clientId, int points, std::optional<QString> saleId, QString shopId)
{
    // An award only ever adds: a sale too small to earn a point writes nothing.
    if (points <= 0)
        co_return std::nullopt;
    try {
        // Uses lookUpAccount for its two levels: found without a value means that nobody knows
        // whether the client has an account, and then none is created.
        const std::optional<std::optional<LoyaltyReadCache::Document>> found = co_await lookUpAccount(shopId, clientId);
        std::optional<LoyaltyAccount> account;
        if (found && *found)
            account = LoyaltyAccount::fromFirestore((*found)->id, (*found)->data, *m_services.clock);
        // With the programme on, a client's first award enrols him: the account is made by the
        // award's own write. Only when the cloud (or what it last said) knows of no account, so an
        // account that merely can't be read now is never made twice.
        QVariantMap enrolment;
        if (!account && found && programIsOn()) {
            enrolment = enrolmentFields(shopId, clientId);
            // A client not on this device (an online order's, found in the cloud) is named from
            // the cloud, so the loyalty report shows who he is.
            if (enrolment.value(u"clientName"_s).toString().isEmpty()) {
                // A failed read doesn't stop the award. The account is enrolled with an empty
                // name, which getAllAccounts fills in from the local clients if the client is
                // there.
                try {
                    const CloudPath clientPath = shopCollection(shopId, u"clients"_s).child(clientId);
                    const DocumentSnapshot client = co_await m_services.database->get(clientPath);
                    if (client.exists() && client.data())
                        enrolment.insert(u"clientName"_s, client.data()->value(u"name"_s).toString());
                } catch (const std::exception &e) {
                    qCWarning(lcLoyalty) << "client" << clientId << "not read; enrolled without a name:" << e.what();
                }
            }
            // The client's id becomes the account's id, so two devices that enrol the same client
            // write to one document instead of making two accounts.
            account = LoyaltyAccount::fromFirestore(clientId, enrolment, *m_services.clock);
        }
        // Reached when the programme is off or not loaded, or when the lookup could not tell
        // whether an account exists.
        if (!account) {
            qCInfo(lcLoyalty) << "no loyalty account for client" << clientId << "- nothing awarded";
            co_return std::nullopt;
        }
        // A blank sale id is dropped here, so stageAward can take a set saleId as a usable one.
        const bool hasSale = saleId && !saleId->trimmed().isEmpty();
        const QString awardId = stableId(saleId, u"loyalty_award");
        PreparedAward award{account->accountId, points, hasSale ? saleId : std::nullopt, false, clientId, enrolment};
        // A pending award of the sale is replaced by its queue id; one that already reached the
        // cloud is not sent again.
        if (hasSale && !m_services.queue->containsKey(awardId) && co_await awardReachedCloud(shopId, *saleId)) {
            qCInfo(lcLoyalty) << "sale" << *saleId << "was awarded before";
            award.awardedBefore = true;
        }
        co_return award;
    } catch (const std::exception &e) {
        qCWarning(lcLoyalty) << "awarding" << points << "points to client" << clientId << "for sale"
                             << saleId.value_or(QString()) << "not prepared:" << e.what();
    }
    co_return std::nullopt;
}

// Adds the account update and its log entry to the saga without waiting for anything, so it can
// join the sale's own writes. The commit is left to whoever owns the saga.
void LoyaltyController::stageAward(const PreparedAward &award, const QString &shopId, SagaScope &saga)
{
    if (award.awardedBefore)
        return;
    const QString awardId = stableId(award.saleId, u"loyalty_award");
    // Sale "S7" gives queue id "S7_loyalty_award" and log id "S7_earned"; awardReachedCloud and
    // loggedPointsOfSale search for the latter, so the suffix must match theirs. Without a sale
    // both are new UUIDs, and each call is an award of its own.
    const QString logId = award.saleId ? *award.saleId + u"_earned"_s : QUuid::createUuid().toString(QUuid::WithoutBraces);
    SyncService::QueueOptions accountOptions;
    accountOptions.queueIdOverride = awardId;
    // The sale's award is noted here with it, so a void of the sale finds what to take back
    // without the cloud.
    std::function<void()> noteAward;
    if (award.saleId) {
        const std::shared_ptr<Box> box = m_services.local->box(LoyaltyReadCache::kBox);
        const QString key = LoyaltyReadCache::awardKey(shopId, *award.saleId);
        const QVariantMap note = LoyaltyReadCache::awardValue({award.accountId, award.points});
        // Captures the box itself and not the controller, so the note doesn't depend on the
        // controller's lifetime.
        noteAward = [box, key, note] { box->put(key, note); };
    }
    // A new account is cached as known, so the next sale finds it before the queue has sent it.
    if (!award.enrolment.isEmpty()) {
        // Wraps the sale's note in a second step. The old noteAward is captured by value, because
        // a reference would make the function call itself without end. Unlike the plain note it
        // captures this, so the controller must still exist when the saga runs it.
        noteAward = [this, noteAward, shopId, clientId = award.clientId,
                     document = LoyaltyReadCache::Document{award.accountId, award.enrolment}] {
            m_cache.storeAccount(shopId, clientId, document);
            if (noteAward)
                noteAward();
        };
    }
    // An update of a document that isn't there yet writes it whole: the enrolment's fields and
    // the points from nothing; the points stay increments either way.
    QVariantMap change = award.enrolment;
    // Both totals rise by the award: 12 points add 12 to each. Later a redemption lowers only
    // currentPoints, so lifetimePoints keeps what was earned.
    change.insert(u"currentPoints"_s, increment(award.points));
    change.insert(u"lifetimePoints"_s, increment(award.points));
    change.insert(u"lastActivityAt"_s, serverTime());
    saga.write(SyncOperation::update, shopId, LoyaltyAccount::kCollection, award.accountId, change, noteAward,
               accountOptions);
    SyncService::QueueOptions logOptions;
    logOptions.queueIdOverride = logId;
    saga.write(SyncOperation::add, shopId, loyalty_transaction::kCollection, logId,
               loyalty_transaction::earned(award.accountId, shopId, award.points, award.saleId), {}, logOptions);
}

// With a saga from the caller the award is only staged and the caller commits it with the sale.
// Without one, the method makes and commits its own. True means that the award is staged,
// committed or was made before; false means that nothing was awarded.
QCoro::Task<bool> LoyaltyController::awardPoints(QString clientId, int points, std::optional<QString> saleId,
                                                 QString shopId, SagaScope *saga)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<PreparedAward> award = co_await prepareAward(clientId, points, saleId, shopId);
    if (!award || !*alive)
        co_return false;
    if (award->awardedBefore)
        co_return true;
    try {
        // The optional gives a saga made here the lifetime of the whole call, while saga points
        // either to it or to the caller's. Whether own is set later decides who commits.
        std::optional<SagaScope> own;
        if (!saga)
            saga = &own.emplace(RepositoryHandles{*m_services.database, *m_services.local, *m_services.sync,
                                                  *m_services.clock},
                                u"loyalty_award_"_s + stableId(award->saleId, u"loyalty_award"));
        stageAward(*award, shopId, *saga);
        if (own) {
            own->commit();
            // Reloads only after its own commit; with the caller's saga nothing is committed yet
            // at this point.
            co_await loadProgram(shopId);
        }
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcLoyalty) << "awarding" << points << "points to client" << clientId << "for sale"
                             << saleId.value_or(QString()) << "failed:" << e.what();
        co_return false;
    }
}

// Tries the sources from nearest to farthest: the note kept on this device, then the queued log
// entry, then the cloud's log. A sale made on this device can thus be voided offline.
QCoro::Task<std::optional<LoyaltyReadCache::Award>> LoyaltyController::awardOfSale(QString shopId, QString saleId)
{
    if (std::optional<LoyaltyReadCache::Award> noted = m_cache.award(shopId, saleId))
        co_return noted;
    co_return co_await loggedPointsOfSale(shopId, saleId, u"earned"_s, u"voided"_s);
}

// Works like awardOfSale, with the redemption's own note and log suffixes, so one sale can have
// both an award and a redemption without mixing them up.
QCoro::Task<std::optional<LoyaltyReadCache::Award>> LoyaltyController::redemptionOfSale(QString shopId, QString saleId)
{
    if (std::optional<LoyaltyReadCache::Award> noted = m_cache.redemption(shopId, saleId))
        co_return noted;
    co_return co_await loggedPointsOfSale(shopId, saleId, u"redeemed"_s, u"redemption_voided"_s);
}

QCoro::Task<std::optional<LoyaltyReadCache::Award>> LoyaltyController::loggedPointsOfSale(QString shopId, QString saleId,
                                                                                        QString logSuffix,
                                                                                        QString undoneSuffix)
{
    const QString logId = saleId + u'_' + logSuffix;
    // An entry made before such entries were noted here, still waiting to be sent. A redemption's
    // log holds its points as a negative number.
    if (const std::optional<SyncTransaction> queued = m_services.queue->find(logId)) {
        const QString accountId = queued->data.value(u"accountId"_s).toString();
        const int points = std::abs(queued->data.value(u"points"_s).toInt());
        // A queued entry without an account or points is not used, and the search goes on in the
        // cloud.
        if (!accountId.isEmpty() && points > 0)
            co_return LoyaltyReadCache::Award{accountId, points};
    }
    const CloudPath logs = shopCollection(shopId, loyalty_transaction::kCollection);
    const std::optional<DocumentSnapshot> entry =
        co_await cloudAnswer(*m_services.clock, m_services.database->get(logs.child(logId)), u"sale points"_s);
    if (!entry) {
        qCWarning(lcLoyalty) << "the" << logSuffix << "points of sale" << saleId
                             << "can't be looked up offline; none are given back";
        co_return std::nullopt;
    }
    if (!entry->exists())
        co_return std::nullopt;
    // An entry such as "S7_voided" shows that the points were already taken back and that this
    // reached the cloud. By then neither the note nor the queue need hold a trace of it, so
    // without this read a second void would move the points again.
    const std::optional<DocumentSnapshot> undone =
        co_await cloudAnswer(*m_services.clock, m_services.database->get(logs.child(QString(saleId + u'_' + undoneSuffix))),
                             u"sale points undone"_s);
    if (undone && undone->exists())
        co_return std::nullopt;
    const QVariantMap data = entry->data().value_or(QVariantMap());
    const LoyaltyReadCache::Award points{data.value(u"accountId"_s).toString(), std::abs(data.value(u"points"_s).toInt())};
    if (points.accountId.isEmpty() || points.points <= 0)
        co_return std::nullopt;
    co_return points;
}

// The shared second half of both voids. The caller supplies the signed increments and the ids, and
// the account update and log entry are added to its saga.
void LoyaltyController::stageUndoOfSale(SagaScope &saga, const QString &shopId, const QString &accountId,
                                        QVariantMap increments, const QString &noteKey, const QString &queueId,
                                        const QString &logId, const QVariantMap &logEntry) const
{
    const std::shared_ptr<Box> box = m_services.local->box(LoyaltyReadCache::kBox);
    increments.insert(u"lastActivityAt"_s, serverTime());
    SyncService::QueueOptions accountOptions;
    accountOptions.queueIdOverride = queueId;
    // Removing the note belongs to the account update. Left behind, it would let a later void find
    // the award again once the reversal had left the queue.
    saga.write(SyncOperation::update, shopId, LoyaltyAccount::kCollection, accountId, increments,
               [box, noteKey] {
                   if (box->containsKey(noteKey))
                       box->remove(noteKey);
               },
               accountOptions);
    SyncService::QueueOptions logOptions;
    logOptions.queueIdOverride = logId;
    saga.write(SyncOperation::add, shopId, loyalty_transaction::kCollection, logId, logEntry, {}, logOptions);
}

// Takes off exactly what the sale earned: an award of 12 becomes -12 on both current and lifetime
// points. True also covers a blank sale id, a reversal already queued and a sale with no award
// found; false means that an exception stopped it.
QCoro::Task<bool> LoyaltyController::takeBackAward(QString saleId, QString shopId, SagaScope &saga)
{
    try {
        const QString voidId = stableId(saleId, u"loyalty_void");
        // A reversal already queued stands; its queue id keeps a repeat to one anyway.
        if (saleId.trimmed().isEmpty() || m_services.queue->containsKey(voidId))
            co_return true;
        const std::optional<LoyaltyReadCache::Award> award = co_await awardOfSale(shopId, saleId);
        if (!award)
            co_return true;
        // The reversal has a queue id of its own, "S7_loyalty_void", so an award that still waits
        // in the queue isn't replaced; both are sent and cancel out.
        stageUndoOfSale(saga, shopId, award->accountId,
                        {{u"currentPoints"_s, increment(-award->points)},
                         {u"lifetimePoints"_s, increment(-award->points)}},
                        LoyaltyReadCache::awardKey(shopId, saleId), voidId, stableId(saleId, u"voided"),
                        loyalty_transaction::voided(award->accountId, shopId, award->points, saleId));
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcLoyalty) << "taking back the award of voided sale" << saleId << "failed:" << e.what();
    }
    co_return false;
}

QCoro::Task<bool> LoyaltyController::giveBackRedemption(QString saleId, QString shopId, SagaScope &saga)
{
    try {
        const QString backId = stableId(saleId, u"loyalty_redeem_void");
        // A give-back already queued stands; its queue id keeps a repeat to one anyway.
        if (saleId.trimmed().isEmpty() || m_services.queue->containsKey(backId))
            co_return true;
        const std::optional<LoyaltyReadCache::Award> spent = co_await redemptionOfSale(shopId, saleId);
        if (!spent)
            co_return true;
        // If 50 points were spent, currentPoints gets 50 back and redeemedPoints loses 50.
        // lifetimePoints stays as it is, because stageRedemption didn't change it either.
        stageUndoOfSale(saga, shopId, spent->accountId,
                        {{u"currentPoints"_s, increment(spent->points)},
                         {u"redeemedPoints"_s, increment(-spent->points)}},
                        LoyaltyReadCache::redemptionKey(shopId, saleId), backId, stableId(saleId, u"redemption_voided"),
                        loyalty_transaction::redemptionVoided(spent->accountId, shopId, spent->points, saleId));
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcLoyalty) << "giving back the redemption of voided sale" << saleId << "failed:" << e.what();
    }
    co_return false;
}

int LoyaltyController::spendablePoints(const QString &shopId, const LoyaltyAccount &account) const
{
    // Queued awards are not counted: one the cloud already applied may still wait to leave the
    // queue, and counting it again would offer points twice.
    const SyncQueue::PendingPoints pending = m_services.queue->pendingPoints(shopId, account.accountId);
    // Queued redemptions are subtracted because the balance read may not include them yet: 500
    // points with 200 waiting leave 300. If the cloud has already applied a waiting one, the
    // result errs low, so points aren't offered twice. A negative result lets no redemption
    // through.
    return static_cast<int>(std::max<qint64>(account.currentPoints - pending.redeemed, std::numeric_limits<int>::min()));
}

// Checks a redemption and prices it but writes nothing. The points leave the account only when
// recordRedemption is called with the result.
QCoro::Task<std::optional<LoyaltyRedemption>> LoyaltyController::reserveRedemption(QString clientId, int points,
                                                                                 QString shopId)
{
    if (!m_state.program)
        co_return std::nullopt;
    // Copied before the await, because a load or save could replace m_state while the account is
    // being read, and the minimum and the value must come from the same programme.
    const LoyaltyProgram program = *m_state.program;
    try {
        const std::optional<LoyaltyAccount> account = co_await getClientAccount(shopId, clientId);
        if (!account)
            co_return std::nullopt;
        // With a minimum of 100 and 300 spendable points, 100 to 300 are accepted and 99 or 301
        // refused.
        if (points <= 0 || points < program.minPointsToRedeem || points > spendablePoints(shopId, *account))
            co_return std::nullopt;
        const double value = program.valueOfPoints(points);
        // Written as a negated comparison so that NaN is refused too; "value <= 0" would let it
        // pass.
        if (!(value > 0) || !std::isfinite(value))
            co_return std::nullopt;
        co_return LoyaltyRedemption{account->accountId, clientId, points, value};
    } catch (const std::exception &e) {
        qCWarning(lcLoyalty) << "checking a redemption of client" << clientId << "failed:" << e.what();
        co_return std::nullopt;
    }
}

// Returns only the value of the points and takes nothing from the account; the redemption itself
// is recorded through recordRedemption.
QCoro::Task<std::optional<double>> LoyaltyController::redeemPoints(QString clientId, int points, QString shopId)
{
    const std::optional<LoyaltyRedemption> reserved = co_await reserveRedemption(clientId, points, shopId);
    if (!reserved)
        co_return std::nullopt;
    co_return reserved->value;
}

// The counterpart of stageAward for spending: 50 points lower currentPoints by 50 and raise
// redeemedPoints by 50. For sale "S7" the queue id is "S7_loyalty_redeem", apart from the award's,
// so both changes of one sale can wait side by side.
void LoyaltyController::stageRedemption(SagaScope &saga, const LoyaltyRedemption &redemption, const QString &saleId,
                                        const QString &shopId) const
{
    SyncService::QueueOptions accountOptions;
    accountOptions.queueIdOverride = stableId(saleId, u"loyalty_redeem");
    // Noted here with the sale, so a void of it gives the points back without the cloud.
    std::function<void()> noteRedemption;
    // Without a sale there is nothing to void later, so no note is kept, and a shared blank key
    // would mix up unrelated redemptions.
    if (!saleId.trimmed().isEmpty()) {
        const std::shared_ptr<Box> box = m_services.local->box(LoyaltyReadCache::kBox);
        const QString key = LoyaltyReadCache::redemptionKey(shopId, saleId);
        const QVariantMap note = LoyaltyReadCache::awardValue({redemption.accountId, redemption.points});
        noteRedemption = [box, key, note] { box->put(key, note); };
    }
    saga.write(SyncOperation::update, shopId, LoyaltyAccount::kCollection, redemption.accountId,
               {{u"currentPoints"_s, increment(-redemption.points)},
                {u"redeemedPoints"_s, increment(redemption.points)},
                {u"lastActivityAt"_s, serverTime()}},
               noteRedemption, accountOptions);
    // The suffix must stay the one redemptionOfSale passes on, or a void could no longer find the
    // redemption through its log entry.
    const QString logId = stableId(saleId, u"redeemed");
    SyncService::QueueOptions logOptions;
    logOptions.queueIdOverride = logId;
    saga.write(SyncOperation::add, shopId, loyalty_transaction::kCollection, logId,
               loyalty_transaction::redeemed(redemption.accountId, shopId, redemption.points, redemption.value), {},
               logOptions);
}

// Follows the rule of awardPoints: the caller's saga is only staged into, while one made here is
// committed before returning. It doesn't check the balance again, so the redemption should come
// from reserveRedemption.
bool LoyaltyController::recordRedemption(const LoyaltyRedemption &redemption, const QString &saleId,
                                         const QString &shopId, SagaScope *saga)
{
    try {
        if (saga) {
            stageRedemption(*saga, redemption, saleId, shopId);
            return true;
        }
        SagaScope own(RepositoryHandles{*m_services.database, *m_services.local, *m_services.sync, *m_services.clock},
                      u"loyalty_redeem_"_s + stableId(saleId, u"loyalty_redeem"));
        stageRedemption(own, redemption, saleId, shopId);
        own.commit();
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcLoyalty) << "recording the redemption of" << redemption.points << "points for sale" << saleId
                             << "failed:" << e.what();
        return false;
    }
}

const Provider<LoyaltyController> loyaltyControllerProvider{"loyaltyControllerProvider", [](ProviderContainer &c) {
    auto database = c.read(firestoreProvider);
    auto sync = c.read(syncServiceProvider);
    auto queue = c.read(syncQueueProvider);
    auto local = c.read(localStorageServiceProvider);
    auto clock = c.read(clockProvider);
    auto shop = c.read(currentShopSourceProvider);
    auto employee = c.read(currentEmployeeProvider);
    auto auth = c.read(firebaseAuthProvider);
    // The services are passed as raw pointers, so something else must own them for as long as the
    // controller lives; the deleter below does. The sign-in service is held by the lambda instead,
    // which asks for the account at each call and so follows a change of user.
    LoyaltyController::Services services{
        database.get(), sync.get(), queue.get(), local.get(), clock.get(), shop.get(), employee.get(),
        [auth]() -> std::optional<QString> {
            const std::optional<CloudUser> user = auth->currentUser();
            return user ? std::optional<QString>(user->uid) : std::nullopt;
        }};
    // The controller keeps the services it refers to alive.
    return std::shared_ptr<LoyaltyController>(
        new LoyaltyController(std::move(services)),
        [database, sync, queue, local, clock, shop, employee](LoyaltyController *p) { delete p; });
}};

} // namespace norvale
