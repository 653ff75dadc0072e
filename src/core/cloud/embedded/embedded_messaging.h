#pragma once

#include "core/cloud/cloud_messaging.h"

#include <optional>

namespace norvale {

class EmbeddedBackendContext;

// No messages reach the embedded backend; registering the handler only keeps it. It fails like a
// real registration would while the client is offline, or with a code a test has set.
class EmbeddedMessaging final : public CloudMessaging {
    Q_OBJECT
public:
    explicit EmbeddedMessaging(EmbeddedBackendContext &context, QObject *parent = nullptr);

    QCoro::Task<void> registerBackgroundHandler(MessageHandler handler) override;

    bool hasBackgroundHandler() const { return static_cast<bool>(m_handler); }
    // Makes every later registration fail with this code (none: succeed again).
    void setRegistrationFailure(std::optional<QString> code) { m_failure = std::move(code); }

private:
    EmbeddedBackendContext &m_context;
    MessageHandler m_handler;
    std::optional<QString> m_failure;
};

} // namespace norvale
