#pragma once

#include <functional>

#include <QString>

class QObject;
class QWidget;

namespace norvale {

class CurrentShopSource;

// Starts a report screen's first load once the event loop turns, after the screen's first frame;
// a shop that arrives later starts it then, unless a load has already begun (`loadedOnce`).
void startFirstLoad(QWidget *screen, CurrentShopSource *shop, std::function<bool()> loadedOnce,
                    std::function<void()> load);

// Builds a report screen's page for the current shop: now when the shop is known, else when it
// arrives; never again once `built` says the page is there.
void buildOnceShopKnown(QObject *screen, CurrentShopSource *shop, std::function<bool()> built,
                        std::function<void(const QString &shopId)> build);

} // namespace norvale
