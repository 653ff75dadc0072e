// The generic record operations of LocalStorageService and its operations on the kinds that
// travel as maps: one table of rules, one line per operation.
#include "core/services/local_storage_service.h"

#include "core/base/app_error.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace norvale {

using namespace records;

namespace {

// ---- selection filters and orders ----

bool variantOfProduct(const MapRecord &variant, const QString &, const QString &productId)
{
    // A variant without a productId reads as empty text, so it matches only when an empty product
    // id is asked for.
    return variant.value(u"productId"_s).toString() == productId;
}

// ---- the rules ----

constexpr QStringView kVariants = u"product_variants";
// The names decide which box the records are found in. Renaming one would make the operations use
// another box and leave the records stored so far behind.
constexpr QStringView kComposites = u"composite_products";
constexpr QStringView kSuppliers = u"suppliers";
constexpr QStringView kPurchaseOrders = u"purchase_orders";
constexpr QStringView kReturns = u"returns";
constexpr QStringView kPlans = u"installment_plans";
constexpr QStringView kPayments = u"installment_payments";
constexpr QStringView kSerials = u"serial_numbers";
constexpr QStringView kExchangeRates = u"exchange_rates";
constexpr QStringView kShops = u"shops";
constexpr QStringView kOnlineOrders = u"online_orders";
// Orders waiting to be sent have a box apart from kOnlineOrders, so listing the online orders
// doesn't include them.
constexpr QStringView kPendingOrders = u"pending_online_orders";
constexpr QStringView kPendingBookings = u"pending_order_bookings";
constexpr QStringView kCustomerReports = u"customer_reports";
constexpr QStringView kSupplierReports = u"supplier_reports";
constexpr QStringView kAuditEntries = u"audit_entries";

using Plain = PlainMapForm;

// Saves.
const auto kSaveVariant = saveRule<Plain>(kVariants);
const auto kSaveComposite = saveRule<Plain>(kComposites);
// The arguments are positional, so naming a notice means spelling out the failure mode before it.
// The delete rule for suppliers names the same notice.
const auto kSaveSupplier = saveRule<SupplierForm>(kSuppliers, Failure::raise, Notice::suppliers);
// This form leaves "id" out of the stored map, so a reader has to get the id from the operation or
// the key.
const auto kSavePurchaseOrder = saveRule<PurchaseOrderForm>(kPurchaseOrders, Failure::raise, Notice::purchaseOrders);
const auto kSaveReturn = saveRule<Plain>(kReturns);
const auto kSavePlan = saveRule<Plain>(kPlans);
const auto kSavePayment = saveRule<Plain>(kPayments);
const auto kSaveSerial = saveRule<Plain>(kSerials);
// saveExchangeRate and getExchangeRate pass the shop id both as shop and as id, so a shop has a
// single rate entry. Save and get have to name the same key rule to meet at that entry.
const auto kSaveExchangeRate = saveRule<Plain>(kExchangeRates, Failure::raise, Notice::none, Access::reopen, KeyRule::asGiven);
const auto kSaveShop = saveRule<Plain>(kShops, Failure::raise, Notice::none, Access::reopen, KeyRule::asGiven);
// The key rule has to agree with the one in kGetOnlineOrder and with the prefix kListOnlineOrders
// selects by; changed here alone, saved orders would no longer be found.
const auto kSaveOnlineOrder =
    saveRule<OnlineOrderForm>(kOnlineOrders, Failure::raise, Notice::none, Access::reopen, KeyRule::onlineOrder);
// A pending online order exists nowhere else until it is sent, so its save is never quiet.
const auto kSavePendingOrder = saveRule<Plain>(kPendingOrders, Failure::raise, Notice::none, Access::reopen, KeyRule::asGiven);
// A noted booking is what finishes an order's move after a crash: its save and its removal (inside
// the write group of the booking's commit) are never quiet.
const auto kSavePendingBooking = saveRule<Plain>(kPendingBookings, Failure::raise, Notice::none, Access::reopen, KeyRule::asGiven);
// The one save in this table that asks for Failure::quiet by name.
const auto kSaveCustomerReport = saveRule<Plain>(kCustomerReports, Failure::quiet);
const auto kSaveSupplierReport = saveRule<Plain>(kSupplierReports);

// Deletes.
const auto kDeleteVariant = deleteRule(kVariants);
const auto kDeleteComposite = deleteRule(kComposites);
// handleAsIs makes boxFor return a handle it already holds without going through _ensureBoxOpen.
// If the removal then throws, Failure::raise lets the exception reach the caller and no notice is
// sent.
const auto kDeleteSupplier = deleteRule(kSuppliers, Failure::raise, Notice::suppliers, Access::handleAsIs);
// A failed removal is logged and dropped, so the caller isn't told and the order may still be in
// the box. isPendingOnlineOrder can be asked afterwards.
const auto kRemovePendingOrder = deleteRule(kPendingOrders, Failure::quiet, Notice::none, Access::reopen, KeyRule::asGiven);
const auto kRemovePendingBooking = deleteRule(kPendingBookings, Failure::raise, Notice::none, Access::reopen, KeyRule::asGiven);

// Gets.
const auto kGetComposite = getRule<Plain>(kComposites, Failure::none, IdSource::none);
// The supplier reader puts the supplied id into the map and throws when "name" isn't text.
const auto kGetSupplier = getRule<SupplierForm>(kSuppliers, Failure::none);
const auto kGetPurchaseOrder = getRule<PurchaseOrderForm>(kPurchaseOrders, Failure::none);
// The plain codec's reader ignores any id, so nothing is lost by supplying none: the plan comes
// back with the "id" it was stored with, if it had one.
const auto kGetPlan = getRule<Plain>(kPlans, Failure::none, IdSource::none);
const auto kGetSerial = getRule<Plain>(kSerials, Failure::none, IdSource::none);
const auto kGetExchangeRate = getRule<Plain>(kExchangeRates, Failure::raise, IdSource::none, KeyRule::asGiven);
const auto kGetShop = getRule<Plain>(kShops, Failure::raise, IdSource::none, KeyRule::asGiven);
// Filled by position, so the values must stay in the order in which GetRule declares its fields.
// IdSource::argument takes the order id from the caller, since saving removed "id" from the map;
// readOnlineOrder puts it back and throws when "shopId" isn't text.
const GetRule<OnlineOrderForm::Record> kGetOnlineOrder{kOnlineOrders,        Access::reopen,
                                                       KeyRule::onlineOrder, CopyForm::deepConvert,
                                                       IdSource::argument,   OnlineOrderForm::codec.fromStored,
                                                       Failure::raise,       true};
const auto kGetCustomerReport = getRule<Plain>(kCustomerReports, Failure::none, IdSource::none);
const auto kGetSupplierReport = getRule<Plain>(kSupplierReports, Failure::raise, IdSource::none);

// getProductVariants hands its product id to listWith as the value the filter compares: asked for
// "p1", the list keeps a variant whose productId is "p1" and drops one with "p2".
const auto kListVariants = keeping(listRule<Plain>(kVariants, Failure::partial, IdSource::none), &variantOfProduct);
const auto kListComposites = listRule<Plain>(kComposites, Failure::partial, IdSource::none);
// readSupplier throws for an entry without a text name. With skipping, that supplier alone is left
// out and the ones after it are still listed.
const auto kListSuppliers = skipping(listRule<SupplierForm>(kSuppliers, Failure::partial));
const auto kListPurchaseOrders = listRule<PurchaseOrderForm>(kPurchaseOrders, Failure::raise);
const auto kListReturns = listRule<Plain>(kReturns, Failure::raise, IdSource::none);
// One damaged plan or payment is left out (logged); the plans after it still reach the lists.
const auto kListPlans = skipping(listRule<Plain>(kPlans, Failure::partial, IdSource::none));
const auto kListPayments = skipping(listRule<Plain>(kPayments, Failure::partial, IdSource::none));
// Uses the codec that fills in a missing "id" from the key: for shop "s1", the key "s1_77" leaves
// "77". A serial number stored with its own "id" keeps it. The lambda runs once, so the rule can
// be adjusted and still end up const.
const auto kListSerials = [] {
    ListRule<MapRecord> rule{kSerials, Access::reopen, Selection::shopPrefix, CopyForm::shallow, IdSource::restOfKey,
                             PlainMapForm::codecWithIdWhenMissing.fromStored};
    rule.failure = Failure::partial;
    return rule;
}();
const auto kListOnlineOrders = [] {
    auto rule = skipping(listRule<OnlineOrderForm>(kOnlineOrders, Failure::raise));
    // Follows the key rule the orders are saved under; the general shop selection belongs to the
    // other kinds.
    rule.selection = Selection::onlineOrderPrefix;
    rule.copy = CopyForm::deepConvert;
    // createdAt goes through readInstant, so orders are compared as instants whatever form the
    // date was stored in: the integer 0 and the text "1970-01-01T00:00:01Z" are one second apart.
    rule.newestFirstBy = &OnlineOrderForm::createdAt;
    return rule;
}();

} // namespace

