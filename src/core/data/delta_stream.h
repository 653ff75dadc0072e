#pragma once

#include "core/base/app_error.h"
#include "core/data/list_changes.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <map>
#include <optional>

namespace norvale {

class DeltaStreamBase;

// One listener's hold on a delta stream. The listener leaves when the subscription is cancelled
// or destroyed, or when the context object given to listen() is destroyed.
class DeltaSubscription {
public:
    DeltaSubscription() = default;
    DeltaSubscription(DeltaStreamBase *stream, quint64 id);
    DeltaSubscription(DeltaSubscription &&other) noexcept;
    DeltaSubscription &operator=(DeltaSubscription &&other) noexcept;
    DeltaSubscription(const DeltaSubscription &) = delete;
    DeltaSubscription &operator=(const DeltaSubscription &) = delete;
    ~DeltaSubscription();

    void cancel();
    bool isActive() const;

private:
    QPointer<DeltaStreamBase> m_stream;
    quint64 m_id = 0;
};

// What every delta stream shares: its listeners and the moments a first listener arrives and the
// last one leaves. `emitted` follows every delivery, for code that prefers a plain Qt signal; the
// typed stream's latest() then holds what was delivered.
class DeltaStreamBase : public QObject {
    Q_OBJECT
public:
    ~DeltaStreamBase() override;

    int listenerCount() const { return static_cast<int>(m_listeners.size()); }
    bool isSingleListener() const { return m_singleListener; }
    // A closed stream delivers nothing more and has let go of its box watch and cloud listeners.
    bool isClosed() const { return m_closed; }
    void close();

Q_SIGNALS:
    void emitted();
    void errorOccurred(const QString &message);

protected:
    explicit DeltaStreamBase(bool singleListener, QObject *parent = nullptr);

    // Registers a listener: throws AppError when a single-listener stream already had one.
    // `first` tells whether the stream had no listener before; the caller then runs
    // onFirstListener once the listener's handlers are in place.
    quint64 addListener(QObject *context, bool &first);
    QList<quint64> listenerIds() const;
    bool hasListener(quint64 id) const { return m_listeners.count(id) > 0; }

    virtual void onFirstListener() {}
    virtual void onLastListenerLeft() {}
    virtual void onClose() {}
    virtual void dropHandlers(quint64 id) = 0;

private:
    friend class DeltaSubscription;
    void removeListener(quint64 id);

    struct Listener {
        QMetaObject::Connection contextGone;
    };
    std::map<quint64, Listener> m_listeners;
    quint64 m_nextId = 1;
    bool m_singleListener;
    bool m_everListened = false;
    bool m_closed = false;
};

// A stream of values of one type. A broadcast channel hands each value to the listeners present
// at that moment; a single-listener channel keeps what comes before its listener and hands it
// over when the listener arrives.
//
// `Base` is DeltaStreamBase or a class derived from it that holds a stream's untyped machinery.
template<typename Value, typename Base = DeltaStreamBase>
class DeltaChannel : public Base {
public:
    using ValueHandler = std::function<void(const Value &)>;
    using ChangesHandler = std::function<void(const Value &, const ListChanges &)>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    // Handlers run on the event loop's thread; `context` ends the subscription when destroyed.
    [[nodiscard]] DeltaSubscription listen(QObject *context, ValueHandler onValue, ErrorHandler onError = {})
    {
        return subscribe(context, Handlers{std::move(onValue), {}, std::move(onError)});
    }

    // As listen(), and each value comes with what changed against the value this listener was
    // handed before: its first value, and every value of a stream that can't tell, is whole.
    [[nodiscard]] DeltaSubscription listenChanges(QObject *context, ChangesHandler onValue, ErrorHandler onError = {})
    {
        return subscribe(context, Handlers{{}, std::move(onValue), std::move(onError)});
    }

