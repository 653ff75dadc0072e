#include "features/reports/presentation/discount_analysis/discount_analysis_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/discount_analysis_controller.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "shared/features/access_sources.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kPurple = u"#7B1FA2"_s;

QString dayText(const QDateTime &instant)
{
    return ShopDateUtils::iraqDate(instant).toString(u"yyyy/MM/dd"_s);
}

// "#,###": grouped thousands, Western digits.
QString countText(int n)
{
    QLocale western = QLocale::c();
    western.setNumberOptions(QLocale::DefaultNumberOptions);
    return western.toString(n);
}

struct TileSpec {
    QString label;
    QString icon;
    QString colour;
};

const QList<TileSpec> kTiles{
    {u"إجمالي الخصومات"_s, u"🏷"_s, u"#7B1FA2"_s},      {u"نسبة الخصم"_s, u"%"_s, u"#7B1FA2"_s},
    {u"فواتير بخصم"_s, u"🧾"_s, u"#7B1FA2"_s},          {u"متوسط الخصم للفاتورة"_s, u"💵"_s, u"#7B1FA2"_s},
    {u"إجمالي المبيعات قبل"_s, u"$"_s, u"#7B1FA2"_s}, {u"المبيعات الصافية"_s, u"🏦"_s, u"#7B1FA2"_s},
};

// A kind's colour: the cart purple, the items blue, the till teal, the online store orange.
QString kindColour(const QString &type)
{
    if (type == u"cart_level"_s)
        return u"#7B1FA2"_s;
    if (type == u"item_level"_s)
        return u"#1E88E5"_s;
    if (type == u"pos_source"_s)
        return u"#00897B"_s;
    return u"#FB8C00"_s;
}

} // namespace

DiscountAnalysisView::DiscountAnalysisView(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"discountAnalysisView"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#discountAnalysisView { background: #F8F9FA; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setObjectName(u"discountAppBar"_s);
    bar->setStyleSheet(u"#discountAppBar { background: %1; } #discountAppBar QLabel, #discountAppBar QToolButton "
                       u"{ color: white; font-weight: bold; font-size: 16px; border: none; }"_s.arg(kPurple));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    // Room on the reading side for the navigator's back button, laid over this page's top corner.
    barRow->addSpacing(40);
    barRow->addWidget(new QLabel(kTitle, bar), 1);
    m_rangeButton = new QToolButton(bar);
    m_rangeButton->setText(u"📅"_s);
    m_rangeButton->setToolTip(u"تغيير الفترة"_s);
    connect(m_rangeButton, &QToolButton::clicked, this, &DiscountAnalysisView::openPicker);
    barRow->addWidget(m_rangeButton);
    column->addWidget(bar);

    m_chips = new ReportQuickRangeChips(
        ReportQuickRange::thisMonth,
        [this](const ReportDateRange &range) {
            m_chips->setSelected(range.preset);
            if (m_services.loadDays)
                m_services.loadDays(range.firstDay(), range.lastDay());
        },
        true, *m_services.clock, this);
    column->addWidget(m_chips);

    auto *holder = new QWidget(this);
    m_pages = new QStackedLayout(holder);
    m_pages->addWidget(new ReportSkeleton(3, holder));
    m_error = new ErrorMessageWidget(kError, [this] {
        if (m_services.loadThisMonth)
            m_services.loadThisMonth();
    }, holder);
    m_pages->addWidget(m_error);
    auto *empty = new QLabel(u"🏷\n"_s + kNothing, holder);
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(u"color: #9E9E9E; font-size: 16px;"_s);
    m_pages->addWidget(empty);

    auto *scroll = new QScrollArea(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);

    auto *banner = new QFrame(content);
    banner->setObjectName(u"discountBanner"_s);
    banner->setStyleSheet(u"#discountBanner { background: %1; border-radius: 12px; } #discountBanner QLabel { color: white; }"_s
                              .arg(kPurple));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(16, 12, 16, 12);
    auto *bannerIcon = new QLabel(u"🏷"_s, banner);
    bannerIcon->setStyleSheet(u"font-size: 22px;"_s);
    bannerRow->addWidget(bannerIcon);
    auto *bannerText = new QVBoxLayout;
    m_period = new QLabel(banner);
    m_period->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
    // Digits and dashes would otherwise pull the line to the left of a right-to-left page.
    m_period->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    m_counts = new QLabel(banner);
    m_counts->setStyleSheet(u"color: rgba(255,255,255,0.85); font-size: 12px;"_s);
    bannerText->addWidget(m_period);
    bannerText->addWidget(m_counts);
    bannerRow->addLayout(bannerText, 1);
    body->addWidget(banner);

    auto *heading = new QLabel(u"📊 ملخص الخصومات"_s, content);
    heading->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
    body->addWidget(heading);
    auto *tiles = new QWidget(content);
    m_tiles = new QGridLayout(tiles);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setSpacing(10);
    for (const TileSpec &spec : kTiles) {
        auto *card = new QFrame(tiles);
        card->setObjectName(u"discountTile"_s);
        card->setStyleSheet(u"#discountTile { background: white; border-radius: 12px; border: 1px solid #EEEEEE; }"_s);
        card->setMinimumHeight(84);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(12, 10, 12, 10);
        auto *label = new QLabel(spec.icon + u"  "_s + spec.label, card);
        label->setWordWrap(true);
        label->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(spec.colour));
        auto *value = new QLabel(card);
        value->setStyleSheet(u"font-weight: bold; font-size: 17px;"_s);
        value->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        cardColumn->addWidget(label);
        cardColumn->addWidget(value);
        m_tileCards.append(card);
        m_tileValues.append(value);
    }
    body->addWidget(tiles);

    m_breakdownCard = new QFrame(content);
    m_breakdownCard->setObjectName(u"discountBreakdown"_s);
    m_breakdownCard->setStyleSheet(u"#discountBreakdown { background: white; border-radius: 12px; }"_s);
    auto *breakdownColumn = new QVBoxLayout(m_breakdownCard);
    breakdownColumn->setContentsMargins(12, 12, 12, 12);
    auto *breakdownTitle = new QLabel(u"📊 تفاصيل أنواع الخصومات"_s, m_breakdownCard);
    breakdownTitle->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
    breakdownColumn->addWidget(breakdownTitle);
    m_breakdownRowsLayout = new QVBoxLayout;
    m_breakdownRowsLayout->setSpacing(10);
    breakdownColumn->addLayout(m_breakdownRowsLayout);
    body->addWidget(m_breakdownCard);

    m_productsCard = new QFrame(content);
    m_productsCard->setObjectName(u"discountProducts"_s);
    m_productsCard->setStyleSheet(u"#discountProducts { background: white; border-radius: 12px; }"_s);
    auto *productsColumn = new QVBoxLayout(m_productsCard);
    productsColumn->setContentsMargins(12, 12, 12, 12);
    auto *productsTitle = new QLabel(u"📦 أكثر المنتجات المخصومة (أعلى 10)"_s, m_productsCard);
    productsTitle->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
    productsColumn->addWidget(productsTitle);
    m_products = new QTableWidget(0, 3, m_productsCard);
    m_products->setHorizontalHeaderLabels({u"المنتج"_s, u"إجمالي الخصم"_s, u"المرات"_s});
    m_products->verticalHeader()->hide();
    m_products->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_products->setSelectionMode(QAbstractItemView::NoSelection);
    m_products->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_products->setStyleSheet(u"QHeaderView::section { background: #F5F5F5; border: none; padding: 6px; }"_s);
    productsColumn->addWidget(m_products);
    body->addWidget(m_productsCard);
    body->addStretch(1);
    scroll->setWidget(content);
    m_pages->addWidget(scroll);
    column->addWidget(holder, 1);
    layoutTiles();
}

