#pragma once

#include "core/base/clock.h"
#include "core/data/delta_stream.h"
#include "core/providers/provider_container.h"
#include "features/sales/application/sales_providers.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/sale.h"
#include "shared/features/access_sources.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

// One Iraq calendar day chosen on the returns' search page.
class ReturnsDate final : public QObject {
    Q_OBJECT
public:
    explicit ReturnsDate(QDate date, QObject *parent = nullptr) : QObject(parent), m_date(date) {}
    QDate date() const { return m_date; }
    void setDate(QDate date);
Q_SIGNALS:
    void changed();

private:
    QDate m_date;
};

// The sale found by its number on the returns' search page; none at first.
class LocalStorageService;

class FoundSaleForReturn final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<Sale> &sale() const { return m_sale; }
    void setSale(std::optional<Sale> sale);
Q_SIGNALS:
    void changed();

private:
    std::optional<Sale> m_sale;
};

// The current shop's sales of the chosen range of Iraq days, newest first, live: from the start
// day's Iraq midnight to the Iraq midnight that ends the end day. While the shop loads, without a
// shop, after it failed, and for a start after the end, one empty list.
class ReturnsSalesList final : public QObject {
    Q_OBJECT
public:
    using StreamSource = std::function<std::shared_ptr<SalesRepository::SalesStream>(
        const QString &shopId, const QDateTime &start, const QDateTime &end)>;

    ReturnsSalesList(CurrentShopSource *shop, std::shared_ptr<ReturnsDate> start, std::shared_ptr<ReturnsDate> end,
                     StreamSource streams, QObject *parent = nullptr);

    const SalesListState &state() const { return m_state; }

    // The filter of the search page: the text trimmed and in lower case is looked for in each
    // sale's id and in its invoice number ("N/A" for a sale without id), in any case.
    static QList<Sale> filter(const QList<Sale> &sales, const QString &text);
    static bool matches(const Sale &sale, const QString &loweredText);

Q_SIGNALS:
    void changed();

private:
    void follow();
    void publish(SalesListState state);

    QPointer<CurrentShopSource> m_shop;
    std::shared_ptr<ReturnsDate> m_start;
    std::shared_ptr<ReturnsDate> m_end;
    StreamSource m_streams;
    std::optional<std::tuple<QString, QDate, QDate>> m_followed;
    bool m_looked = false;
    std::shared_ptr<SalesRepository::SalesStream> m_stream;
    DeltaSubscription m_subscription;
    SalesListState m_state;
};

// Finding a sale by the number a person types: the number as printed on the receipt (in
// capitals) finds the stored sale whatever the case of its id.
class ReturnSaleSearch {
public:
    static inline const QString kBlank = QStringLiteral("اكتب رقم الفاتورة أول");
    static inline const QString kNotFound = QStringLiteral("ما لقينا فاتورة بهذا الرقم");

    struct Reads {
        // The sale of exactly this id in the current shop (this machine's copy; none while the
        // cloud's is fetched behind it).
        std::function<QCoro::Task<std::optional<Sale>>(QString id)> exact;
        // The current shop's sale stored here whose id equals this one case-folded.
        std::function<std::optional<Sale>(QString id)> folded;
    };

    // Whether the text can be a document id: letters, digits (of any script), "-" and "_" only.
    // Anything else (a "/" above all) could name another document.
    static bool isDocumentIdText(QStringView text);

    explicit ReturnSaleSearch(Reads reads) : m_reads(std::move(reads)) {}

    // The trimmed number's sale: the exact id first, then this machine's sales by their id
    // case-folded. Text that can't be an id is none before any read.
    QCoro::Task<std::optional<Sale>> find(QString typed) const;

    // Over the container's sales repository and local store, for the current shop.
    static ReturnSaleSearch of(ProviderContainer &container);
    // The shop's sale stored here whose id equals `id` case-folded; only the box's keys are read
    // to find it.
    static std::optional<Sale> localSaleByFoldedId(LocalStorageService &local, const QString &shopId, const QString &id);

private:
    Reads m_reads;
};

// Kept while the application runs: the chosen days and filter come back with the page.
extern const Provider<ReturnsDate> returnsStartDateProvider;
extern const Provider<ReturnsDate> returnsEndDateProvider;
extern const Provider<SalesSearchQuery> returnsQueryProvider;
// Released when the search page closes.
extern const Provider<FoundSaleForReturn> foundSaleForReturnProvider;
extern const Provider<ReturnsSalesList> returnsSalesStreamProvider;

} // namespace norvale
