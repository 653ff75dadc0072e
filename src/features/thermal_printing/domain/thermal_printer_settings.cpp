/*
 * Decides which printer addresses are acceptable and converts the settings to and from a map. An
 * address goes down one of two paths by transport: a TCP address is split into host and port and
 * checked as an IPv6 literal, an IPv4 literal or a DNS name, while a queue name is checked
 * character by character. The checks work on the text alone and look nothing up. The enum names
 * defined here are also the ones the preferences and the dialog use.
 */
#include "features/thermal_printing/domain/thermal_printer_settings.h"

#include <QStringList>

namespace norvale {

namespace {

// These four texts are what gets stored. Changing one makes the values already saved under it
// unknown, and their readers then fall back to TCP or 80 mm.
const QString kTcp = QStringLiteral("tcp");
const QString kWindowsQueue = QStringLiteral("windows_queue");
const QString k58 = QStringLiteral("58mm");
const QString k80 = QStringLiteral("80mm");

// Spelled out as ranges because QChar's own letter and digit tests also accept other scripts, such
// as Arabic digits.
bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Refuses the empty text and a sign, which toInt alone would let through as in "+80".
bool isDecimal(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool isIpv4(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (QStringView part : parts) {
        if (!isDecimal(part) || part.size() > 3 || part.toInt() > 255)
            return false;
    }
    return true;
}

// Colon-separated groups of one to four hex digits; empty text is no group.
std::optional<int> hexGroups(QStringView text)
{
    // Zero groups is a valid answer, unlike nullopt: it is the empty side of a "::" at the start
    // or end of an address.
    if (text.isEmpty())
        return 0;
    int groups = 0;
    for (QStringView part : text.split(u':')) {
        if (part.isEmpty() || part.size() > 4)
            return std::nullopt;
        for (QChar c : part)
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
                return std::nullopt;
        ++groups;
    }
    return groups;
}

// The textual forms of RFC 4291: eight groups, or fewer around one "::", with an IPv4 tail
// standing for the last two.
bool isIpv6(QStringView text)
{
    // 45 characters is the longest form: six groups of four digits with their colons take 30, and
    // an IPv4 tail up to 15.
    if (text.size() < 2 || text.size() > 45)
        return false;
    QString address = text.toString();
    const qsizetype dot = address.indexOf(u'.');
    if (dot >= 0) {
        const qsizetype lastColon = address.lastIndexOf(u':');
        if (lastColon < 0 || lastColon > dot || !isIpv4(QStringView(address).mid(lastColon + 1)))
            return false;
        address = address.left(lastColon + 1) + QStringLiteral("0:0");
    }
    const qsizetype gap = address.indexOf(u"::");
    if (gap < 0) {
        const auto groups = hexGroups(address);
        return groups && *groups == 8;
    }
    // Searching from one character further on also catches ":::", where the second pair overlaps
    // the first.
    if (address.indexOf(u"::", gap + 1) >= 0)
        return false;
    const auto left = hexGroups(QStringView(address).left(gap));
    const auto right = hexGroups(QStringView(address).mid(gap + 2));
    // The gap must stand for at least one group, hence fewer than eight. "::ffff:0:0" has 0 on the
    // left and 3 on the right, so it passes.
    return left && right && *left + *right < 8;
}

// A DNS host name: dot-separated labels of ASCII letters, digits and inner hyphens. A name of
// digits and dots alone must be an IPv4 address.
bool isHostName(QStringView text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    bool allNumeric = true;
    for (QStringView label : text.split(u'.')) {
        // Empty labels are refused, which rules out a leading, doubled or trailing dot.
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
            return false;
        for (QChar c : label)
            if (!isAsciiLetterOrDigit(c) && c != u'-')
                return false;
        allNumeric = allNumeric && isDecimal(label);
    }
    return !allNumeric || isIpv4(text);
}

std::optional<quint16> portOf(QStringView text)
{
    // Five digits at most keep toInt from overflowing; the range check then refuses 0 and 65536.
    if (!isDecimal(text) || text.size() > 5)
        return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

bool isQueueNamePart(QStringView name)
{
    if (name.trimmed().isEmpty())
        return false;
    for (QChar c : name) {
        // Format characters are invisible, such as the right-to-left mark, so a name holding one
        // would look the same as another name without it.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
        // The spooler reserves the comma, the exclamation mark and the backslash in a name;
        // the others are refused because no printer is named with them and a shell or a path
        // would read them.
        if (QStringView(u",!\\/\"|<>*?:;%").contains(c))
            return false;
    }
    return true;
}

} // namespace

QString thermalTransportKindName(ThermalTransportKind kind)
{
    return kind == ThermalTransportKind::Tcp ? kTcp : kWindowsQueue;
}

std::optional<ThermalTransportKind> thermalTransportKindFromName(QStringView name)
{
    if (name == kTcp)
        return ThermalTransportKind::Tcp;
    if (name == kWindowsQueue)
        return ThermalTransportKind::WindowsQueue;
    return std::nullopt;
}

QString thermalPaperWidthName(ThermalPaperWidth paper)
{
    return paper == ThermalPaperWidth::Mm58 ? k58 : k80;
}

std::optional<ThermalPaperWidth> thermalPaperWidthFromName(QStringView name)
{
    if (name == k58)
        return ThermalPaperWidth::Mm58;
    if (name == k80)
        return ThermalPaperWidth::Mm80;
    return std::nullopt;
}

int ThermalPrinterSettings::effectiveDotsPerLine() const
{
    // A value outside the range is replaced, not clamped: 0, 100 and 2000 all give 576 on 80 mm
    // paper and 384 on 58 mm.
    if (dotsPerLine >= kMinDotsPerLine && dotsPerLine <= kMaxDotsPerLine)
        return dotsPerLine;
    return paper == ThermalPaperWidth::Mm58 ? kDefaultDots58 : kDefaultDots80;
}

std::optional<ThermalTcpAddress> ThermalPrinterSettings::parseTcpAddress(QStringView address)
{
    const QStringView text = address.trimmed();
    if (text.isEmpty() || text.size() > 300)
        return std::nullopt;
    // Brackets mark off an IPv6 host so that a port can follow. "[fe80::1]:9100" gives the host
    // "fe80::1", without brackets, and port 9100; after the bracket only a colon and a port may
    // come.
    if (text.front() == u'[') {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const QStringView host = text.mid(1, close - 1);
        const QStringView rest = text.mid(close + 1);
        if (!isIpv6(host))
            return std::nullopt;
        if (rest.isEmpty())
            return ThermalTcpAddress{host.toString(), kDefaultPort};
        if (rest.front() != u':')
            return std::nullopt;
        const auto port = portOf(rest.mid(1));
        if (!port)
            return std::nullopt;
        return ThermalTcpAddress{host.toString(), *port};
    }
    // Two or more colons without brackets can only be a bare IPv6 address, which takes the default
    // port. In "fe80::1:9100" the 9100 is therefore the last group of the host, not a port.
    const qsizetype colons = text.count(u':');
    if (colons > 1)
        return isIpv6(text) ? std::optional(ThermalTcpAddress{text.toString(), kDefaultPort}) : std::nullopt;
    QStringView host = text;
    quint16 port = kDefaultPort;
    if (colons == 1) {
        const qsizetype colon = text.indexOf(u':');
        host = text.left(colon);
        const auto parsed = portOf(text.mid(colon + 1));
        if (!parsed)
            return std::nullopt;
        port = *parsed;
    }
    if (!isHostName(host))
        return std::nullopt;
    return ThermalTcpAddress{host.toString(), port};
}

bool ThermalPrinterSettings::isValidQueueName(QStringView name)
{
    // Outer spaces are refused, not trimmed, so the name that passes is exactly the name that will
    // be opened.
    if (name.size() > 220 || name != name.trimmed())
        return false;
    if (name.startsWith(u"\\\\")) {
        // A shared queue: \\server\name, with a plain host for the server.
        const QStringView rest = name.mid(2);
        const qsizetype slash = rest.indexOf(u'\\');
        // For "\\server\receipts" the rest is "server\receipts" and the slash is at 6. A slash at
        // 0 means no server, and a further backslash is refused by isQueueNamePart.
        return slash > 0 && isHostName(rest.left(slash)) && isQueueNamePart(rest.mid(slash + 1));
    }
    return isQueueNamePart(name);
}

bool ThermalPrinterSettings::hasValidAddress() const
{
    return transport == ThermalTransportKind::Tcp ? parseTcpAddress(address).has_value()
                                                   : isValidQueueName(address);
}

QVariantMap ThermalPrinterSettings::toMap() const
{
    return {
        {QStringLiteral("printerName"), printerName},
        {QStringLiteral("transport"), thermalTransportKindName(transport)},
        {QStringLiteral("address"), address},
        {QStringLiteral("paper"), thermalPaperWidthName(paper)},
        {QStringLiteral("dotsPerLine"), dotsPerLine},
    };
}

// Unknown or missing names become TCP and 80 mm, and a missing number becomes 0. The address is
// taken unchecked, so hasValidAddress must still be asked before it is used.
ThermalPrinterSettings ThermalPrinterSettings::fromMap(const QVariantMap &map)
{
    ThermalPrinterSettings settings;
    settings.printerName = map.value(QStringLiteral("printerName")).toString();
    settings.transport = thermalTransportKindFromName(map.value(QStringLiteral("transport")).toString())
                             .value_or(ThermalTransportKind::Tcp);
    settings.address = map.value(QStringLiteral("address")).toString();
    settings.paper =
        thermalPaperWidthFromName(map.value(QStringLiteral("paper")).toString()).value_or(ThermalPaperWidth::Mm80);
    settings.dotsPerLine = map.value(QStringLiteral("dotsPerLine")).toInt();
    return settings;
}

} // namespace norvale
