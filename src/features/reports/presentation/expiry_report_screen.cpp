#include "features/reports/presentation/expiry_report_screen.h"

#include "core/base/async.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/utils/formatters.h"
#include "shared/widgets/unified_loading.h"

#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QStackedLayout>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExpiryReport, "norvale.reports.expiry")

namespace norvale {

namespace {

// A coroutine of its own, not a capturing lambda: its arguments live in its frame.
QCoro::Task<ExpiryAlertReport> scanCurrentShop(std::shared_ptr<ExpiryAlertService> service, std::optional<QString> shopId)
{
    if (!shopId)
        throw std::runtime_error("no shop loaded");
    // Within each product's own alert days.
    ExpiryAlertReport report = co_await service->scanExpiringProducts(0, *shopId);
    co_return report;
}

} // namespace

ExpiryReportScreen::ExpiryReportScreen(ProviderContainer &container, QWidget *parent)
    : ExpiryReportScreen(
          [&container] {
              return scanCurrentShop(container.read(expiryAlertServiceProvider),
                                     currentShopId(container.read(currentShopSourceProvider).get()));
          },
          parent)
{
}

ExpiryReportScreen::ExpiryReportScreen(Scan scan, QWidget *parent)
    : QWidget(parent), m_scan(std::move(scan)), m_message(new QLabel(this)), m_table(new QTableWidget(this))
{
    setObjectName(u"ExpiryReportScreen"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(kTitle, this);
    title->setProperty("kitRole", u"sectionTitle"_s);
    column->addWidget(title);
    auto *body = new QWidget(this);
    m_pages = new QStackedLayout(body);
    m_pages->addWidget(new UnifiedLoading(body));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_pages->addWidget(m_message);
    m_table->setObjectName(u"expiryReportTable"_s);
    m_table->setColumnCount(5);
    m_table->setHorizontalHeaderLabels({u"المنتج"_s, u"الدفعة"_s, u"الكمية"_s, u"تاريخ الانتهاء"_s, u"الحالة"_s});
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pages->addWidget(m_table);
    column->addWidget(body, 1);
    startDetached(load(), u"expiry report"_s);
}

QCoro::Task<void> ExpiryReportScreen::load()
{
    QPointer<ExpiryReportScreen> self(this);
    std::optional<ExpiryAlertReport> report;
    try {
        report = co_await m_scan();
    } catch (const std::exception &e) {
        qCWarning(lcExpiryReport) << "expiry scan failed:" << e.what();
    }
    if (!self)
        co_return;
    if (!report) {
        m_content = Content::failed;
        m_message->setText(kFailed);
        m_pages->setCurrentWidget(m_message);
        co_return;
    }
    show(*report);
}

void ExpiryReportScreen::show(const ExpiryAlertReport &report)
{
    QList<ExpiringProduct> rows = report.expired;
    rows += report.nearExpiry;
    if (rows.isEmpty()) {
        m_content = Content::empty;
        m_message->setText(kNothing);
        m_pages->setCurrentWidget(m_message);
        return;
    }
    m_content = Content::list;
    m_table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const ExpiringProduct &p = rows.at(row);
        const QString state = p.daysUntilExpiry < 0 ? u"منتهي"_s : u"باقي "_s + QString::number(p.daysUntilExpiry) + u" يوم"_s;
        const QStringList cells{p.productName, p.batchNumber.value_or(u"-"_s), QString::number(p.quantity),
                                AppFormatters::formatDate(p.expiryDate.toDateTime()), state};
        for (int c = 0; c < cells.size(); ++c)
            m_table->setItem(row, c, new QTableWidgetItem(cells.at(c)));
    }
    m_pages->setCurrentWidget(m_table);
}

} // namespace norvale
