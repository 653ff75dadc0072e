#include "core/services/box_watch.h"

namespace norvale {

BoxWatch::BoxWatch(QString boxName, QObject *parent) : QObject(parent), m_boxName(std::move(boxName)) {}

BoxWatch::~BoxWatch()
{
    QObject::disconnect(m_connection);
}

void BoxWatch::attach(std::shared_ptr<Box> box)
{
    m_box = std::move(box);
    m_connection = connect(m_box.get(), &Box::changed, this, [this](const BoxEvent &event) {
        Q_EMIT entryChanged(event.key);
        Q_EMIT changed();
    });
}

void BoxWatch::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    QObject::disconnect(m_connection);
    // Queued, so a listener that connects right after watchBox returns still hears it.
    QMetaObject::invokeMethod(this, [this]() { Q_EMIT finished(); }, Qt::QueuedConnection);
}

} // namespace norvale
