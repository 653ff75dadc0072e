/*
 * Splits version texts into numbers and compares them under two different rules. The forced-update
 * functions cut "+" and "-" suffixes, pick the digits out of each piece and compare as many parts
 * as the longer version has. isNewerVersion cuts only "+", needs whole-number pieces and stops
 * after three parts.
 */
#include "core/shell/version_comparison.h"

#include <algorithm>

namespace norvale {

namespace {

// Whole number of a piece's digits; an overlong run is capped rather than wrapped.
qint64 digitsValue(QStringView piece, bool &any)
{
    qint64 value = 0;
    any = false;
    for (QChar c : piece) {
        if (c < u'0' || c > u'9')
            continue;
        any = true;
        // Up to (INT64_MAX - 9) / 10, another digit always fits. INT64_MAX itself lies above that
        // limit, so a capped value stays capped.
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QList<qint64> plainParts(QStringView version)
{
    QList<qint64> parts;
    for (QStringView piece : version.split(u'.')) {
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok);
        // "1.2.3-beta" reads as 1, 2, 0 here, because "3-beta" is not a whole number.
        parts.append(ok ? n : 0);
    }
    return parts;
}

} // namespace

QList<qint64> forceUpdateVersionParts(QStringView version)
{
    QStringView core = version;
    if (const qsizetype plus = core.indexOf(u'+'); plus >= 0)
        core = core.left(plus);
    if (const qsizetype minus = core.indexOf(u'-'); minus >= 0)
        core = core.left(minus);
    core = core.trimmed();
    QList<qint64> parts;
    for (QStringView piece : core.split(u'.')) {
        bool any = false;
        const qint64 n = digitsValue(piece, any);
        parts.append(any ? n : 0);
    }
    return parts;
}

qint64 compareForceUpdateVersions(QStringView a, QStringView b)
{
    const QList<qint64> pa = forceUpdateVersionParts(a);
    const QList<qint64> pb = forceUpdateVersionParts(b);
    const qsizetype n = std::max(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Padding with 0 makes 1.2 against 1.2.1 compare 0 with 1 in the third part, which gives
        // -1.
        const qint64 x = i < pa.size() ? pa.at(i) : 0;
        const qint64 y = i < pb.size() ? pb.at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isNewerVersion(QStringView current, QStringView latest)
{
    // Build metadata names a build of the same version: without this cut a running "1.2.3+4"
    // reads as 1.2.0 and every start offers 1.2.3 again.
    const auto withoutBuild = [](QStringView v) {
        const qsizetype plus = v.indexOf(u'+');
        return plus >= 0 ? v.left(plus) : v;
    };
    const QList<qint64> c = plainParts(withoutBuild(current));
    const QList<qint64> l = plainParts(withoutBuild(latest));
    for (qsizetype i = 0; i < 3; ++i) {
        const qint64 x = i < c.size() ? c.at(i) : 0;
        const qint64 y = i < l.size() ? l.at(i) : 0;
        if (x < y)
            return true;
        if (x > y)
            return false;
    }
    return false;
}

} // namespace norvale
