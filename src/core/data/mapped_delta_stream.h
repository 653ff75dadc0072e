#pragma once

#include "core/data/delta_stream.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace norvale {

// A delta stream whose every value is another stream's value passed through a function: the
// source is listened to while this stream has listeners, and its errors are passed on as they are.
// The source lives as long as this stream.
template<typename Source, typename Out>
class MappedDeltaStream final : public DeltaChannel<Out> {
    using In = typename std::decay_t<decltype(std::declval<Source &>().latest())>::value_type;

public:
    using Map = std::function<Out(const In &)>;

    static std::shared_ptr<MappedDeltaStream> create(std::shared_ptr<Source> source, Map map)
    {
        return std::shared_ptr<MappedDeltaStream>(new MappedDeltaStream(std::move(source), std::move(map)));
    }

private:
    MappedDeltaStream(std::shared_ptr<Source> source, Map map)
        : DeltaChannel<Out>(false), m_source(std::move(source)), m_map(std::move(map))
    {
    }

    void onFirstListener() override
    {
        m_subscription = m_source->listen(
            this, [this](const In &value) { this->deliver(m_map(value)); },
            [this](std::exception_ptr error) { this->deliverError(error); });
    }
    void onLastListenerLeft() override { m_subscription.cancel(); }
    void onClose() override { m_subscription.cancel(); }

    std::shared_ptr<Source> m_source;
    Map m_map;
    DeltaSubscription m_subscription;
};

} // namespace norvale
