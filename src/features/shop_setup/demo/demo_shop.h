#pragma once

#include <QCoroTask>
#include <QString>

namespace norvale {

class CloudAuth;
class CloudDatabase;
class SecureKeyStore;

// A ready shop for trying the application in the development flavour.
struct DemoShop {
    static inline const QString kEmail = QStringLiteral("demo@norvale.local");
    static inline const QString kShopName = QStringLiteral("متجر تجريبي");
    // The key-store entry of the demo account's generated password.
    static inline const QString kPasswordEntry = QStringLiteral("demo_shop_password");
    static constexpr int kPasswordLength = 24;

    QString uid;
    bool accountCreated = false;
    bool shopCreated = false;
};

// Signs in the demo owner account, creating it first when it is missing, and creates its shop
// document shops/{uid} ("متجر تجريبي", owned by the account) when there is none. The account's
// password is generated once and kept in `secrets` (never written to the log), so the next run
// signs in with it. Throws AuthError or CloudError when the account or the shop can't be made
// (AuthError "wrong-password" when the demo account exists with a password this machine does not
// hold), and KeyStoreError when the password can't be kept.
QCoro::Task<DemoShop> ensureDemoShop(CloudAuth &auth, CloudDatabase &database, SecureKeyStore &secrets);

} // namespace norvale
