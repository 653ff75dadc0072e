/*
 * Stores a shop's expenses in a local box together with their queued cloud adds, and answers date
 * windows from that box. A read works out the exclusive end bound, fetches the matching cloud
 * documents under a deadline when online, puts those the device lacks in the box, and then filters
 * the decoded index. The category and month totals are sums over the list this same read returns.
 * Saving, merging and reading all depend on one key form, shop id, underscore, expense id, so it
 * can only be changed for all of them together.
 */
#include "features/expenses/data/expense_repository.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/cloud/cloud_query.h"
#include "core/config/cloud_providers.h"
#include "core/data/saga_scope.h"
#include "core/network/connectivity_provider.h"
#include "core/providers/clock_provider.h"
#include "core/services/local_storage_service.h"
#include "core/services/local_storage_service_provider.h"
#include "core/storage/box_store.h"
#include "core/sync/sync_components.h"
#include "core/utils/unified_arabic_id_generator.h"
#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_repository_provider.h"
#include "shared/utils/shop_date_utils.h"
#include "features/expenses/data/expense_local_records.h"

#include <QLoggingCategory>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExpenses, "norvale.expenses.repository")

namespace norvale {

namespace {

// Sums into a list of pairs, not a map, so that keys keep the order in which they first occur: 5
// for rent, 2 for taxes and 3 for rent give rent 8, taxes 2. The linear search stays short with
// eleven categories or twelve months as keys.
template<typename Key>
void addTo(QList<std::pair<Key, double>> &totals, const Key &key, double amount)
{
    const auto it = std::find_if(totals.begin(), totals.end(), [&](const auto &entry) { return entry.first == key; });
    if (it != totals.end())
        it->second += amount;
    else
        totals.append({key, amount});
}

} // namespace

ExpenseRepository::ExpenseRepository(CloudDatabase &database, LocalStorageService &localStorage, SyncService &sync,
                                     CloudAuth *auth, UnifiedArabicIdGenerator &ids, RepositoryEnvironment environment)
    : OfflineBaseRepository(database, localStorage, sync, auth, environment), m_ids(ids)
{
}

// Shop s1 and expense e7 give s1_e7. The staged saga entry and the duplicate test in
// storeCloudExpenses rely on this matching the key the expense is saved under.
QString ExpenseRepository::key(const QString &shopId, const QString &id)
{
    return shopId + u'_' + id;
}

QString ExpenseRepository::newExpenseId()
{
    return m_ids.generateId(DocumentType::expense);
}

QString ExpenseRepository::_expensesCollectionPath(const std::optional<QString> &sessionId)
{
    // An empty session id would leave an empty segment in the path, so it is treated like a
    // missing one. Both paths end in the same collection name, which lets the collection group in
    // cloudWindow find either.
    if (sessionId && !sessionId->isEmpty())
        return u"cashDrawerSessions/"_s + *sessionId + u"/expenses"_s;
    return kCollection;
}

QString ExpenseRepository::createExpense(const QString &shopId, ExpenseRecord expense, SagaScope *saga)
{
    // Settled first, because the same id goes into the document, the box key, the saved record and
    // the return value.
    if (expense.id.isEmpty())
        expense = expense.copyWith(newExpenseId());
    const QString collection = _expensesCollectionPath(expense.sessionId);
    (void)localStorage().box(kBox);  // opened now: the write runs inside a write group
    // Captures copies of the shop id and the expense, because a saga runs this at its commit,
    // after this call has returned. The repository itself is captured by pointer and has to
    // outlive the saga.
    const auto write = [this, shopId, expense] { ExpenseLocalRecords(localStorage()).saveExpense(shopId, expense); };
    if (saga) {
        // The last argument names the box entry the write will produce, so a cloud merge running
        // before the commit can see that the key is already taken.
        saga->write(SyncOperation::add, shopId, collection, expense.id, expense.toFirestore(), write, {},
                    {{kBox, key(shopId, expense.id), expense.toMap()}});
    } else {
        localFirstAdd(collection, expense.toFirestore(), expense.id, write, shopId);
    }
    return expense.id;
}

// ---- windows ----

Timestamp ExpenseRepository::windowEnd(const Timestamp &endDate)
{
    // The day is taken in Iraq time before one is added: 10 May 22:30 UTC is already 11 May in
    // Iraq, so the window ends at the start of 12 May there.
    const QDate day = ShopDateUtils::iraqDate(endDate.toDateTime());
    return Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(day.addDays(1)));
}

