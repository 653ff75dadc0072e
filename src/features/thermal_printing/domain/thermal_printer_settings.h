#pragma once

#include <QString>

#include <optional>

namespace norvale {

// How the receipt's bytes reach the printer.
enum class ThermalTransportKind {
    // Raw bytes to a network printer's port (9100 on nearly every one).
    Tcp,
    // A Windows printer queue, written in RAW mode through the spooler.
    WindowsQueue,
};

// The roll the printer takes.
enum class ThermalPaperWidth {
    Mm58,
    Mm80,
};

QString thermalTransportKindName(ThermalTransportKind kind);
std::optional<ThermalTransportKind> thermalTransportKindFromName(QStringView name);
QString thermalPaperWidthName(ThermalPaperWidth paper);
std::optional<ThermalPaperWidth> thermalPaperWidthFromName(QStringView name);

// A network printer's address: a host name or an IP literal, and a port. Nothing else is ever
// built from the address the settings hold.
struct ThermalTcpAddress {
    QString host;
    quint16 port = 0;

    friend bool operator==(const ThermalTcpAddress &, const ThermalTcpAddress &) = default;
};

// This device's receipt printer. Kept per device (the shop's tills each have their own printer),
// never synced.
struct ThermalPrinterSettings {
    static constexpr quint16 kDefaultPort = 9100;
    // The dots a line holds on the common print heads: 48 mm and 72 mm at 8 dots a millimetre.
    static constexpr int kDefaultDots58 = 384;
    static constexpr int kDefaultDots80 = 576;
    static constexpr int kMinDotsPerLine = 128;
    static constexpr int kMaxDotsPerLine = 1024;

    // A name the shop gives the printer; shown only.
    QString printerName;
    ThermalTransportKind transport = ThermalTransportKind::Tcp;
    // "host", "host:port", "[ipv6]:port" for TCP; the queue's name for the spooler.
    QString address;
    ThermalPaperWidth paper = ThermalPaperWidth::Mm80;
    // The dots of one printed line; 0 takes the paper's common value.
    int dotsPerLine = 0;
    // A cash drawer is wired to the printer's drawer port: a cash sale's receipt opens it.
    bool cashDrawer = false;

    // A printer is set when it has an address; whether the address is sound is checked on use.
    bool isConfigured() const { return !address.trimmed().isEmpty(); }
    int effectiveDotsPerLine() const;

    // The address as a host and a port, or none when it is anything else (a path, a URL, a list,
    // a port out of range, characters no host name holds).
    static std::optional<ThermalTcpAddress> parseTcpAddress(QStringView address);
    // Whether the text is a plain printer queue name ("EPSON TM-T20", "\\server\receipts"):
    // printable, no control characters, none of the characters the spooler reserves.
    static bool isValidQueueName(QStringView name);
    // Whether the address is usable for the transport.
    bool hasValidAddress() const;

    friend bool operator==(const ThermalPrinterSettings &, const ThermalPrinterSettings &) = default;
};

} // namespace norvale
