/*
 * Runs the add, update, delete and export jobs for the current shop and publishes their progress
 * as one state. The constructor and the shop source's signal both lead to followShop, which keeps
 * the shop id that the jobs read. A writer refuses without a shop, goes to Loading, awaits the
 * repository, and ends in Data or, when it catches an exception, in Error. The export follows the
 * same path but builds its sheet from exportHeaders and exportRow and answers with a message
 * instead of a bool.
 */
#include "features/products/application/product_controller.h"

#include "core/base/clock.h"
#include "core/providers/clock_provider.h"
#include "features/products/data/product_repository.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/file_export_service.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/utils/shop_date_utils.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcProductController, "norvale.products.controller")

namespace norvale {

namespace {

const QString kTryAgain = u"صار خطأ — حاول مرة ثانية"_s;
const QString kMissing = u"-"_s;

QVariant textOrDash(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(kMissing);
}

// A tier's dinar price, else the retail price, else 0.
double tierOrRetail(const PriceMap &prices, const QString &tier)
{
    // Asks whether the tier is present, not whether its price is above 0: a stored VIP price of 0
    // is exported as 0, and only an absent tier falls back to retail.
    if (prices.contains(tier))
        return prices.value(tier);
    return prices.value(u"retail"_s, 0.0);
}

} // namespace

ProductController::ProductController(std::shared_ptr<ProductRepository> repository, CurrentShopSource *shop,
                                     std::shared_ptr<FileExportService> files, const Clock &clock, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_shop(shop), m_files(std::move(files)), m_clock(clock)
{
    if (shop)
        connect(shop, &CurrentShopSource::shopStateChanged, this, &ProductController::followShop);
    // The signal covers later changes only, so this call takes up the shop that is already
    // selected when the controller is made.
    followShop();
}

ProductController::~ProductController() = default;

void ProductController::followShop()
{
    std::optional<QString> id;
    // m_shop is a QPointer and turns null once the source is destroyed; the id then stays empty,
    // the same as when no shop is selected.
    if (m_shop) {
        const ShopState shop = m_shop->shopState();
        if (shop.shop)
            id = shop.shop->id;
    }
    // The signal may come without the id having changed. Returning here keeps a running Loading or
    // a shown error from being wiped by such a signal.
    if (id == m_shopId)
        return;
    m_shopId = id;
    // Drops the status and message that belonged to the previous shop.
    setState(State::Status::Data);
}

void ProductController::setState(State::Status status, QString message)
{
    // The state is replaced whole before the signal, so listeners read the new one, and a call
    // without a message clears the earlier message.
    m_state = State{status, std::move(message)};
    Q_EMIT stateChanged();
}

QCoro::Task<bool> ProductController::addProduct(NewProduct input)
{
    if (!m_shopId) {
        setState(State::Status::Error, u"No shop selected to add product to."_s);
        co_return false;
    }
    // Copied before the first co_await: followShop can replace m_shopId while this coroutine is
    // suspended, and the product must still go to the shop it was entered for.
    const QString shopId = *m_shopId;
    setState(State::Status::Loading);
    try {
        // One reading of the clock serves both dates, so a new product starts with createdAt equal
        // to updatedAt.
        const QDateTime now = m_clock.now().toDateTime();
        Product::ControllerInput fields;
        fields.name = input.name;
        fields.pricesIqd = input.pricesIqd;
        fields.costPriceInPrimaryCurrency = input.cost;
        fields.stock = input.stock;
        fields.unit = input.unit;
        fields.category = input.category;
        fields.model = input.model;
        fields.material = input.material;
        fields.partNumber = input.partNumber;
        fields.fitment = input.fitment;
        fields.expiryDate = input.expiryDate;
        fields.batchNumber = input.batchNumber;
        fields.shopId = shopId;
        fields.createdAt = now;
        fields.updatedAt = now;
        const Product product = Product::forController(fields);
        if (product.stock > 0) {
            // Stock never exists without a cost layer for the sales that will consume it.
            OpeningStock opening;
            // Written as a negated comparison so that a cost that is not a number counts as
            // unknown too, along with 0 and negative costs.
            opening.acceptUnknownCost = !(input.cost > 0);
            co_await m_repository->createProductWithInitialStock(shopId, product, input.cost, opening);
        } else {
            co_await m_repository->addProduct(shopId, product);
        }
    } catch (const std::exception &e) {
        // The exception's text goes to the log only; the user sees the general "try again"
        // message.
        qCWarning(lcProductController) << "addProduct failed:" << e.what();
        setState(State::Status::Error, kTryAgain);
        co_return false;
    }
    setState(State::Status::Data);
    co_return true;
}

QCoro::Task<bool> ProductController::updateProduct(Product product)
{
    if (!m_shopId) {
        setState(State::Status::Error, u"لا يوجد متجر محدد لتحديث المنتج فيه."_s);
        co_return false;
    }
    // A product without an id is refused before Loading, so the repository is not called for it.
    if (!product.id) {
        setState(State::Status::Error, u"معرّف المنتج فارغ، لا يمكن التحديث."_s);
        co_return false;
    }
    // Taken before the await for the same reason as in addProduct: a shop change during the wait
    // must not redirect the update.
    const QString shopId = *m_shopId;
    setState(State::Status::Loading);
    try {
        co_await m_repository->updateProduct(shopId, product);
    } catch (const std::exception &e) {
        qCWarning(lcProductController) << "updateProduct failed:" << e.what();
        setState(State::Status::Error, kTryAgain);
        co_return false;
    }
    setState(State::Status::Data);
    co_return true;
}

QCoro::Task<bool> ProductController::deleteProduct(QString productId)
{
    if (!m_shopId) {
        setState(State::Status::Error, u"لا يوجد متجر محدد لحذف المنتج منه."_s);
        co_return false;
    }
    // The delete stays bound to the shop selected when it was asked for, even if the selection
    // changes while it waits.
    const QString shopId = *m_shopId;
    setState(State::Status::Loading);
    try {
        co_await m_repository->deleteProduct(shopId, productId);
    } catch (const std::exception &e) {
        qCWarning(lcProductController) << "deleteProduct failed:" << e.what();
        setState(State::Status::Error, kTryAgain);
        co_return false;
    }
    setState(State::Status::Data);
    co_return true;
}

// The 17 headers match the values of exportRow by position alone. A column added, removed or moved
// here needs the same change there, or the values land under the wrong titles.
QStringList ProductController::exportHeaders()
{
    return {
        u"معرّف المنتج"_s, u"اسم المنتج"_s, u"الفئة"_s, u"العلامة التجارية"_s, u"الباركود"_s, u"الوحدة"_s,
        u"الموقع"_s, u"المخزون"_s, u"حد التنبيه"_s, u"سعر التجزئة (د.ع)"_s, u"سعر مميز (د.ع)"_s,
        u"سعر الجملة (د.ع)"_s, u"آخر عملة شراء"_s, u"آخر كلفة وحدة (عملة الشراء)"_s,
        u"متوسط التكلفة (العملة الأساسية)"_s, u"تاريخ الإنشاء"_s, u"تاريخ التحديث"_s,
    };
}

// Missing texts become "-", while missing numbers become 0 so that their columns stay numeric. The
// dates are wrapped in ExcelDateTime rather than written as text.
QVariantList ProductController::exportRow(const Product &p)
{
    return {
        textOrDash(p.id),
        p.name,
        textOrDash(p.category),
        textOrDash(p.brand),
        textOrDash(p.barcode),
        textOrDash(p.unit),
        textOrDash(p.location),
        p.stock,
        p.lowStockThreshold.value_or(0),
        p.pricesIqd.value(u"retail"_s, 0.0),
        tierOrRetail(p.pricesIqd, u"vip"_s),
        tierOrRetail(p.pricesIqd, u"wholesale"_s),
        textOrDash(p.lastPurchaseCurrency),
        p.lastUnitCostInPurchaseCurrency.value_or(0.0),
        p.costPriceInPrimaryCurrency.value_or(0.0),
        QVariant::fromValue(ExcelDateTime{p.createdAt.toDateTime()}),
        QVariant::fromValue(ExcelDateTime{p.updatedAt.toDateTime()}),
    };
}

QCoro::Task<std::optional<QString>> ProductController::exportProductsToExcel()
{
    // Answers with the message alone and leaves the state as it was, unlike the writers, which
    // also publish an error.
    if (!m_shopId)
        co_return u"ما في محل محدد للتصدير"_s;
    const QString shopId = *m_shopId;
    setState(State::Status::Loading);
    try {
        // The products come from a plain call, and nothing in this method is awaited, so the
        // export runs to its end without suspending.
        const QList<Product> products = m_repository->localProducts(shopId);
        // An empty catalogue is not a failure: the state returns to Data and only the caller
        // learns why there is no file.
        if (products.isEmpty()) {
            setState(State::Status::Data);
            co_return u"ما في منتجات للتصدير"_s;
        }
        QList<QVariantList> rows;
        rows.reserve(products.size());
        for (const Product &product : products)
            rows.append(exportRow(product));
        // The file name carries Iraq's time, not the machine's: half past midnight there on 2
        // March 2026 gives "20260302_0030".
        const QString stamp = ShopDateUtils::toIraqTime(m_clock.now().toDateTime()).toString(u"yyyyMMdd_HHmm"_s);
        // No messenger: the screen that asked shows the outcome from the answer.
        UnifiedExcelExportService service(*m_files, m_clock);
        const bool saved = service.exportExcel(rows, u"فشل في تصدير قائمة المنتجات"_s, u"قائمة_المنتجات_"_s + stamp,
                                               exportHeaders(), u"المنتجات"_s, u"✅ انتصدّرت قائمة المنتجات"_s);
        // Set before the result is looked at, because a file that was not saved is reported
        // through the answer and does not put the controller in Error.
        setState(State::Status::Data);
        if (!saved)
            co_return u"ما انحفظ ملف التصدير."_s;
        co_return std::nullopt;
    } catch (const std::exception &e) {
        qCWarning(lcProductController) << "export failed:" << e.what();
        setState(State::Status::Error, kTryAgain);
        // A caught exception is told twice: through the state for its listeners, and through the
        // answer for the caller.
        co_return kTryAgain;
    }
}

const Provider<ProductController> productControllerProvider{
    "productControllerProvider", [](ProviderContainer &c) {
        // The controller owns neither the shop source nor the clock. It watches the first through
        // a QPointer but keeps a plain reference to the second, so the clock must outlive it.
        return std::make_shared<ProductController>(c.read(productRepositoryProvider),
                                                   c.read(currentShopSourceProvider).get(),
                                                   c.read(fileExportServiceProvider), *c.read(clockProvider));
    }};

} // namespace norvale