// ---- the mechanism ----

void LocalStorageService::requireReady() const
{
    if (!m_ready)
        throw LocalStoreError(LocalStoreError::Reason::NotInitialized,
                              u"the local store is used before it was opened"_s);
}

std::shared_ptr<Box> LocalStorageService::box(const QString &boxName)
{
    requireReady();
    return boxFor(boxName, Access::reopen);
}

void LocalStorageService::closeBox(const QString &boxName)
{
    // Comes before the store is touched, so a call made too early throws LocalStoreError and
    // changes nothing.
    requireReady();
    m_store->closeBox(boxName);
    // The handle has to go along with the box. If it stayed, an operation with Access::handleAsIs
    // would be given the box that was just closed.
    m_handles.remove(boxName);
}

std::shared_ptr<Box> LocalStorageService::boxFor(QStringView boxName, Access access)
{
    const QString name = boxName.toString();
    // A name used for the first time gets an empty handle here, which fails the test below, so
    // even handleAsIs goes on to _ensureBoxOpen. The reference points into m_handles; removing the
    // entry while it is in use would leave it dangling.
    std::shared_ptr<Box> &handle = m_handles[name];
    if (access == Access::handleAsIs && handle)
        return handle;
    return _ensureBoxOpen(handle, name);
}

void LocalStorageService::sendNotice(Notice notice, const QString &shopId)
{
    // There is no default branch, so a compiler that warns about switches points out a Notice
    // value added later and not handled here.
    switch (notice) {
    case Notice::none:
        return;
    case Notice::products:
        notifyProductsChanged(shopId);
        return;
    case Notice::purchaseOrders:
        notifyPurchaseOrdersChanged(shopId);
        return;
    case Notice::suppliers:
        notifySuppliersChanged(shopId);
        return;
    }
}

