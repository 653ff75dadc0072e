#pragma once

#include "features/products/domain/product.h"
#include "features/products/domain/product_variant.h"

#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvale {

class ProductVariantController;

// The general variant picker: lists the product's variants still sold (and, with `onlyInStock`,
// in stock) at their retail price and answers the one the user confirmed; it adds nothing to any
// cart. It reads the variant list the variant screens share, so it shows its spinner from the
// moment it opens until its own load of this product has answered, and it never shows or returns
// the variants of another product that the shared list held before or receives later.
class VariantSelectorDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kEmpty = QStringLiteral("ما في متغيرات متاحة");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");

    VariantSelectorDialog(ProductVariantController &controller, Product product, QString shopId, bool onlyInStock,
                          QString confirmLabel, QWidget *parent = nullptr);
    ~VariantSelectorDialog() override;

    // The confirmed variant; none unless the dialog was closed by its confirm button.
    std::optional<ProductVariant> chosen() const;

    enum class Body { loading, failed, empty, list };
    Body body() const { return m_body; }
    // The variants offered, in the order received.
    const QList<ProductVariant> &offered() const { return m_offered; }
    const std::optional<ProductVariant> &selected() const { return m_selected; }
    void select(int index);
    QWidget *card(int index) const;
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *backButton() const { return m_back; }

private:
    QCoro::Task<void> load();
    void follow();
    void follow(bool ownLoad);
    void render();
    void clearBody();
    QWidget *buildCard(const ProductVariant &variant, int index);

    QPointer<ProductVariantController> m_controller;
    Product m_product;
    QString m_shopId;
    bool m_onlyInStock;
    Body m_body = Body::loading;
    bool m_loaded = false;
    QList<ProductVariant> m_offered;
    std::optional<ProductVariant> m_selected;
    QList<QWidget *> m_cards;
    QWidget *m_bodyWidget;
    QVBoxLayout *m_bodyLayout;
    QPushButton *m_confirm;
    QPushButton *m_back;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace norvale
