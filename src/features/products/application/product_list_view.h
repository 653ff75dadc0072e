#pragma once

#include "features/products/domain/product.h"

#include <QList>

#include <optional>

namespace norvale {

// Products picked from a shared list by their positions. A product record is large: filtering
// 300,000 of them must not copy the ones it keeps, so a view holds the list (shared, copy on
// write) and the positions of its products.
class ProductListView {
public:
    ProductListView() = default;
    // Every product of the list.
    explicit ProductListView(QList<Product> all) : m_source(std::move(all)) {}
    ProductListView(QList<Product> source, QList<qsizetype> positions)
        : m_source(std::move(source)), m_positions(std::move(positions))
    {
    }

    qsizetype size() const { return m_positions ? m_positions->size() : m_source.size(); }
    bool isEmpty() const { return size() == 0; }
    const Product &at(qsizetype i) const { return m_positions ? m_source.at(m_positions->at(i)) : m_source.at(i); }
    // The list the view picks from, and the positions it picks (none: every product, in order).
    const QList<Product> &source() const { return m_source; }
    const std::optional<QList<qsizetype>> &positions() const { return m_positions; }
    // The position in source() of the view's i-th product.
    qsizetype sourcePosition(qsizetype i) const { return m_positions ? m_positions->at(i) : i; }
    // The products as a list of their own (copies them).
    QList<Product> toList() const
    {
        if (!m_positions)
            return m_source;
        QList<Product> products;
        products.reserve(m_positions->size());
        for (qsizetype i : *m_positions)
            products.append(m_source.at(i));
        return products;
    }

private:
    QList<Product> m_source;
    std::optional<QList<qsizetype>> m_positions;
};

} // namespace norvale
