#pragma once

#include "features/brands/domain/brand.h"
#include "features/products/domain/product.h"

#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QPointer>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class BaseProducts;

// The products filed under one brand, read from the shop's whole catalogue (never the point of
// sale's searched list) and following it while the dialog is open. The cards show the category,
// the barcode, the stock, the cost when there is one, the retail price and a low-stock badge.
class BrandProductsDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kClose = QStringLiteral("إغلاق");
    static inline const QString kLoadFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNoProducts = QStringLiteral("ما في منتجات لهذه العلامة التجارية");
    static inline const QString kLowStock = QStringLiteral("مخزون منخفض");

    BrandProductsDialog(const Brand &brand, BaseProducts *catalogue, QWidget *parent = nullptr);
    ~BrandProductsDialog() override;

    // Whether the product is filed under the brand: its brand text matches the brand's name
    // (letter case and the white space around either aside), or it carries the brand's id.
    static bool belongsTo(const Product &product, const Brand &brand);

    const Brand &brand() const { return m_brand; }
    // The products listed now, in the catalogue's order.
    const QList<Product> &shownProducts() const { return m_shown; }
    // The card of a listed product, or null.
    QWidget *card(const QString &productId) const;
    QLabel *titleLabel() const { return m_title; }
    QToolButton *closeButton() const { return m_close; }
    // The body's page shown now: "loading", "error", "empty" or "list".
    QString shownPage() const;
    QLabel *emptyHint() const { return m_emptyHint; }

private:
    QWidget *buildCard(const Product &product);
    QWidget *buildMessagePage(const QString &icon, const QColor &color, const QString &text, QLabel **hint);
    void refresh();

    Brand m_brand;
    QPointer<BaseProducts> m_catalogue;
    QList<Product> m_shown;
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyHint = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_cards = nullptr;
};

} // namespace norvale
