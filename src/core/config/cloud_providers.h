#pragma once

#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_functions.h"
#include "core/providers/provider_container.h"

namespace norvale {

// The handles on the backend: the cloud database, the sign-in client and the backend functions. Which backend serves
// them is decided once, by the start sequence, which puts the clients it built into the root
// container (overrideWithValue); nothing outside the cloud layer knows which backend runs. A
// container without those overrides throws AppError (code "unimplemented").
extern const Provider<CloudDatabase> firestoreProvider;
extern const Provider<CloudAuth> firebaseAuthProvider;
extern const Provider<CloudFunctions> firebaseFunctionsProvider;

} // namespace norvale
