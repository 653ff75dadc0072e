#include "features/reports/presentation/returns_analysis/returns_analysis_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "features/reports/application/returns_analysis_controller.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kDeepOrange = u"#E64A19"_s;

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
    {u"إجمالي المرتجعات"_s, u"↩"_s, u"#E64A19"_s}, {u"نسبة المرتجعات (كوقت)"_s, u"%"_s, u"#FB8C00"_s},
    {u"عدد المرتجعات"_s, u"🧾"_s, u"#1E88E5"_s},   {u"إرجاع كلي"_s, u"🛒"_s, u"#E53935"_s},
    {u"إرجاع جزئي"_s, u"−1"_s, u"#EF6C00"_s},
};

} // namespace

ReturnsAnalysisView::ReturnsAnalysisView(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"returnsAnalysisView"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#returnsAnalysisView { background: #F8F9FA; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setObjectName(u"returnsAppBar"_s);
    bar->setStyleSheet(u"#returnsAppBar { background: %1; } #returnsAppBar QLabel, #returnsAppBar QToolButton "
                       u"{ color: white; font-weight: bold; font-size: 16px; border: none; }"_s.arg(kDeepOrange));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    // Room on the reading side for the navigator's back button, laid over this page's top corner.
    barRow->addSpacing(40);
    barRow->addWidget(new QLabel(kTitle, bar), 1);
    m_rangeButton = new QToolButton(bar);
    m_rangeButton->setText(u"📅"_s);
    m_rangeButton->setToolTip(u"تغيير الفترة"_s);
    connect(m_rangeButton, &QToolButton::clicked, this, &ReturnsAnalysisView::openPicker);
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
    auto *empty = new QLabel(u"↶\n"_s + kNothing, holder);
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
    banner->setObjectName(u"returnsBanner"_s);
    banner->setStyleSheet(u"#returnsBanner { background: %1; border-radius: 12px; } #returnsBanner QLabel { color: white; }"_s
                              .arg(kDeepOrange));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(16, 12, 16, 12);
    auto *bannerIcon = new QLabel(u"↩"_s, banner);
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

    auto *heading = new QLabel(u"📊 ملخص المرتجعات"_s, content);
    heading->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
    body->addWidget(heading);
    auto *tiles = new QWidget(content);
    m_tiles = new QGridLayout(tiles);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setSpacing(10);
    for (const TileSpec &spec : kTiles) {
        auto *card = new QFrame(tiles);
        card->setObjectName(u"returnsTile"_s);
        card->setStyleSheet(u"#returnsTile { background: white; border-radius: 12px; border: 1px solid #EEEEEE; }"_s);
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

    m_productsCard = new QFrame(content);
    m_productsCard->setObjectName(u"returnsProducts"_s);
    m_productsCard->setStyleSheet(u"#returnsProducts { background: white; border-radius: 12px; }"_s);
    auto *productsColumn = new QVBoxLayout(m_productsCard);
    productsColumn->setContentsMargins(12, 12, 12, 12);
    auto *productsTitle = new QLabel(u"📦 أكثر المنتجات إرجاعاً (أعلى 10)"_s, m_productsCard);
    productsTitle->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
    productsColumn->addWidget(productsTitle);
    m_products = new QTableWidget(0, 3, m_productsCard);
    m_products->setHorizontalHeaderLabels({u"المنتج"_s, u"قيمة المرتجع"_s, u"الكمية"_s});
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

void ReturnsAnalysisView::setState(const ReturnsAnalysisState &state)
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

void ReturnsAnalysisView::show(const ReturnsAnalysisReportModel &report)
{
    const ReturnsSummary &s = report.summary;
    m_period->setText(dayText(m_state.startDate) + u" — "_s + dayText(m_state.endDate));
    m_counts->setText(QString::number(s.returnsCount) + u" مرتجعات من أصل "_s + QString::number(s.salesCount)
                      + u" فاتورة"_s);
    const QStringList values{IraqiFormatter::formatIqd(s.totalRefundAmountInPrimaryCurrency),
                             QString::number(s.returnRatePercent, 'f', 1) + u'%', QString::number(s.returnsCount),
                             QString::number(s.fullReturnsCount), QString::number(s.partialReturnsCount)};
    for (qsizetype i = 0; i < values.size(); ++i)
        m_tileValues[i]->setText(values[i]);
    m_productsCard->setVisible(!report.topReturnedProducts.isEmpty());
    m_products->setRowCount(static_cast<int>(report.topReturnedProducts.size()));
    int row = 0;
    for (const ProductReturnData &p : report.topReturnedProducts) {
        auto *name = new QTableWidgetItem(p.name);
        auto *amount = new QTableWidgetItem(IraqiFormatter::formatIqd(p.amount));
        amount->setTextAlignment(Qt::AlignCenter);
        amount->setForeground(QColor(kDeepOrange));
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

QStringList ReturnsAnalysisView::tileValues() const
{
    QStringList out;
    for (const QLabel *value : m_tileValues)
        out << value->text();
    return out;
}

QTableWidget *ReturnsAnalysisView::productsTable() const
{
    return m_content == Content::report && m_state.report && !m_state.report->topReturnedProducts.isEmpty()
               ? m_products
               : nullptr;
}

void ReturnsAnalysisView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

void ReturnsAnalysisView::layoutTiles()
{
    const int columns = width() > 600 ? 5 : 2;
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QWidget *card : std::as_const(m_tileCards))
        m_tiles->removeWidget(card);
    for (int i = 0; i < m_tileCards.size(); ++i)
        m_tiles->addWidget(m_tileCards[i], i / columns, i % columns);
}

void ReturnsAnalysisView::pickDays(QDate first, QDate last)
{
    m_chips->setSelected(ReportQuickRange::custom);
    if (m_services.loadDays)
        m_services.loadDays(first, last);
}

void ReturnsAnalysisView::openPicker()
{
    const QDate today = ShopDateUtils::iraqDate(m_services.clock->now().toDateTime());
    DateRangePickerDialog picker(QDate(2020, 1, 1), today, ShopDateUtils::iraqDate(m_state.startDate),
                                 ShopDateUtils::iraqDate(m_state.endDate), this);
    if (picker.exec() == QDialog::Accepted)
        pickDays(picker.startDate(), picker.endDate());
}

ReturnsAnalysisScreen::ReturnsAnalysisScreen(ProviderContainer &container, AppAccess access, QWidget *parent)
    : QWidget(parent), m_container(container), m_access(access)
{
    setObjectName(u"returnsAnalysisScreen"_s);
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

void ReturnsAnalysisScreen::build(const QString &shopId)
{
    m_controller = m_container.read(returnsAnalysisControllerProvider, shopId);
    ReturnsAnalysisView::Services services;
    services.clock = m_container.read(clockProvider);
    const std::weak_ptr<ReturnsAnalysisController> controller = m_controller;
    services.loadDays = [controller](QDate first, QDate last) {
        if (const std::shared_ptr<ReturnsAnalysisController> c = controller.lock())
            startDetached(c->loadDays(first, last), u"returns analysis"_s);
    };
    services.loadThisMonth = [controller] {
        if (const std::shared_ptr<ReturnsAnalysisController> c = controller.lock())
            startDetached(c->loadThisMonth(), u"returns analysis: this month"_s);
    };
    m_view = new ReturnsAnalysisView(std::move(services), nullptr);
    m_view->setState(m_controller->state());
    connect(m_controller.get(), &ReturnsAnalysisController::stateChanged, m_view, [this] {
        if (m_view && m_controller)
            m_view->setState(m_controller->state());
    });
    auto *off = new QWidget;
    auto *offColumn = new QVBoxLayout(off);
    auto *offTitle = new QLabel(ReturnsAnalysisView::kTitle, off);
    offTitle->setProperty("kitRole", u"sectionTitle"_s);
    offColumn->addWidget(offTitle);
    offColumn->addWidget(new FriendlyEmptyState({u"🔒"_s, u"هذه الميزة غير مفعّلة"_s,
                                                 u"فعّل الميزة من الإعدادات → الميزات الإضافية"_s},
                                                off),
                         1);
    auto *gate = new FeatureGate(m_access.shop, AppFeature::returnsManagement, m_view, off, false, this);
    layout()->replaceWidget(m_waiting, gate);
    m_waiting->deleteLater();
}

} // namespace norvale
