#pragma once

// The product stream's own first emission of a shop's whole catalogue, with its box read again
// from disk as at the first opening after a start: the floor of any screen that opens over it.

#include "core/services/local_storage_service.h"
#include "features/products/data/product_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

namespace norvale::bench {

// The mean of `rounds` first emissions of `count` products, in milliseconds.
inline double catalogueFirstEmissionMs(LocalStorageService &local, ProductRepository &products, const QString &shopId,
                                       qsizetype count, int rounds = 3)
{
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        local.store()->closeBox(QStringLiteral("products"));
        QElapsedTimer timer;
        timer.start();
        auto stream = products.getProductsStream(shopId);
        bool got = false;
        QObject view;
        DeltaSubscription s = stream->listen(&view, [&](const QList<Product> &list) { got = list.size() == count; });
        while (!got)
            QCoreApplication::processEvents();
        total += timer.nsecsElapsed() / 1e6;
        s.cancel();
        stream.reset();
        QCoreApplication::processEvents();
    }
    return total / rounds;
}

} // namespace norvale::bench
