#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace norvale {

class ExchangeRateController;

// The dollar rate the point-of-sale screens convert with: the shop's own stored rate, or 1500
// marked as not the shop's while none is loaded, the read failed or the shop has stored none.
// Screens show the mark beside converted amounts; the checkout refuses a dollar payment on it,
// so a dollar is never charged at a made-up rate without a word.
class PosExchangeRate final : public QObject {
    Q_OBJECT
public:
    static constexpr double kFallbackRate = 1500;
    // Shown beside amounts converted at the fallback.
    static inline const QString kNotShopRateMark = QStringLiteral("سعر صرف تقديري 1500");

    explicit PosExchangeRate(std::shared_ptr<ExchangeRateController> controller, QObject *parent = nullptr);

    // Dinars per dollar, always above 0.
    double rate() const { return m_rate; }
    // True only while the shop's own stored rate is loaded.
    bool isShopRate() const { return m_shopRate; }

Q_SIGNALS:
    // The rate or its mark changed.
    void changed();

private:
    void follow();

    std::shared_ptr<ExchangeRateController> m_controller;
    double m_rate = kFallbackRate;
    bool m_shopRate = false;
};

extern const Provider<PosExchangeRate> posExchangeRateProvider;

} // namespace norvale