void LocalStorageService::deleteWith(const DeleteRule &rule, const QString &shopId, const QString &id)
{
    // Stays outside the try block, so using the store before it was opened throws even for rules
    // whose failures are quiet.
    requireReady();
    try {
        // Opening the box and removing the key share one try block, so a box that can't be opened
        // is treated by the rule's failure mode just like a failed removal.
        boxFor(rule.box, rule.access)->remove(buildKey(rule.key, shopId, id));
    } catch (const std::exception &e) {
        if (rule.failure != Failure::quiet)
            throw;
        qCWarning(lcLocalRecords) << "delete in" << rule.box << "failed and was dropped:" << e.what();
        // Leaves before the notice, so listeners aren't told of a deletion that failed.
        return;
    }
    sendNotice(rule.notice, shopId);
}

// ---- one line each ----

void LocalStorageService::saveProductVariant(const QString &shopId, const QString &variantId, const QVariantMap &variant) { saveWith(kSaveVariant, shopId, variantId, variant); }
QList<QVariantMap> LocalStorageService::getProductVariants(const QString &shopId, const QString &productId) { return listWith(kListVariants, shopId, productId); }
void LocalStorageService::deleteProductVariant(const QString &shopId, const QString &variantId) { deleteWith(kDeleteVariant, shopId, variantId); }
void LocalStorageService::saveCompositeProduct(const QString &shopId, const QString &compositeId, const QVariantMap &composite) { saveWith(kSaveComposite, shopId, compositeId, composite); }
std::optional<QVariantMap> LocalStorageService::getCompositeProduct(const QString &shopId, const QString &compositeId) { return getWith(kGetComposite, shopId, compositeId); }
QList<QVariantMap> LocalStorageService::getAllCompositeProducts(const QString &shopId) { return listWith(kListComposites, shopId); }
void LocalStorageService::deleteCompositeProduct(const QString &shopId, const QString &compositeId) { deleteWith(kDeleteComposite, shopId, compositeId); }

