#pragma once

// The product stream's own first emission of a shop's whole catalogue, with its box read again
// from disk as at the first opening after a start: the floor of any screen that opens over it.

#include "bench_figures.h"

#include "core/services/local_storage_service.h"
#include "features/products/data/product_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

namespace norvale::bench {

// `rounds` first emissions of `count` products, each in milliseconds a run of `figure`.
inline void catalogueFirstEmissions(Figure &figure, LocalStorageService &local, ProductRepository &products,
                                    const QString &shopId, qsizetype count, int rounds = kRuns)
{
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
        figure.add(timer.nsecsElapsed() / 1e6);
        s.cancel();
        stream.reset();
        QCoreApplication::processEvents();
    }
}

} // namespace norvale::bench
