#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_functions.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace norvale {

// A functions client that speaks the callable protocol over HTTP: a POST of {"data": ...} with
// the signed-in account's ID token to the function's address, as the platform's client does.
// Each backend says where a function lives and whether the machine is offline (then every call
// fails at once with "unavailable").
class CallableFunctionsClient : public CloudFunctions {
    Q_OBJECT
public:
    using AddressOf = std::function<QUrl(const QString &name)>;
    using IsOffline = std::function<bool()>;

    CallableFunctionsClient(CloudAuth &auth, Clock &clock, AddressOf addressOf, IsOffline isOffline,
                            QObject *parent = nullptr);
    ~CallableFunctionsClient() override;

    QCoro::Task<QVariant> call(QString name, QVariant data, std::chrono::milliseconds timeout = kDefaultTimeout) override;

private:
    QPointer<CloudAuth> m_auth;
    Clock &m_clock;
    AddressOf m_addressOf;
    IsOffline m_isOffline;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace norvale
