#include "features/ai_assistant/application/agent_action_executor.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "core/providers/clock_provider.h"
#include "core/cloud/cloud_value.h"
#include "core/cloud/cloud_file_store.h"
#include "core/data/saga_scope.h"
#include "features/ai_assistant/domain/amount_format.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/purchase_orders/application/purchase_order_controller.h"
#include "features/purchase_orders/data/purchase_order_repository.h"
#include "features/purchase_orders/domain/purchase_order.h"
#include "features/suppliers/data/supplier_repository.h"
#include "shared/utils/arabic_text_utils.h"
#include "shared/utils/barcode_utils.h"
#include "features/ai_assistant/application/similar_product_names.h"
#include "features/clients/application/client_controller.h"
#include "features/employees/application/current_employee.h"
#include "features/employees/application/employee_providers.h"
#include "features/expenses/application/expense_providers.h"
#include "features/expenses/application/expense_service.h"
#include "features/inventory/application/inventory_controller.h"
#include "features/products/application/catalogue_providers.h"
#include "shared/features/access_rules.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/phone_utils.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcInvoiceSave, "norvale.assistant.invoice")

namespace norvale {

namespace {

[[noreturn]] void refuse(const QString &message)
{
    throw AppError(message);
}

QString badValue(const QString &key)
{
    return u"قيمة غير صالحة في \""_s + key + u"\" — اطلبها من جديد."_s;
}

bool absent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// A text argument, trimmed; none when absent. A number or anything else where text belongs
// fails the action.
std::optional<QString> textArg(const QVariantMap &args, const QString &key)
{
    const QVariant value = args.value(key);
    if (absent(value))
        return std::nullopt;
    if (cloud_value::kindOf(value) != cloud_value::Kind::String)
        refuse(badValue(key));
    return value.toString().trimmed();
}

// The same for the keys that are left out rather than failing when they have the wrong kind.
std::optional<QString> lenientText(const QVariantMap &args, const QString &key)
{
    const QVariant value = args.value(key);
    if (absent(value) || cloud_value::kindOf(value) != cloud_value::Kind::String)
        return std::nullopt;
    const QString text = value.toString().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A numeric argument; none when absent. Text, or a number that is not finite (1e400 reads as
// infinity), fails the action.
std::optional<double> numberArg(const QVariantMap &args, const QString &key)
{
    const QVariant value = args.value(key);
    if (absent(value))
        return std::nullopt;
    const auto kind = cloud_value::kindOf(value);
    if (kind != cloud_value::Kind::Integer && kind != cloud_value::Kind::Double)
        refuse(badValue(key));
    const double number = value.toDouble();
    if (!std::isfinite(number))
        refuse(badValue(key));
    return number;
}

qint64 truncated(double number)
{
    return qint64(std::trunc(std::clamp(number, -9.0e15, 9.0e15)));
}

std::optional<QDateTime> isoDate(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(*text, Qt::ISODate);
    if (!parsed.isValid()) {
        // A date alone is that day in the shop's own (Iraq) time.
        const QDate date = QDate::fromString(*text, Qt::ISODate);
        if (date.isValid())
            parsed = QDateTime(date, QTime(0, 0), QTimeZone(10800));
    }
    return parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
}

bool featureOn(const ShopState &shop, const QString &key)
{
    if (!shop.shop)
        return false;
    const QVariant value = shop.shop->shopFeatures.value(key);
    return cloud_value::kindOf(value) == cloud_value::Kind::Boolean && value.toBool();
}

} // namespace

AgentActionExecutor::AgentActionExecutor(Services services) : m_services(std::move(services)) {}

void AgentActionExecutor::requireWriter() const
{
    const ShopState shop = m_services.shop ? m_services.shop() : ShopState::loading();
    const EmployeeState employee = m_services.employee ? m_services.employee() : EmployeeState::loading();
    const std::optional<QString> account = m_services.account ? m_services.account() : std::nullopt;
    const std::optional<EmployeeRole> role = resolveEmployeeRole(employee, account, shop);
    if (role != EmployeeRole::owner && role != EmployeeRole::manager)
        refuse(kNotAllowed);
}

QCoro::Task<void> AgentActionExecutor::execute(PendingAction action)
{
    const QString tool = action.tool;
    if (tool != u"addProduct"_s && tool != u"addClient"_s && tool != u"addExpense"_s && tool != u"updatePrice"_s
        && tool != u"updateStock"_s)
        refuse(u"عملية غير مدعومة: "_s + tool);
    requireWriter();
    if (tool == u"addProduct"_s)
        co_await _addProduct(action.args);
    else if (tool == u"addClient"_s)
        co_await _addClient(action.args);
    else if (tool == u"addExpense"_s)
        co_await _addExpense(action.args);
    else if (tool == u"updatePrice"_s)
        co_await _updatePrice(action.args);
    else
        co_await _updateStock(action.args);
}

QCoro::Task<void> AgentActionExecutor::_addProduct(QVariantMap args)
{
    const QString name = textArg(args, u"name"_s).value_or(QString());
    if (name.isEmpty())
        refuse(u"اسم المنتج مطلوب"_s);
    const std::optional<double> retail = numberArg(args, u"priceRetail"_s);
    if (!retail || *retail <= 0)
        refuse(u"سعر البيع مطلوب ويجب أن يكون أكبر من صفر"_s);
    const std::optional<double> cost = numberArg(args, u"priceCost"_s);
    if (!cost || *cost <= 0)
        refuse(u"سعر الكلفة مطلوب"_s);
    const qint64 stock = std::clamp<qint64>(truncated(numberArg(args, u"stock"_s).value_or(0)), 0, kMaxStock);
    const std::optional<QString> category = textArg(args, u"category"_s);
    const std::optional<QString> unit = textArg(args, u"unit"_s);

    const ShopState shop = m_services.shop();
    ProductController::NewProduct input;
    input.name = name;
    input.category = category && !category->isEmpty() ? category : std::nullopt;
    input.unit = unit && !unit->isEmpty() ? unit : std::nullopt;
    if (featureOn(shop, u"autoPartsCatalog"_s)) {
        input.partNumber = lenientText(args, u"partNumber"_s);
        input.fitment = _splitCsv(args.value(u"compatibleCars"_s));
    }
    if (featureOn(shop, u"expiryTracking"_s)) {
        input.expiryDate = isoDate(lenientText(args, u"expiryDate"_s));
        input.batchNumber = lenientText(args, u"batchNumber"_s);
    }
    input.model = lenientText(args, u"model"_s);
    input.material = lenientText(args, u"material"_s);

    // The same key the name lookup uses, over the whole catalogue: "شاى" is "شاي".
    const QString key = productNameKey(name);
    for (const Product &existing : m_services.products()) {
        if (productNameKey(existing.name) == key)
            refuse(u"المنتج \""_s + name + u"\" موجود عندك مسبقاً — إذا تريد تضيفه غيّر الاسم شوي."_s);
    }
    input.pricesIqd = {{u"retail"_s, *retail}, {u"wholesale"_s, *retail}, {u"vip"_s, *retail}, {u"cost"_s, *cost}};
    input.cost = *cost;
    input.stock = int(stock);
    const bool added = co_await m_services.addProduct(std::move(input));
    if (!added)
        refuse(u"فشل إضافة المنتج — حاول مرة ثانية"_s);
}

QCoro::Task<void> AgentActionExecutor::_addClient(QVariantMap args)
{
    const QString name = textArg(args, u"name"_s).value_or(QString());
    if (name.isEmpty())
        refuse(u"اسم الزبون مطلوب"_s);
    const std::optional<QString> phone = PhoneUtils::canonicalOrTrimmed(textArg(args, u"phone"_s));
    const std::optional<QString> typeText = textArg(args, u"clientType"_s);
    const ClientType type = clientTypeFromString(typeText ? std::optional<QString>(typeText->toLower()) : std::nullopt);
    const std::optional<double> debtArg = numberArg(args, u"initialDebt"_s);
    const double debt = debtArg && *debtArg > 0 ? *debtArg : 0;
    const std::optional<QString> note = textArg(args, u"debtNote"_s);
    const ShopState shop = m_services.shop();
    const QString shopId = shop.shop ? shop.shop->id : QString();

    Client client(shopId, name, m_services.clock ? *m_services.clock : Clock::system());
    client.phoneNumber = phone && !phone->isEmpty() ? phone : std::nullopt;
    client.address = std::nullopt;
    client.clientType = type;
    client.debtInPrimaryCurrency = debt;
    client.initialDebtInPrimaryCurrency = debt;
    client.openingBalanceDetails = note && !note->isEmpty() ? note : std::nullopt;
    if (!m_services.addClient(client))
        refuse(u"فشل إضافة الزبون — حاول مرة ثانية"_s);
    co_return;
}

QCoro::Task<void> AgentActionExecutor::_addExpense(QVariantMap args)
{
    const ShopState shop = m_services.shop();
    const QString shopId = shop.shop ? shop.shop->id : QString();
    if (shopId.isEmpty())
        refuse(u"لا يوجد متجر محدد"_s);
    const std::optional<double> amount = numberArg(args, u"amount"_s);
    if (!amount || *amount <= 0)
        refuse(u"المبلغ مطلوب ويجب أن يكون أكبر من صفر"_s);
    const QString description = textArg(args, u"description"_s).value_or(u"مصروف عام"_s);
    const QString categoryText = textArg(args, u"category"_s).value_or(u"other"_s);
    // The service checks the open drawer as it stands now, and says so in its own words.
    co_await m_services.recordExpense(expenseCategoryFromName(categoryText), description, shopId, *amount);
}

QCoro::Task<void> AgentActionExecutor::_updatePrice(QVariantMap args)
{
    const QString productName = textArg(args, u"product"_s).value_or(QString());
    if (productName.isEmpty())
        refuse(u"اسم المنتج مطلوب"_s);
    QString tier = textArg(args, u"tier"_s).value_or(QString()).toLower();
    if (tier.isEmpty())
        tier = u"retail"_s;
    if (tier != u"retail"_s && tier != u"wholesale"_s && tier != u"vip"_s)
        refuse(u"نوع السعر غير معروف — مفرد أو جملة أو VIP فقط"_s);
    const std::optional<double> price = numberArg(args, u"price"_s);
    if (!price || *price <= 0)
        refuse(u"السعر مطلوب ويجب أن يكون أكبر من صفر"_s);
    Product product = _resolveSingleProduct(productName);
    product.pricesIqd.insert(tier, *price);
    const bool updated = co_await m_services.updateProduct(std::move(product));
    if (!updated)
        refuse(u"فشل تحديث السعر — حاول مرة ثانية"_s);
}

QCoro::Task<void> AgentActionExecutor::_updateStock(QVariantMap args)
{
    const QString productName = textArg(args, u"product"_s).value_or(QString());
    if (productName.isEmpty())
        refuse(u"اسم المنتج مطلوب"_s);
    const std::optional<double> newCount = numberArg(args, u"newCount"_s);
    const std::optional<double> delta = numberArg(args, u"delta"_s);
    const std::optional<double> costArg = numberArg(args, u"cost"_s);
    const Product product = _resolveSingleProduct(productName);
    const qint64 current = product.stock;
    qint64 change = 0;
    if (newCount)
        change = truncated(*newCount) - current;
    else if (delta)
        change = truncated(*delta);
    else
        refuse(u"حدّد كم تزيد أو الكمية النهائية."_s);
    if (change == 0)
        refuse(u"ما في تغيير على المخزون (الحالي "_s + QString::number(current) + u")."_s);
    if (change < 0)
        refuse(u"تنقيص المخزون يصير من شاشة الجرد (يحتاج صلاحية المالك) — ما أگدر أنقّص الكمية من هنا."_s);
    if (change > kMaxStock)
        refuse(kIncreaseTooLarge);
    double unitCost = product.costPriceInPrimaryCurrency.value_or(product.pricesIqd.value(u"cost"_s, 0));
    if (!product.costPriceInPrimaryCurrency)
        unitCost = product.pricesIqd.value(u"cost"_s, 0);
    if (costArg && *costArg > 0)
        unitCost = *costArg;
    if (!(unitCost > 0))
        refuse(u"محتاج كلفة الوحدة لزيادة المخزون — گول لي بكم اشتريت الوحدة."_s);
    const std::optional<QDateTime> expiry = isoDate(lenientText(args, u"expiryDate"_s));

    BulkInventoryAdjustment row;
    row.productId = product.id.value_or(QString());
    row.delta = int(change);
    row.unitCostInPrimaryCurrency = unitCost;
    row.notes = u"زيادة مخزون عبر المساعد"_s;
    row.reasonCode = BulkAdjustReasonCode::purchase;
    if (expiry)
        row.expiryDate = Timestamp::fromDateTime(*expiry);
    QList<BulkInventoryAdjustment> rows;
    rows.append(row);
    const BulkAdjustBatchOutcome outcome = co_await m_services.adjustStock(std::move(rows));
    if (outcome.error || !outcome.result || outcome.result->successCount < 1 || outcome.result->failureCount > 0)
        refuse(u"فشل تعديل المخزون — حاول مرة ثانية"_s);
}

Product AgentActionExecutor::_resolveSingleProduct(const QString &name) const
{
    const QString key = productNameKey(name);
    const ProductSearchKeys *searchKeys = m_services.productKeys.get();
    // The catalogue's search keys are its names' keys but for the trimming; without them each
    // name's key is made here, once, for the match and the suggestions alike.
    const QList<Product> products = searchKeys ? searchKeys->products() : m_services.products();
    const QStringList madeKeys = searchKeys ? QStringList() : productNameKeys(products);
    const auto keyAt = [searchKeys, &madeKeys](qsizetype i) {
        return searchKeys ? QStringView(searchKeys->entries().at(i).nameKey).trimmed() : QStringView(madeKeys.at(i));
    };
    QList<const Product *> matches;
    for (qsizetype i = 0; i < products.size(); ++i) {
        if (keyAt(i) == key)
            matches.append(&products.at(i));
    }
    if (matches.size() == 1)
        return *matches.first();
    if (matches.isEmpty()) {
        const QStringList suggestions =
            searchKeys ? similarProductNames(name, *searchKeys) : similarProductNames(name, products, madeKeys);
        if (!suggestions.isEmpty())
            refuse(u"ما لقيت منتج اسمه \""_s + name + u"\" — هل تقصد: "_s + suggestions.join(u"، "_s) + u"؟"_s);
        refuse(u"ما لقيت منتج اسمه \""_s + name + u"\" — تأكد من الاسم."_s);
    }
    refuse(u"عندك "_s + QString::number(matches.size()) + u" منتجات بنفس الاسم \""_s + name
           + u"\" — افتح المنتج وعدّله من شاشته."_s);
}

QStringList AgentActionExecutor::_splitCsv(const QVariant &value)
{
    if (cloud_value::kindOf(value) != cloud_value::Kind::String)
        return {};
    static const QRegularExpression separators(u"[،,]"_s);
    QStringList pieces;
    for (const QString &piece : value.toString().split(separators)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces.append(trimmed);
    }
    return pieces;
}

const Provider<AgentActionExecutor> agentActionExecutorProvider{
    "agentActionExecutorProvider",
    [](ProviderContainer &container) {
        AgentActionExecutor::Services s;
        std::shared_ptr<BaseProducts> catalogue = container.read(baseProductsProvider);
        s.products = [catalogue] { return catalogue->state().listOrEmpty(); };
        s.productKeys = container.read(normalizedProductNamesProvider);
        std::shared_ptr<CurrentShopSource> shop = container.read(currentShopSourceProvider);
        s.shop = [shop] { return shop->shopState(); };
        std::shared_ptr<CurrentEmployee> employee = container.read(currentEmployeeProvider);
        s.employee = [employee] { return employee->employeeState(); };
        std::shared_ptr<CloudAuth> auth = container.read(firebaseAuthProvider);
        s.account = [auth]() -> std::optional<QString> {
            const std::optional<CloudUser> user = auth->currentUser();
            return user ? std::optional<QString>(user->uid) : std::nullopt;
        };
        std::shared_ptr<ProductController> products = container.read(productControllerProvider);
        s.addProduct = [products](ProductController::NewProduct input) { return products->addProduct(std::move(input)); };
        s.updateProduct = [products](Product product) { return products->updateProduct(std::move(product)); };
        std::shared_ptr<ClientController> clients = container.read(clientControllerProvider);
        s.addClient = [clients](const Client &client) { return clients->addClient(client); };
        std::shared_ptr<ExpenseService> expenses = container.read(expenseServiceProvider);
        s.recordExpense = [expenses](ExpenseCategory category, QString description, QString shopId, double amount) {
            return expenses->recordExpense(category, std::move(description), std::move(shopId), amount);
        };
        std::shared_ptr<InventoryController> inventory = container.read(inventoryControllerProvider);
        s.adjustStock = [inventory](QList<BulkInventoryAdjustment> rows) {
            return inventory->executeBulkAdjustmentBatch(std::move(rows), {});
        };
        s.clock = container.read(clockProvider).get();
        s.productRepository = container.read(productRepositoryProvider);
        s.variants = container.read(productVariantRepositoryProvider);
        s.inventory = container.read(inventoryRepositoryProvider);
        s.suppliers = container.read(supplierRepositoryProvider);
        s.orders = container.read(purchaseOrderRepositoryProvider);
        ProviderContainer *c = &container;
        s.orderController = [c] { return c->read(purchaseOrderControllerProvider); };
        s.cash = container.read(cashDrawerRepositoryProvider);
        return std::make_shared<AgentActionExecutor>(std::move(s));
    },
};

} // namespace norvale

// ---- saving a reviewed invoice ----

namespace norvale {

namespace {

std::optional<QString> nonEmptyText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Amounts are compared in the currency's own step: whole dinars, or cents of a dollar.
qint64 inSteps(double amount, const QString &currency)
{
    const double scale = currency == u"USD"_s ? 100.0 : 1.0;
    return qint64(std::llround(amount * scale));
}

QString amountText(double amount, const QString &currency)
{
    if (currency == u"USD"_s)
        return QString::number(std::round(amount * 100) / 100, 'f', 2);
    return fmtPrice(amount);
}

// A sum of money as stored: to the cent, so the float noise of a spread tax never shows as a debt.
double toCents(double amount)
{
    return std::round(amount * 100) / 100;
}

QString supplierKey(const QString &name)
{
    return normalizeArabicText(name).toLower().trimmed();
}

struct BusyScope {
    explicit BusyScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    bool &m_flag;
};

} // namespace

QString AgentActionExecutor::linesMismatchMessage(const QString &lines, const QString &tax, const QString &total)
{
    return u"مجموع الأسطر ("_s + lines + u") + الضريبة ("_s + tax + u") ما يساوي إجمالي الفاتورة ("_s + total
           + u") — راجع الكميات والأسعار أو الإجمالي"_s;
}

QString AgentActionExecutor::duplicateInvoiceMessage(const QString &number, const QString &orderNumber)
{
    return u"فاتورة المورّد رقم "_s + number + u" مسجّلة مسبقاً (أمر الشراء "_s + orderNumber + u") — ما تنحفظ مرتين"_s;
}

QString AgentActionExecutor::invoiceNumberKey(const QString &number)
{
    const QString trimmed = number.trimmed();
    return BarcodeUtils::normalize(QStringView(trimmed)).toCaseFolded();
}

QString AgentActionExecutor::invoiceOrderId(const QString &saveKey)
{
    QString id = u"invoice_"_s;
    for (const QChar c : saveKey)
        id.append(c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : u'_');
    return id;
}

void AgentActionExecutor::invoiceStep(const QString &name) const
{
    if (m_services.beforeInvoiceStep)
        m_services.beforeInvoiceStep(name);
}

QCoro::Task<InvoiceSaveOutcome> AgentActionExecutor::saveInvoice(QList<InvoiceSaveRow> rows,
                                                                 std::optional<InvoicePurchaseContext> context)
{
    InvoiceSaveOutcome outcome;
    // A second press while the first save runs does nothing.
    if (m_savingInvoice) {
        outcome.ignoredWhileBusy = true;
        co_return outcome;
    }
    const ShopState shop = m_services.shop ? m_services.shop() : ShopState::loading();
    const QString shopId = shop.shop ? shop.shop->id : QString();
    if (shopId.isEmpty())
        refuse(kNoShop);
    requireWriter();
    BusyScope busy(m_savingInvoice);
    const Clock &clock = m_services.clock ? *m_services.clock : Clock::system();

    const bool received = context ? context->allReceived : true;
    const bool recordOrder = context && context->recordPurchaseOrder;
    const QString saveKey = context ? context->saveKey.trimmed() : QString();
    const QString orderId = invoiceOrderId(saveKey.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : saveKey);

    // Saved once: the review's order is found by its key, and nothing is written again.
    if (!saveKey.isEmpty() && recordOrder) {
        if (const std::optional<PurchaseOrder> stored = m_services.orders->storedOrder(shopId, orderId)) {
            outcome.alreadySaved = true;
            outcome.purchaseRecorded = true;
            outcome.orderNumber = stored->orderNumber;
            outcome.orderTotal = stored->totalInPrimaryCurrency;
            outcome.paid = stored->paidInPrimaryCurrency;
            outcome.remainingDebt = stored->unpaidInPrimaryCurrency();
            co_return outcome;
        }
    }
    if (!saveKey.isEmpty() && m_savedInvoiceKeys.contains(saveKey)) {
        outcome.alreadySaved = true;
        co_return outcome;
    }

    // The tax is spread over the lines by their value, so the layers, the order and the debt
    // all carry it and agree with the paper.
    double taxFactor = 1;
    if (context && context->linesValue > 0 && std::isfinite(context->invoiceTax) && context->invoiceTax != 0)
        taxFactor = 1 + context->invoiceTax / context->linesValue;

    // ---- every row checked before anything is written ----
    const QList<Product> catalogue = m_services.products ? m_services.products() : QList<Product>();
    // The name key of every lookup of the assistant ("شاى" is taken when "شاي" is stored), asked
    // only for the invoice's own names: one walk of the catalogue, no set of all its names.
    QSet<QString> takenNames;
    {
        QSet<QString> asked;
        for (const InvoiceSaveRow &row : std::as_const(rows)) {
            if (!row.matchedProduct)
                asked.insert(productNameKey(row.name.trimmed()));
        }
        if (!asked.isEmpty()) {
            for (const QString &key : productNameKeys(catalogue)) {
                if (asked.contains(key))
                    takenNames.insert(key);
            }
        }
    }
    // The codes the invoice gives, and those drawn for it (by row), checked against the
    // catalogue once all are drawn.
    QSet<QString> invoiceCodes;
    QList<qsizetype> drawn;

    QList<KeptRow> kept;
    const auto leaveOut = [&outcome](const QString &name, const QString &reason) {
        ++outcome.failed;
        outcome.refusedNames.append(name);
        outcome.refusals.append(reason);
        qCInfo(lcInvoiceSave) << "row left out:" << reason;
    };
    for (const InvoiceSaveRow &row : std::as_const(rows)) {
        KeptRow k;
        k.row = row;
        k.name = row.name.trimmed();
        const bool isNew = !row.matchedProduct;
        if (!isNew && k.name.isEmpty())
            k.name = row.matchedProduct->name;
        if (k.name.isEmpty()) {
            leaveOut(k.name, kNoName);
            continue;
        }
        const bool withVariants = isNew && received && !row.variants.isEmpty();
        if (withVariants) {
            bool sound = true;
            QSet<QString> values;
            qint64 sum = 0;
            for (const InvoiceVariant &v : row.variants) {
                const QString value = v.value.trimmed();
                sound = sound && !value.isEmpty() && v.quantity > 0 && !values.contains(value);
                values.insert(value);
                sum += v.quantity;
            }
            if (!sound) {
                leaveOut(k.name, kBadVariant + k.name);
                continue;
            }
            // The stock that goes in is the variants' sum, and so is what the order books.
            if (sum > kMaxStock) {
                leaveOut(k.name, kQuantityTooLarge + k.name);
                continue;
            }
            k.quantity = int(sum);
        } else {
            if (row.quantity <= 0) {
                leaveOut(k.name, kQuantityNotWhole + k.name);
                continue;
            }
            if (row.quantity > kMaxStock) {
                leaveOut(k.name, kQuantityTooLarge + k.name);
                continue;
            }
            k.quantity = row.quantity;
        }
        if (!std::isfinite(row.unitCost) || row.unitCost < 0 || (received && !(row.unitCost > 0))) {
            leaveOut(k.name, kNoCost + k.name);
            continue;
        }
        if (isNew) {
            if (!(row.retailPrice > 0) || !std::isfinite(row.retailPrice)) {
                leaveOut(k.name, kNoRetail + k.name);
                continue;
            }
            const QString nameKey = productNameKey(k.name);
            if (takenNames.contains(nameKey)) {
                leaveOut(k.name, kNameTaken + k.name);
                continue;
            }
            takenNames.insert(nameKey);
            k.barcode = row.barcode.trimmed();
            if (k.barcode.isEmpty()) {
                do {
                    k.barcode = BarcodeUtils::generateEAN13(u"");
                } while (invoiceCodes.contains(k.barcode));
                drawn.append(kept.size());
            }
            invoiceCodes.insert(k.barcode);
        }
        k.unitCost = row.unitCost * taxFactor;
        if (row.unitCostInPurchaseCurrency)
            k.unitCostInPurchaseCurrency = *row.unitCostInPurchaseCurrency * taxFactor;
        kept.append(k);
    }
    if (kept.isEmpty()) {
        qCInfo(lcInvoiceSave) << "nothing to save:" << outcome.failed << "rows left out";
        co_return outcome;
    }
    // A drawn code of the shop's own range is drawn again while the catalogue holds it.
    for (bool clash = !drawn.isEmpty(); clash;) {
        clash = false;
        QHash<QString, qsizetype> byCode;
        for (const qsizetype i : std::as_const(drawn))
            byCode.insert(kept.at(i).barcode, i);
        for (const Product &p : catalogue) {
            if (!p.barcode)
                continue;
            const auto found = byCode.constFind(*p.barcode);
            if (found == byCode.cend())
                continue;
            KeptRow &k = kept[*found];
            invoiceCodes.remove(k.barcode);
            do {
                k.barcode = BarcodeUtils::generateEAN13(u"");
            } while (invoiceCodes.contains(k.barcode));
            invoiceCodes.insert(k.barcode);
            clash = true;
        }
    }

    // ---- the order's checks, before anything is written ----
    Purchase purchase;
    purchase.orderId = orderId;
    if (context) {
        if (recordOrder) {
            const QString currency = context->invoiceCurrency.isEmpty() ? u"IQD"_s : context->invoiceCurrency;
            if (!context->invoiceTotal || !std::isfinite(*context->invoiceTotal))
                refuse(kNoTotal);
            const double tax = std::isfinite(context->invoiceTax) ? context->invoiceTax : 0;
            if (inSteps(context->linesValue + tax, currency) != inSteps(*context->invoiceTotal, currency))
                refuse(linesMismatchMessage(amountText(context->linesValue, currency), amountText(tax, currency),
                                            amountText(*context->invoiceTotal, currency)));
        }
        // The supplier: the one chosen, else the first stored under the same name key, else a new one.
        if (context->supplierId && !context->supplierId->trimmed().isEmpty()) {
            purchase.supplierId = context->supplierId->trimmed();
            purchase.supplierName = context->supplierName.trimmed();
        } else {
            QString name = context->supplierName.trimmed();
            if (name.isEmpty())
                name = kDefaultSupplierName;
            purchase.supplierName = name;
            const QString key = supplierKey(name);
            const QList<Supplier> stored = co_await m_services.suppliers->getAllSuppliers(shopId);
            for (const Supplier &s : stored) {
                if (s.id && !s.id->isEmpty() && supplierKey(s.name) == key) {
                    purchase.supplierId = *s.id;
                    purchase.supplierName = s.name;
                    break;
                }
            }
        }
        if (recordOrder) {
            const std::optional<QString> number = nonEmptyText(context->invoiceNumber);
            if (number && purchase.supplierId) {
                const QString wanted = invoiceNumberKey(*number);
                for (const PurchaseOrder &o : m_services.orders->storedOrders(shopId)) {
                    if (o.supplierId == *purchase.supplierId && o.status != PurchaseOrderStatus::cancelled
                        && o.supplierInvoiceNumber && invoiceNumberKey(*o.supplierInvoiceNumber) == wanted)
                        refuse(duplicateInvoiceMessage(*number, o.orderNumber));
                }
            }
            double total = 0;
            for (const KeptRow &k : std::as_const(kept))
                total += k.quantity * k.unitCost;
            purchase.total = toCents(total);
            const double paidNow = std::isfinite(context->paidNow) && context->paidNow > 0 ? context->paidNow : 0;
            purchase.paid = context->isCredit ? toCents(paidNow) : purchase.total;
            if (purchase.paid > purchase.total)
                refuse(kPaidAboveTotal);
            if (purchase.paid > 0) {
                // Named before the test: GCC 12 mishandles an awaited value inside a conditional.
                std::optional<CashDrawerSession> session;
                if (m_services.cash)
                    session = co_await m_services.cash->getCurrentOpenSession(shopId);
                if (!session || !session->id)
                    refuse(SupplierRepository::kNoSessionForPayment);
            }
        }
    }

    // ---- photos: sent before the saga's first write, taken back when it fails ----
    QStringList uploaded;
    const qint64 ms = clock.now().toMillis();
    for (qsizetype i = 0; i < kept.size(); ++i) {
        KeptRow &k = kept[i];
        if (k.row.matchedProduct || !k.row.imageBytes || k.row.imageBytes->isEmpty())
            continue;
        const QString path = u"shops/"_s + shopId + u"/product_images/temp_"_s + QString::number(ms) + u'_'
                             + QString::number(i) + u"/photo.jpg"_s;
        if (const std::optional<QString> url = co_await _uploadProductImage(shopId, *k.row.imageBytes, path)) {
            k.imageUrls = {*url};
            uploaded.append(path);
        }
    }

    std::exception_ptr failure;
    try {
        SagaScope saga = m_services.productRepository->beginSaga(u"invoice_"_s + orderId.mid(8));
        QList<PurchaseOrderItem> items;
        int created = 0;
        for (const KeptRow &k : std::as_const(kept)) {
            if (k.row.matchedProduct)
                continue;
            const QString id = co_await _createInvoiceProduct(saga, shopId, k, received);
            ++created;
            items.append(_poItem(k, id, received));
        }
        QList<BulkInventoryAdjustment> adjustments;
        for (const KeptRow &k : std::as_const(kept)) {
            if (!k.row.matchedProduct)
                continue;
            const QString productId = k.row.matchedProduct->id.value_or(QString());
            items.append(_poItem(k, productId, received));
            if (!received)
                continue;
            BulkInventoryAdjustment a;
            a.productId = productId;
            a.delta = k.quantity;
            a.unitCostInPrimaryCurrency = k.unitCost;
            a.notes = u"فاتورة مورّد"_s;
            a.unit = nonEmptyText(k.row.unit);
            a.purchaseCurrency = k.row.purchaseCurrency;
            a.costInSecondaryCurrency = k.unitCostInPurchaseCurrency;
            a.exchangeRate = k.row.exchangeRate;
            a.reasonCode = BulkAdjustReasonCode::purchase;
            a.expiryDate = k.row.expiryDate;
            a.batchNumber = k.row.batchNumber;
            a.relatedBulkAdjustmentId = orderId;
            adjustments.append(a);
        }
        int updated = 0;
        if (!adjustments.isEmpty()) {
            invoiceStep(u"stock"_s);
            const BulkAdjustExecutionResult result =
                co_await m_services.inventory->recordBulkMovements(adjustments, shopId, &saga);
            updated = result.successCount;
        }
        if (context)
            co_await _applyPurchase(saga, shopId, *context, items, received, purchase);
        invoiceStep(u"commit"_s);
        saga.commit();
        outcome.created = created;
        outcome.updated = updated;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing was written: a photo sent for a product that does not exist goes too.
        for (const QString &path : std::as_const(uploaded)) {
            try {
                co_await m_services.files->deleteObject(path);
            } catch (const std::exception &e) {
                qCWarning(lcInvoiceSave) << "photo of a product not saved stays at" << path << ":" << e.what();
            }
        }
        std::rethrow_exception(failure);
    }

    if (!saveKey.isEmpty())
        m_savedInvoiceKeys.insert(saveKey);
    if (recordOrder) {
        outcome.purchaseRecorded = true;
        outcome.orderTotal = purchase.total;
        outcome.paid = purchase.paid;
        outcome.remainingDebt = toCents(purchase.total - purchase.paid);
        if (const std::optional<PurchaseOrder> stored = m_services.orders->storedOrder(shopId, orderId))
            outcome.orderNumber = stored->orderNumber;
    }
    qCDebug(lcInvoiceSave) << "invoice saved: created" << outcome.created << "updated" << outcome.updated << "failed"
                           << outcome.failed << "order" << outcome.purchaseRecorded;
    co_return outcome;
}

QCoro::Task<QString> AgentActionExecutor::_createInvoiceProduct(SagaScope &saga, QString shopId, KeptRow k,
                                                                bool allReceived) const
{
    const InvoiceSaveRow &row = k.row;
    const double retail = row.retailPrice;
    PriceMap prices{{u"retail"_s, retail},
                    {u"wholesale"_s, row.wholesalePrice > 0 ? row.wholesalePrice : retail},
                    {u"vip"_s, row.vipPrice > 0 ? row.vipPrice : retail},
                    {u"cost"_s, k.unitCost}};
    if (allReceived && !row.variants.isEmpty())
        co_return co_await _createVariantProduct(saga, shopId, k, prices);

    const Clock &clock = m_services.clock ? *m_services.clock : Clock::system();
    const QDateTime now = clock.now().toDateTime();
    Product::ControllerInput input;
    input.name = k.name;
    input.barcode = k.barcode;
    input.unit = nonEmptyText(row.unit);
    input.pricesIqd = prices;
    input.costPriceInPrimaryCurrency = k.unitCost;
    input.stock = allReceived ? k.quantity : 0;
    input.lowStockThreshold = row.lowStockThreshold;
    input.partNumber = row.partNumber;
    input.alternateNumbers = row.alternateNumbers;
    input.fitment = row.fitment;
    if (row.expiryDate)
        input.expiryDate = row.expiryDate->toDateTime();
    input.batchNumber = row.batchNumber;
    input.trackSerial = row.trackSerial;
    input.defaultWarrantyMonths = row.defaultWarrantyMonths;
    input.model = row.model;
    input.material = row.material;
    input.imageUrls = k.imageUrls;
    input.shopId = shopId;
    input.createdAt = now;
    input.updatedAt = now;
    if (allReceived) {
        if (row.hasConversion()) {
            input.purchaseUnit = row.purchaseUnit;
            input.saleUnit = row.saleUnit;
            input.conversionFactor = row.conversionFactor;
            input.hasUnitConversion = true;
        }
        input.lastPurchaseCurrency = row.purchaseCurrency;
        input.lastUnitCostInPurchaseCurrency = k.unitCostInPurchaseCurrency;
    }
    const Product product = Product::forController(input);
    invoiceStep(u"product"_s);
    if (!allReceived) {
        const Product stored = co_await m_services.productRepository->addProduct(shopId, product, &saga);
        co_return stored.id.value_or(QString());
    }
    OpeningStock opening;
    opening.purchaseCurrency = row.purchaseCurrency;
    opening.unitCostInPurchaseCurrency = k.unitCostInPurchaseCurrency;
    opening.exchangeRate = row.exchangeRate;
    const Product stored =
        co_await m_services.productRepository->createProductWithInitialStock(shopId, product, k.unitCost, opening, &saga);
    co_return stored.id.value_or(QString());
}

QCoro::Task<QString> AgentActionExecutor::_createVariantProduct(SagaScope &saga, QString shopId, KeptRow k,
                                                                PriceMap prices) const
{
    const InvoiceSaveRow &row = k.row;
    const Clock &clock = m_services.clock ? *m_services.clock : Clock::system();
    const QDateTime now = clock.now().toDateTime();
    Product::ControllerInput input;
    input.name = k.name;
    input.barcode = k.barcode;
    input.unit = nonEmptyText(row.unit);
    input.pricesIqd = prices;
    input.costPriceInPrimaryCurrency = k.unitCost;
    input.stock = 0;
    input.lowStockThreshold = row.lowStockThreshold;
    input.partNumber = row.partNumber;
    input.alternateNumbers = row.alternateNumbers;
    input.fitment = row.fitment;
    if (row.expiryDate)
        input.expiryDate = row.expiryDate->toDateTime();
    input.batchNumber = row.batchNumber;
    input.trackSerial = row.trackSerial;
    input.defaultWarrantyMonths = row.defaultWarrantyMonths;
    input.imageUrls = k.imageUrls;
    input.shopId = shopId;
    input.createdAt = now;
    input.updatedAt = now;
    Product parent = Product::forController(input);
    parent.hasVariants = true;
    invoiceStep(u"product"_s);
    const Product stored = co_await m_services.productRepository->addProduct(shopId, parent, &saga);
    const QString productId = stored.id.value_or(QString());

    const QString label = nonEmptyText(row.variantLabel).value_or(kDefaultVariantLabel);
    const QString base = k.barcode.isEmpty() ? productId : k.barcode;
    QList<ProductVariant> variants;
    int n = 0;
    for (const InvoiceVariant &line : row.variants) {
        ++n;
        ProductVariant v;
        v.productId = productId;
        v.shopId = shopId;
        v.sku = productId + u"-v"_s + QString::number(n);
        v.barcode = base + u"-v"_s + QString::number(n);
        if (line.attributes && !line.attributes->isEmpty()) {
            for (auto it = line.attributes->cbegin(); it != line.attributes->cend(); ++it)
                v.attributes.append({it.key(), it.value()});
        } else {
            v.attributes.append({label, line.value.trimmed()});
        }
        v.pricesIqd = prices;
        v.costPriceInPrimaryCurrency = k.unitCost;
        v.lastPurchaseCurrency = row.purchaseCurrency;
        v.lastUnitCostInPurchaseCurrency = k.unitCostInPurchaseCurrency;
        v.stock = line.quantity;
        v.isActive = true;
        variants.append(v);
    }
    invoiceStep(u"variant"_s);
    (void)m_services.variants->stageVariants(saga, productId, shopId, variants);
    co_return productId;
}

QCoro::Task<std::optional<QString>> AgentActionExecutor::_uploadProductImage(QString shopId, QByteArray bytes,
                                                                            QString objectPath) const
{
    Q_UNUSED(shopId);
    if (!m_services.files)
        co_return std::nullopt;
    try {
        CloudFileStore::checkObjectPath(objectPath);
        co_await m_services.files->putData(objectPath, bytes, u"image/jpeg"_s);
        const QUrl url = co_await m_services.files->downloadUrl(objectPath);
        co_return std::optional<QString>(url.toString());
    } catch (const std::exception &e) {
        qCWarning(lcInvoiceSave) << "product photo not stored; the product goes without it:" << e.what();
    }
    co_return std::nullopt;
}

PurchaseOrderItem AgentActionExecutor::_poItem(const KeptRow &row, const QString &productId, bool allReceived)
{
    PurchaseOrderItem item;
    item.productId = productId;
    item.productName = row.name;
    item.quantity = row.quantity;
    item.receivedQuantity = allReceived ? row.quantity : 0;
    item.costPriceInTransactionCurrency = row.unitCost;
    item.costPriceInPrimaryCurrency = row.unitCost;
    item.unit = nonEmptyText(row.row.unit);
    return item;
}

QCoro::Task<void> AgentActionExecutor::_applyPurchase(SagaScope &saga, QString shopId, InvoicePurchaseContext context,
                                                      QList<PurchaseOrderItem> items, bool allReceived,
                                                      Purchase purchase) const
{
    const Clock &clock = m_services.clock ? *m_services.clock : Clock::system();
    QString supplierId;
    if (purchase.supplierId) {
        supplierId = *purchase.supplierId;
    } else {
        invoiceStep(u"supplier"_s);
        const QDateTime now = clock.now().toDateTime();
        supplierId = co_await m_services.suppliers->addSupplier(shopId, Supplier::forController(purchase.supplierName, now, now),
                                                                &saga);
    }
    if (!context.recordPurchaseOrder)
        co_return;

    const QDateTime now = clock.now().toDateTime();
    PurchaseOrderControllerArgs args;
    args.attachmentImageUrl = nonEmptyText(context.attachmentImageUrl);
    args.createdAt = now;
    args.updatedAt = now;
    args.orderDate = now;
    args.items = items;
    args.paidInPrimaryCurrency = purchase.paid;
    args.paymentTerms = context.isCredit ? u"آجل"_s : u"نقد"_s;
    args.shopId = shopId;
    args.status = allReceived ? PurchaseOrderStatus::received : PurchaseOrderStatus::pending;
    args.supplierId = supplierId;
    args.supplierInvoiceNumber = nonEmptyText(context.invoiceNumber);
    args.supplierName = purchase.supplierName;
    args.totalAmount = purchase.total;
    args.totalInPrimaryCurrency = purchase.total;
    invoiceStep(u"order"_s);
    const std::shared_ptr<PurchaseOrderController> controller =
        m_services.orderController ? m_services.orderController() : nullptr;
    if (!controller)
        throw AppError(u"no purchase order controller"_s);
    (void)co_await controller->upsertPurchaseOrder(PurchaseOrder::forController(args), &saga, purchase.orderId);

    if (purchase.paid > 0) {
        const std::optional<QString> number = nonEmptyText(context.invoiceNumber);
        const QString note = number ? u"فاتورة مورّد رقم "_s + *number : u"فاتورة مورّد"_s;
        invoiceStep(u"payment"_s);
        co_await m_services.suppliers->recordPayment(note, shopId, supplierId, purchase.paid, &saga);
    }
}

} // namespace norvale
