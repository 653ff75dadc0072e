/*
 * Keeps one product's variants as observable state and runs changes to them through the
 * repository. Adding, batch adding and updating first pass `_validateVariant`; a change the
 * repository accepts then awaits `loadVariants`, which fetches the list again and publishes it
 * through `setState`, so views follow `stateChanged` instead of patching the list themselves. The
 * stored-variant reads and the barcode lookup give their answer to the caller and leave the state
 * alone. Standard exceptions from the repository end here: the load turns them into the Error
 * status, the other methods into a log line and a false, empty or failed result.
 */
#include "features/products/application/product_variant_controller.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcVariantController, "norvale.products.variant_controller")

namespace norvale {

ProductVariantController::ProductVariantController(std::shared_ptr<ProductVariantRepository> repository,
                                                   QObject *parent)
    : QObject(parent), m_repository(std::move(repository))
{
}

// The state is replaced whole before the signal goes out, so a slot that calls `state()` already
// reads the new value.
void ProductVariantController::setState(State state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

// Checks run in order and stop at the first broken rule, so a blank name hides a negative stock.
// Zero passes for both stock and price, and a name of spaces alone counts as blank.
std::optional<QString> ProductVariantController::_validateVariant(const ProductVariant &variant)
{
    if (variant.displayName().trimmed().isEmpty())
        return u"اكتب اسم المتغير"_s;
    if (variant.stock < 0)
        return u"المخزون لا يمكن أن يكون سالباً"_s;
    if (variant.price() < 0)
        return u"السعر لا يمكن أن يكون سالباً"_s;
    return std::nullopt;
}

// The ids are taken by value because the coroutine uses them after it suspends, when a caller's
// own strings may be gone.
QCoro::Task<void> ProductVariantController::loadVariants(QString productId, QString shopId)
{
    // Claims the state for this product before the first suspension. The ownership checks below
    // compare against these ids, so moving this after the await would break them. It also empties
    // the list, even when the same product is loaded again.
    setState({State::Status::Loading, {}, {}, productId, shopId});
    try {
        QList<ProductVariant> variants = co_await m_repository->getVariantsByProduct(productId, shopId, true);
        // A load of another product started meanwhile owns the state now.
        if (!m_state.belongsTo(productId, shopId) || m_state.status != State::Status::Loading)
            co_return;
        setState({State::Status::Data, std::move(variants), {}, productId, shopId});
    } catch (const std::exception &e) {
        // A failure for a product that no longer owns the state is dropped, since it would
        // otherwise replace the other product's list with an error.
        if (!m_state.belongsTo(productId, shopId))
            co_return;
        setState({State::Status::Error, {}, QString::fromUtf8(e.what()), productId, shopId});
    }
}

QCoro::Task<bool> ProductVariantController::addVariant(QString productId, QString shopId, ProductVariant variant)
{
    if (const std::optional<QString> broken = _validateVariant(variant)) {
        qCWarning(lcVariantController) << "variant not added:" << *broken;
        co_return false;
    }
    try {
        if (!co_await m_repository->addVariant(productId, shopId, variant))
            co_return false;
        // The load catches standard exceptions itself, so a failed refresh still returns true
        // here: the variant was stored, and the failure shows in the state. The load also makes
        // this product the one the state belongs to.
        co_await loadVariants(productId, shopId);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcVariantController) << "addVariant failed:" << e.what();
        co_return false;
    }
}

// Splits the input first, then sends the valid variants in one repository call. With 5 variants of
// which 2 break a rule, 3 are sent and `invalidCount` is 2.
QCoro::Task<VariantBatchResult> ProductVariantController::addVariants(QString productId, QString shopId,
                                                                      QList<ProductVariant> variants)
{
    QList<ProductVariant> valid;
    int invalid = 0;
    for (const ProductVariant &v : std::as_const(variants)) {
        if (const std::optional<QString> broken = _validateVariant(v)) {
            qCWarning(lcVariantController) << "variant" << v.displayName() << "left out:" << *broken;
            ++invalid;
        } else {
            valid.append(v);
        }
    }
    try {
        // Also called when nothing valid is left, with an empty list, so the result's other
        // figures still come from the repository.
        VariantBatchResult result = co_await m_repository->addVariants(productId, shopId, valid);
        result.invalidCount = invalid;
        co_await loadVariants(productId, shopId);
        co_return result;
    } catch (const std::exception &e) {
        qCWarning(lcVariantController) << "addVariants failed:" << e.what();
        VariantBatchResult failed = VariantBatchResult::failure();
        // The count of refused variants was settled before the call, so it is reported even when
        // the batch itself fails.
        failed.invalidCount = invalid;
        co_return failed;
    }
}

QCoro::Task<bool> ProductVariantController::updateVariant(QString productId, QString shopId, ProductVariant variant)
{
    if (const std::optional<QString> broken = _validateVariant(variant)) {
        qCWarning(lcVariantController) << "variant not updated:" << *broken;
        co_return false;
    }
    try {
        if (!co_await m_repository->updateVariant(productId, shopId, variant))
            co_return false;
        co_await loadVariants(productId, shopId);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcVariantController) << "updateVariant failed:" << e.what();
        co_return false;
    }
}

