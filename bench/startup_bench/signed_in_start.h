#pragma once

#include <QElapsedTimer>
#include <QString>

// A signed-in owner's start through the real sign-in gate, for the start-up bench: a machine
// folder seeded once with the owner's account and shop and a large local store, and the child
// process that opens it offline and reports when the main screen first paints.
namespace signed_in_start {

inline constexpr int kProducts = 300'000;
inline constexpr int kSales = 200'000;

// Fills `folder` (the embedded cloud, the local store with its key file, the preferences).
void seed(const QString &folder);
// The local store of `folder` opened alone; prints "store-open-ms=".
int openStoreOnly(const QString &folder);
// The child: signs the owner in, goes offline, builds the gate and prints "main-screen-ms=" (from
// `sinceStart`) once the main screen has painted.
int run(int &argc, char **argv, const QString &folder, const QElapsedTimer &sinceStart);

} // namespace signed_in_start