    // The value most recently delivered.
    const std::optional<Value> &latest() const { return m_latest; }

protected:
    template<typename... Args>
    explicit DeltaChannel(Args &&...args) : Base(std::forward<Args>(args)...), m_buffering(this->isSingleListener()) {}

    void deliver(const Value &value) { deliver(value, ListChanges::wholeList()); }

    // `changes` tells what `value` changed against the value delivered last.
    void deliver(const Value &value, const ListChanges &changes)
    {
        if (this->isClosed())
            return;
        if (m_buffering && this->listenerCount() == 0) {
            m_buffer.append(Event{value, changes, nullptr});
            return;
        }
        m_latest = value;
        const quint64 previous = m_delivered++;
        QPointer<DeltaStreamBase> self(static_cast<DeltaStreamBase *>(this));
        const ListChanges whole = ListChanges::wholeList();
        for (quint64 id : this->listenerIds()) {
            auto it = m_handlers.find(id);
            if (it == m_handlers.end())
                continue;
            // Only a listener that was handed the previous value can apply what changed since.
            const bool sawPrevious = it->second.lastDelivery == previous;
            it->second.lastDelivery = m_delivered;
            if (it->second.onChanges) {
                ChangesHandler handler = it->second.onChanges;  // a handler may cancel itself
                handler(value, sawPrevious ? changes : whole);
            } else if (it->second.onValue) {
                ValueHandler handler = it->second.onValue;
                handler(value);
            } else {
                continue;
            }
            if (!self || this->isClosed())
                return;
        }
        Q_EMIT this->emitted();
    }

    void deliverError(std::exception_ptr error)
    {
        if (this->isClosed())
            return;
        if (m_buffering && this->listenerCount() == 0) {
            m_buffer.append(Event{std::nullopt, {}, error});
            return;
        }
        QPointer<DeltaStreamBase> self(static_cast<DeltaStreamBase *>(this));
        for (quint64 id : this->listenerIds()) {
            auto it = m_handlers.find(id);
            if (it == m_handlers.end() || !it->second.onError)
                continue;
            ErrorHandler handler = it->second.onError;
            handler(error);
            if (!self || this->isClosed())
                return;
        }
        Q_EMIT this->errorOccurred(describe(error));
    }

    void dropHandlers(quint64 id) override { m_handlers.erase(id); }

private:
    // A listener's handlers, and the number of the last value it was handed (none yet: never).
    struct Handlers {
        ValueHandler onValue;
        ChangesHandler onChanges;
        ErrorHandler onError;
        quint64 lastDelivery = ~quint64(0);
    };
    struct Event {
        std::optional<Value> value;
        ListChanges changes;
        std::exception_ptr error;
    };

    DeltaSubscription subscribe(QObject *context, Handlers handlers)
    {
        bool first = false;
        const quint64 id = this->addListener(context, first);
        m_handlers[id] = std::move(handlers);
        DeltaSubscription subscription(this, id);
        // Buffered events of a single-listener stream first, then what a first listener starts.
        QPointer<DeltaStreamBase> self(static_cast<DeltaStreamBase *>(this));
        flushBuffer();
        if (self && first && this->hasListener(id) && !this->isClosed())
            this->onFirstListener();
        return subscription;
    }

    static QString describe(std::exception_ptr error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("unknown error");
        }
    }

    void flushBuffer()
    {
        if (!m_buffering || m_buffer.isEmpty())
            return;
        const QList<Event> pending = std::exchange(m_buffer, {});
        QPointer<DeltaStreamBase> self(static_cast<DeltaStreamBase *>(this));
        for (const Event &event : pending) {
            if (event.value)
                deliver(*event.value, event.changes);
            else
                deliverError(event.error);
            if (!self)
                return;
        }
    }

    std::map<quint64, Handlers> m_handlers;
    std::optional<Value> m_latest;
    quint64 m_delivered = 0;
    bool m_buffering;
    QList<Event> m_buffer;
};

} // namespace norvale
