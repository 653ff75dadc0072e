#pragma once

#include "core/data/delta_stream.h"

#include <memory>
#include <utility>

namespace norvale {

// A stream that yields one value and nothing after it: what a watch answers when there is nothing
// to follow (nobody signed in). Single-listener: its listener gets the value when it arrives.
template<typename Value>
class ConstantDeltaStream final : public DeltaChannel<Value> {
public:
    static std::shared_ptr<ConstantDeltaStream> create(Value value)
    {
        return std::shared_ptr<ConstantDeltaStream>(new ConstantDeltaStream(std::move(value)));
    }

private:
    explicit ConstantDeltaStream(Value value) : DeltaChannel<Value>(true) { this->deliver(value); }
};

} // namespace norvale
