/*
 * Two helpers that tie a screen's start to the current shop's signal. Both connect with the screen
 * as context, so Qt drops the callbacks when the screen is destroyed.
 */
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
    // Queued, so it runs after the caller returns. The lambda above copied `load`; moving it is
    // only possible here, after that copy.
    QMetaObject::invokeMethod(screen, [load = std::move(load)] { load(); }, Qt::QueuedConnection);
}

void buildOnceShopKnown(QObject *screen, CurrentShopSource *shop, std::function<bool()> built,
                        std::function<void(const QString &shopId)> build)
{
    if (!shop)
        return;
    const auto tryBuild = [shop, built = std::move(built), build = std::move(build)] {
        // Checked at each signal, so a later change of shop builds no second page.
        if (built())
            return;
        if (const std::optional<ShopAccess> current = shop->shopState().shop)
            build(current->id);
    };
    QObject::connect(shop, &CurrentShopSource::shopStateChanged, screen, tryBuild);
    tryBuild();
}

} // namespace norvale
