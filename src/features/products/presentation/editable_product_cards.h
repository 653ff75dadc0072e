#pragma once

#include "features/products/domain/product.h"
#include "features/products/presentation/product_cards_view.h"

#include <QScrollArea>

#include <functional>

class QLineEdit;

namespace norvale {

// One card per product of the page with its name, category, brand, prices, location and
// threshold as fields. Every change goes to the screen's pending edit of the product; nothing is
// checked or saved while typing. The stock is shown, never edited here.
class EditableProductCards : public QScrollArea {
    Q_OBJECT
public:
    // "name", "category", "brand", "retail", "vip", "wholesale", "location", "threshold".
    using OnChange = std::function<void(const Product &listed, const QString &field, const QString &text)>;

    EditableProductCards(CardPictures pictures, OnChange onChange, QWidget *parent = nullptr);

    // Each product with the copy to show (its pending copy when it has one).
    void setProducts(const QList<Product> &listed, const QList<Product> &shown);
    // The field of the card at this position, or null.
    QLineEdit *field(int position, const QString &name) const;
    int cardCount() const { return int(m_cards.size()); }

private:
    QWidget *buildCard(const Product &listed, const Product &shown, QWidget *parent);

    CardPictures m_pictures;
    OnChange m_onChange;
    QWidget *m_canvas;
    QList<QWidget *> m_cards;
};

} // namespace norvale
