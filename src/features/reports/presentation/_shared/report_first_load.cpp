#include "features/reports/presentation/_shared/report_first_load.h"

#include "shared/features/access_sources.h"

#include <QMetaObject>
#include <QWidget>

#include <utility>

namespace norvale {

void startFirstLoad(QWidget *screen, CurrentShopSource *shop, std::function<bool()> loadedOnce,
                    std::function<void()> load)
{
    if (shop)
        QObject::connect(shop, &CurrentShopSource::shopStateChanged, screen, [loadedOnce = std::move(loadedOnce), load] {
            if (!loadedOnce())
                load();
        });
    QMetaObject::invokeMethod(screen, [load = std::move(load)] { load(); }, Qt::QueuedConnection);
}

} // namespace norvale
