/*
 * Turns the flavour text compiled into the program into an AppFlavor and picks the backend
 * settings group from it. The overloads without a flavour parameter use the build's own value from
 * flavor(), while the others let a caller ask about either flavour. The settings are passed in on
 * each call and nothing read from them is kept.
 */
#include "core/config/app_environment.h"

#include "core/base/app_error.h"

using namespace Qt::StringLiterals;

#ifndef NORVALE_FLAVOR
// A build that defines no flavour counts as production.
#define NORVALE_FLAVOR "prod"
#endif

namespace norvale {

bool FirebaseOptions::isComplete() const
{
    return !apiKey.isEmpty() && !appId.isEmpty() && !messagingSenderId.isEmpty() && !projectId.isEmpty()
           && !authDomain.isEmpty() && !storageBucket.isEmpty() && !measurementId.isEmpty();
}

AppFlavor AppEnvironment::parseFlavor(QStringView text)
{
    const QString lower = text.toString().toLower();
    // The whole text must match: "Staging" becomes "staging" and gives dev, while " dev" with a
    // space falls through to prod.
    if (lower == u"dev"_s || lower == u"staging"_s)
        return AppFlavor::dev;
    return AppFlavor::prod;
}

QString AppEnvironment::buildFlavorText()
{
    return QString::fromUtf8(NORVALE_FLAVOR);
}

AppFlavor AppEnvironment::flavor()
{
    static const AppFlavor built = parseFlavor(buildFlavorText());
    return built;
}

QString AppEnvironment::flavorLabel(AppFlavor flavor)
{
    return flavor == AppFlavor::dev ? u"DEV"_s : u"PROD"_s;
}

QString AppEnvironment::flavorName(AppFlavor flavor)
{
    return flavor == AppFlavor::dev ? u"AppFlavor.dev"_s : u"AppFlavor.prod"_s;
}

QString AppEnvironment::firebaseProjectId(const QSettings &backend, AppFlavor flavor)
{
    return backend.value(flavor == AppFlavor::dev ? u"backend/dev/projectId"_s : u"backend/prod/projectId"_s).toString();
}

FirebaseOptions AppEnvironment::currentFirebaseOptions(const QSettings &backend, AppFlavor flavor)
{
    if (flavor == AppFlavor::dev)
        throw AppError(u"The development backend options still hold placeholder values: create the development "
                       u"backend project and generate its options before making a development build."_s,
                       AppError::Kind::General, u"failed-precondition"_s);
    // An absent key reads as empty text rather than failing, which isComplete() on the result then
    // reports as false.
    const auto read = [&backend](const QString &field) { return backend.value(u"backend/prod/"_s + field).toString(); };
    return FirebaseOptions{read(u"apiKey"_s),     read(u"appId"_s),         read(u"messagingSenderId"_s),
                           read(u"projectId"_s),  read(u"authDomain"_s),    read(u"storageBucket"_s),
                           read(u"measurementId"_s)};
}

} // namespace norvale
