/*
 * Reads the Firebase settings and derives each service's address from them. fromSettings() fills
 * the struct without judging whether it is complete; requireComplete() is the separate check, to
 * be run before the addresses are used. An address takes an emulator host or a configured base
 * when one is set, and the production host otherwise.
 */
#include "core/cloud/firebase/firebase_settings.h"

#include "core/base/app_error.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
QUrl hostBase(const QString &emulatorHost, const QString &productionHost)
{
    return emulatorHost.isEmpty() ? QUrl(u"https://"_s + productionHost + u'/') : QUrl(u"http://"_s + emulatorHost + u'/');
}
} // namespace

FirebaseSettings FirebaseSettings::fromSettings(const QSettings &settings)
{
    FirebaseSettings s;
    // Trimming makes a value of blanks count as empty in the later isEmpty() tests.
    s.projectId = settings.value(u"firebase/projectId"_s).toString().trimmed();
    s.apiKey = settings.value(u"firebase/apiKey"_s).toString().trimmed();
    s.firestoreEmulatorHost = settings.value(u"firebase/firestoreEmulatorHost"_s).toString().trimmed();
    s.authEmulatorHost = settings.value(u"firebase/authEmulatorHost"_s).toString().trimmed();
    s.storageEmulatorHost = settings.value(u"firebase/storageEmulatorHost"_s).toString().trimmed();
    s.storageBucket = settings.value(u"firebase/storageBucket"_s).toString().trimmed();
    // The struct's own default region is the fallback when the key is absent.
    s.functionsRegion = settings.value(u"firebase/functionsRegion"_s, s.functionsRegion).toString().trimmed();
    s.functionsBaseUrl = QUrl(settings.value(u"firebase/functionsUrl"_s).toString().trimmed());
    bool ok = false;
    const int poll = settings.value(u"firebase/listenerPollMs"_s).toInt(&ok);
    // An unreadable number or one below 100 ms keeps the default of 1000 ms, so a setting can't
    // make listeners poll without pause: "50" is ignored, "250" is used.
    if (ok && poll >= 100)
        s.listenerPollInterval = std::chrono::milliseconds(poll);
    return s;
}

void FirebaseSettings::requireComplete() const
{
    // Tested first, so with both settings missing the message names the project id.
    if (projectId.isEmpty())
        throw AppError(u"The setting firebase/projectId is missing"_s);
    if (apiKey.isEmpty())
        throw AppError(u"The setting firebase/apiKey is missing"_s);
}

QUrl FirebaseSettings::firestoreBase() const
{
    // The final slash of "v1/" matters: a relative path resolved against a base without it would
    // replace "v1" instead of following it.
    return hostBase(firestoreEmulatorHost, u"firestore.googleapis.com"_s).resolved(QUrl(u"v1/"_s));
}

QUrl FirebaseSettings::identityToolkitBase() const
{
    // The Auth emulator serves each production host as a path prefix.
    if (!authEmulatorHost.isEmpty())
        return QUrl(u"http://"_s + authEmulatorHost + u"/identitytoolkit.googleapis.com/v1/"_s);
    return QUrl(u"https://identitytoolkit.googleapis.com/v1/"_s);
}

QUrl FirebaseSettings::secureTokenBase() const
{
    // Uses the same emulator host as identityToolkitBase(), so that sign-in and token refresh go
    // to the same backend.
    if (!authEmulatorHost.isEmpty())
        return QUrl(u"http://"_s + authEmulatorHost + u"/securetoken.googleapis.com/v1/"_s);
    return QUrl(u"https://securetoken.googleapis.com/v1/"_s);
}

QString FirebaseSettings::bucket() const
{
    return storageBucket.isEmpty() ? projectId + u".appspot.com"_s : storageBucket;
}

QUrl FirebaseSettings::storageBase() const
{
    const QUrl base = hostBase(storageEmulatorHost, u"firebasestorage.googleapis.com"_s);
    // The bucket is encoded as one segment. No slash ends the address, because the file store
    // appends either "/" and an object or a "?" query.
    return QUrl::fromEncoded(base.toEncoded() + "v0/b/" + QUrl::toPercentEncoding(bucket()) + "/o", QUrl::StrictMode);
}

QUrl FirebaseSettings::functionUrl(const QString &name) const
{
    const QByteArray encoded = QUrl::toPercentEncoding(name);
    if (!functionsBaseUrl.isEmpty()) {
        // A base with or without a final slash gives the same address: ".../fn" and ".../fn/" both
        // turn "ping" into ".../fn/ping".
        QByteArray base = functionsBaseUrl.toEncoded();
        if (!base.endsWith('/'))
            base += '/';
        return QUrl::fromEncoded(base + encoded, QUrl::StrictMode);
    }
    return QUrl::fromEncoded("https://" + QUrl::toPercentEncoding(functionsRegion) + '-' + QUrl::toPercentEncoding(projectId)
                                 + ".cloudfunctions.net/" + encoded,
                             QUrl::StrictMode);
}

} // namespace norvale
