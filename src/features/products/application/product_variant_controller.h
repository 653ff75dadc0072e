#pragma once

#include "core/providers/provider_container.h"
#include "features/products/application/variant_template.h"
#include "features/products/data/product_variant_repository.h"
#include "features/products/domain/product_variant.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace norvale {

// The variants of the product the screens loaded last, validated and changed through the
// repository; every successful change loads them again.
class ProductVariantController : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Status { Loading, Data, Error };
        Status status = Status::Loading;
        QList<ProductVariant> variants;
        QString error;
        // The product (and its shop) the state belongs to: the controller is one for the whole
        // application, so a screen shows the list only when it is its own product's.
        QString productId;
        QString shopId;

        bool belongsTo(const QString &product, const QString &shop) const
        {
            return productId == product && shopId == shop;
        }
    };

    explicit ProductVariantController(std::shared_ptr<ProductVariantRepository> repository,
                                      QObject *parent = nullptr);

    const State &state() const { return m_state; }

    QCoro::Task<void> loadVariants(QString productId, QString shopId);
    QCoro::Task<bool> addVariant(QString productId, QString shopId, ProductVariant variant);
    // Variants that break a rule are left out; the repository's result is returned as it is.
    // Virtual so the screens that create variants after a product can be shown a failed batch.
    virtual QCoro::Task<VariantBatchResult> addVariants(QString productId, QString shopId, QList<ProductVariant> variants);
    QCoro::Task<bool> updateVariant(QString productId, QString shopId, ProductVariant variant);
    QCoro::Task<bool> deleteVariant(QString productId, QString shopId, QString variantId);
    // None when the call failed; 0 when every variant already had a barcode.
    QCoro::Task<std::optional<int>> backfillMissingBarcodes(QString productId, QString shopId);
    // The variant as the store holds it now (none when it is not there or can't be read): what an
    // edit starts from, so a sale made while a dialog was open is not undone by its save.
    QCoro::Task<std::optional<ProductVariant>> storedVariant(QString productId, QString shopId, QString variantId);
    // The product's variants as the store holds them now, without touching the shared state.
    QCoro::Task<QList<ProductVariant>> storedVariants(QString productId, QString shopId);
    QCoro::Task<std::optional<ProductVariant>> getVariantByBarcode(QString barcode, QString shopId);
    // True when every variant of the template was stored.
    QCoro::Task<bool> createFromTemplate(QString productId, QString shopId, VariantTemplate variantTemplate,
                                         double retailPrice);

    // The first rule the variant breaks, as the message a person reads; none when it breaks none.
    static std::optional<QString> _validateVariant(const ProductVariant &variant);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(State state);

    std::shared_ptr<ProductVariantRepository> m_repository;
    State m_state;
};

extern const Provider<ProductVariantController> productVariantControllerProvider;

} // namespace norvale