// The id comes from the record itself, so the key can't disagree with it. A supplier without "id"
// gives an empty id, so callers have to set it first.
void LocalStorageService::saveSupplier(const QString &shopId, const SupplierForm::Record &supplier) { saveWith(kSaveSupplier, shopId, SupplierForm::codec.idOf(supplier), supplier); }
std::optional<SupplierForm::Record> LocalStorageService::getSupplier(const QString &shopId, const QString &supplierId) { return getWith(kGetSupplier, shopId, supplierId); }
QList<SupplierForm::Record> LocalStorageService::getAllSuppliers(const QString &shopId) { return listWith(kListSuppliers, shopId); }
void LocalStorageService::deleteSupplier(const QString &shopId, const QString &supplierId) { deleteWith(kDeleteSupplier, shopId, supplierId); }
// The id is read from the full record here, before the form drops it from the stored copy.
void LocalStorageService::savePurchaseOrder(const QString &shopId, const PurchaseOrderForm::Record &order) { saveWith(kSavePurchaseOrder, shopId, PurchaseOrderForm::codec.idOf(order), order); }
std::optional<PurchaseOrderForm::Record> LocalStorageService::getPurchaseOrder(const QString &shopId, const QString &orderId) { return getWith(kGetPurchaseOrder, shopId, orderId); }
QList<PurchaseOrderForm::Record> LocalStorageService::getAllPurchaseOrders(const QString &shopId) { return listWith(kListPurchaseOrders, shopId); }

// A return has no separate id argument either: its "id" field must be filled before saving.
void LocalStorageService::saveReturn(const QString &shopId, const QVariantMap &returnRecord) { saveWith(kSaveReturn, shopId, record_forms::idField(returnRecord), returnRecord); }
QList<QVariantMap> LocalStorageService::getAllReturns(const QString &shopId) { return listWith(kListReturns, shopId); }
void LocalStorageService::saveInstallmentPlan(const QString &shopId, const QString &planId, const QVariantMap &plan) { saveWith(kSavePlan, shopId, planId, plan); }
std::optional<QVariantMap> LocalStorageService::getInstallmentPlan(const QString &shopId, const QString &planId) { return getWith(kGetPlan, shopId, planId); }
QList<QVariantMap> LocalStorageService::getAllInstallmentPlans(const QString &shopId) { return listWith(kListPlans, shopId); }
void LocalStorageService::saveInstallmentPayment(const QString &shopId, const QString &paymentId, const QVariantMap &payment) { saveWith(kSavePayment, shopId, paymentId, payment); }
QList<QVariantMap> LocalStorageService::getAllInstallmentPayments(const QString &shopId) { return listWith(kListPayments, shopId); }
void LocalStorageService::saveSerialNumber(const QString &shopId, const QString &serialId, const QVariantMap &serial) { saveWith(kSaveSerial, shopId, serialId, serial); }
std::optional<QVariantMap> LocalStorageService::getSerialNumberById(const QString &shopId, const QString &serialId) { return getWith(kGetSerial, shopId, serialId); }
QList<QVariantMap> LocalStorageService::getAllSerialNumbers(const QString &shopId) { return listWith(kListSerials, shopId); }

void LocalStorageService::saveExchangeRate(const QString &shopId, const QVariantMap &rate) { saveWith(kSaveExchangeRate, shopId, shopId, rate); }
std::optional<QVariantMap> LocalStorageService::getExchangeRate(const QString &shopId) { return getWith(kGetExchangeRate, shopId, shopId); }
// The caller's key serves as both shop and id. A shop is found again only under exactly the key it
// was saved with.
void LocalStorageService::saveShop(const QString &key, const QVariantMap &shop) { saveWith(kSaveShop, key, key, shop); }
std::optional<QVariantMap> LocalStorageService::getShop(const QString &key) { return getWith(kGetShop, key, key); }

