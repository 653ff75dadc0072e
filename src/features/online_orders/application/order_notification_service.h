#pragma once

namespace norvale {

class CloudMessaging;

// Notices of new online orders. The desktop build receives no pushed messages: `initialize`
// only marks the service as started, and the order bell reads the orders themselves.
class OrderNotificationService {
public:
    static OrderNotificationService &instance();

    // The messaging client the notices would come through.
    void setMessaging(CloudMessaging *messaging) { m_messaging = messaging; }
    CloudMessaging *messaging() const { return m_messaging; }

    void initialize() { m_initialized = true; }
    bool isInitialized() const { return m_initialized; }

private:
    OrderNotificationService() = default;
    CloudMessaging *m_messaging = nullptr;
    bool m_initialized = false;
};

} // namespace norvale
