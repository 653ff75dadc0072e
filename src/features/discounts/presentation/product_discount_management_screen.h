#pragma once

#include "core/data/delta_stream.h"
#include "core/data/list_delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/discounts/presentation/product_discount_dialog.h"
#include "features/products/domain/product.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace norvale {

class CurrentShopSource;
class FeatureGate;
class ProductDiscountService;

// Where the owner or a manager sets or removes a standing percentage discount on products picked
// from the catalogue, behind the discount management feature's gate. The widget is the screen's
// state too: the selection (in the order the products were ticked), the search text and the
// product stream of the current shop, obtained once per shop.
class ProductDiscountManagementScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("خصم دائم على أسعار المنتجات");
    static inline const QString kNoShop = QStringLiteral("سجّل الدخول أول");
    static inline const QString kNoResults = QStringLiteral("ما في نتائج للبحث");
    static inline const QString kGenericFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");

    using StreamOpener = std::function<std::shared_ptr<ListDeltaStream<Product>>(const QString &shopId)>;
    using ShopIdSource = std::function<std::optional<QString>()>;

    // Reads the product repository, the product discount service, the current shop and its id from
    // the container.
    explicit ProductDiscountManagementScreen(ProviderContainer &container, QWidget *parent = nullptr);
    // `shop` drives the gate and tells when the shop changes; `shopId` is the current shop's id.
    ProductDiscountManagementScreen(std::shared_ptr<ProductDiscountService> service, StreamOpener openStream,
                                    std::shared_ptr<CurrentShopSource> shop, ShopIdSource shopId,
                                    QWidget *parent = nullptr);
    ~ProductDiscountManagementScreen() override;

    FeatureGate *gate() const { return m_gate; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearSearchButton() const { return m_clearSearch; }
    QPushButton *selectAllButton() const { return m_selectAll; }
    QPushButton *clearSelectionButton() const { return m_clearSelection; }
    QPushButton *applyButton() const { return m_apply; }
    QListWidget *productList() const { return m_list; }
    QLabel *selectionBadge() const { return m_badge; }
    // The page the body shows: spinner, error, empty catalogue, no shop, or the product list.
    QWidget *currentBody() const;
    QLabel *messageLabel() const { return m_message; }
    // The open apply-discount dialog, while it is open.
    ProductDiscountDialog *discountDialog() const { return m_dialog; }
    // True while an application is being written.
    bool isApplying() const { return m_applying; }

    const QStringList &_selectedProductIds() const { return m_selectedProductIds; }
    const QString &_searchQuery() const { return m_searchQuery; }
    // The kept stream while the shop id is unchanged; otherwise a new one for `shopId`, kept.
    std::shared_ptr<ListDeltaStream<Product>> _getStream(const QString &shopId);
    void setSelected(const QString &productId, bool selected);
    void openDiscountDialog();
    // Writes the dialog's request onto every selected product (see ProductDiscountService), then
    // tells the outcome in the snack bar; a success empties the selection, a failure keeps it.
    QCoro::Task<void> _applyDiscount(QString shopId, ProductDiscountRequest request);

private:
    void build();
    void followShop();
    void showProducts(const QList<Product> &products);
    void showError(std::exception_ptr error);
    void redrawList();
    void refreshSelectionViews();
    bool matches(const Product &product) const;

    std::shared_ptr<ProductDiscountService> m_service;
    StreamOpener m_openStream;
    std::shared_ptr<CurrentShopSource> m_shop;
    ShopIdSource m_shopId;

    QStringList m_selectedProductIds;
    QString m_searchQuery;
    std::shared_ptr<ListDeltaStream<Product>> m_productsStream;
    std::optional<QString> m_streamShopId;
    DeltaSubscription m_subscription;
    std::optional<QList<Product>> m_products;
    bool m_applying = false;

    FeatureGate *m_gate = nullptr;
    QLabel *m_badge = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_messagePage = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_listPage = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clearSearch = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_clearSelection = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_noResults = nullptr;
    QPushButton *m_apply = nullptr;
    QPointer<ProductDiscountDialog> m_dialog;
};

} // namespace norvale
