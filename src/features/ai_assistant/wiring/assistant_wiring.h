#pragma once

class QWidget;

namespace norvale {

class CloudFileStore;
class ProviderContainer;

// The assistant's screens as the application builds them: the chat page of the route "/ai-v2"
// and the floating button of the main screen's body, both over the one chat of the run, the
// whole catalogue and the shop's file store.
QWidget *agentChatPage(ProviderContainer &container, CloudFileStore *files, QWidget *parent);
QWidget *agentFabButton(ProviderContainer &container, CloudFileStore *files, QWidget *body);

} // namespace norvale
