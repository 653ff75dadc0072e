/*
 * Runs the real ledger controller against a test cloud and a report cache kept in a temporary
 * folder, all on one fake clock. A test fills the cloud, calls generate() or ledger() for a
 * period, and picks lines out of the result with postingsOf() and accountOf(). generate() leaves
 * errors in the state for the test to inspect, while ledger() expects success and returns a copy.
 */
#pragma once

// A general ledger controller over the embedded cloud of one shop and a real local store's
// report cache, and the lookups every ledger test makes.

#include "features/reports/application/general_ledger_controller.h"
#include "features/reports/data/report_cache_service.h"
#include "features/reports/ledger_test_cloud.h"

#include "core/services/local_storage_service.h"
#include "core/storage/secure_key_store.h"
#include "support/drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace norvale::test {

struct LedgerHarness {
    // The clock, and a database if one is passed, must outlive the harness. Without a database the
    // controller reads the harness's own cloud.
    explicit LedgerHarness(FakeClock &c, CloudDatabase *database = nullptr) : clock(c), cloud(c)
    {
        local = std::make_unique<LocalStorageService>(
            LocalStorageService::Options{storeDir.filePath(u"hive"_s), std::make_shared<MemoryKeyStore>(), &clock});
        // The store has to be initialized before the cache is built on it.
        norvale::waitFor(local->initialize());
        cache = std::make_shared<ReportCacheService>(*local, clock);
        controller = makeController(database ? *database : cloud.db);
    }

    std::unique_ptr<GeneralLedgerController> makeController(CloudDatabase &database)
    {
        GeneralLedgerController::Services s;
        // The empty deleter makes this a borrowed pointer: the controller must not delete a
        // database it does not own.
        s.database = std::shared_ptr<CloudDatabase>(&database, [](CloudDatabase *) {});
        s.cache = cache;
        s.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
        // Read at each call, so a test can change or clear `currentRate` after the controller is
        // built.
        s.currentRate = [this] { return currentRate; };
        return std::make_unique<GeneralLedgerController>(std::move(s));
    }

    const GeneralLedgerState &generate(Timestamp start, Timestamp end, const QString &shop = LedgerCloud::kShop)
    {
        drive(controller->generateLedger(shop, start, end), clock);
        return controller->state();
    }
    GeneralLedger ledger(Timestamp start, Timestamp end)
    {
        const GeneralLedgerState &s = generate(start, end);
        EXPECT_FALSE(s.error) << s.error.value_or(QString()).toStdString();
        EXPECT_TRUE(s.ledger);
        // A missing ledger has already failed the test above; the empty one lets it run on without
        // a crash.
        return s.ledger.value_or(GeneralLedger{});
    }

    // Members are destroyed from the bottom up: controller, cache, store, then the folder holding
    // its files.
    FakeClock &clock;
    LedgerCloud cloud;
    TempDir storeDir;
    std::unique_ptr<LocalStorageService> local;
    std::shared_ptr<ReportCacheService> cache;
    std::optional<double> currentRate = 1300;
    std::unique_ptr<GeneralLedgerController> controller;
};

// One posted line: the account it sits in and its amounts.
struct Posting {
    QString account;
    QString id;
    double debit = 0;
    double credit = 0;
    friend bool operator==(const Posting &, const Posting &) = default;
};

inline void PrintTo(const Posting &p, std::ostream *os)
{
    *os << p.account.toStdString() << " " << p.id.toStdString() << " Dr " << p.debit << " Cr " << p.credit;
}

// The lines of one source document, in account order and then by id.
inline QList<Posting> postingsOf(const GeneralLedger &ledger, const QString &sourceId)
{
    QList<Posting> out;
    for (const LedgerAccount &a : ledger.accounts) {
        for (const LedgerEntry &e : a.entries) {
            if (e.sourceId == sourceId)
                out.append(Posting{a.accountCode, e.id, e.debit, e.credit});
        }
    }
    // Sorted so that expected lists do not depend on the order within the ledger.
    std::sort(out.begin(), out.end(), [](const Posting &x, const Posting &y) {
        return std::tie(x.account, x.id) < std::tie(y.account, y.id);
    });
    return out;
}

// Points into the given ledger, so keep that ledger in a variable; null if no account has the
// code.
inline const LedgerAccount *accountOf(const GeneralLedger &ledger, const QString &code)
{
    for (const LedgerAccount &a : ledger.accounts) {
        if (a.accountCode == code)
            return &a;
    }
    return nullptr;
}

} // namespace norvale::test
