// The audit trail's writer: the entry's id, its local copy and its queued create, and what each
// failure leaves behind.

#include "features/cash_drawer/cash_till.h"

#include "features/audit/application/audit_trail_service.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace norvale::test {
namespace {

// A local store that refuses the audit's box.
class LocalFailingAudit : public AuditTrailService {
public:
    using AuditTrailService::AuditTrailService;

protected:
    // Stands in for the hook that writes the local copy, so a test can fail that step alone while
    // the queued create still runs the real code.
    QCoro::Task<void> _saveLocalEntry(QString, QVariantMap) const override
    {
        throw std::runtime_error("the box can't be opened");
        // Never reached, but it makes this function a coroutine. The throw is then held in the
        // task and rethrown where the task is awaited, not at the call itself.
        co_return;
    }
};

// Gathers the audit's warnings while it lives.
class AuditWarnings {
public:
    AuditWarnings()
    {
        // The list is static and outlives each object, so lines from an earlier test are dropped
        // here.
        s_lines.clear();
        // Qt takes a plain function pointer, so the lambda can't capture anything and writes to a
        // static list instead. Messages that don't match are swallowed, not passed on to the
        // previous handler.
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (type == QtWarningMsg && context.category && QByteArray(context.category) == "norvale.audit.trail")
                s_lines.append(text);
        });
    }
    ~AuditWarnings() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

class AuditTrailServiceTest : public ::testing::Test {
protected:
    // Members are built in this order: the cloud needs the clock, and the till needs the cloud.
    FakeClock clock;
    SharedCloud cloud{clock};
    CashTill till{cloud, u"owner1"_s};

    // Offline from the start, as the tests read the queue after logging.
    void SetUp() override { till.machine.setOnline(false); }

    // The type parameter lets a test build a subclass with the same wiring, which works because
    // LocalFailingAudit inherits the constructors.
    template <typename Service = AuditTrailService>
    Service service()
    {
        return Service(till.machine.database, *till.machine.local, *till.machine.sync, nullptr,
                       RepositoryEnvironment{&till.machine.clock, &till.machine.connectivity});
    }

    void log(const AuditTrailService &audit, const QString &userId, const QString &entityId = u"po1"_s)
    {
        till.run(audit.logAction(AuditAction::voidAction, AuditEntityType::purchaseOrder, entityId,
                                 u"طلب شراء 1"_s, {{u"newStatus"_s, u"cancelled"_s}}, u"سبب"_s, u"owner1"_s, userId));
    }

    QStringList localKeys() { return till.machine.local->box(u"audit_entries"_s)->keys(); }
    // Filters by collection only, so an update or delete on audit_trail would count too; the first
    // test checks the operation itself.
    QList<SyncTransaction> auditCreates()
    {
        QList<SyncTransaction> found;
        for (const SyncTransaction &t : till.queued())
            if (t.collection == u"audit_trail"_s)
                found.append(t);
        return found;
    }
};

TEST_F(AuditTrailServiceTest, AnEntryIsStoredUnderTheShopAndQueuedAsOneCreate)
{
    const AuditTrailService audit = service();
    log(audit, u"u7"_s);
    const QList<SyncTransaction> queued = auditCreates();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].operation, SyncOperation::create);
    EXPECT_EQ(queued[0].shopId, u"owner1"_s);
    const QString id = queued[0].documentId.value_or(queued[0].id);
    // Matches the id only while the clock hasn't moved since the entry was logged.
    const QString millis = QString::number(till.machine.clock.now().toMillis());
    // With the clock at 1000 ms, an id such as 1000_u7_0a1b2c3d matches: time, user, then eight
    // lowercase hex digits.
    EXPECT_TRUE(QRegularExpression(u"^"_s + millis + u"_u7_[0-9a-f]{8}$"_s).match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(localKeys(), QStringList{u"owner1_"_s + id});

    const QVariantMap local = till.machine.local->box(u"audit_entries"_s)->get(u"owner1_"_s + id).toMap();
    EXPECT_EQ(local.value(u"id"_s).toString(), id);
    // Also true when the key is absent, since value() then gives an invalid QVariant.
    EXPECT_TRUE(local.value(u"userName"_s).isNull());
    // The local copy keeps the time as whole milliseconds, while the queued data carries it as ISO
    // text.
    EXPECT_EQ(local.value(u"timestamp"_s).toLongLong(), till.machine.clock.now().toMillis());
    const QVariantMap data = queued[0].data;
    // An exact count, so a field added to the queued data must be counted here.
    EXPECT_EQ(data.keys().size(), 8);
    EXPECT_EQ(data.value(u"details"_s).toMap().value(u"newStatus"_s).toString(), u"cancelled"_s);
    EXPECT_EQ(Timestamp::fromIso(data.value(u"timestamp"_s).toString()), till.machine.clock.now());
    EXPECT_FALSE(data.contains(u"id"_s));
    EXPECT_FALSE(data.contains(u"userName"_s));
}

TEST_F(AuditTrailServiceTest, TwoEntriesInTheSameMillisecondStayTwo)
{
    const AuditTrailService audit = service();
    log(audit, u"u7"_s, u"po1"_s);
    log(audit, u"u7"_s, u"po2"_s);
    const QList<SyncTransaction> queued = auditCreates();
    ASSERT_EQ(queued.size(), 2);
    // Time and user are the same for both, so only the random-looking suffix can keep the ids
    // apart.
    EXPECT_NE(queued[0].documentId, queued[1].documentId);
    EXPECT_EQ(localKeys().size(), 2);
}

TEST_F(AuditTrailServiceTest, AUserIdWithASlashGivesOneDocumentId)
{
    const AuditTrailService audit = service();
    log(audit, u"team/u7"_s);
    const QList<SyncTransaction> queued = auditCreates();
    ASSERT_EQ(queued.size(), 1);
    const QString id = queued[0].documentId.value_or(queued[0].id);
    // Firestore reads a slash as a path separator, so team/u7 becomes team_u7 in the id, while the
    // data keeps the user id as given.
    EXPECT_FALSE(id.contains(u'/')) << id.toStdString();
    EXPECT_TRUE(id.contains(u"_team_u7_"_s));
    EXPECT_EQ(queued[0].data.value(u"userId"_s).toString(), u"team/u7"_s);
}

TEST_F(AuditTrailServiceTest, AFailingLocalStoreThrowsNothingLogsAndStillQueues)
{
    const LocalFailingAudit audit = service<LocalFailingAudit>();
    AuditWarnings warnings;
    EXPECT_NO_THROW(log(audit, u"u7"_s));
    EXPECT_EQ(auditCreates().size(), 1);
    EXPECT_TRUE(localKeys().isEmpty());
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines()[0].contains(u"the box can't be opened"_s));
}

TEST_F(AuditTrailServiceTest, AFailingQueueLeavesTheLocalEntry)
{
    const AuditTrailService audit = service();
    // Closed after the service is built but before logging, so the queue step fails while the
    // audit_entries box stays usable.
    till.machine.local->store()->closeBox(u"sync_queue"_s);
    AuditWarnings warnings;
    EXPECT_NO_THROW(log(audit, u"u7"_s));
    EXPECT_EQ(localKeys().size(), 1);
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines()[0].contains(u"Audit Firestore queue failed"_s));
}

} // namespace
} // namespace norvale::test
