#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>

namespace norvale {

// The application's own client for backend functions: sends the signed-in user's ID token and
// the arguments as the callable envelope over HTTPS, and turns the answer into a map or into a
// FunctionsError with a code and an Arabic message. It keeps no state between calls.
class CallableFunctionHelper {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30'000};

    struct Setup {
        CloudAuth *auth = nullptr;
        QNetworkAccessManager *network = nullptr;
        Clock *clock = nullptr;
        // The functions host of the backend project and region: a function's address is this
        // followed by "/" and its name. It comes from the environment's settings.
        QUrl baseUrl;
    };

    explicit CallableFunctionHelper(Setup setup);

    // `callerLabel` only names the caller in the log. The time-out covers the whole exchange.
    QCoro::Task<QVariantMap> call(QVariantMap data, QString functionName, QString callerLabel,
                                  std::chrono::milliseconds timeout = kDefaultTimeout) const;

private:
    QPointer<CloudAuth> m_auth;
    QPointer<QNetworkAccessManager> m_network;
    Clock *m_clock;
    QUrl m_baseUrl;
};

} // namespace norvale
