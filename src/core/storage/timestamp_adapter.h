#pragma once

#include "core/storage/box_value_codec.h"

namespace norvale {

// Keeps the cloud's timestamp in boxes as two integers, seconds before nanoseconds.
class TimestampAdapter final : public BoxValueAdapter {
public:
    static constexpr int kTypeId = 200;

    int typeId() const override { return kTypeId; }
    int metaTypeId() const override;
    QCborArray write(const QVariant &value) const override;
    QVariant read(const QCborArray &fields) const override;
};

} // namespace norvale
