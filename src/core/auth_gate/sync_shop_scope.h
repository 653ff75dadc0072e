#pragma once

namespace norvale {

class CurrentShopSource;
class SyncService;

// Keeps the engine's shop the one the signed-in account reaches now: set at once and again on
// every change of the account or its shop. While the shop is loading, failed or absent, the
// engine sends nothing, so a queue left by the previous account waits for that account.
void followSignedInShop(SyncService &sync, CurrentShopSource &shop);

} // namespace norvale
