#include "features/ai_assistant/application/agent_action_executor.h"

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "core/providers/clock_provider.h"
#include "core/cloud/cloud_value.h"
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

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

using namespace Qt::StringLiterals;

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
    const QList<Product> products = m_services.products();
    const QString key = productNameKey(name);
    // Each name's key is made once, for the match and the suggestions alike.
    const QStringList keys = productNameKeys(products);
    QList<const Product *> matches;
    for (qsizetype i = 0; i < products.size(); ++i) {
        if (keys.at(i) == key)
            matches.append(&products.at(i));
    }
    if (matches.size() == 1)
        return *matches.first();
    if (matches.isEmpty()) {
        const QStringList suggestions = similarProductNames(name, products, keys);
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
        return std::make_shared<AgentActionExecutor>(std::move(s));
    },
};

} // namespace norvale
