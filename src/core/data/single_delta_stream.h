#pragma once

#include "core/data/list_delta_stream.h"

#include <memory>
#include <optional>

namespace norvale {

// The first item of a list delta stream (none when the list is empty): the open cash session.
// The inner list stream is listened to from the start; when the last listener of this stream
// leaves, so does the inner one, and a listener that comes back brings it back.
template<typename Item>
class SingleDeltaStream final : public DeltaChannel<std::optional<Item>> {
    using Channel = DeltaChannel<std::optional<Item>>;

public:
    static inline const QString kBoxName = QStringLiteral("cash_drawer_sessions");

    // Fixed here: the box, a fill of one document into an empty box and no completeness test,
    // and "startedAt" as the time field.
    static std::shared_ptr<SingleDeltaStream> create(const DeltaStreamContext &context, DeltaStreamArgs<Item> args)
    {
        args.boxName = kBoxName;
        args.bootstrapLimit = 1;
        args.fillWholeQuery = false;
        args.timestampField = QStringLiteral("startedAt");
        std::shared_ptr<SingleDeltaStream> stream(new SingleDeltaStream(ListDeltaStream<Item>::create(context, std::move(args))));
        stream->subscribeInner();
        return stream;
    }

    ListDeltaStream<Item> &inner() const { return *m_inner; }

private:
    explicit SingleDeltaStream(std::shared_ptr<ListDeltaStream<Item>> inner) : Channel(false), m_inner(std::move(inner)) {}

    void subscribeInner()
    {
        m_innerSubscription = m_inner->listen(
            this,
            [this](const QList<Item> &items) {
                this->deliver(items.isEmpty() ? std::optional<Item>() : std::optional<Item>(items.first()));
            },
            [this](std::exception_ptr error) { this->deliverError(error); });
    }

    void onFirstListener() override
    {
        if (!m_innerSubscription.isActive())
            subscribeInner();
    }
    void onLastListenerLeft() override { m_innerSubscription.cancel(); }
    void onClose() override
    {
        m_innerSubscription.cancel();
        m_inner->close();
    }

    std::shared_ptr<ListDeltaStream<Item>> m_inner;
    DeltaSubscription m_innerSubscription;
};

} // namespace norvale
