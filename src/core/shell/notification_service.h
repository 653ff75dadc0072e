#pragma once

namespace norvale {

// The system's local notifications. The desktop build shows none; `init` only marks the
// service as started.
class NotificationService {
public:
    static NotificationService &instance();

    void init() { m_initialized = true; }
    bool isInitialized() const { return m_initialized; }

private:
    NotificationService() = default;
    bool m_initialized = false;
};

} // namespace norvale
