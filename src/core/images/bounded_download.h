#pragma once

#include "core/base/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>

#include <chrono>

class QNetworkAccessManager;

namespace norvale {

// What one bounded download gave.
struct BoundedDownload {
    int status = 0;          // the HTTP status, 0 without an answer
    bool timedOut = false;   // aborted at the time limit
    bool tooLarge = false;   // aborted at the size limit (announced or received)
    bool fromCache = false;  // answered by the manager's disk cache
    QString error;           // the network error's text; empty without one
    QByteArray body;         // the answer's body when it succeeded

    // An answer 200 within both limits and without a network error.
    bool succeeded() const { return !timedOut && !tooLarge && error.isEmpty() && status == 200; }
};

// A GET that is aborted at `timeout` (on the given clock) or as soon as more than `maxBytes` are
// announced or received, so a slow or huge answer never holds a picture view or the preloader.
// The reply is released when the download ends, also when the manager goes first.
QCoro::Task<BoundedDownload> boundedGet(QNetworkAccessManager &network, QNetworkRequest request, Clock &clock,
                                        std::chrono::milliseconds timeout, qint64 maxBytes);

} // namespace norvale
