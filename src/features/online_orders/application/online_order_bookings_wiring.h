#pragma once

namespace norvale {

class ProviderContainer;

// Hands the container's online orders repository what its deliveries book with and the data layer
// may not read itself: the shop's stored dollar rate (a dollar order's cash in dinars) and the
// loyalty programme's award (the client's points). Safe to call more than once.
void connectOnlineOrderBookings(ProviderContainer &container);

} // namespace norvale
