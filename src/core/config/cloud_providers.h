#pragma once

#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"
#include "core/providers/provider_container.h"

namespace norvale {

// The handles on the backend: the cloud database and the sign-in client. Which backend serves
// them is decided once, by the start sequence, which puts the clients it built into the root
// container (overrideWithValue); nothing outside the cloud layer knows which backend runs. A
// container without those overrides throws AppError (code "unimplemented").
extern const Provider<CloudDatabase> firestoreProvider;
extern const Provider<CloudAuth> firebaseAuthProvider;

} // namespace norvale