QCoro::Task<bool> ProductVariantController::deleteVariant(QString productId, QString shopId, QString variantId)
{
    try {
        if (!co_await m_repository->deleteVariant(productId, shopId, variantId))
            co_return false;
        co_await loadVariants(productId, shopId);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcVariantController) << "deleteVariant failed:" << e.what();
        co_return false;
    }
}

QCoro::Task<std::optional<int>> ProductVariantController::backfillMissingBarcodes(QString productId, QString shopId)
{
    try {
        const std::optional<int> count = co_await m_repository->backfillMissingBarcodes(productId, shopId);
        // Only a count above 0 means that barcodes were written; an absent count or 0 leaves the
        // current list and state as they are.
        if (count && *count > 0)
            co_await loadVariants(productId, shopId);
        co_return count;
    } catch (const std::exception &e) {
        qCWarning(lcVariantController) << "backfillMissingBarcodes failed:" << e.what();
        co_return std::nullopt;
    }
}

// An empty list can mean either no variants or a failed read; only the log tells them apart.
QCoro::Task<QList<ProductVariant>> ProductVariantController::storedVariants(QString productId, QString shopId)
{
    try {
        co_return co_await m_repository->getVariantsByProduct(productId, shopId);
    } catch (const std::exception &e) {
        qCWarning(lcVariantController) << "storedVariants failed:" << e.what();
        co_return QList<ProductVariant>();
    }
}

// Reads the product's whole list and searches it by id, so a failed read ends as an absent variant
// here too.
QCoro::Task<std::optional<ProductVariant>> ProductVariantController::storedVariant(QString productId, QString shopId,
                                                                                   QString variantId)
{
    const QList<ProductVariant> variants = co_await storedVariants(productId, shopId);
    for (const ProductVariant &v : variants)
        if (v.id == variantId)
            co_return v;
    co_return std::nullopt;
}

QCoro::Task<std::optional<ProductVariant>> ProductVariantController::getVariantByBarcode(QString barcode,
                                                                                         QString shopId)
{
    try {
        co_return co_await m_repository->getVariantByBarcode(barcode, shopId);
    } catch (const std::exception &e) {
        qCWarning(lcVariantController) << "getVariantByBarcode failed:" << e.what();
        co_return std::nullopt;
    }
}

// Stores the generated variants one at a time, without `_validateVariant`. A refused one does not
// stop the rest, so false can still mean that some were stored.
QCoro::Task<bool> ProductVariantController::createFromTemplate(QString productId, QString shopId,
                                                               VariantTemplate variantTemplate, double retailPrice)
{
    try {
        const QList<ProductVariant> generated =
            variantTemplate.generateVariants(productId, shopId, retailPrice, m_repository->clock());
        int stored = 0;
        for (const ProductVariant &v : generated) {
            if (co_await m_repository->addVariant(productId, shopId, v))
                ++stored;
        }
        co_await loadVariants(productId, shopId);
        // With 6 generated and 5 stored this is false; a template that generates nothing gives 0
        // == 0, which is true.
        co_return stored == generated.size();
    } catch (const std::exception &e) {
        qCWarning(lcVariantController) << "createFromTemplate failed:" << e.what();
        co_return false;
    }
}

const Provider<ProductVariantController> productVariantControllerProvider{
    "productVariantControllerProvider", [](ProviderContainer &c) {
        return std::make_shared<ProductVariantController>(c.read(productVariantRepositoryProvider));
    }};

} // namespace norvale
