/*
 * Reads the published version limits from one cloud document and grades the running version
 * against them. The private read throws on malformed values and lets cloud errors through; the
 * public check around it turns each of these into the neutral status and stores the outcome.
 * Opening the download page is a separate step that works on a status the caller passes in.
 */
#include "core/shell/force_update_service.h"

#include "core/base/app_error.h"
#include "core/base/async.h"
#include "core/cloud/cloud_database.h"
#include "core/cloud/cloud_deadline.h"
#include "core/shell/url_opener.h"
#include "core/shell/version_comparison.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcForceUpdate, "norvale.forceupdate")

namespace norvale {

namespace {

// An absent key arrives as an invalid variant and is treated like an explicit null, so both take
// the defaults.
bool isNull(const QVariant &v)
{
    return !v.isValid() || v.metaType().id() == QMetaType::Nullptr;
}

// The value's text form: numbers are accepted where a version is expected.
std::optional<QString> textForm(const QVariant &v)
{
    if (isNull(v))
        return std::nullopt;
    // A map, for example, has no text form; the throw discards the whole configuration instead of
    // guessing at one field.
    if (!v.canConvert<QString>())
        throw FormatError(u"forceUpdate holds a value without a text form"_s);
    return v.toString();
}

} // namespace

ForceUpdateService::ForceUpdateService(CloudDatabase &database, Clock &clock, std::function<QString()> currentVersion,
                                       QString configDocument, QObject *parent)
    : QObject(parent), m_database(database), m_clock(clock), m_currentVersion(std::move(currentVersion)),
      m_configDocument(std::move(configDocument))
{
}

QCoro::Task<ForceUpdateStatus> ForceUpdateService::read()
{
    const QString current = m_currentVersion ? m_currentVersion() : QString();
    const CloudPath path = CloudPath::parse(m_configDocument);
    const DocumentSnapshot doc = co_await withDeadline(m_clock, kReadLimit, m_database.get(path), m_configDocument);
    if (!doc.exists())
        co_return ForceUpdateStatus::neutral();
    const QVariantMap data = doc.data().value_or(QVariantMap());
    const QVariant forceUpdate = data.value(u"forceUpdate"_s);
    if (forceUpdate.metaType().id() != QMetaType::QVariantMap)
        co_return ForceUpdateStatus::neutral();
    const QVariantMap config = forceUpdate.toMap();
    const QVariant enabled = config.value(u"enabled"_s);
    // Only a real boolean switches the check on: the text "true" or the number 1 leaves it off.
    if (enabled.metaType().id() != QMetaType::Bool || !enabled.toBool())
        co_return ForceUpdateStatus::neutral();

    ForceUpdateStatus status;
    status.currentVersion = current;
    status.minVersion = textForm(config.value(u"minVersion"_s)).value_or(u"0.0.0"_s);
    // Without a recommended version both limits are equal, so the banner case below can't arise: a
    // version that passes the first comparison passes the second too.
    status.recommendedVersion = textForm(config.value(u"recommendedVersion"_s)).value_or(status.minVersion);
    status.message = textForm(config.value(u"message"_s)).value_or(kDefaultMessage);
    const QVariant windowsUrl = config.value(u"windowsUrl"_s);
    if (!isNull(windowsUrl)) {
        if (windowsUrl.metaType().id() != QMetaType::QString)
            throw FormatError(u"forceUpdate.windowsUrl is not text"_s);
        status.storeUrl = windowsUrl.toString();
    }
    // The stricter limit is tested first, because a version below both must lock. With limits
    // 2.0.0 and 2.3.0, version 1.9.0 is required to update, 2.1.0 is advised to, and 2.3.0 is left
    // alone.
    if (compareForceUpdateVersions(current, status.minVersion) < 0)
        status.severity = UpdateSeverity::required;
    else if (compareForceUpdateVersions(current, status.recommendedVersion) < 0)
        status.severity = UpdateSeverity::recommended;
    co_return status;
}

QCoro::Task<ForceUpdateStatus> ForceUpdateService::check()
{
    ForceUpdateStatus status;
    try {
        status = co_await read();
    } catch (...) {
        qCDebug(lcForceUpdate).noquote() << "update check failed, nothing enforced:"
                                         << describeException(std::current_exception());
        status = ForceUpdateStatus::neutral();
    }
    // Stored after a failure too, so the last status reflects the latest check, not the latest
    // successful one.
    m_lastStatus = status;
    co_return status;
}

std::optional<LinkOpenResult> ForceUpdateService::_openStore(UrlOpener &opener, const ForceUpdateStatus &status)
{
    if (!status.storeUrl || status.storeUrl->isEmpty())
        return std::nullopt;
    return openSafeExternalLink(opener, *status.storeUrl);
}

} // namespace norvale