void DiscountAnalysisView::setState(const DiscountAnalysisState &state)
{
    m_state = state;
    if (state.isLoading) {
        m_content = Content::skeleton;
    } else if (state.errorMessage) {
        m_content = Content::error;
    } else if (!state.report) {
        m_content = Content::empty;
    } else {
        m_content = Content::report;
        show(*state.report);
    }
    m_pages->setCurrentIndex(static_cast<int>(m_content));
}

void DiscountAnalysisView::show(const DiscountAnalysisReportModel &report)
{
    const DiscountSummary &s = report.summary;
    m_period->setText(dayText(m_state.startDate) + u" — "_s + dayText(m_state.endDate));
    m_counts->setText(QString::number(s.discountedSalesCount) + u" فاتورة بخصم من أصل "_s
                      + QString::number(s.totalSalesCount));
    const QStringList values{IraqiFormatter::formatIqd(s.totalDiscount), QString::number(s.discountRate, 'f', 1) + u'%',
                             QString::number(s.discountedSalesCount), IraqiFormatter::formatIqd(s.averageDiscount),
                             IraqiFormatter::formatIqd(s.grossSales), IraqiFormatter::formatIqd(s.netSales)};
    for (qsizetype i = 0; i < values.size(); ++i)
        m_tileValues[i]->setText(values[i]);
    fillBreakdown(report.byType);
    m_productsCard->setVisible(!report.topProducts.isEmpty());
    m_products->setRowCount(static_cast<int>(report.topProducts.size()));
    int row = 0;
    for (const TopDiscountedProduct &p : report.topProducts) {
        auto *name = new QTableWidgetItem(p.name);
        auto *amount = new QTableWidgetItem(IraqiFormatter::formatIqd(p.totalDiscount));
        amount->setTextAlignment(Qt::AlignCenter);
        amount->setForeground(QColor(kPurple));
        QFont bold = amount->font();
        bold.setBold(true);
        amount->setFont(bold);
        auto *count = new QTableWidgetItem(countText(p.count));
        count->setTextAlignment(Qt::AlignCenter);
        m_products->setItem(row, 0, name);
        m_products->setItem(row, 1, amount);
        m_products->setItem(row, 2, count);
        ++row;
    }
    int height = m_products->horizontalHeader()->sizeHint().height() + 4;
    for (int r = 0; r < row; ++r)
        height += m_products->rowHeight(r);
    m_products->setFixedHeight(height);
}

