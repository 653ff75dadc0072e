#pragma once

#include "core/providers/provider_container.h"

#include <QObject>

#include <optional>

namespace norvale {

// One request to open the assistant; the counter tells a new request from one already handled.
struct AiChatOpenEvent {
    int counter = 0;
    friend bool operator==(const AiChatOpenEvent &, const AiChatOpenEvent &) = default;
};

// Requests to open the assistant from anywhere (the Ctrl+/ shortcut above all). The assistant's
// button opens the assistant when it sees a counter it has not handled yet; where no such button
// is on screen nothing happens.
class AiChatOpenBus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Adds one to the request counter and publishes the new request.
    void fire();
    // The last request, none before the first.
    std::optional<AiChatOpenEvent> state() const { return m_state; }

Q_SIGNALS:
    void stateChanged(const norvale::AiChatOpenEvent &event);

private:
    int m_counter = 0;
    std::optional<AiChatOpenEvent> m_state;
};

extern const Provider<AiChatOpenBus> aiChatOpenRequestProvider;

} // namespace norvale
