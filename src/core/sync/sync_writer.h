#pragma once

#include "core/sync/sync_transaction.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace norvale {

// What became of one attempt to write a group of queued records (one record, or a whole batch).
struct WriteOutcome {
    enum class Kind {
        Applied,           // written now, or found already written: the records leave the queue
        Failed,            // the cloud answered with a refusal: counts as an attempt
        NoAnswer,          // offline, an expired sign-in: not an attempt, the rest waits for the network
        TimedOut,          // sent, but no answer came in time: this record backs off, others go on
        PermissionDenied,  // parked until access comes back
        Collision,         // an add found another document in its place: kept as a dead letter
        Unexpected,        // the record can't be written as it stands: a dead letter at once
    };

    Kind kind = Kind::Applied;
    QString reason;
    std::optional<QVariantMap> existingData;  // for a collision

    static WriteOutcome applied() { return {Kind::Applied, {}, std::nullopt}; }
    static WriteOutcome failed(QString reason) { return {Kind::Failed, std::move(reason), std::nullopt}; }
    static WriteOutcome noAnswer(QString reason) { return {Kind::NoAnswer, std::move(reason), std::nullopt}; }
    static WriteOutcome timedOut(QString reason) { return {Kind::TimedOut, std::move(reason), std::nullopt}; }
    static WriteOutcome permissionDenied(QString reason) { return {Kind::PermissionDenied, std::move(reason), std::nullopt}; }
    static WriteOutcome collision(QVariantMap existing) { return {Kind::Collision, {}, std::move(existing)}; }
    static WriteOutcome unexpected(QString reason) { return {Kind::Unexpected, std::move(reason), std::nullopt}; }
};

class AppError;

// True for an error that carries no answer of the cloud: offline, a time-out before any answer,
// an expired sign-in. Such an error is never counted as a failed attempt.
bool isNoAnswerError(const AppError &error);

// Turns queued records into cloud writes. The engine hands it one group at a time: a record alone,
// or every member of a committed batch in queue order.
class SyncWriter {
public:
    virtual ~SyncWriter() = default;
    virtual QCoro::Task<WriteOutcome> write(QList<SyncTransaction> group) = 0;
};

} // namespace norvale
