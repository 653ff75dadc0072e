/*
 * Maps a sync report to one toast text and kind: the three statuses other than Completed return at
 * once, and a completed pass is judged by its counters.
 */
#include "features/sync/presentation/sync_pass_message.h"

using namespace Qt::StringLiterals;

namespace norvale {

SyncPassMessage SyncPassMessage::fromReport(const SyncPassReport &report)
{
    switch (report.status) {
    case SyncPassReport::Status::SignedOut:
        return {u"⚠️ ما صارت مزامنة — سجّل دخولك أولاً"_s, ToastKind::error};
    case SyncPassReport::Status::Offline:
        return {u"⚠️ ما صارت مزامنة — ما في اتصال بالإنترنت"_s, ToastKind::error};
    case SyncPassReport::Status::AlreadyRunning:
        return {u"⏳ المزامنة شغّالة هسه — انتظر شوية"_s, ToastKind::info};
    case SyncPassReport::Status::Completed:
        break;
    }
    // Parked and dead-lettered records failed too, from the owner's point of view.
    const int failed = report.failed + report.parked + report.deadLettered;
    // The remaining count matters only when nothing was applied and nothing failed; records still
    // waiting then give an info message, not an error.
    if (report.applied == 0 && failed == 0) {
        if (report.remaining == 0)
            return {u"✅ ما في شي للمزامنة"_s, ToastKind::info};
        return {u"⏳ ما انرسل شي — %1 معاملة بالانتظار"_s.arg(report.remaining), ToastKind::info};
    }
    if (failed == 0)
        return {u"✅ انشتغلت المزامنة — انرسلت %1"_s.arg(report.applied), ToastKind::success};
    // One failure is enough for the error kind: 3 applied, 1 failed and 1 parked reads as 3 sent
    // and 2 failed.
    return {u"⚠️ انرسلت %1 وفشلت %2"_s.arg(report.applied).arg(failed), ToastKind::error};
}

} // namespace norvale
