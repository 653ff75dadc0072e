/*
 * Documents go in through put, a run is driven to its end with the fake clock by generate or
 * balance, and single rows are looked up with rowOf. Controllers from makeController share one
 * cache, so a new one can show what an earlier one stored.
 */
#pragma once

// A trial balance controller over the embedded cloud of one shop and a real local store's report
// cache, and the lookups every trial balance test makes.

#include "features/reports/application/trial_balance_controller.h"
#include "features/reports/data/report_cache_service.h"
#include "features/reports/ledger_test_cloud.h"

#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "support/drive.h"

#include <gtest/gtest.h>

namespace norvale::test {

struct TrialBalanceHarness {
    explicit TrialBalanceHarness(FakeClock &c) : clock(c), cloud(c)
    {
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{storeDir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        norvale::waitFor(local->initialize());
        cache = std::make_shared<ReportCacheService>(*local, clock);
        controller = makeController(cloud.db);
    }

    // The deleters do nothing because the database and the clock belong to the caller, so both
    // must outlive the controller.
    std::unique_ptr<TrialBalanceController> makeController(CloudDatabase &database)
    {
        TrialBalanceController::Services s;
        s.database = std::shared_ptr<CloudDatabase>(&database, [](CloudDatabase *) {});
        s.cache = cache;
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        s.currentRate = [] { return std::optional<double>(1300); };
        return std::make_unique<TrialBalanceController>(std::move(s));
    }

    // The returned reference belongs to the current controller: do not use it after that
    // controller is replaced.
    const TrialBalanceState &generate(Timestamp asOf, const QString &shop = LedgerCloud::kShop)
    {
        drive(controller->generateTrialBalance(asOf, shop), clock);
        return controller->state();
    }
    TrialBalance balance(Timestamp asOf)
    {
        const TrialBalanceState &s = generate(asOf);
        // EXPECT is used because ASSERT cannot appear in a function that returns a value. A failed
        // run therefore goes on with an empty balance.
        EXPECT_FALSE(s.error) << s.error.value_or(QString()).toStdString();
        EXPECT_TRUE(s.trialBalance);
        return s.trialBalance.value_or(TrialBalance{});
    }
    void put(const QString &path, const QVariantMap &data)
    {
        norvale::waitFor(cloud.db.set(CloudPath::parse(QString(u"shops/"_s + LedgerCloud::kShop + u"/"_s + path)), data));
    }

    // Members are destroyed in reverse order, so the controller goes before the cache and store it
    // uses, and the directory outlasts the store inside it.
    FakeClock &clock;
    LedgerCloud cloud;
    TempDir storeDir;
    std::unique_ptr<LocalStorageService> local;
    std::shared_ptr<ReportCacheService> cache;
    std::unique_ptr<TrialBalanceController> controller;
};

// A row's two columns; none when the account is not listed.
struct Row {
    double debit = 0;
    double credit = 0;
    friend bool operator==(const Row &, const Row &) = default;
};

// No match gives nullopt, which is not the same as a listed account with 0 in both columns.
inline std::optional<Row> rowOf(const TrialBalance &tb, const QString &code)
{
    for (const TrialBalanceEntry &e : tb.entries) {
        if (e.accountCode == code)
            return Row{e.debitBalance, e.creditBalance};
    }
    return std::nullopt;
}

} // namespace norvale::test
