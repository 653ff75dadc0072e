#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "core/providers/provider_container.h"
#include "features/reports/application/balance_sheet.h"
#include "features/reports/application/period_statement.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class DataVersion;
class LocalStorageService;

// The state of the balance sheet: the last computed sheet, whether a computation runs, the error
// of the last failed one and the instant the sheet is drawn up at.
struct BalanceSheetState {
    static inline const QString kError = QStringLiteral("صار خطأ — حاول مرة ثانية");

    std::optional<BalanceSheetData> data;
    bool isLoading = false;
    std::optional<QString> errorMessage;
    Timestamp asOfDate;

    // One left unset keeps its value, except `errorMessage`, cleared unless one is given.
    struct Changes {
        std::optional<std::optional<BalanceSheetData>> data;
        std::optional<bool> isLoading;
        std::optional<QString> errorMessage;
        std::optional<Timestamp> asOfDate;
    };

    BalanceSheetState copyWith(const Changes &c) const
    {
        BalanceSheetState s = *this;
        if (c.data)
            s.data = *c.data;
        if (c.isLoading)
            s.isLoading = *c.isLoading;
        s.errorMessage = c.errorMessage;
        if (c.asOfDate)
            s.asOfDate = *c.asOfDate;
        return s;
    }
};

// Reads what a balance sheet is made of, from this machine's boxes. A read of the movements, the
// products, the clients, the suppliers or the owner's transactions that fails fails the sheet: a
// debt is never 0 because it could not be read. The cost layers alone have a fall-back: without
// them the stock is valued at the products' cost, a valuation rule rather than a lost figure.
class BalanceSheetSources {
public:
    using CostLayersRead = std::function<QCoro::Task<QList<CostLayer>>(QString shopId)>;
    // The shop's primary currency; empty without a shop record.
    using CurrencyRead = std::function<QCoro::Task<QString>(QString shopId)>;
    struct Repositories {
        CurrencyRead currency;
        LocalStorageService *local = nullptr;
        CostLayersRead costLayers;
        std::shared_ptr<const Clock> clock;
    };

    explicit BalanceSheetSources(Repositories repositories) : m_r(std::move(repositories)) {}

    QCoro::Task<BalanceSheetInputs> load(QString shopId, Timestamp asOfDate) const;
    QCoro::Task<BalanceSheetData> compute(QString shopId, Timestamp asOfDate) const;

private:
    Repositories m_r;
};

// The balance sheet of a shop as of a chosen instant; computed only when asked. A change of the
// shop's data keeps the instant and the sheet on show and computes the same instant again once the
// running computation ends, once however many changes came meanwhile.
class BalanceSheetController : public QObject {
    Q_OBJECT
public:
    using Compute = std::function<QCoro::Task<BalanceSheetData>(QString shopId, Timestamp asOfDate)>;
    struct Services {
        Compute compute;
        std::shared_ptr<const Clock> clock;
        // Optional: without it the sheet is computed only when asked.
        std::shared_ptr<DataVersion> dataVersion;
    };

    explicit BalanceSheetController(Services services, QObject *parent = nullptr);
    ~BalanceSheetController() override;

    // No sheet, not loading, no error, the end of the current Iraq day.
    static BalanceSheetState build(const Clock &clock);
    // A picked day means the whole of that Iraq day: its last instant, whatever the machine's zone,
    // so the day's own movements and owner transactions count.
    static Timestamp endOfIraqDay(QDate day);
    const BalanceSheetState &state() const { return m_runs.state(); }

    QCoro::Task<void> generateBalanceSheet(QString shopId, Timestamp asOfDate);
    // The instant only, the error cleared; nothing is computed.
    void setAsOfDate(Timestamp asOfDate);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> run(QString shopId, Timestamp asOfDate, bool shown);
    void dataChanged();
    void rerunIfAsked();

    Services m_services;
    StatementRuns<BalanceSheetState> m_runs;
    std::optional<QString> m_shopId;
    bool m_rerunAsked = false;
};

// A new controller for each screen that opens the sheet (the screen invalidates it first).
extern const Provider<BalanceSheetController> balanceSheetControllerProvider;

} // namespace norvale
