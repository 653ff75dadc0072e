#pragma once

#include <functional>

class QWidget;

namespace norvale {

class CurrentShopSource;

// Starts a report screen's first load once the event loop turns, after the screen's first frame;
// a shop that arrives later starts it then, unless a load has already begun (`loadedOnce`).
void startFirstLoad(QWidget *screen, CurrentShopSource *shop, std::function<bool()> loadedOnce,
                    std::function<void()> load);

} // namespace norvale
