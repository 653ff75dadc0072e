#pragma once

#include <QString>
#include <QVariantMap>

namespace norvale::test {

// The platform's emulators for the tests of the Firebase backend. Each is either the one
// scripts/test started for the whole run (its host in NORVALE_FIRESTORE_EMULATOR_HOST or
// NORVALE_AUTH_EMULATOR_HOST) or one this test process starts on a free loopback port the first
// time it is asked for; a watchdog stops that one when the process ends, however it ends.
struct EmulatorHost {
    QString host;       // "127.0.0.1:PORT"; empty when there is none
    QString whyNot;     // the reason when there is none, for GTEST_SKIP
};

EmulatorHost firestoreEmulator();
EmulatorHost authEmulator();
// The Cloud Functions emulator serving functions/ beside the two emulators above (its host in
// NORVALE_FUNCTIONS_EMULATOR_HOST, or started here): it serves the project kFunctionsProjectId
// only, so its tests use that project with names of their own.
EmulatorHost functionsEmulator();
inline const QString kFunctionsProjectId = QStringLiteral("demo-norvale");
// The loopback port where the Functions emulator's aiChat asks its model service (named and keyed
// as the contract's, see function_contract.h): the one scripts/test chose
// (NORVALE_FUNCTIONS_MODEL_PORT), or one picked when this process starts the emulator. The test
// serves its fake there. 0: the emulator was given without one, so its assistant has no model.
quint16 functionsEmulatorModelPort();
// A second Functions emulator serving functions/ beside the same two emulators, started here the
// first time it is asked for, whose functions are given no model address: the deployment of a
// project that set up no assistant.
EmulatorHost functionsEmulatorWithoutModel();

// A Firestore emulator of the test's own on `port` (for a test that stops and restarts it): the
// watcher's process id, 0 with `whyNot` set when it did not come up.
qint64 startOwnFirestoreEmulator(quint16 port, QString *whyNot);
// Stops it and waits until its port is closed.
void stopOwnEmulator(qint64 watcherPid, quint16 port);
quint16 freeLoopbackPort();

// A fresh project id for one test, so tests that share an emulator never see each other's data.
QString freshProjectId();

// An ID token of the form the Auth emulator issues (unsigned, "alg": "none"), which the Firestore
// emulator accepts: `uid` signed in to `projectId` with the given custom claims.
QString unsignedIdToken(const QString &projectId, const QString &uid, const QVariantMap &claims = {});

// An ID token that the Auth emulator at `authHost` issues for `uid` (the account is made on
// first use): the emulator signs in an unsigned custom token. Empty with `whyNot` set when it
// gave none.
QString authEmulatorIdToken(const QString &authHost, const QString &uid, QString *whyNot);

} // namespace norvale::test
