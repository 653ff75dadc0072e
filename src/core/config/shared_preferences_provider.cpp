/*
 * Gives the preferences provider a creation function that only throws, so a read without an
 * override fails at once instead of opening a store by itself.
 */
#include "core/config/shared_preferences_provider.h"

using namespace Qt::StringLiterals;

namespace norvale {

const Provider<PreferencesStore> sharedPreferencesProvider{
    "sharedPreferencesProvider", [](ProviderContainer &) -> std::shared_ptr<PreferencesStore> {
        throw AppError(u"sharedPreferencesProvider must be overridden in the root container with the loaded "
                       u"preferences store"_s,
                       AppError::Kind::General, u"unimplemented"_s);
    }};

} // namespace norvale
