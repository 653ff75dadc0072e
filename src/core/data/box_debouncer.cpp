#include "core/data/box_debouncer.h"

#include "core/services/local_storage_service.h"

namespace norvale {

BoxDebouncer::BoxDebouncer(LocalStorageService &localStorage, QString boxName, Clock &clock,
                           std::chrono::milliseconds delay, std::function<void()> onSettled, QObject *parent)
    : QObject(parent), m_localStorage(localStorage), m_boxName(std::move(boxName)), m_clock(clock), m_delay(delay),
      m_onSettled(std::move(onSettled))
{
}

BoxDebouncer::~BoxDebouncer()
{
    stop();
}

void BoxDebouncer::start()
{
    if (m_watch)
        return;
    m_watch = m_localStorage.watchBox(m_boxName);
    connect(m_watch.get(), &BoxWatch::changed, this, &BoxDebouncer::onChanged);
}

void BoxDebouncer::stop()
{
    m_timer.cancel();
    m_watch.reset();
}

void BoxDebouncer::onChanged()
{
    m_timer.cancel();
    m_timer = m_clock.callAfter(m_delay, this, [this] {
        if (m_onSettled)
            m_onSettled();
    });
}

} // namespace norvale
