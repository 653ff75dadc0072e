#pragma once

#include "core/base/async.h"
#include "core/base/clock.h"
#include "features/products/domain/product.h"
#include "features/reports/application/financial_facts_service.h"
#include "features/reports/application/report_load_sequence.h"
#include "shared/utils/shop_date_utils.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace norvale {

// What an analysis of a period's sales reads: the period's facts, the shop's catalogue (for the
// products' names) and the clock that says which month is this month.
struct SalesPeriodAnalysisSources {
    std::shared_ptr<const FinancialFactsService> facts;
    std::function<QCoro::Task<QList<Product>>(QString)> products;
    std::shared_ptr<const Clock> clock;
};

// The period load the analyses of a period's sales share (the returns and the discount analyses).
// A load takes whole Iraq days, reads them through loadSalesPeriod, so its figures are the other
// reports' for the same days, then the catalogue, and builds the report from both. Only the latest
// load publishes its report, its loading flag and its error; a failed one shows `State::kError`
// beside the report on show. The owner may go while a load waits: nothing of it is touched then.
//
// `State` has `report`, `isLoading`, `errorMessage`, `startDate`, `endDate`, `kError` and
// `copyWith(Changes)`; `Changes` has `report`, `isLoading`, `errorMessage`, `startDate` and
// `endDate`, the loading flag always given and the message cleared unless one is given.
template <typename State, typename Changes>
class SalesPeriodAnalysis {
public:
    using Report = typename decltype(State::report)::value_type;
    // The report of what a load read; `currentRate` is the shop's for records that stored none.
    using Build = std::function<Report(const SalesPeriodData &period, const QList<Product> &products, double currentRate)>;
    using Log = const QLoggingCategory &(*)();

    // The state starts on this month, not yet loaded. `owner` holds this piece; `changed` is
    // called after each change of the state; `name` says in the log whose load failed.
    SalesPeriodAnalysis(QString shopId, SalesPeriodAnalysisSources sources, QObject *owner, Build build,
                        std::function<void()> changed, Log log, QString name)
        : m_shopId(std::move(shopId)), m_sources(std::move(sources)), m_owner(owner), m_build(std::move(build)),
          m_changed(std::move(changed)), m_log(log), m_name(std::move(name))
    {
        const QDate today = this->today();
        m_state.startDate = ShopDateUtils::startOfDayIraq(QDate(today.year(), today.month(), 1));
        m_state.endDate = ShopDateUtils::endOfDayIraq(today);
    }

    const State &state() const { return m_state; }

    // The Iraq days of the instants `start` and `end` (the state's when absent), both whole.
    // Completes once the state is published; never fails.
    QCoro::Task<void> loadReport(std::optional<QDateTime> start, std::optional<QDateTime> end)
    {
        const QPointer<QObject> owner(m_owner);
        const QDateTime from = ShopDateUtils::startOfDayIraq(ShopDateUtils::iraqDate(start.value_or(m_state.startDate)));
        const QDateTime to = ShopDateUtils::endOfDayIraq(ShopDateUtils::iraqDate(end.value_or(m_state.endDate)));
        const int load = m_loads.begin();
        {
            Changes loading;
            loading.isLoading = true;
            loading.startDate = from;
            loading.endDate = to;
            setState(m_state.copyWith(loading));
        }
        const QString shopId = m_shopId;
        const SalesPeriodAnalysisSources sources = m_sources;
        try {
            const SalesPeriodData data = co_await sources.facts->loadSalesPeriod(shopId, from, to);
            if (!owner)
                co_return;
            const QList<Product> products = co_await sources.products(shopId);
            if (!owner || !m_loads.finish(load))
                co_return;
            Changes done;
            done.report.emplace(m_build(data, products, sources.facts->currentRate()));
            setState(m_state.copyWith(done));
        } catch (...) {
            const QString what = describeException(std::current_exception());
            if (!owner || !m_loads.finish(load))
                co_return;
            qCWarning(m_log).noquote() << "the" << m_name << "of" << shopId << "was not loaded:" << what;
            Changes failed;
            failed.errorMessage = State::kError;
            setState(m_state.copyWith(failed));
        }
    }

    // The Iraq calendar days `first` to `last`, as a date picker gives them.
    QCoro::Task<void> loadDays(QDate first, QDate last)
    {
        co_await loadReport(ShopDateUtils::startOfDayIraq(first), ShopDateUtils::endOfDayIraq(last));
    }

    // The first Iraq day of this month to the end of today.
    QCoro::Task<void> loadThisMonth()
    {
        const QDate today = this->today();
        co_await loadDays(QDate(today.year(), today.month(), 1), today);
    }

private:
    QDate today() const { return ShopDateUtils::iraqDate(m_sources.clock->now().toDateTime()); }

    void setState(State state)
    {
        m_state = std::move(state);
        if (m_changed)
            m_changed();
    }

    QString m_shopId;
    SalesPeriodAnalysisSources m_sources;
    QObject *m_owner;
    Build m_build;
    std::function<void()> m_changed;
    Log m_log;
    QString m_name;
    State m_state;
    ReportLoadSequence m_loads;
};

} // namespace norvale
