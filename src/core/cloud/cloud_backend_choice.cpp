/*
 * Picks the cloud backend from the settings; the value is trimmed and lower-cased first, so "
 * Firebase " is accepted.
 */
#include "core/cloud/cloud_backend_choice.h"

#include "core/base/app_error.h"

#include <QSettings>

using namespace Qt::StringLiterals;

namespace norvale {

CloudBackendChoice cloudBackendFromSettings(const QSettings &settings)
{
    // The default covers only a missing key: a blank value reaches the throw.
    const QString value = settings.value(u"cloud/backend"_s, u"embedded"_s).toString().trimmed().toLower();
    if (value == u"embedded")
        return CloudBackendChoice::Embedded;
    if (value == u"firebase")
        return CloudBackendChoice::Firebase;
    throw AppError(u"The setting cloud/backend names no backend: \""_s + value + u"\" (embedded or firebase)"_s);
}

} // namespace norvale
