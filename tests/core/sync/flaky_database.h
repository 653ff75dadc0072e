#pragma once

#include "core/base/app_error.h"
#include "core/cloud/cloud_error_codes.h"
#include "support/forwarding_database.h"

#include <functional>

namespace norvale::test {

// Wraps a database and makes chosen commits fail: refused before they reach it, or lost after
// they were applied (the caller sees an error, the cloud holds the write), as a network that
// drops the answer would.
class FlakyDatabase final : public ForwardingDatabase {
public:
    enum class Fault { None, RefuseBefore, LoseAnswerAfter };

    explicit FlakyDatabase(CloudDatabase &inner) : ForwardingDatabase(inner) {}

    // Decides the fault of each commit, in order.
    std::function<Fault()> nextFault = [] { return Fault::None; };
    int commits = 0;
    int faults = 0;

protected:
    QCoro::Task<void> commitWrites(QList<CloudWrite> writes) override
    {
        ++commits;
        const Fault fault = nextFault();
        if (fault == Fault::RefuseBefore) {
            ++faults;
            throw CloudError(cloud_codes::unavailable, QStringLiteral("injected: refused before the write"));
        }
        co_await forward(std::move(writes));
        if (fault == Fault::LoseAnswerAfter) {
            ++faults;
            throw CloudError(cloud_codes::unavailable, QStringLiteral("injected: the answer was lost after the write"));
        }
    }

};

} // namespace norvale::test
