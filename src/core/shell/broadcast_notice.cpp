/*
 * Turns a broadcast's untyped field map into a notice's text and accent colour, field by field, so
 * a malformed field costs only itself.
 */
#include "core/shell/broadcast_notice.h"

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

bool isText(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QString;
}

} // namespace

BroadcastNotice BroadcastNotice::fromBroadcast(const QVariantMap &data)
{
    BroadcastNotice notice;
    const QVariant title = data.value(u"title"_s);
    // Text that is present but blank trims to an empty title; the fallback is for a missing or
    // non-text value.
    notice.title = isText(title) ? title.toString().trimmed() : u"إشعار من الإدارة"_s;
    const QVariant body = data.value(u"body"_s);
    notice.body = isText(body) ? body.toString().trimmed() : QString();
    const QString type = data.value(u"type"_s).toString();
    if (type == u"maintenance"_s)
        notice.accent = kMaintenanceAccent;
    else if (type == u"update"_s)
        notice.accent = kUpdateAccent;
    return notice;
}

} // namespace norvale
