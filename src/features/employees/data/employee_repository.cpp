/*
 * Reads employee records from the cloud with the local box as a fallback, and writes changes
 * locally together with a queue record. Lookups by account alone try the token's shop, then a
 * query over all shops, then the local keys; lookups within a known shop start from the local box.
 * Records read from the cloud are saved locally, which is what later offline answers are drawn
 * from. Changes go the other way: the base class pairs the local write with the queue record.
 */
#include "features/employees/data/employee_repository.h"

#include "core/base/async.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_error_codes.h"
#include "core/config/cloud_providers.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "features/employees/data/employee_local_records.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcEmployeeRepository, "norvale.employees.repository")

namespace norvale {

namespace {

const QString kShops = u"shops"_s;

CloudPath employeePath(const QString &shopId, const QString &employeeId)
{
    // Shop "s1" and employee "e7" give shops/s1/employees/e7.
    return CloudPath::fromSegments({kShops, shopId, EmployeeRepository::kCollection, employeeId});
}

} // namespace

// A none from the claim step is not final, whatever its cause; it only moves the lookup on to the
// group query. After that query, the kind of error decides whether the local record may answer.
QCoro::Task<std::optional<Employee>> EmployeeRepository::getEmployeeById(QString uid, ReadReport *report)
{
    // This none counts as decided: the report is left unmarked.
    if (uid.isEmpty())
        co_return std::nullopt;
    if (std::optional<Employee> byClaim = co_await fromClaim(uid))
        co_return byClaim;

    // The collection group spans the employees collections of all shops, so the shop needn't be
    // known. It matches the "id" field inside the record, not the document's own name.
    const CloudQuery query = CloudQuery::collectionGroup(kCollection).where(u"id", FilterOp::Equal, uid).limit(1);
    try {
        const QuerySnapshot found = co_await withDeadline<QuerySnapshot>(
            clock(), kGroupQueryLimit, database().get(query), u"employee collectionGroup query timed out"_s);
        if (found.isEmpty())
            co_return std::nullopt;
        Employee employee = Employee::fromFirestore(found.docs().first(), clock());
        keepLocally(employee);
        co_return employee;
    } catch (const CloudError &error) {
        // A refusal is an answer as much as an empty result: the cloud holds nothing this account
        // may see. Only an unreachable cloud falls back to what this machine last knew.
        if (error.code() == cloud_codes::permissionDenied) {
            qCInfo(lcEmployeeRepository) << "employee lookup refused:" << error.message();
            co_return std::nullopt;
        }
        qCInfo(lcEmployeeRepository) << "employee lookup did not reach the cloud:" << error.code();
    } catch (const std::exception &e) {
        qCWarning(lcEmployeeRepository) << "employee lookup failed:" << e.what();
        // Errors other than CloudError end here, such as the FormatError of a record that was
        // found but has the wrong shape. The local copy isn't consulted, and the mark keeps this
        // none from being read as "no such employee".
        markUndecided(report);
        co_return std::nullopt;
    }
    // Reached only after a CloudError other than permissionDenied. A local record counts as a full
    // answer and leaves the report unmarked.
    std::optional<Employee> known = lastKnownLocally(uid);
    if (!known)
        markUndecided(report);
    co_return known;
}

// The callbacks capture this, so the repository must outlive the listening. The ids are captured
// by value because the caller's strings may be gone when a snapshot arrives.
std::unique_ptr<ListenerRegistration> EmployeeRepository::watchEmployee(
    const QString &shopId, const QString &uid, std::function<void(const std::optional<Employee> &)> onRecord)
{
    return database().listen(
        employeePath(shopId, uid),
        [this, shopId, uid, onRecord = std::move(onRecord)](const DocumentSnapshot &document) {
            if (!document.exists()) {
                // Only the server's word removes what this machine knew.
                if (!document.metadata().fromCache)
                    EmployeeLocalRecords(localStorage()).deleteEmployee(shopId, uid);
                // The caller hears of the absence even when it comes from the cache; only the
                // local deletion waits for the server.
                onRecord(std::nullopt);
                return;
            }
            std::optional<Employee> employee;
            try {
                employee = Employee::fromFirestore(document, clock());
            } catch (const std::exception &e) {
                qCWarning(lcEmployeeRepository) << "the followed employee record can't be read:" << e.what();
                // onRecord isn't called, so the caller keeps the last state it heard instead of
                // taking a malformed record for a removal.
                return;
            }
            keepLocally(*employee);
            onRecord(employee);
        },
        [](const CloudError &error) {
            qCInfo(lcEmployeeRepository) << "the followed employee record is out of reach:" << error.code();
        });
}

QCoro::Task<std::optional<Employee>> EmployeeRepository::fromClaim(QString uid)
{
    CloudAuth *auth = _auth();
    const std::optional<CloudUser> user = auth ? auth->currentUser() : std::nullopt;
    // The token carries the claims of the signed-in account alone, so it says nothing about
    // another uid.
    if (!user || user->uid != uid)
        co_return std::nullopt;
    try {
        // A refresh that never answers must not hold the lookup: past the bound there is no claim.
        const IdTokenResult token = co_await withDeadline<IdTokenResult>(clock(), kGroupQueryLimit,
                                                                         auth->getIdTokenResult(true), u"token refresh"_s);
        // A missing claim comes back as an invalid variant, which fails the type check below just
        // as a claim that isn't text does.
        const QVariant claim = token.claims.value(kShopIdClaim);
        if (claim.typeId() != QMetaType::QString || claim.toString().isEmpty())
            co_return std::nullopt;
        const CloudPath path = employeePath(claim.toString(), uid);
        const DocumentSnapshot document = co_await database().get(path);
        if (!document.exists())
            co_return std::nullopt;
        Employee employee = Employee::fromFirestore(document, clock());
        keepLocally(employee);
        co_return employee;
    } catch (const std::exception &e) {
        // An unreadable document ends here as well as a failed refresh; both let getEmployeeById
        // go on to its query.
        qCInfo(lcEmployeeRepository) << "the token's shop gave no record:" << e.what();
    }
    co_return std::nullopt;
}

// The shop is unknown here, so the keys are searched by their ending and the first readable match
// answers.
std::optional<Employee> EmployeeRepository::lastKnownLocally(const QString &uid)
{
    try {
        const std::shared_ptr<Box> box = localStorage().store()->openedBox(kCollection);
        if (!box)
            return std::nullopt;
        // For uid "u7" the suffix is "_u7". The key "s1_u7" matches, and chopping 3 characters
        // leaves the shop id "s1". The bare key "_u7" is skipped because no shop id would be left.
        const QString suffix = u"_"_s + uid;
        for (const QString &key : box->keys()) {
            if (!key.endsWith(suffix) || key.size() == suffix.size())
                continue;
            if (std::optional<Employee> local = EmployeeLocalRecords(localStorage()).getEmployee(key.chopped(suffix.size()), uid))
                return local;
        }
    } catch (const std::exception &e) {
        qCWarning(lcEmployeeRepository) << "the local employee records could not be read:" << e.what();
    }
    return std::nullopt;
}

void EmployeeRepository::keepLocally(const Employee &employee)
{
    // What the offline answer of the next lookup is made of; a failure costs only that.
    EmployeeLocalRecords(localStorage()).saveEmployee(employee.shopId, employee);
}

QCoro::Task<std::optional<Employee>> EmployeeRepository::getEmployee(QString shopId, QString employeeId)
{
    // A local hit is returned without asking the cloud, so it can be older than the cloud's
    // record.
    if (std::optional<Employee> local = EmployeeLocalRecords(localStorage()).getEmployee(shopId, employeeId))
        co_return local;
    if (!(co_await isOnlineQuick()))
        co_return std::nullopt;
    const DocumentSnapshot document = co_await database().get(employeePath(shopId, employeeId));
    if (!document.exists())
        co_return std::nullopt;
    Employee employee = Employee::fromFirestore(document, clock());
    // The shop part of the key comes from the argument rather than from the record's own shopId,
    // because the argument is what the next call looks up.
    EmployeeLocalRecords(localStorage()).saveEmployee(shopId, employee);
    co_return employee;
}

QCoro::Task<std::optional<Employee>> EmployeeRepository::getEmployeeByUserId(QString shopId, QString userId)
{
    // Employee documents are named by the account's user id, so one lookup serves both.
    co_return co_await getEmployee(std::move(shopId), std::move(userId));
}

std::shared_ptr<ListDeltaStream<Employee>> EmployeeRepository::getEmployees(const QString &shopId)
{
    DeltaStreamArgs<Employee> args;
    args.label = u"Employees_"_s + shopId;
    args.boxName = kCollection;
    args.collectionName = kCollection;
    args.shopId = shopId;
    args.query = CloudQuery::collection(CloudPath::fromSegments({kShops, shopId, kCollection}));
    args.bootstrapLimit = 0;
    args.timestampField = u"createdAt"_s;
    args.timestampOf = [](const Employee &e) { return std::optional<Timestamp>(e.createdAt); };
    args.idOf = [](const Employee &e) { return e.id; };
    // This callback and the two below capture this, so the repository must outlive the stream.
    // They hold shopId by value, since the stream lives on after this call.
    args.fromDoc = [this](const DocumentSnapshot &doc) { return Employee::fromFirestore(doc, clock()); };
    args.loadLocal = [this, shopId] { return EmployeeLocalRecords(localStorage()).getAllEmployees(shopId); };
    args.saveLocal = [this, shopId](QList<Employee> remote, QList<Employee>) -> QCoro::Task<void> {
        // Records the cloud no longer has stay: a delete travels through the queue.
        for (const Employee &employee : remote)
            EmployeeLocalRecords(localStorage()).saveEmployee(shopId, employee);
        co_return;
    };
    return deltaStream(std::move(args));
}

void EmployeeRepository::updateEmployee(const QString &shopId, const Employee &employee)
{
    // The local write must be storeEmployee, which raises: with saveEmployee a lost local write
    // would go unnoticed and the change would still be queued. The lambda borrows its arguments by
    // reference, so it must run before this call returns.
    localFirstUpdate(kCollection, employee.toFirestore(), employee.id,
                     [this, &shopId, &employee] { EmployeeLocalRecords(localStorage()).storeEmployee(shopId, employee); }, shopId);
}

void EmployeeRepository::deleteEmployee(const QString &shopId, const QString &employeeId)
{
    // The queue record carries just the id. The local part uses the raising removeEmployee for the
    // same reason as the update.
    localFirstDelete(kCollection, QVariantMap{{u"id"_s, employeeId}}, employeeId,
                     [this, &shopId, &employeeId] { EmployeeLocalRecords(localStorage()).removeEmployee(shopId, employeeId); }, shopId);
}

const Provider<EmployeeRepository> employeeRepositoryProvider{"employeeRepositoryProvider", [](ProviderContainer &c) {
    // The repository receives references and raw pointers, not shares, so these services must
    // outlive it. A null sign-in pointer is allowed for: fromClaim then gives none.
    return std::make_shared<EmployeeRepository>(
        *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider),
        c.read(firebaseAuthProvider).get(),
        RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
}};

} // namespace norvale
