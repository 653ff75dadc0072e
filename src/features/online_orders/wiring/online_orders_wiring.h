#pragma once

#include <functional>

class QWidget;

namespace norvale {

class ProviderContainer;
class UrlOpener;

// The owner's online orders inbox as the application builds it: the container's live list,
// linking, moves with their bookings (the shop's rate, the loyalty award), the point-of-sale
// receipt options for "فاتورة", and the system's links for calls and chats.
QWidget *onlineOrdersPage(ProviderContainer &container, UrlOpener *urlOpener, QWidget *parent);

// The app bar's pending-order bell over the container's count and shop; `openOrders` pushes the
// orders' route.
QWidget *orderNotificationBell(ProviderContainer &container, std::function<void()> openOrders, QWidget *parent);

} // namespace norvale
