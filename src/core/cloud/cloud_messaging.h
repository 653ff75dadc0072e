#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>

#include <functional>

namespace norvale {

// Push messaging. The application only registers the handler for messages that arrive while it
// runs in the background; a failed registration is the caller's to log.
class CloudMessaging : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(const QVariantMap &message)>;

    using QObject::QObject;
    ~CloudMessaging() override = default;

    // Throws CloudError when the handler can't be registered.
    virtual QCoro::Task<void> registerBackgroundHandler(MessageHandler handler) = 0;
};

} // namespace norvale