void DiscountAnalysisView::fillBreakdown(const QList<DiscountTypeData> &rows)
{
    while (QLayoutItem *item = m_breakdownRowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_breakdownRows.clear();
    m_breakdownCard->setVisible(!rows.isEmpty());
    for (const DiscountTypeData &d : rows) {
        const QString colour = kindColour(d.type);
        auto *rowWidget = new QWidget(m_breakdownCard);
        auto *rowColumn = new QVBoxLayout(rowWidget);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        auto *line = new QHBoxLayout;
        auto *label = new QLabel(d.label, rowWidget);
        label->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(colour));
        auto *times = new QLabel(QString::number(d.count) + u" مرة"_s, rowWidget);
        times->setStyleSheet(u"color: #757575;"_s);
        auto *amount = new QLabel(IraqiFormatter::formatIqd(d.amount), rowWidget);
        amount->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(colour));
        line->addWidget(label);
        line->addWidget(times);
        line->addStretch(1);
        line->addWidget(amount);
        rowColumn->addLayout(line);
        auto *bar = new QProgressBar(rowWidget);
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(std::clamp(d.percentage, 0.0, 100.0) * 10));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(u"QProgressBar { background: #EEEEEE; border: none; border-radius: 3px; }"
                           u"QProgressBar::chunk { background: %1; border-radius: 3px; }"_s.arg(colour));
        rowColumn->addWidget(bar);
        m_breakdownRowsLayout->addWidget(rowWidget);
        m_breakdownRows.append({d.label, times->text(), amount->text(), colour});
    }
}

QWidget *DiscountAnalysisView::breakdownCard() const
{
    return m_content == Content::report && !m_breakdownRows.isEmpty() ? m_breakdownCard : nullptr;
}

QStringList DiscountAnalysisView::tileValues() const
{
    QStringList out;
    for (const QLabel *value : m_tileValues)
        out << value->text();
    return out;
}

QTableWidget *DiscountAnalysisView::productsTable() const
{
    return m_content == Content::report && m_state.report && !m_state.report->topProducts.isEmpty()
               ? m_products
               : nullptr;
}

void DiscountAnalysisView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

void DiscountAnalysisView::layoutTiles()
{
    const int columns = width() > 600 ? 4 : 2;
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QWidget *card : std::as_const(m_tileCards))
        m_tiles->removeWidget(card);
    for (int i = 0; i < m_tileCards.size(); ++i)
        m_tiles->addWidget(m_tileCards[i], i / columns, i % columns);
}

void DiscountAnalysisView::pickDays(QDate first, QDate last)
{
    m_chips->setSelected(ReportQuickRange::custom);
    if (m_services.loadDays)
        m_services.loadDays(first, last);
}

void DiscountAnalysisView::openPicker()
{
    const QDate today = ShopDateUtils::iraqDate(m_services.clock->now().toDateTime());
    DateRangePickerDialog picker(QDate(2020, 1, 1), today, ShopDateUtils::iraqDate(m_state.startDate),
                                 ShopDateUtils::iraqDate(m_state.endDate), this);
    if (picker.exec() == QDialog::Accepted)
        pickDays(picker.startDate(), picker.endDate());
}

DiscountAnalysisScreen::DiscountAnalysisScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access)
{
    setObjectName(u"discountAnalysisScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_waiting = new QLabel(u"…"_s, this);
    static_cast<QLabel *>(m_waiting)->setAlignment(Qt::AlignCenter);
    column->addWidget(m_waiting);
    const auto tryBuild = [this] {
        if (m_view || !m_access.shop)
            return;
        const std::optional<ShopAccess> shop = m_access.shop->shopState().shop;
        if (shop)
            build(shop->id);
    };
    if (m_access.shop)
        connect(m_access.shop, &CurrentShopSource::shopStateChanged, this, tryBuild);
    tryBuild();
}

void DiscountAnalysisScreen::build(const QString &shopId)
{
    m_controller = m_container.read(discountAnalysisControllerProvider, shopId);
    DiscountAnalysisView::Services services;
    services.clock = m_container.read(clockProvider);
    const std::weak_ptr<DiscountAnalysisController> controller = m_controller;
    services.loadDays = [controller](QDate first, QDate last) {
        if (const std::shared_ptr<DiscountAnalysisController> c = controller.lock())
            startDetached(c->loadDays(first, last), u"discount analysis"_s);
    };
    services.loadThisMonth = [controller] {
        if (const std::shared_ptr<DiscountAnalysisController> c = controller.lock())
            startDetached(c->loadThisMonth(), u"discount analysis: this month"_s);
    };
    m_view = new DiscountAnalysisView(std::move(services), nullptr);
    m_view->setState(m_controller->state());
    connect(m_controller.get(), &DiscountAnalysisController::stateChanged, m_view, [this] {
        if (m_view && m_controller)
            m_view->setState(m_controller->state());
    });
    layout()->replaceWidget(m_waiting, m_view);
    m_waiting->deleteLater();
}

} // namespace norvale
