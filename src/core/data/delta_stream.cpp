/*
 * Registers a stream's listeners under numeric ids and ties each one's lifetime to a subscription
 * handle and, optionally, a context object. Cancelling or destroying the handle, or destroying the
 * context, leads to removeListener, which drops the handlers and signals when an open stream loses
 * its last listener.
 */
#include "core/data/delta_stream.h"

using namespace Qt::StringLiterals;

namespace norvale {

DeltaSubscription::DeltaSubscription(DeltaStreamBase *stream, quint64 id) : m_stream(stream), m_id(id) {}

DeltaSubscription::DeltaSubscription(DeltaSubscription &&other) noexcept
    : m_stream(std::exchange(other.m_stream, nullptr)), m_id(std::exchange(other.m_id, 0))
{
}

DeltaSubscription &DeltaSubscription::operator=(DeltaSubscription &&other) noexcept
{
    if (this != &other) {
        // The listener held so far must leave first, or overwriting its id would keep it
        // registered.
        cancel();
        m_stream = std::exchange(other.m_stream, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

DeltaSubscription::~DeltaSubscription()
{
    cancel();
}

void DeltaSubscription::cancel()
{
    if (m_stream && m_id != 0)
        m_stream->removeListener(m_id);
    m_stream = nullptr;
    m_id = 0;
}

bool DeltaSubscription::isActive() const
{
    return m_stream && m_id != 0 && m_stream->hasListener(m_id);
}

DeltaStreamBase::DeltaStreamBase(bool singleListener, QObject *parent) : QObject(parent), m_singleListener(singleListener) {}

DeltaStreamBase::~DeltaStreamBase()
{
    for (auto &[id, listener] : m_listeners)
        QObject::disconnect(listener.contextGone);
}

void DeltaStreamBase::close()
{
    if (m_closed)
        return;
    // Set before onClose, so a nested close returns at once.
    m_closed = true;
    onClose();
}

quint64 DeltaStreamBase::addListener(QObject *context, bool &first)
{
    // The flag outlives the listener: a second one is refused even after the first left.
    if (m_singleListener && m_everListened)
        throw AppError(u"this stream takes a single listener, and it already had one"_s);
    const quint64 id = m_nextId++;
    Listener listener;
    if (context) {
        listener.contextGone = connect(context, &QObject::destroyed, this, [this, id] { removeListener(id); });
    }
    // Taken before the insert; true again once all earlier listeners have left.
    first = m_listeners.empty();
    m_listeners.emplace(id, std::move(listener));
    m_everListened = true;
    return id;
}

QList<quint64> DeltaStreamBase::listenerIds() const
{
    QList<quint64> ids;
    ids.reserve(static_cast<qsizetype>(m_listeners.size()));
    for (const auto &entry : m_listeners)
        ids.append(entry.first);
    return ids;
}

void DeltaStreamBase::removeListener(quint64 id)
{
    auto it = m_listeners.find(id);
    if (it == m_listeners.end())
        return;
    QObject::disconnect(it->second.contextGone);
    // Erased before the hooks run, so removing the same id again from them does nothing.
    m_listeners.erase(it);
    dropHandlers(id);
    if (m_listeners.empty() && !m_closed)
        onLastListenerLeft();
}

} // namespace norvale
