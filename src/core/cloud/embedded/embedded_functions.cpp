/*
 * Builds each function's address by appending its percent-encoded name to the base URL as one
 * segment, and reads the offline state through a captured reference, so the context must outlive
 * this client.
 */
#include "core/cloud/embedded/embedded_functions.h"

#include "core/cloud/embedded/embedded_backend_context.h"

namespace norvale {

EmbeddedFunctions::EmbeddedFunctions(EmbeddedBackendContext &context, CloudAuth &auth, Clock &clock, QUrl baseUrl,
                                     QObject *parent)
    : CallableFunctionsClient(
          auth, clock,
          [baseUrl](const QString &name) {
              return QUrl::fromEncoded(baseUrl.toEncoded() + '/' + QUrl::toPercentEncoding(name), QUrl::StrictMode);
          },
          [&context] { return context.isOffline(); }, parent)
{
}

} // namespace norvale
