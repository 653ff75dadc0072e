#pragma once

#include "core/base/clock.h"
#include "core/cloud/callable_functions_client.h"

#include <QUrl>

namespace norvale {

class EmbeddedBackendContext;

// One client's functions client: posts the callable envelope to the embedded functions server
// over loopback with the signed-in account's ID token, as the platform's client does over HTTPS.
class EmbeddedFunctions final : public CallableFunctionsClient {
    Q_OBJECT
public:
    EmbeddedFunctions(EmbeddedBackendContext &context, CloudAuth &auth, Clock &clock, QUrl baseUrl,
                      QObject *parent = nullptr);
};

} // namespace norvale
