/*
 * Checks the text and toast kind that the sync screen's message builder gives for a finished or
 * refused pass, using a table of hand-made reports and no screen or engine.
 */
#include "features/sync/presentation/sync_pass_message.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace norvale;

TEST(SyncPassMessageTest, SaysWhatThePassDid)
{
    using S = SyncPassReport::Status;
    // The counts are positional: applied, failed, parked, dead-lettered, remaining.
    auto report = [](S status, int applied, int failed, int parked, int dead, int remaining) {
        SyncPassReport r;
        r.status = status;
        r.applied = applied;
        r.failed = failed;
        r.parked = parked;
        r.deadLettered = dead;
        r.remaining = remaining;
        return r;
    };
    // A pass that did not run ignores the counts, so its 3 remaining records go unmentioned.
    // Failed, parked and dead-lettered records are added into one number, so 1 + 1 + 1 reads as 3
    // failed, and any of them makes the toast an error even when 4 were sent.
    const struct {
        SyncPassReport report;
        QString text;
        ToastKind kind;
    } cases[] = {
        {report(S::SignedOut, 0, 0, 0, 0, 3), u"⚠️ ما صارت مزامنة — سجّل دخولك أولاً"_s, ToastKind::error},
        {report(S::Offline, 0, 0, 0, 0, 3), u"⚠️ ما صارت مزامنة — ما في اتصال بالإنترنت"_s, ToastKind::error},
        {report(S::AlreadyRunning, 0, 0, 0, 0, 3), u"⏳ المزامنة شغّالة هسه — انتظر شوية"_s, ToastKind::info},
        {report(S::Completed, 0, 0, 0, 0, 0), u"✅ ما في شي للمزامنة"_s, ToastKind::info},
        // Records held back (open batch, behind a dead letter) are not a finished sync.
        {report(S::Completed, 0, 0, 0, 0, 2), u"⏳ ما انرسل شي — 2 معاملة بالانتظار"_s, ToastKind::info},
        {report(S::Completed, 4, 0, 0, 0, 0), u"✅ انشتغلت المزامنة — انرسلت 4"_s, ToastKind::success},
        {report(S::Completed, 4, 1, 1, 1, 2), u"⚠️ انرسلت 4 وفشلت 3"_s, ToastKind::error},
        {report(S::Completed, 0, 0, 0, 1, 0), u"⚠️ انرسلت 0 وفشلت 1"_s, ToastKind::error},
    };
    for (const auto &c : cases) {
        const SyncPassMessage m = SyncPassMessage::fromReport(c.report);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.kind, c.kind) << c.text.toStdString();
    }
}
