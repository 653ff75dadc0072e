#pragma once

#include "core/base/app_error.h"
#include "core/base/clock.h"
#include "features/thermal_printing/domain/thermal_printer_settings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

namespace norvale {

// The printer could not be reached or refused the bytes; the message is the one the cashier sees.
class ThermalPrinterError : public NetworkError {
public:
    static inline const QString kUnreachableMessage =
        QStringLiteral("طابعتك ممصلة زين أو مطفية. افحص الواير واطبع مرة ثانية.");
    static inline const QString kBadAddressMessage =
        QStringLiteral("عنوان الطابعة غير صحيح. افتح إعدادات الطابعة وصحّحه.");

    explicit ThermalPrinterError(QString message, QString code = QStringLiteral("unavailable"))
        : NetworkError(std::move(message), std::move(code)) {}
};

// One way of handing a printer its bytes.
class ThermalPrinterTransport {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

    virtual ~ThermalPrinterTransport() = default;
    // Delivers the whole job or throws ThermalPrinterError; never takes longer than the
    // transport's time-out.
    virtual QCoro::Task<void> send(QByteArray bytes) = 0;
};

// The transport the settings choose, over an address that passed its check. Throws
// ThermalPrinterError (kBadAddressMessage, code "invalid-argument") for an address that is not a
// host and a port or a queue name, and for the spooler on a platform without one.
std::unique_ptr<ThermalPrinterTransport> makeThermalPrinterTransport(
    const ThermalPrinterSettings &settings, Clock &clock = Clock::system(),
    std::chrono::milliseconds timeout = ThermalPrinterTransport::kDefaultTimeout);

} // namespace norvale
