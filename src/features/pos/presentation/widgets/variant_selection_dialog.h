#pragma once

#include "features/pos/presentation/widgets/variant_price_summaries.h"
#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"

#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QString>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace norvale {

class CartNotifier;
class ProviderContainer;

// The selling screen's variant dialog: every variant of the product with its stock and its price
// at the tier; a tap on one puts it in the cart. Variants out of stock or no longer sold are shown
// dimmed and can't be tapped.
class VariantSelectionDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kNoVariants = QStringLiteral("لا توجد متغيرات لهذا المنتج");
    static inline const QString kLoadFailed = QStringLiteral("خطأ في تحميل المتغيرات: ");
    static inline const QString kPriceWarning = QStringLiteral("⚠️ حدّد سعر هذا المتغير قبل بيعه: ");

    struct Services {
        CartNotifier *cart = nullptr;
        VariantPriceSummaries::Loader loadVariants;
    };

    VariantSelectionDialog(Services services, Product product, QString priceTier, QString shopId,
                           QWidget *parent = nullptr);
    ~VariantSelectionDialog() override;

    // The variant's price at the tier: its entry for the tier, else for retail, else 0.
    static double tierPrice(const ProductVariant &variant, const QString &tier);
    // A variant can be sold from here only when it is in stock and still sold.
    static bool isSellable(const ProductVariant &variant);

    enum class Body { loading, failed, empty, list };
    Body body() const { return m_body; }
    QString bodyText() const;
    const QList<ProductVariant> &variants() const { return m_variants; }
    // The row of the variant, by its position in the list.
    QWidget *row(int index) const;
    // What a tap on the row does.
    void tap(int index);

private:
    QCoro::Task<void> load();
    void showVariants(QList<ProductVariant> variants);
    void showMessage(Body body, const QString &text, const QColor &colour);
    QWidget *buildRow(const ProductVariant &variant, int index);

    Services m_services;
    Product m_product;
    QString m_tier;
    QString m_shopId;
    Body m_body = Body::loading;
    QList<ProductVariant> m_variants;
    QList<QWidget *> m_rows;
    QWidget *m_bodyWidget = nullptr;
    QVBoxLayout *m_bodyLayout;
    QLabel *m_message = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Opens the variant selection dialog over the context and returns at once; the dialog deletes
// itself when it closes. The cart and the variants come from the container.
VariantSelectionDialog *showVariantSelectionDialog(QWidget *context, const Product &product, ProviderContainer &ref,
                                                   const QString &priceTier, const QString &shopId);

} // namespace norvale
