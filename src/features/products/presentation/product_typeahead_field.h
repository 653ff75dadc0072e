#pragma once

#include "features/products/domain/product.h"

#include <QFrame>
#include <QList>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QToolButton;

namespace norvale {

class BaseProducts;
class ProductSearchKeys;

// What the product picker hands out.
struct ProductResult {
    QString productId;  // empty when the product has none
    QString productName;
    Product product;
};

// A search-as-you-type product field for the inventory screens: while it has the focus, a list
// of up to 20 matching products floats 5 pixels under it; choosing one fills the field and hands
// the product to the owner. It searches the whole catalogue of the current shop: the
// point-of-sale search text never hides a product here. Names and barcodes match anywhere inside,
// in any letter case, as typed (no Arabic normalisation).
class ProductTypeaheadField : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(const std::optional<ProductResult> &)>;
    static constexpr int kMaxResults = 20;
    static constexpr int kPopupGap = 5;
    static constexpr int kPopupMaxHeight = 250;

    ProductTypeaheadField(std::shared_ptr<const BaseProducts> catalogue, Callback onProductSelected,
                          std::optional<QString> selectedProductId = std::nullopt, QWidget *parent = nullptr);
    // Over the catalogue's shared name index (normalizedProductNamesProvider), so that a big
    // catalogue is searched through its compact texts rather than record by record.
    ProductTypeaheadField(std::shared_ptr<const ProductSearchKeys> index, Callback onProductSelected,
                          std::optional<QString> selectedProductId = std::nullopt, QWidget *parent = nullptr);
    ~ProductTypeaheadField() override;

    // The owner's choice changed: the field shows that product's name, or nothing for none.
    void setSelectedProductId(const std::optional<QString> &productId);
    const std::optional<QString> &selectedProductId() const { return m_selectedId; }

    // The first kMaxResults products of `products` (all of them for an empty query) whose name or
    // barcode, lower-cased, contains the query lower-cased.
    static QList<Product> search(const QList<Product> &products, const QString &query);
    // The same, over the list an index holds, through its lower-cased texts.
    static QList<Product> search(const ProductSearchKeys &index, const QString &query);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *clearButton() const { return m_clear; }
    // The floating list while it is shown, else null; its rows, and the current results.
    QFrame *popup() const { return m_popup; }
    QListWidget *resultList() const { return m_list; }
    const QList<Product> &results() const { return m_results; }
    // Chooses the result at `row`, as a click on it does.
    void chooseResult(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<Product> currentProducts() const;
    void showNameOf(const QString &productId);
    void runSearch(const QString &query);
    void showPopup();
    void removePopup();
    void rebuildPopup();
    void placePopup();
    void watchAncestors();
    void onEdited(const QString &text);
    void onCleared();

    std::shared_ptr<const ProductSearchKeys> m_index;
    Callback m_onProductSelected;
    std::optional<QString> m_selectedId;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QAction *m_clearAction = nullptr;
    QToolButton *m_clear = nullptr;  // the clear action's button inside the field
    QPointer<QFrame> m_popup;
    QPointer<QListWidget> m_list;
    QList<QPointer<QWidget>> m_watched;
    QList<Product> m_results;
};

} // namespace norvale
