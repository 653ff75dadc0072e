/*
 * Stores, then signals, numbered requests to open the assistant.
 */
#include "features/ai_assistant/application/ai_chat_open_bus.h"

namespace norvale {

void AiChatOpenBus::fire()
{
    // The first request gets 1, distinct from a default event's 0.
    m_state = AiChatOpenEvent{++m_counter};
    Q_EMIT stateChanged(*m_state);
}

const Provider<AiChatOpenBus> aiChatOpenRequestProvider{
    "aiChatOpenRequestProvider", [](ProviderContainer &) { return std::make_shared<AiChatOpenBus>(); }};

} // namespace norvale
