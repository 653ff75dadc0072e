#pragma once

#include "core/base/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace norvale {

// A finished reply of a post held to a time-out on the application's Clock, so tests move the
// time-out with their fake clock and a slow peer never holds a caller past its budget.
struct TimedReply {
    using Owned = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)>;
    // Deleted later, once the caller has read it.
    Owned reply;
    // The clock ran out first and the request was aborted; the reply holds no answer then.
    bool timedOut = false;
};

// Posts `body` and waits for the reply, aborting it when `timeout` passes on `clock` first.
QCoro::Task<TimedReply> postWithin(QNetworkAccessManager &network, Clock &clock, QNetworkRequest request,
                                   QByteArray body, std::chrono::milliseconds timeout);

} // namespace norvale