std::pair<Timestamp, Timestamp> ExpenseRepository::yearBounds(int year)
{
    return {Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(QDate(year, 1, 1))),
            Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(QDate(year + 1, 1, 1)))};
}

const DecodedBoxIndex<ExpenseRecord> &ExpenseRepository::decodedExpenses() const
{
    // Built on the first read and reused by later ones; the member is mutable so that const reads
    // can do this. Both functions capture this, which holds because the repository owns the index.
    if (!m_decoded) {
        m_decoded = std::make_unique<DecodedBoxIndex<ExpenseRecord>>(
            [this] { return localStorage().box(kBox); },
            [this](const QString &key, const QVariant &stored) -> std::optional<ExpenseRecord> {
                if (stored.typeId() != QMetaType::QVariantMap)
                    throw FormatError(u"not a map"_s);
                // The id given here is the whole box key, shop prefix included; localExpenses
                // replaces it with the bare id.
                return ExpenseRecord::fromMap(stored.toMap(), key, clock());
            });
    }
    return *m_decoded;
}

QList<ExpenseRecord> ExpenseRepository::localExpenses(const QString &shopId, const Timestamp &start,
                                                      const Timestamp &endBound) const
{
    // The underscore closes the shop id, so shop s1 does not also match the keys of shop s10.
    const QString prefix = shopId + u'_';
    QList<ExpenseRecord> inWindow;
    // The shop's keys stand together in the box's order.
    decodedExpenses().forEachWithPrefix(prefix, [&](const QString &key, const ExpenseRecord &expense) {
        // The start is included and the end bound is not, so an expense dated exactly at the bound
        // belongs to the next window and is not counted in both.
        if (expense.date < start || !(expense.date < endBound))
            return;
        // The id is the key without the shop's prefix.
        inWindow.append(expense.copyWith(key.mid(prefix.size())));
    });
    return inWindow;
}

// Uses the same half-open bounds as localExpenses, so what is merged for a window is also what the
// local filter then finds. A collection group spans the collections of every shop, so the shopId
// condition is what limits the result to one.
QCoro::Task<QList<DocumentSnapshot>> ExpenseRepository::cloudWindow(QString shopId, Timestamp start,
                                                                    Timestamp endBound) const
{
    // Expenses live under their sessions, or in the shop's own collection without one: the
    // collection group reaches both.
    const CloudQuery query = CloudQuery::collectionGroup(kCollection)
                                 .where(u"shopId", FilterOp::Equal, shopId)
                                 .where(u"date", FilterOp::GreaterOrEqual, QVariant::fromValue(start))
                                 .where(u"date", FilterOp::Less, QVariant::fromValue(endBound));
    const QuerySnapshot snapshot = co_await database().get(query);
    co_return snapshot.docs();
}

int ExpenseRepository::storeCloudExpenses(const QString &shopId, const QList<DocumentSnapshot> &documents) const
{
    const std::shared_ptr<Box> box = localStorage().box(kBox);
    QMap<QString, QVariant> entries;
    for (const DocumentSnapshot &document : documents) {
        const QString entryKey = key(shopId, document.id());
        // An expense is written once: the device's copy (maybe still queued) stands.
        if (!document.data() || box->containsKey(entryKey) || SagaScope::isStagedAnywhere(kBox, entryKey))
            continue;
        // The try stands inside the loop, so one unreadable document is logged and the remaining
        // ones are still merged.
        try {
            const ExpenseRecord expense = ExpenseRecord::fromMap(*document.data(), document.id(), clock());
            // The box key is built from the requested shop, so a record naming another shop would
            // otherwise be listed under the wrong one.
            if (expense.shopId != shopId)
                continue;
            // Stored through toMap, so a merged entry has the same text dates and id as one saved
            // on the device.
            entries.insert(entryKey, expense.toMap());
        } catch (const std::exception &e) {
            qCWarning(lcExpenses) << "cloud expense" << document.path().toString() << "left out:" << e.what();
        }
    }
    if (!entries.isEmpty())
        box->putAll(entries);
    return static_cast<int>(entries.size());
}

