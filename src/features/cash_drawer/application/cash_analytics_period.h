#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"

#include <QList>
#include <QObject>
#include <QString>

#include <utility>

namespace norvale {

// The period the cash dashboard's figures cover: the open session, or whole Iraq days ending today.
enum class CashAnalyticsPeriod { session, today, week, month };

// "CashAnalyticsPeriod.session", ...
QString cashAnalyticsPeriodToString(CashAnalyticsPeriod period);
// "هذه الجلسة", "اليوم", "هذا الأسبوع", "هذا الشهر"
QString labelFor(CashAnalyticsPeriod period);
// Every period, in the order the dashboard offers them.
const QList<CashAnalyticsPeriod> &cashAnalyticsPeriods();

// The start and end instants of a period, both included: today is the current Iraq calendar day,
// the week the seven Iraq days that end today, the month the thirty that end today (rolling
// windows, not calendar ones). The session period has today's range; its lists never ask for it.
std::pair<Timestamp, Timestamp> _rangeForPeriod(CashAnalyticsPeriod period, const Clock &clock = Clock::system());

// The period the dashboard shows, chosen in its period header. It lives as long as the
// application, so the dashboard opens again on the period last chosen.
class CashAnalyticsPeriodState final : public QObject {
    Q_OBJECT
public:
    explicit CashAnalyticsPeriodState(QObject *parent = nullptr) : QObject(parent) {}

    CashAnalyticsPeriod period() const { return m_period; }
    void setPeriod(CashAnalyticsPeriod period);

Q_SIGNALS:
    void changed();

private:
    CashAnalyticsPeriod m_period = CashAnalyticsPeriod::today;
};

extern const Provider<CashAnalyticsPeriodState> cashAnalyticsPeriodProvider;

} // namespace norvale
