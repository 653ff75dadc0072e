#pragma once

#include "features/products/domain/product.h"

#include <QList>
#include <QString>

namespace norvale {

// A product list that arrives asynchronously: loading, failed with a message, or the list.
struct ProductListState {
    enum class Status { Loading, Data, Error };
    Status status = Status::Loading;
    QList<Product> products;
    QString error;

    static ProductListState loading() { return {}; }
    static ProductListState data(QList<Product> products) { return {Status::Data, std::move(products), {}}; }
    static ProductListState failed(QString message) { return {Status::Error, {}, std::move(message)}; }

    bool hasData() const { return status == Status::Data; }
    // The list, or an empty one while loading or after a failure.
    QList<Product> listOrEmpty() const { return hasData() ? products : QList<Product>(); }
};

} // namespace norvale