std::optional<OnlineOrderForm::Record> LocalStorageService::getOnlineOrder(const QString &shopId, const QString &orderId) { return getWith(kGetOnlineOrder, shopId, orderId); }
QList<OnlineOrderForm::Record> LocalStorageService::getAllOnlineOrders(const QString &shopId) { return listWith(kListOnlineOrders, shopId); }
// The key identifies the waiting order in all its operations: the same text has to be given to
// removePendingOnlineOrder and isPendingOnlineOrder.
void LocalStorageService::savePendingOnlineOrder(const QString &key, const QVariantMap &order) { saveWith(kSavePendingOrder, key, key, order); }
void LocalStorageService::removePendingOnlineOrder(const QString &key) { deleteWith(kRemovePendingOrder, key, key); }
void LocalStorageService::savePendingOrderBooking(const QString &key, const QVariantMap &booking) { saveWith(kSavePendingBooking, key, key, booking); }
void LocalStorageService::removePendingOrderBooking(const QString &key) { deleteWith(kRemovePendingBooking, key, key); }

void LocalStorageService::saveCustomerReport(const QString &shopId, const QString &reportId, const QVariantMap &report) { saveWith(kSaveCustomerReport, shopId, reportId, report); }
std::optional<QVariantMap> LocalStorageService::getCustomerReport(const QString &shopId, const QString &reportId) { return getWith(kGetCustomerReport, shopId, reportId); }
void LocalStorageService::saveSupplierReport(const QString &shopId, const QString &reportId, const QVariantMap &report) { saveWith(kSaveSupplierReport, shopId, reportId, report); }
std::optional<QVariantMap> LocalStorageService::getSupplierReport(const QString &shopId, const QString &reportId) { return getWith(kGetSupplierReport, shopId, reportId); }

// ---- operations with rules of their own ----

OnlineOrderForm::Record LocalStorageService::saveOnlineOrder(const OnlineOrderForm::Record &order)
{
    // Shop and order id are both taken from the order, which is returned as it was given, "id"
    // included, although the stored map lacks it.
    saveWith(kSaveOnlineOrder, OnlineOrderForm::shopId(order), OnlineOrderForm::id(order), order);
    return order;
}

QMap<QString, QVariantMap> LocalStorageService::getPendingOnlineOrders()
{
    requireReady();
    // Declared outside the try block so that what was read before a failure is still returned. If
    // copying the second of three entries throws, the result holds the first alone, so a short or
    // empty map doesn't prove that nothing else is waiting.
    QMap<QString, QVariantMap> pending;
    try {
        // The local pointer keeps the box alive while the loop walks entries, which is a reference
        // into it.
        const std::shared_ptr<Box> box = boxFor(kPendingOrders, Access::reopen);
        const QMap<QString, QVariant> &entries = box->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            pending.insert(it.key(), copyOf(it.value(), CopyForm::shallow));
    } catch (const std::exception &e) {
        qCWarning(lcLocalRecords) << "reading the pending online orders stopped early:" << e.what();
    }
    return pending;
}

QMap<QString, QVariantMap> LocalStorageService::getPendingOrderBookings()
{
    requireReady();
    QMap<QString, QVariantMap> noted;
    // Not wrapped in a try block, unlike the pending orders: a failure reaches the caller, who
    // therefore never takes a partial set of bookings for the full one.
    const std::shared_ptr<Box> box = boxFor(kPendingBookings, Access::reopen);
    const QMap<QString, QVariant> &entries = box->entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        noted.insert(it.key(), copyOf(it.value(), CopyForm::shallow));
    return noted;
}

bool LocalStorageService::isPendingOnlineOrder(const QString &key)
{
    requireReady();
    try {
        return boxFor(kPendingOrders, Access::reopen)->containsKey(key);
    } catch (const std::exception &e) {
        qCWarning(lcLocalRecords) << "pending online order look-up failed:" << e.what();
        // False can mean that the key is absent or that the look-up failed; only the log tells
        // them apart.
        return false;
    }
}

// The parameters are taken by value because the coroutine can be suspended while the box opens,
// and references to the caller's objects might not outlive that wait.
QCoro::Task<void> LocalStorageService::saveAuditEntry(QString shopId, QVariantMap entry)
{
    // Thrown inside the coroutine, so the error is kept in the task and appears when the caller
    // awaits it.
    requireReady();
    // No handle is kept: every save opens the box afresh. A box that can't be opened fails the
    // save like a failed write does; an audit entry that silently vanished would be worse.
    const std::shared_ptr<Box> box = co_await _safeOpenBox(kAuditEntries.toString());
    // The entry must bring its own "id". Without one the id part of the key is empty, and a second
    // such entry of the same shop would land on the same key.
    box->put(buildKey(KeyRule::shopAndId, shopId, record_forms::idField(entry)), entry);
}

} // namespace norvale
