// The record operations of LocalStorageService: one table of rules, one line per operation.
#include "core/services/local_storage_service.h"

#include "core/base/app_error.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace norvale {

using namespace records;

namespace {

// ---- selection filters and orders ----

template<typename Form>
bool ofShop(const typename Form::Record &r, const QString &shopId, const QString &)
{
    return Form::shopId(r) == shopId;
}

bool variantOfProduct(const MapRecord &variant, const QString &, const QString &productId)
{
    return variant.value(u"productId"_s).toString() == productId;
}

bool costLayerOfOrder(const CostLayerForm::Record &r, const QString &shopId, const QString &orderId)
{
    return CostLayerForm::shopId(r) == shopId && CostLayerForm::purchaseOrderId(r) == orderId;
}

bool movementOfOrder(const InventoryMovementForm::Record &r, const QString &shopId, const QString &orderId)
{
    return InventoryMovementForm::shopId(r) == shopId && InventoryMovementForm::relatedPurchaseOrderId(r) == orderId;
}

bool movementOfSession(const CashMovementForm::Record &r, const QString &shopId, const QString &sessionId)
{
    return CashMovementForm::shopId(r) == shopId && CashMovementForm::sessionId(r) == sessionId;
}

bool activeBrand(const BrandForm::Record &r, const QString &, const QString &)
{
    return BrandForm::isActive(r);
}

// Plain comparison of character codes: capitals before small letters, Latin before Arabic.
bool brandNameBefore(const BrandForm::Record &a, const BrandForm::Record &b)
{
    return BrandForm::name(a) < BrandForm::name(b);
}

// Newest first; a record without a readable date goes last.
template<typename Form>
bool newerFirst(const typename Form::Record &a, const typename Form::Record &b)
{
    const auto ta = Form::createdAt(a);
    const auto tb = Form::createdAt(b);
    if (!ta || !tb)
        return ta.has_value() && !tb.has_value();
    return *ta > *tb;
}

// ---- the rules ----

constexpr QStringView kVariants = u"product_variants";
constexpr QStringView kComposites = u"composite_products";
constexpr QStringView kCostLayers = u"cost_layers";
constexpr QStringView kConsumed = u"consumed_cost_layers";
constexpr QStringView kMovements = u"inventory_movements";
constexpr QStringView kBrands = u"brands";
constexpr QStringView kCategories = u"categories";
constexpr QStringView kDiscounts = u"discounts";
constexpr QStringView kSuppliers = u"suppliers";
constexpr QStringView kPurchaseOrders = u"purchase_orders";
constexpr QStringView kEmployees = u"employees";
constexpr QStringView kReturns = u"returns";
constexpr QStringView kPlans = u"installment_plans";
constexpr QStringView kPayments = u"installment_payments";
constexpr QStringView kSerials = u"serial_numbers";
constexpr QStringView kExpenses = u"expenses";
constexpr QStringView kOwnerTransactions = u"owner_transactions";
constexpr QStringView kSessions = u"cash_drawer_sessions";
constexpr QStringView kCashMovements = u"cash_movements";
constexpr QStringView kExchangeRates = u"exchange_rates";
constexpr QStringView kShops = u"shops";
constexpr QStringView kOnlineOrders = u"online_orders";
constexpr QStringView kPendingOrders = u"pending_online_orders";
constexpr QStringView kCustomerReports = u"customer_reports";
constexpr QStringView kSupplierReports = u"supplier_reports";
constexpr QStringView kAuditEntries = u"audit_entries";

constexpr QStringView kCurrentSessionSuffix = u"_current_session";

using Plain = PlainMapForm;

template<typename Form>
constexpr SaveRule<typename Form::Record> saveRule(QStringView box, Failure failure = Failure::raise,
                                                   Notice notice = Notice::none, Access access = Access::reopen,
                                                   KeyRule key = KeyRule::shopAndId)
{
    return {box, access, key, Form::codec.toStored, failure, notice};
}

constexpr DeleteRule deleteRule(QStringView box, Failure failure = Failure::raise, Notice notice = Notice::none,
                                Access access = Access::reopen, KeyRule key = KeyRule::shopAndId)
{
    return {box, access, key, failure, notice};
}

template<typename Form>
GetRule<typename Form::Record> getRule(QStringView box, Failure failure, IdSource id = IdSource::argument,
                                       KeyRule key = KeyRule::shopAndId, CopyForm copy = CopyForm::shallow)
{
    return {box, Access::reopen, key, copy, id, Form::codec.fromStored, failure};
}

// Saves.
const auto kSaveVariant = saveRule<Plain>(kVariants);
const auto kSaveComposite = saveRule<Plain>(kComposites);
const auto kSaveCostLayer = saveRule<CostLayerForm>(kCostLayers);
const auto kSaveConsumed = saveRule<ConsumedCostLayerForm>(kConsumed, Failure::raise, Notice::none, Access::handleAsIs);
const auto kSaveMovement = saveRule<InventoryMovementForm>(kMovements);
const auto kSaveBrand = saveRule<BrandForm>(kBrands, Failure::quiet);
const auto kStoreBrand = saveRule<BrandForm>(kBrands, Failure::raise);
const auto kSaveCategory = saveRule<CategoryForm>(kCategories);
const auto kSaveDiscount = saveRule<DiscountForm>(kDiscounts);
const auto kSaveSupplier = saveRule<SupplierForm>(kSuppliers, Failure::raise, Notice::suppliers);
const auto kSavePurchaseOrder = saveRule<PurchaseOrderForm>(kPurchaseOrders, Failure::raise, Notice::purchaseOrders);
const auto kSaveEmployee = saveRule<EmployeeForm>(kEmployees, Failure::quiet);
const auto kStoreEmployee = saveRule<EmployeeForm>(kEmployees, Failure::raise);
const auto kSaveReturn = saveRule<Plain>(kReturns);
const auto kSavePlan = saveRule<Plain>(kPlans);
const auto kSavePayment = saveRule<Plain>(kPayments);
const auto kSaveSerial = saveRule<Plain>(kSerials);
const auto kSaveExpense = saveRule<ExpenseForm>(kExpenses);
const auto kSaveOwnerTransaction = saveRule<OwnerTransactionForm>(kOwnerTransactions);
const auto kSaveSession = saveRule<CashDrawerSessionForm>(kSessions);
const auto kSaveSessionPointer =
    saveRule<CashDrawerSessionForm>(kSessions, Failure::raise, Notice::none, Access::reopen, KeyRule::currentSession);
const auto kSaveExchangeRate = saveRule<Plain>(kExchangeRates, Failure::raise, Notice::none, Access::reopen, KeyRule::asGiven);
const auto kSaveShop = saveRule<Plain>(kShops, Failure::raise, Notice::none, Access::reopen, KeyRule::asGiven);
const auto kSaveOnlineOrder =
    saveRule<OnlineOrderForm>(kOnlineOrders, Failure::raise, Notice::none, Access::reopen, KeyRule::onlineOrder);
// A pending online order exists nowhere else until it is sent, so its save is never quiet.
const auto kSavePendingOrder = saveRule<Plain>(kPendingOrders, Failure::raise, Notice::none, Access::reopen, KeyRule::asGiven);
const auto kSaveCustomerReport = saveRule<Plain>(kCustomerReports, Failure::quiet);
const auto kSaveSupplierReport = saveRule<Plain>(kSupplierReports);

// Deletes.
const auto kDeleteVariant = deleteRule(kVariants);
const auto kDeleteComposite = deleteRule(kComposites);
const auto kDeleteCostLayer = deleteRule(kCostLayers);
const auto kDeleteConsumed = deleteRule(kConsumed, Failure::raise, Notice::none, Access::handleAsIs);
const auto kDeleteMovement = deleteRule(kMovements);
const auto kDeleteSupplier = deleteRule(kSuppliers, Failure::raise, Notice::suppliers, Access::handleAsIs);
const auto kDeleteEmployee = deleteRule(kEmployees, Failure::quiet);
const auto kRemoveEmployee = deleteRule(kEmployees, Failure::raise);
const auto kDeleteSessionPointer = deleteRule(kSessions, Failure::raise, Notice::none, Access::reopen, KeyRule::currentSession);
const auto kRemovePendingOrder = deleteRule(kPendingOrders, Failure::quiet, Notice::none, Access::reopen, KeyRule::asGiven);

// Gets.
const auto kGetComposite = getRule<Plain>(kComposites, Failure::none, IdSource::none);
const auto kGetCostLayer = getRule<CostLayerForm>(kCostLayers, Failure::none);
const auto kGetBrand = getRule<BrandForm>(kBrands, Failure::none);
const auto kGetSupplier = getRule<SupplierForm>(kSuppliers, Failure::none);
const auto kGetPurchaseOrder = getRule<PurchaseOrderForm>(kPurchaseOrders, Failure::none);
const auto kGetEmployee = getRule<EmployeeForm>(kEmployees, Failure::none);
const auto kGetPlan = getRule<Plain>(kPlans, Failure::none, IdSource::none);
const auto kGetSerial = getRule<Plain>(kSerials, Failure::none, IdSource::none);
const auto kGetCurrentSession =
    getRule<CashDrawerSessionForm>(kSessions, Failure::raise, IdSource::none, KeyRule::currentSession);
const auto kGetSession = getRule<CashDrawerSessionForm>(kSessions, Failure::raise, IdSource::none);
const auto kGetExchangeRate = getRule<Plain>(kExchangeRates, Failure::raise, IdSource::none, KeyRule::asGiven);
const auto kGetShop = getRule<Plain>(kShops, Failure::raise, IdSource::none, KeyRule::asGiven);
const GetRule<OnlineOrderForm::Record> kGetOnlineOrder{kOnlineOrders,        Access::reopen,
                                                       KeyRule::onlineOrder, CopyForm::deepConvert,
                                                       IdSource::argument,   OnlineOrderForm::codec.fromStored,
                                                       Failure::raise,       true};
const auto kGetCustomerReport = getRule<Plain>(kCustomerReports, Failure::none, IdSource::none);
const auto kGetSupplierReport = getRule<Plain>(kSupplierReports, Failure::raise, IdSource::none);

// Listings.
template<typename Form>
ListRule<typename Form::Record> listRule(QStringView box, Failure failure, IdSource id = IdSource::restOfKey)
{
    ListRule<typename Form::Record> rule{box, Access::reopen, Selection::shopPrefix, CopyForm::shallow, id,
                                         Form::codec.fromStored};
    rule.failure = failure;
    return rule;
}

template<typename Rule>
Rule skipping(Rule rule)
{
    rule.skipBadEntries = true;
    return rule;
}

template<typename Rule, typename Keep>
Rule keeping(Rule rule, Keep keep, Selection selection = Selection::shopPrefix)
{
    rule.keep = keep;
    rule.selection = selection;
    return rule;
}

const auto kListVariants = keeping(listRule<Plain>(kVariants, Failure::partial, IdSource::none), &variantOfProduct);
const auto kListComposites = listRule<Plain>(kComposites, Failure::partial, IdSource::none);
// One damaged layer or row is left out (logged); the valuation and the expiry scan go on.
const auto kListCostLayers = skipping(listRule<CostLayerForm>(kCostLayers, Failure::partial));
const auto kCostLayersOfOrder =
    keeping(listRule<CostLayerForm>(kCostLayers, Failure::raise, IdSource::none), &costLayerOfOrder, Selection::allKeys);
const auto kListConsumed = skipping(listRule<ConsumedCostLayerForm>(kConsumed, Failure::partial));
// One damaged movement is left out (logged); the income statement and the stock reports go on.
const auto kListMovements = [] {
    auto rule = skipping(listRule<InventoryMovementForm>(kMovements, Failure::raise));
    rule.skipNonMaps = true;
    return rule;
}();
const auto kMovementsOfOrder =
    keeping(listRule<InventoryMovementForm>(kMovements, Failure::raise), &movementOfOrder, Selection::allKeys);
const auto kListBrands = [] {
    auto rule = keeping(listRule<BrandForm>(kBrands, Failure::empty), &activeBrand);
    rule.before = &brandNameBefore;
    return rule;
}();
const auto kListCategories = skipping(listRule<CategoryForm>(kCategories, Failure::partial));
// One unreadable discount is left out (logged); the ones after it still reach the checkout.
const auto kListDiscounts = skipping(listRule<DiscountForm>(kDiscounts, Failure::partial, IdSource::none));
const auto kListSuppliers = skipping(listRule<SupplierForm>(kSuppliers, Failure::partial));
const auto kListPurchaseOrders = listRule<PurchaseOrderForm>(kPurchaseOrders, Failure::raise);
const auto kListEmployees = listRule<EmployeeForm>(kEmployees, Failure::empty);
const auto kListReturns = listRule<Plain>(kReturns, Failure::raise, IdSource::none);
// One damaged plan or payment is left out (logged); the plans after it still reach the lists.
const auto kListPlans = skipping(listRule<Plain>(kPlans, Failure::partial, IdSource::none));
const auto kListPayments = skipping(listRule<Plain>(kPayments, Failure::partial, IdSource::none));
const auto kListSerials = [] {
    ListRule<MapRecord> rule{kSerials, Access::reopen, Selection::shopPrefix, CopyForm::shallow, IdSource::restOfKey,
                             PlainMapForm::codecWithIdWhenMissing.fromStored};
    rule.failure = Failure::partial;
    return rule;
}();
// One damaged expense or owner transaction is left out (logged); the reports and the lists still
// show every entry after it.
const auto kListExpenses = [] {
    auto rule = skipping(listRule<ExpenseForm>(kExpenses, Failure::partial));
    rule.skipNonMaps = true;
    return rule;
}();
const auto kListOwnerTransactions = skipping(listRule<OwnerTransactionForm>(kOwnerTransactions, Failure::partial));
const auto kListSessions = [] {
    auto rule = skipping(listRule<CashDrawerSessionForm>(kSessions, Failure::raise, IdSource::none));
    rule.excludeKeySuffix = kCurrentSessionSuffix;
    return rule;
}();
const auto kListCashMovements = [] {
    auto rule = skipping(keeping(listRule<CashMovementForm>(kCashMovements, Failure::raise, IdSource::wholeKey),
                                 &ofShop<CashMovementForm>, Selection::allKeys));
    rule.before = &newerFirst<CashMovementForm>;
    return rule;
}();
const auto kSessionCashMovements = skipping(keeping(
    listRule<CashMovementForm>(kCashMovements, Failure::raise, IdSource::none), &movementOfSession, Selection::allKeys));
const auto kListOnlineOrders = [] {
    auto rule = skipping(listRule<OnlineOrderForm>(kOnlineOrders, Failure::raise));
    rule.selection = Selection::onlineOrderPrefix;
    rule.copy = CopyForm::deepConvert;
    rule.before = &newerFirst<OnlineOrderForm>;
    return rule;
}();

QString requiredId(const QString &id, const char *what)
{
    if (id.isEmpty())
        throw FormatError(QString::fromLatin1(what) + u" has no id"_s);
    return id;
}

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

std::shared_ptr<Box> LocalStorageService::boxFor(QStringView boxName, Access access)
{
    const QString name = boxName.toString();
    std::shared_ptr<Box> &handle = m_handles[name];
    if (access == Access::handleAsIs && handle)
        return handle;
    return _ensureBoxOpen(handle, name);
}

void LocalStorageService::sendNotice(Notice notice, const QString &shopId)
{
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

template<typename Record>
void LocalStorageService::saveWith(const SaveRule<Record> &rule, const QString &shopId, const QString &id,
                                   const Record &record)
{
    requireReady();
    try {
        boxFor(rule.box, rule.access)->put(buildKey(rule.key, shopId, id), rule.toStored(record));
    } catch (const std::exception &e) {
        if (rule.failure != Failure::quiet)
            throw;
        qCWarning(lcLocalRecords) << "save to" << rule.box << "failed and was dropped:" << e.what();
        return;
    }
    sendNotice(rule.notice, shopId);
}

void LocalStorageService::deleteWith(const DeleteRule &rule, const QString &shopId, const QString &id)
{
    requireReady();
    try {
        boxFor(rule.box, rule.access)->remove(buildKey(rule.key, shopId, id));
    } catch (const std::exception &e) {
        if (rule.failure != Failure::quiet)
            throw;
        qCWarning(lcLocalRecords) << "delete in" << rule.box << "failed and was dropped:" << e.what();
        return;
    }
    sendNotice(rule.notice, shopId);
}

template<typename Record>
std::optional<Record> LocalStorageService::getWith(const GetRule<Record> &rule, const QString &shopId,
                                                   const QString &id)
{
    requireReady();
    try {
        return readOne(*boxFor(rule.box, rule.access), buildKey(rule.key, shopId, id), rule, id);
    } catch (const std::exception &e) {
        if (rule.failure != Failure::none)
            throw;
        qCWarning(lcLocalRecords) << "read in" << rule.box << "failed:" << e.what();
        return std::nullopt;
    }
}

template<typename Record>
QList<Record> LocalStorageService::listWith(const ListRule<Record> &rule, const QString &shopId,
                                            const QString &argument)
{
    requireReady();
    std::shared_ptr<Box> box;
    try {
        box = boxFor(rule.box, rule.access);
    } catch (const std::exception &e) {
        if (rule.failure == Failure::raise)
            throw;
        qCWarning(lcLocalRecords) << "listing of" << rule.box << "failed:" << e.what();
        return {};
    }
    return scan(*box, rule, shopId, argument);
}

// ---- products, sales, clients: through their typed stores ----

void LocalStorageService::saveProduct(const QString &shopId, const ProductForm::Record &product)
{
    requireReady();
    m_products->save(shopId, product);
    notifyProductsChanged(shopId);
}

void LocalStorageService::saveProductsBatch(const QString &shopId, const QList<ProductForm::Record> &products)
{
    requireReady();
    // One after the other: a failure keeps what was written before it and sends no notice.
    for (const ProductForm::Record &product : products)
        m_products->save(shopId, product);
    notifyProductsChanged(shopId);
}

std::optional<ProductForm::Record> LocalStorageService::getProduct(const QString &shopId, const QString &productId)
{
    requireReady();
    return m_products->get(shopId, productId);
}

QList<ProductForm::Record> LocalStorageService::getAllProducts(const QString &shopId)
{
    requireReady();
    return m_products->getAll(shopId);
}

void LocalStorageService::deleteProduct(const QString &shopId, const QString &productId)
{
    requireReady();
    m_products->remove(shopId, productId);
    notifyProductsChanged(shopId);
}

void LocalStorageService::saveSale(const QString &shopId, const SaleForm::Record &sale)
{
    requireReady();
    requiredId(SaleForm::codec.idOf(sale), "the sale");
    m_sales->save(shopId, sale);
}

std::optional<SaleForm::Record> LocalStorageService::getSale(const QString &shopId, const QString &saleId)
{
    requireReady();
    return m_sales->get(shopId, saleId);
}

QList<SaleForm::Record> LocalStorageService::getAllSales(const QString &shopId)
{
    requireReady();
    return m_sales->getAll(shopId);
}

void LocalStorageService::deleteSale(const QString &shopId, const QString &saleId)
{
    requireReady();
    m_sales->remove(shopId, saleId);
}

void LocalStorageService::saveClient(const QString &shopId, const ClientForm::Record &client)
{
    requireReady();
    const QString id = requiredId(ClientForm::codec.idOf(client), "the client");
    // A client built from a form or a cloud document may lack what only the stored copy has.
    const std::optional<ClientForm::Record> stored = m_clients->get(shopId, id);
    m_clients->save(shopId, stored ? ClientForm::withMergedFields(client, *stored) : client);
}

std::optional<ClientForm::Record> LocalStorageService::getClient(const QString &shopId, const QString &clientId)
{
    requireReady();
    return m_clients->get(shopId, clientId);
}

QList<ClientForm::Record> LocalStorageService::getAllClients(const QString &shopId)
{
    requireReady();
    return m_clients->getAll(shopId);
}

void LocalStorageService::deleteClient(const QString &shopId, const QString &clientId)
{
    requireReady();
    m_clients->remove(shopId, clientId);
}

void LocalStorageService::saveInventoryCount(const InventoryCountSessionForm::Record &session)
{
    requireReady();
    requiredId(InventoryCountSessionForm::codec.idOf(session), "the stock count");
    m_inventoryCounts->save(session.shopId, session);
}

std::optional<InventoryCountSessionForm::Record> LocalStorageService::getInventoryCount(const QString &shopId,
                                                                                    const QString &sessionId)
{
    requireReady();
    return m_inventoryCounts->get(shopId, sessionId);
}

QList<InventoryCountSessionForm::Record> LocalStorageService::getAllInventoryCounts(const QString &shopId)
{
    requireReady();
    return m_inventoryCounts->getAll(shopId);
}

void LocalStorageService::deleteInventoryCount(const QString &shopId, const QString &sessionId)
{
    requireReady();
    m_inventoryCounts->remove(shopId, sessionId);
}

// ---- one line each ----

void LocalStorageService::saveProductVariant(const QString &shopId, const QString &variantId, const QVariantMap &variant) { saveWith(kSaveVariant, shopId, variantId, variant); }
QList<QVariantMap> LocalStorageService::getProductVariants(const QString &shopId, const QString &productId) { return listWith(kListVariants, shopId, productId); }
void LocalStorageService::deleteProductVariant(const QString &shopId, const QString &variantId) { deleteWith(kDeleteVariant, shopId, variantId); }
void LocalStorageService::saveCompositeProduct(const QString &shopId, const QString &compositeId, const QVariantMap &composite) { saveWith(kSaveComposite, shopId, compositeId, composite); }
std::optional<QVariantMap> LocalStorageService::getCompositeProduct(const QString &shopId, const QString &compositeId) { return getWith(kGetComposite, shopId, compositeId); }
QList<QVariantMap> LocalStorageService::getAllCompositeProducts(const QString &shopId) { return listWith(kListComposites, shopId); }
void LocalStorageService::deleteCompositeProduct(const QString &shopId, const QString &compositeId) { deleteWith(kDeleteComposite, shopId, compositeId); }

void LocalStorageService::saveCostLayer(const QString &shopId, const CostLayerForm::Record &layer) { saveWith(kSaveCostLayer, shopId, CostLayerForm::codec.idOf(layer), layer); }
std::optional<CostLayerForm::Record> LocalStorageService::getCostLayer(const QString &shopId, const QString &layerId) { return getWith(kGetCostLayer, shopId, layerId); }
QList<CostLayerForm::Record> LocalStorageService::getAllCostLayers(const QString &shopId) { return listWith(kListCostLayers, shopId); }
QList<CostLayerForm::Record> LocalStorageService::getCostLayersByPurchaseOrder(const QString &shopId, const QString &purchaseOrderId) { return listWith(kCostLayersOfOrder, shopId, purchaseOrderId); }
void LocalStorageService::deleteCostLayer(const QString &shopId, const QString &, const QString &layerId) { deleteWith(kDeleteCostLayer, shopId, layerId); }
void LocalStorageService::saveConsumedCostLayer(const QString &shopId, const ConsumedCostLayerForm::Record &layer) { saveWith(kSaveConsumed, shopId, ConsumedCostLayerForm::codec.idOf(layer), layer); }
QList<ConsumedCostLayerForm::Record> LocalStorageService::getAllConsumedCostLayers(const QString &shopId) { return listWith(kListConsumed, shopId); }
void LocalStorageService::deleteConsumedCostLayer(const QString &shopId, const QString &layerId) { deleteWith(kDeleteConsumed, shopId, layerId); }

void LocalStorageService::saveInventoryMovement(const QString &shopId, const InventoryMovementForm::Record &movement) { saveWith(kSaveMovement, shopId, InventoryMovementForm::codec.idOf(movement), movement); }
QList<InventoryMovementForm::Record> LocalStorageService::getAllInventoryMovements(const QString &shopId) { return listWith(kListMovements, shopId); }
QList<InventoryMovementForm::Record> LocalStorageService::getInventoryMovementsByPurchaseOrder(const QString &shopId, const QString &purchaseOrderId) { return listWith(kMovementsOfOrder, shopId, purchaseOrderId); }
void LocalStorageService::deleteInventoryMovement(const QString &shopId, const QString &movementId) { deleteWith(kDeleteMovement, shopId, movementId); }

void LocalStorageService::saveBrand(const QString &shopId, const BrandForm::Record &brand) { saveWith(kSaveBrand, shopId, BrandForm::codec.idOf(brand), brand); }
void LocalStorageService::storeBrand(const QString &shopId, const BrandForm::Record &brand) { saveWith(kStoreBrand, shopId, BrandForm::codec.idOf(brand), brand); }
std::optional<BrandForm::Record> LocalStorageService::getBrand(const QString &shopId, const QString &brandId) { return getWith(kGetBrand, shopId, brandId); }
QList<BrandForm::Record> LocalStorageService::getAllBrands(const QString &shopId) { return listWith(kListBrands, shopId); }
void LocalStorageService::saveCategory(const QString &shopId, const CategoryForm::Record &category) { saveWith(kSaveCategory, shopId, CategoryForm::codec.idOf(category), category); }
QList<CategoryForm::Record> LocalStorageService::getAllCategories(const QString &shopId) { return listWith(kListCategories, shopId); }
void LocalStorageService::saveDiscount(const QString &shopId, const DiscountForm::Record &discount) { saveWith(kSaveDiscount, shopId, DiscountForm::codec.idOf(discount), discount); }
QList<DiscountForm::Record> LocalStorageService::getAllDiscounts(const QString &shopId) { return listWith(kListDiscounts, shopId); }

void LocalStorageService::saveSupplier(const QString &shopId, const SupplierForm::Record &supplier) { saveWith(kSaveSupplier, shopId, SupplierForm::codec.idOf(supplier), supplier); }
std::optional<SupplierForm::Record> LocalStorageService::getSupplier(const QString &shopId, const QString &supplierId) { return getWith(kGetSupplier, shopId, supplierId); }
QList<SupplierForm::Record> LocalStorageService::getAllSuppliers(const QString &shopId) { return listWith(kListSuppliers, shopId); }
void LocalStorageService::deleteSupplier(const QString &shopId, const QString &supplierId) { deleteWith(kDeleteSupplier, shopId, supplierId); }
void LocalStorageService::savePurchaseOrder(const QString &shopId, const PurchaseOrderForm::Record &order) { saveWith(kSavePurchaseOrder, shopId, PurchaseOrderForm::codec.idOf(order), order); }
std::optional<PurchaseOrderForm::Record> LocalStorageService::getPurchaseOrder(const QString &shopId, const QString &orderId) { return getWith(kGetPurchaseOrder, shopId, orderId); }
QList<PurchaseOrderForm::Record> LocalStorageService::getAllPurchaseOrders(const QString &shopId) { return listWith(kListPurchaseOrders, shopId); }

void LocalStorageService::saveEmployee(const QString &shopId, const EmployeeForm::Record &employee) { saveWith(kSaveEmployee, shopId, EmployeeForm::codec.idOf(employee), employee); }
std::optional<EmployeeForm::Record> LocalStorageService::getEmployee(const QString &shopId, const QString &employeeId) { return getWith(kGetEmployee, shopId, employeeId); }
QList<EmployeeForm::Record> LocalStorageService::getAllEmployees(const QString &shopId) { return listWith(kListEmployees, shopId); }
void LocalStorageService::deleteEmployee(const QString &shopId, const QString &employeeId) { deleteWith(kDeleteEmployee, shopId, employeeId); }
void LocalStorageService::storeEmployee(const QString &shopId, const EmployeeForm::Record &employee) { saveWith(kStoreEmployee, shopId, EmployeeForm::codec.idOf(employee), employee); }
void LocalStorageService::removeEmployee(const QString &shopId, const QString &employeeId) { deleteWith(kRemoveEmployee, shopId, employeeId); }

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
void LocalStorageService::saveExpense(const QString &shopId, const ExpenseRecord &expense) { saveWith(kSaveExpense, shopId, requiredId(expense.id, "expense"), expense); }
QList<ExpenseForm::Record> LocalStorageService::getAllExpenses(const QString &shopId) { return listWith(kListExpenses, shopId); }
void LocalStorageService::saveOwnerTransaction(const QString &shopId, const OwnerTransaction &transaction) { saveWith(kSaveOwnerTransaction, shopId, requiredId(transaction.id, "owner transaction"), transaction); }
QList<OwnerTransactionForm::Record> LocalStorageService::getAllOwnerTransactions(const QString &shopId) { return listWith(kListOwnerTransactions, shopId); }

std::optional<CashDrawerSessionForm::Record> LocalStorageService::getCurrentOpenSession(const QString &shopId) { return getWith(kGetCurrentSession, shopId, {}); }
std::optional<CashDrawerSessionForm::Record> LocalStorageService::getCashDrawerSession(const QString &shopId, const QString &sessionId) { return getWith(kGetSession, shopId, sessionId); }
QList<CashDrawerSessionForm::Record> LocalStorageService::getAllCashDrawerSessions(const QString &shopId) { return listWith(kListSessions, shopId); }
QList<CashMovementForm::Record> LocalStorageService::getAllCashMovements(const QString &shopId) { return listWith(kListCashMovements, shopId); }
QList<CashMovementForm::Record> LocalStorageService::getSessionCashMovements(const QString &shopId, const QString &sessionId) { return listWith(kSessionCashMovements, shopId, sessionId); }

void LocalStorageService::saveExchangeRate(const QString &shopId, const QVariantMap &rate) { saveWith(kSaveExchangeRate, shopId, shopId, rate); }
std::optional<QVariantMap> LocalStorageService::getExchangeRate(const QString &shopId) { return getWith(kGetExchangeRate, shopId, shopId); }
void LocalStorageService::saveShop(const QString &key, const QVariantMap &shop) { saveWith(kSaveShop, key, key, shop); }
std::optional<QVariantMap> LocalStorageService::getShop(const QString &key) { return getWith(kGetShop, key, key); }

std::optional<OnlineOrderForm::Record> LocalStorageService::getOnlineOrder(const QString &shopId, const QString &orderId) { return getWith(kGetOnlineOrder, shopId, orderId); }
QList<OnlineOrderForm::Record> LocalStorageService::getAllOnlineOrders(const QString &shopId) { return listWith(kListOnlineOrders, shopId); }
void LocalStorageService::savePendingOnlineOrder(const QString &key, const QVariantMap &order) { saveWith(kSavePendingOrder, key, key, order); }
void LocalStorageService::removePendingOnlineOrder(const QString &key) { deleteWith(kRemovePendingOrder, key, key); }

void LocalStorageService::saveCustomerReport(const QString &shopId, const QString &reportId, const QVariantMap &report) { saveWith(kSaveCustomerReport, shopId, reportId, report); }
std::optional<QVariantMap> LocalStorageService::getCustomerReport(const QString &shopId, const QString &reportId) { return getWith(kGetCustomerReport, shopId, reportId); }
void LocalStorageService::saveSupplierReport(const QString &shopId, const QString &reportId, const QVariantMap &report) { saveWith(kSaveSupplierReport, shopId, reportId, report); }
std::optional<QVariantMap> LocalStorageService::getSupplierReport(const QString &shopId, const QString &reportId) { return getWith(kGetSupplierReport, shopId, reportId); }

// ---- operations with rules of their own ----

void LocalStorageService::saveCashDrawerSession(const CashDrawerSessionForm::Record &session)
{
    const QString shopId = CashDrawerSessionForm::shopId(session);
    const QString sessionId = CashDrawerSessionForm::id(session);
    saveWith(kSaveSession, shopId, sessionId, session);
    if (CashDrawerSessionForm::isOpen(session)) {
        saveWith(kSaveSessionPointer, shopId, {}, session);
    } else if (CashDrawerSessionForm::isClosed(session)) {
        // Only the pointer to this very session goes; one naming another open session stays.
        const auto current = getCurrentOpenSession(shopId);
        if (current && CashDrawerSessionForm::id(*current) == sessionId)
            deleteWith(kDeleteSessionPointer, shopId, {});
    }
}

void LocalStorageService::clearCurrentOpenSession(const QString &shopId)
{
    requireReady();
    const QString key = buildKey(KeyRule::currentSession, shopId, {});
    if (boxFor(kSessions, Access::reopen)->containsKey(key))
        deleteWith(kDeleteSessionPointer, shopId, {});
}

OnlineOrderForm::Record LocalStorageService::saveOnlineOrder(const OnlineOrderForm::Record &order)
{
    saveWith(kSaveOnlineOrder, OnlineOrderForm::shopId(order), OnlineOrderForm::id(order), order);
    return order;
}

QMap<QString, QVariantMap> LocalStorageService::getPendingOnlineOrders()
{
    requireReady();
    QMap<QString, QVariantMap> pending;
    try {
        const std::shared_ptr<Box> box = boxFor(kPendingOrders, Access::reopen);
        const QMap<QString, QVariant> &entries = box->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            pending.insert(it.key(), copyOf(it.value(), CopyForm::shallow));
    } catch (const std::exception &e) {
        qCWarning(lcLocalRecords) << "reading the pending online orders stopped early:" << e.what();
    }
    return pending;
}

bool LocalStorageService::isPendingOnlineOrder(const QString &key)
{
    requireReady();
    try {
        return boxFor(kPendingOrders, Access::reopen)->containsKey(key);
    } catch (const std::exception &e) {
        qCWarning(lcLocalRecords) << "pending online order look-up failed:" << e.what();
        return false;
    }
}

QCoro::Task<void> LocalStorageService::saveAuditEntry(QString shopId, QVariantMap entry)
{
    requireReady();
    // No handle is kept: every save opens the box afresh. A box that can't be opened fails the
    // save like a failed write does; an audit entry that silently vanished would be worse.
    const std::shared_ptr<Box> box = co_await _safeOpenBox(kAuditEntries.toString());
    box->put(buildKey(KeyRule::shopAndId, shopId, record_forms::idField(entry)), entry);
}

} // namespace norvale
