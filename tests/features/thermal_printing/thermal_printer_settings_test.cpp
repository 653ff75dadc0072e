/*
 * Checks the rules of the printer settings without any printer or store: which addresses each
 * transport takes, how many dots a line has and how kinds are named in storage. The address tests
 * are tables of accepted and refused texts, so a new rule is covered by a new row. One address
 * field serves both transports, and the chosen transport decides which rule applies to it.
 */
#include "features/thermal_printing/domain/thermal_printer_settings.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace norvale {
namespace {

// One address and what it must parse to; nullopt means that it must be refused.
struct TcpCase {
    QString address;
    std::optional<ThermalTcpAddress> expected;
};

TEST(ThermalPrinterSettingsTest, TcpAddressIsOnlyEverAHostAndAPort)
{
    const TcpCase cases[] = {
        {u"192.168.1.50"_s, ThermalTcpAddress{u"192.168.1.50"_s, 9100}},
        {u" 192.168.1.50:9101 "_s, ThermalTcpAddress{u"192.168.1.50"_s, 9101}},
        {u"printer-2.shop.lan:515"_s, ThermalTcpAddress{u"printer-2.shop.lan"_s, 515}},
        {u"localhost"_s, ThermalTcpAddress{u"localhost"_s, 9100}},
        {u"[fe80::1]:9100"_s, ThermalTcpAddress{u"fe80::1"_s, 9100}},
        {u"[::ffff:10.0.0.7]"_s, ThermalTcpAddress{u"::ffff:10.0.0.7"_s, 9100}},
        {u"2001:db8::5"_s, ThermalTcpAddress{u"2001:db8::5"_s, 9100}},
        // Anything but a host and a port is refused, never trimmed into one.
        {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {u"tcp://192.168.1.50:9100"_s, std::nullopt},
        {u"http://printer/"_s, std::nullopt},
        {u"192.168.1.50:0"_s, std::nullopt},
        {u"192.168.1.50:65536"_s, std::nullopt},
        {u"192.168.1.50:9100:1"_s, std::nullopt},
        {u"192.168.1.50:+91"_s, std::nullopt},
        {u"192.168.1.50:"_s, std::nullopt},
        {u"300.1.1.1"_s, std::nullopt},
        {u"1.2.3"_s, std::nullopt},
        {u"printer;rm -rf /"_s, std::nullopt},
        {u"printer name"_s, std::nullopt},
        {u"../../etc/passwd"_s, std::nullopt},
        {u"/dev/usb/lp0"_s, std::nullopt},
        {u"-printer"_s, std::nullopt},
        {u"a..b"_s, std::nullopt},
        {u"طابعة"_s, std::nullopt},
        {u"printer\n:9100"_s, std::nullopt},
        {u"[fe80::1"_s, std::nullopt},
        {u"[fe80::1]x"_s, std::nullopt},
        {u"[printer]:9100"_s, std::nullopt},
        {u"1::2::3"_s, std::nullopt},
        {u"1:2:3:4:5:6:7:8:9"_s, std::nullopt},
        {u"[12345::1]"_s, std::nullopt},
        {QString(254, u'a'), std::nullopt},
    };
    for (const TcpCase &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const auto parsed = ThermalPrinterSettings::parseTcpAddress(c.address);
        // ASSERT leaves the test on a mismatch, so the values below are read only when both sides
        // have one. It also means that the rows after a mismatch are not tried.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->host, c.expected->host);
            EXPECT_EQ(parsed->port, c.expected->port);
        }
    }
}

TEST(ThermalPrinterSettingsTest, QueueNameIsAPlainPrinterName)
{
    // Backslashes are doubled for C++, so the fourth row reads \\till-1\POS-80: a host, then one
    // queue name. Spaces are fine inside a name but not in front of it or in the host. U+202E is
    // refused because it reverses the display order of the text after it, so the name shown would
    // differ from the name stored.
    const std::pair<QString, bool> cases[] = {
        {u"POS-80"_s, true},
        {u"EPSON TM-T20II Receipt"_s, true},
        {u"طابعة الكاشير"_s, true},
        {u"\\\\till-1\\POS-80"_s, true},
        {u""_s, false},
        {u" POS-80"_s, false},
        {u"\\\\till-1\\"_s, false},
        {u"\\\\bad host\\POS"_s, false},
        {u"\\\\till-1\\a\\b"_s, false},
        {u"POS,80"_s, false},
        {u"POS!80"_s, false},
        {u"C:\\Windows\\System32"_s, false},
        {u"../printer"_s, false},
        {u"POS\n80"_s, false},
        {u"POS|calc"_s, false},
        {u"POS\u202E08"_s, false},
        {QString(221, u'p'), false},
    };
    // EXPECT lets the loop go on, so one run shows every row that fails.
    for (const auto &[name, valid] : cases)
        EXPECT_EQ(ThermalPrinterSettings::isValidQueueName(name), valid) << name.toStdString();
}

TEST(ThermalPrinterSettingsTest, AddressIsCheckedForItsOwnTransport)
{
    ThermalPrinterSettings settings;
    settings.address = u"POS-80"_s;
    // The address was set before its transport, and that order is fine: the check looks at both as
    // they stand when it is called.
    settings.transport = ThermalTransportKind::WindowsQueue;
    EXPECT_TRUE(settings.hasValidAddress());
    // A queue name with a space is no host name.
    settings.address = u"POS 80"_s;
    EXPECT_TRUE(settings.hasValidAddress());
    settings.transport = ThermalTransportKind::Tcp;
    EXPECT_FALSE(settings.hasValidAddress());
    settings.address = u"10.0.0.9:9100"_s;
    EXPECT_TRUE(settings.hasValidAddress());
    // A host and port is no queue name.
    settings.transport = ThermalTransportKind::WindowsQueue;
    EXPECT_FALSE(settings.hasValidAddress());
}

TEST(ThermalPrinterSettingsTest, DotsPerLineFollowThePaperUnlessSet)
{
    // A set value of 0 stands for no choice, which leaves the number of dots to the paper.
    struct Case {
        ThermalPaperWidth paper;
        int set;
        int expected;
    };
    const Case cases[] = {
        {ThermalPaperWidth::Mm58, 0, 384},
        {ThermalPaperWidth::Mm80, 0, 576},
        {ThermalPaperWidth::Mm80, 512, 512},
        {ThermalPaperWidth::Mm58, 360, 360},
        // Out of any print head's range: the paper's common value.
        {ThermalPaperWidth::Mm80, 8, 576},
        {ThermalPaperWidth::Mm58, 100000, 384},
        {ThermalPaperWidth::Mm58, -384, 384},
    };
    // A value out of range is replaced, not clamped: 8 on 80 mm paper gives 576, not the lowest
    // allowed value.
    for (const Case &c : cases) {
        ThermalPrinterSettings settings;
        settings.paper = c.paper;
        settings.dotsPerLine = c.set;
        EXPECT_EQ(settings.effectiveDotsPerLine(), c.expected) << c.set;
    }
}

TEST(ThermalPrinterSettingsTest, StoredNamesOfTransportsAndPapers)
{
    // Names are written to the preferences file, so each one must lead back to the value that it
    // came from.
    for (const ThermalTransportKind kind : {ThermalTransportKind::Tcp, ThermalTransportKind::WindowsQueue})
        EXPECT_EQ(thermalTransportKindFromName(thermalTransportKindName(kind)), kind);
    for (const ThermalPaperWidth paper : {ThermalPaperWidth::Mm58, ThermalPaperWidth::Mm80})
        EXPECT_EQ(thermalPaperWidthFromName(thermalPaperWidthName(paper)), paper);
    EXPECT_NE(thermalTransportKindName(ThermalTransportKind::Tcp),
              thermalTransportKindName(ThermalTransportKind::WindowsQueue));
    // An unknown name gives nullopt and no default, which leaves the choice of a fallback to the
    // caller.
    EXPECT_EQ(thermalTransportKindFromName(u"usb"_s), std::nullopt);
    EXPECT_EQ(thermalPaperWidthFromName(u"112mm"_s), std::nullopt);
}

} // namespace
} // namespace norvale
