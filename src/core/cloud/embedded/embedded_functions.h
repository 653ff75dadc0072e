#pragma once

#include "core/base/clock.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_functions.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

namespace norvale {

class EmbeddedBackendContext;

// One client's functions client: posts the callable envelope to the embedded functions server
// over loopback with the signed-in account's ID token, as the platform's client does over HTTPS.
class EmbeddedFunctions final : public CloudFunctions {
    Q_OBJECT
public:
    EmbeddedFunctions(EmbeddedBackendContext &context, CloudAuth &auth, Clock &clock, QUrl baseUrl,
                      QObject *parent = nullptr);

    QCoro::Task<QVariant> call(QString name, QVariant data, std::chrono::milliseconds timeout = kDefaultTimeout) override;

private:
    EmbeddedBackendContext &m_context;
    QPointer<CloudAuth> m_auth;
    Clock &m_clock;
    QUrl m_baseUrl;
    QNetworkAccessManager m_network;
};

} // namespace norvale
