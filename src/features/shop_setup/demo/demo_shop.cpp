/*
 * Makes sure a demo account and its shop document exist, and tells the caller which of them it had
 * to create. The password comes first, from the key store or newly generated and stored there,
 * then a sign-in, then account creation if the sign-in suggests there is no account. The resulting
 * uid serves as both the shop's id and its owner. Each step looks before it creates, so a run that
 * stopped after making the account is completed by the next one.
 */
#include "features/shop_setup/demo/demo_shop.h"

#include "core/base/app_error.h"
#include "core/cloud/cloud_auth.h"
#include "core/cloud/cloud_database.h"
#include "core/storage/secure_key_store.h"
#include "features/shop_setup/domain/shop.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDemoShop, "norvale.demoshop")

namespace norvale {

namespace {

QString generatePassword()
{
    // Leaves out I, O, l, 0 and 1, which are easily mistaken for each other when read. That leaves
    // 59 characters, and the bound below is exclusive, so the indexes run from 0 to 58.
    static const QString alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789-_"_s;
    QString password;
    password.reserve(DemoShop::kPasswordLength);
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < DemoShop::kPasswordLength; ++i)
        password.append(alphabet.at(static_cast<qsizetype>(random->bounded(static_cast<quint32>(alphabet.size())))));
    return password;
}

QCoro::Task<QString> demoPassword(SecureKeyStore &secrets)
{
    std::optional<QString> stored;
    try {
        stored = co_await secrets.read(DemoShop::kPasswordEntry);
    } catch (const KeyStoreError &e) {
        // Where no secret service runs the system store can't be read at all: as the local store
        // does, a new entry is made, and the write lands in the key file the next run reads.
        qCWarning(lcDemoShop) << "the key store could not be read; a new demo password is made:" << e.message();
    }
    // An empty entry counts as none and is replaced by a new password.
    if (stored && !stored->isEmpty())
        co_return *stored;
    // A failing write is not caught here, so it ends the whole call before any account is touched.
    QString password = generatePassword();
    // Kept before the account exists: an account whose password was never kept can't be used.
    co_await secrets.write(DemoShop::kPasswordEntry, password);
    co_return password;
}

bool meansNoSuchAccount(const QString &code)
{
    // A backend that hides which addresses exist answers "invalid-credential" for both.
    return code == auth_codes::userNotFound || code == auth_codes::invalidCredential;
}

} // namespace

QCoro::Task<DemoShop> ensureDemoShop(CloudAuth &auth, CloudDatabase &database, SecureKeyStore &secrets)
{
    DemoShop result;
    const QString password = co_await demoPassword(secrets);
    // Carries the failure out of the handler, because C++ does not allow co_await inside a catch
    // block. Only whether it is set matters below.
    std::optional<QString> failedCode;
    try {
        const CloudUserCredential credential = co_await auth.signInWithEmailAndPassword(DemoShop::kEmail, password);
        result.uid = credential.user.uid;
    } catch (const AuthError &e) {
        // Other failures, such as a lost connection, say nothing about whether the account exists,
        // so they go to the caller instead of leading to a creation.
        if (!meansNoSuchAccount(e.code()))
            throw;
        failedCode = e.code();
    }
    if (failedCode) {
        try {
            const CloudUserCredential credential =
                co_await auth.createUserWithEmailAndPassword(DemoShop::kEmail, password);
            result.uid = credential.user.uid;
            result.accountCreated = true;
            qCInfo(lcDemoShop) << "demo account created";
        } catch (const AuthError &e) {
            if (e.code() != auth_codes::emailAlreadyInUse)
                throw;
            // Reached when the sign-in was refused and the address turns out to be taken: an
            // "invalid-credential" answer then meant a different password, not a missing account.
            throw AuthError(auth_codes::wrongPassword, u"The demo account exists with a password this machine does not hold"_s);
        }
    }

    const CloudPath shopPath = CloudPath::fromSegments({u"shops"_s, result.uid});
    const DocumentSnapshot existing = co_await database.get(shopPath);
    // An existing document is left as it is, even if its name or other fields have been changed
    // since.
    if (!existing.exists()) {
        Shop shop;
        shop.id = result.uid;
        shop.name = DemoShop::kShopName;
        shop.ownerId = result.uid;
        shop.email = DemoShop::kEmail;
        QVariantMap data = shop.toMap();
        co_await database.set(shopPath, std::move(data));
        result.shopCreated = true;
        qCInfo(lcDemoShop) << "demo shop created";
    }
    co_return result;
}

} // namespace norvale