QCoro::Task<QList<ExpenseRecord>> ExpenseRepository::getExpensesByDateRange(QString shopId, Timestamp startDate,
                                                                            Timestamp endDate) const
{
    const Timestamp endBound = windowEnd(endDate);
    if (co_await isOnlineQuick()) {
        try {
            // An answer that takes longer than the limit of 3000 ms is not merged; the read goes
            // on with what the box holds.
            const QList<DocumentSnapshot> documents = co_await withDeadline<QList<DocumentSnapshot>>(
                clock(), kCloudRangeLimit, cloudWindow(shopId, startDate, endBound), u"expenses of a window"_s);
            storeCloudExpenses(shopId, documents);
        } catch (const std::exception &e) {
            qCInfo(lcExpenses) << "cloud expenses of" << shopId << "not merged; the device answers:" << e.what();
        }
    }
    // Read after the merge, so expenses just stored are included, and order and filtering are the
    // same online and offline.
    co_return localExpenses(shopId, startDate, endBound);
}

QCoro::Task<ExpenseRepository::CategoryTotals> ExpenseRepository::getTotalExpensesByCategory(QString shopId,
                                                                                             Timestamp startDate,
                                                                                             Timestamp endDate) const
{
    const QList<ExpenseRecord> expenses = co_await getExpensesByDateRange(shopId, startDate, endDate);
    co_return totalsByCategory(expenses);
}

QCoro::Task<ExpenseRepository::MonthTotals> ExpenseRepository::getMonthlyExpenseTotals(QString shopId, int year) const
{
    // The second bound is the first instant of the following year. Passed on unchanged, it would
    // make windowEnd add a day to 1 January and let that day in; one millisecond earlier is still
    // 31 December, so the bound comes out as exactly next.
    const auto [start, next] = yearBounds(year);
    // Any instant of the year's last Iraq day ends the window at the next year's start.
    const QList<ExpenseRecord> expenses = co_await getExpensesByDateRange(shopId, start, next.addMillis(-1));
    co_return totalsByMonth(expenses);
}

ExpenseRepository::CategoryTotals ExpenseRepository::totalsByCategory(const QList<ExpenseRecord> &expenses)
{
    CategoryTotals totals;
    for (const ExpenseRecord &expense : expenses)
        addTo(totals, expense.category, expense.amountInPrimaryCurrency);
    return totals;
}

ExpenseRepository::MonthTotals ExpenseRepository::totalsByMonth(const QList<ExpenseRecord> &expenses)
{
    MonthTotals totals;
    // The month is the Iraq one: 31 January 22:00 UTC counts as February. The year is not part of
    // the key, so the list must stay within one year, and a month without expenses has no entry.
    for (const ExpenseRecord &expense : expenses)
        addTo(totals, ShopDateUtils::iraqDate(expense.date.toDateTime()).month(), expense.amountInPrimaryCurrency);
    return totals;
}

const Provider<ExpenseRepository> expenseRepositoryProvider{
    "expenseRepositoryProvider", [](ProviderContainer &c) {
        // The sign-in the authentication repository reads its signed-in user from.
        std::shared_ptr<AuthRepository> auth = c.read(authRepositoryProvider);
        // The constructor takes references and plain pointers, not ownership, so the services read
        // here must stay alive as long as the repository does.
        return std::make_shared<ExpenseRepository>(
            *c.read(firestoreProvider), *c.read(localStorageServiceProvider), *c.read(syncServiceProvider), &auth->auth(),
            *c.read(unifiedArabicIdGeneratorProvider),
            RepositoryEnvironment{c.read(clockProvider).get(), c.read(connectivityMonitorProvider).get()});
    }};

} // namespace norvale
