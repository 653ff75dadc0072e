#pragma once

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "core/cloud/cloud_error_codes.h"
#include "support/forwarding_database.h"

#include <functional>
#include <memory>

namespace norvale::test {

// Wraps a database and makes chosen commits fail: refused before they reach it, or lost after
// they were applied (the caller sees an error, the cloud holds the write), as a network that
// drops the answer would.
class FlakyDatabase final : public ForwardingDatabase {
public:
    enum class Fault {
        None,
        RefuseBefore,     // unavailable, nothing written
        LoseAnswerAfter,  // written, then unavailable
        Refuse,           // a refusal that counts as a failed attempt, nothing written
        Hang,             // no answer for half an hour on `clock`, then the commit goes on
    };

    explicit FlakyDatabase(CloudDatabase &inner) : ForwardingDatabase(inner) {}
    ~FlakyDatabase() override { *m_alive = false; }

    // Decides the fault of each commit, in order.
    std::function<Fault()> nextFault = [] { return Fault::None; };
    int commits = 0;
    int faults = 0;
    Clock *clock = nullptr;  // for Hang
    // Calls handed to the inner database that have not answered yet (a hung call counts only
    // once it goes on).
    int onTheWire() const { return *m_onTheWire; }

    using ForwardingDatabase::get;
    QCoro::Task<DocumentSnapshot> get(CloudPath path) override
    {
        const OnTheWire counted(m_onTheWire);
        co_return co_await ForwardingDatabase::get(path);
    }
    QCoro::Task<QuerySnapshot> get(CloudQuery query) override
    {
        const OnTheWire counted(m_onTheWire);
        co_return co_await ForwardingDatabase::get(std::move(query));
    }

    // The process that made the hung calls ends: they never reach the cloud, as a real exit
    // drops its open connections.
    void cancelHung()
    {
        *m_alive = false;
        m_alive = std::make_shared<bool>(true);
    }

private:
    // Shares the count: a call cut off by a restart may answer after this wrapper is gone.
    struct OnTheWire {
        explicit OnTheWire(std::shared_ptr<int> count) : m_count(std::move(count)) { ++*m_count; }
        ~OnTheWire() { --*m_count; }
        OnTheWire(const OnTheWire &) = delete;
        OnTheWire &operator=(const OnTheWire &) = delete;
        std::shared_ptr<int> m_count;
    };

    std::shared_ptr<int> m_onTheWire = std::make_shared<int>(0);
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

protected:
    QCoro::Task<void> commitWrites(QList<CloudWrite> writes) override
    {
        ++commits;
        const Fault fault = nextFault();
        if (fault == Fault::RefuseBefore) {
            ++faults;
            throw CloudError(cloud_codes::unavailable, QStringLiteral("injected: refused before the write"));
        }
        if (fault == Fault::Refuse) {
            ++faults;
            throw CloudError(cloud_codes::failedPrecondition, QStringLiteral("injected: refused"));
        }
        if (fault == Fault::Hang && clock) {
            ++faults;
            const std::shared_ptr<bool> alive = m_alive;
            co_await clock->sleep(std::chrono::minutes(30));
            if (!*alive)
                throw CloudError(cloud_codes::cancelled, QStringLiteral("the client went away"));
        }
        {
            const OnTheWire counted(m_onTheWire);
            co_await forward(std::move(writes));
        }
        if (fault == Fault::LoseAnswerAfter) {
            ++faults;
            throw CloudError(cloud_codes::unavailable, QStringLiteral("injected: the answer was lost after the write"));
        }
    }

};

} // namespace norvale::test
