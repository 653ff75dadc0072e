/*
 * Shows the day's discount overview: a summary from the dashboard, a fixed information card with a
 * way to the product discounts, and a short list of today's discounted sales. build lays out the
 * frame once and leaves two empty bodies; fillSummary and fillSales then empty and refill their
 * own body whenever the dashboard or the sales list reports a change. build must run before the
 * signals are connected, since both fill methods write into layouts it creates. Removed widgets
 * are deleted later, so sale cards carry a "discarded" mark that saleCards uses to skip them.
 */
#include "features/discounts/presentation/discounts_management_screen.h"

#include "core/presentation/navigation_notifier.h"
#include "core/providers/clock_provider.h"
#include "features/dashboard/application/dashboard_controller.h"
#include "features/discounts/application/sale_discount_figures.h"
#include "features/discounts/presentation/discount_feature_gate.h"
#include "features/discounts/presentation/product_discount_management_screen.h"
#include "features/sales/application/sales_providers.h"
#include "features/settings/domain/exchange_rate.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/features/feature_gate.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDiscountsOverview, "norvale.discounts.overview")

namespace norvale {

namespace {

const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kIndigo(0x3F, 0x51, 0xB5);
const QColor kRed(0xF4, 0x43, 0x36);
// The selector asks for the property because QLabel is itself a QFrame: a bare QFrame rule would
// draw a border round the labels inside the card too.
const QString kCardStyle =
    u"QFrame[discountCard=\"true\"] { background:white; border:1px solid #E0E0E0; border-radius:12px; }"_s;

QFrame *card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    // Set before the style sheet, since a property selector is evaluated when the style is applied
    // and a later change would need a fresh polish.
    frame->setProperty("discountCard", true);
    frame->setStyleSheet(kCardStyle);
    return frame;
}

// The object name is set only when one is given; it makes the label findable among its siblings,
// as with "saleInvoice" in a sale card.
QLabel *text(const QString &value, const QString &style, QWidget *parent, const QString &name = {})
{
    auto *label = new QLabel(value, parent);
    label->setStyleSheet(style);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QWidget *spinnerBox(QWidget *parent)
{
    auto *box = new QWidget(parent);
    // The same height as the summary's error box, so that card does not jump when loading ends in
    // a failure.
    box->setFixedHeight(80);
    auto *row = new QHBoxLayout(box);
    row->addWidget(new LoadingSpinner(box), 0, Qt::AlignCenter);
    return box;
}

// Taking an item out of the layout passes its ownership to this loop, hence the delete. The widget
// goes through deleteLater, so it remains a child of its parent until the event loop runs again.
// Nested layouts are not emptied; both bodies hold their widgets directly.
void clear(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// A tile that runs its action when pressed.
class ActionTile final : public QFrame {
public:
    ActionTile(std::function<void()> action, QWidget *parent) : QFrame(parent), m_action(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release and only inside the tile, so a press can still be called off by dragging
        // the pointer away. Other buttons do nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_action;
};

} // namespace

// Takes the parts from the container and delegates to the other constructor. The callback keeps a
// reference to the container, which therefore has to outlive the screen.
DiscountsManagementScreen::DiscountsManagementScreen(ProviderContainer &container, QWidget *parent)
    : DiscountsManagementScreen(container.read(dashboardControllerProvider), container.read(salesProvider),
                                container.read(currentShopSourceProvider), *container.read(clockProvider),
                                [&container] {
                                    // Navigation is looked up at the press, and the product screen
                                    // is made only when the entry's factory is called.
                                    auto navigation = container.read(navigationProvider);
                                    navigation->navigate(
                                        ScreenEntry{u"ProductDiscountManagementScreen"_s,
                                                    [&container](QWidget *p) -> QWidget * {
                                                        return new ProductDiscountManagementScreen(container, p);
                                                    }},
                                        ProductDiscountManagementScreen::kTitle);
                                },
                                parent)
{
}

// The dashboard and the sales list may be null; the fill methods then work from a default state.
// The clock is held by reference and must live as long as the screen.
DiscountsManagementScreen::DiscountsManagementScreen(std::shared_ptr<DashboardController> dashboard,
                                                     std::shared_ptr<FilteredSales> sales,
                                                     std::shared_ptr<CurrentShopSource> shop, Clock &clock,
                                                     std::function<void()> openProductDiscounts, QWidget *parent)
    : QWidget(parent), m_dashboard(std::move(dashboard)), m_salesList(std::move(sales)), m_shop(std::move(shop)),
      m_clock(clock), m_openProductDiscounts(std::move(openProductDiscounts))
{
    setObjectName(u"discountsManagementScreen"_s);
    // Set on the screen itself so that the child widgets inherit it; in the rows below, the first
    // widget added therefore stands at the right.
    setLayoutDirection(Qt::RightToLeft);
    build();
    // The screen is the connection's context object, so the connection ends with it even if the
    // controller lives on.
    if (m_dashboard)
        connect(m_dashboard.get(), &DashboardController::stateChanged, this, &DiscountsManagementScreen::fillSummary);
    if (m_salesList)
        connect(m_salesList.get(), &FilteredSales::changed, this, &DiscountsManagementScreen::fillSales);
    // The signals report later changes only, so the state that already exists has to be drawn once
    // by hand.
    redraw();
}

DiscountsManagementScreen::~DiscountsManagementScreen() = default;

void DiscountsManagementScreen::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget(this);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    TavoControlPanel::Settings header;
    header.title = kTitle;
    header.subtitle = u"مراجعة وتتبع الخصومات المطبقة"_s;
    header.icon = u"discount"_s;
    header.background = kOrange;
    contentColumn->addWidget(new TavoControlPanel(header, content));

    auto *scroll = new QScrollArea(content);
    // Lets the body follow the width of the viewport, which the word-wrapped labels need in order
    // to break their lines.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    bodyColumn->setSpacing(12);
    // The builder also sets m_summaryBody, the layout that fillSummary refills;
    // _buildSalesWithDiscounts does the same with m_salesBody. Both return a widget without a
    // parent, which is then placed in the body.
    m_summary = _buildTodaysSummary();
    m_summary->setParent(body);
    bodyColumn->addWidget(m_summary);
    QWidget *info = _buildDiscountInfo();
    info->setParent(body);
    bodyColumn->addWidget(info);
    m_sales = _buildSalesWithDiscounts();
    m_sales->setParent(body);
    bodyColumn->addWidget(m_sales);
    // Takes up the spare height, so short cards stay at the top instead of being spread out.
    bodyColumn->addStretch();
    scroll->setWidget(body);
    contentColumn->addWidget(scroll, 1);

    // The gate decides what is visible, not what is built: the fill methods keep the content up to
    // date even while the notice is shown.
    m_gate = discountManagementGate(m_shop.get(), content, kTitle, u"discount"_s, this);
    column->addWidget(m_gate);
}

void DiscountsManagementScreen::redraw()
{
    fillSummary();
    fillSales();
}

// Returns the cards now on show in list order. The search goes by object name through the whole
// section and would also find cards that are waiting for their deletion.
QList<QWidget *> DiscountsManagementScreen::saleCards() const
{
    QList<QWidget *> cards;
    for (QWidget *w : m_sales->findChildren<QWidget *>(u"saleDiscountCard"_s)) {
        if (!w->property("discarded").toBool())
            cards.append(w);
    }
    // Ordered by the index that fillSales stores on each card, so the result does not depend on
    // the order in which the search finds them.
    std::sort(cards.begin(), cards.end(), [](QWidget *a, QWidget *b) {
        return a->property("position").toInt() < b->property("position").toInt();
    });
    return cards;
}

// ---- summary ----

QWidget *DiscountsManagementScreen::_buildTodaysSummary()
{
    QFrame *frame = card(nullptr);
    frame->setObjectName(u"todaysSummary"_s);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(text(u"ملخص خصومات اليوم"_s, u"font-size:17px; font-weight:bold;"_s, frame));
    // The body layout gets a widget of its own, so emptying it leaves the card's title alone.
    auto *holder = new QWidget(frame);
    m_summaryBody = new QVBoxLayout(holder);
    m_summaryBody->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder);
    return frame;
}

// Starts from an empty body each time and then takes one of three ways: spinner, error box or
// figures. Clearing first is what keeps repeated signals from stacking their results.
void DiscountsManagementScreen::fillSummary()
{
    clear(m_summaryBody);
    QWidget *holder = m_summaryBody->parentWidget();
    const DashboardState state = m_dashboard ? m_dashboard->state() : DashboardState{};
    if (state.status == LoadStatus::loading) {
        m_summaryBody->addWidget(spinnerBox(holder));
        return;
    }
    if (state.status == LoadStatus::failed) {
        auto *box = new QWidget(holder);
        box->setObjectName(u"summaryError"_s);
        box->setFixedHeight(80);
        auto *errorColumn = new QVBoxLayout(box);
        errorColumn->addWidget(MaterialIcons::label(u"error"_s, kRed, 28, box), 0, Qt::AlignHCenter);
        QLabel *line = text(u"خطأ في البيانات"_s, u"color:#F44336;"_s, box, u"summaryErrorText"_s);
        line->setAlignment(Qt::AlignCenter);
        errorColumn->addWidget(line);
        m_summaryBody->addWidget(box);
        return;
    }
    m_summaryBody->addWidget(_buildSummaryGrid(state.metrics, holder));
}

QWidget *DiscountsManagementScreen::_buildSummaryGrid(const DashboardMetrics &metrics, QWidget *parent)
{
    auto *grid = new QWidget(parent);
    auto *row = new QHBoxLayout(grid);
    row->setContentsMargins(0, 8, 0, 0);
    const double share = metrics.discountPercentageOfSales;
    // Compares the unrounded share, and exactly 10 still has the normal colour. A share of 10.04
    // is shown as "10.0%" but already in the alarm colour.
    const QColor shareColour = share > 10 ? QColor::fromRgba(kShareAlarmColour) : QColor::fromRgba(kShareColour);
    row->addWidget(_buildSummaryItem(u"payments"_s, formatAmount(metrics.totalDiscountsGiven, u"IQD"), u"مجموع الخصومات"_s,
                                     kGreen, u"summaryTotal"_s, grid));
    row->addWidget(_buildSummaryItem(u"percent"_s, number_text::fixed(share, 1) + u"%"_s, u"نسبة الخصم"_s, shareColour,
                                     u"summaryShare"_s, grid));
    return grid;
}

// The name serves three ends: it identifies the tile, limits the style rule to it, and with
// "Value" added names the figure, as in "summaryTotalValue".
QWidget *DiscountsManagementScreen::_buildSummaryItem(const QString &iconName, const QString &value,
                                                      const QString &label, const QColor &color, const QString &name,
                                                      QWidget *parent)
{
    auto *tile = new QFrame(parent);
    tile->setObjectName(name);
    // Keeps the exact colour with its alpha readable on the widget, since the style uses only a
    // lightened form; for the green it is "#ff4caf50".
    tile->setProperty("colour", color.name(QColor::HexArgb));
    // The background is made from the item's own colour, 85 % brighter, so the icon and the figure
    // stand out on a pale shade of the same hue.
    tile->setStyleSheet(u"QFrame#%1 { background:%2; border-radius:10px; }"_s.arg(name, color.lighter(185).name()));
    auto *column = new QVBoxLayout(tile);
    column->addWidget(MaterialIcons::label(iconName, color, 28, tile), 0, Qt::AlignHCenter);
    QLabel *valueLabel = text(value, u"font-size:20px; font-weight:bold; color:%1;"_s.arg(color.name()), tile,
                              name + u"Value"_s);
    valueLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(valueLabel);
    QLabel *labelLabel = text(label, u"color:#616161;"_s, tile);
    labelLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(labelLabel);
    return tile;
}

// ---- information ----

QWidget *DiscountsManagementScreen::_buildDiscountInfo()
{
    QFrame *frame = card(nullptr);
    frame->setObjectName(u"discountInfo"_s);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(text(u"معلومات الخصومات"_s, u"font-size:17px; font-weight:bold;"_s, frame));
    column->addWidget(_buildInfoAdaptiveRow(u"أنواع الخصم:"_s, u"نسبي (%) أو مبلغ ثابت (د.ع)"_s, frame));
    column->addWidget(_buildInfoAdaptiveRow(u"تطبيق الخصم:"_s, u"على المنتج أو السلة كاملة"_s, frame));
    column->addWidget(_buildInfoAdaptiveRow(u"النسب الشائعة:"_s, u"5% - 10% - 15% - 20%"_s, frame));
    column->addWidget(_buildInfoAdaptiveRow(u"المصادر:"_s, u"نقاط البيع المحلي + المتجر الإلكتروني"_s, frame));

    auto *hint = new QFrame(frame);
    hint->setObjectName(u"discountHint"_s);
    hint->setStyleSheet(u"QFrame#discountHint { background:#FFF8E1; border-radius:8px; }"_s);
    auto *hintRow = new QHBoxLayout(hint);
    hintRow->addWidget(MaterialIcons::label(u"lightbulb"_s, QColor(0xFF, 0xA0, 0x00), 22, hint), 0, Qt::AlignTop);
    QLabel *hintText = text(u"يمكنك إضافة الخصومات من شاشة نقاط البيع عند إضافة المنتجات للسلة، أو تعيين خصم تلقائي على المنتجات للمتجر الإلكتروني"_s,
                            u"color:#5D4037;"_s, hint);
    hintText->setWordWrap(true);
    hintRow->addWidget(hintText, 1);
    column->addWidget(hint);
    column->addWidget(_buildActionTile(frame));
    return frame;
}

QWidget *DiscountsManagementScreen::_buildInfoAdaptiveRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    QLabel *labelLabel = text(label, u"font-weight:bold; color:#424242;"_s, row);
    // One width for the labels of all the rows, so that their values start on a common line.
    labelLabel->setFixedWidth(100);
    line->addWidget(labelLabel, 0, Qt::AlignTop);
    QLabel *valueLabel = text(value, u"color:#616161;"_s, row);
    valueLabel->setWordWrap(true);
    // A value of figures only ("5% - 10% ...") has no direction of its own: it reads left to right.
    if (!value.isEmpty() && value.front().isDigit()) {
        // Once the label runs left to right, AlignRight means the true right edge, which keeps the
        // figures next to their caption. In a right-to-left label the same flag would be mirrored
        // to the left.
        valueLabel->setLayoutDirection(Qt::LeftToRight);
        valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    line->addWidget(valueLabel, 1);
    return row;
}

QWidget *DiscountsManagementScreen::_buildActionTile(QWidget *parent)
{
    // The callback is looked up at the press, and an empty one makes the tile do nothing.
    auto *tile = new ActionTile([this] {
        if (m_openProductDiscounts)
            m_openProductDiscounts();
    }, parent);
    tile->setObjectName(u"productDiscountTile"_s);
    tile->setStyleSheet(u"QFrame#productDiscountTile { background:#FFF3E0; border-radius:10px; }"_s);
    auto *row = new QHBoxLayout(tile);
    QLabel *circle = MaterialIcons::label(u"local_offer"_s, Qt::white, 22, tile);
    circle->setFixedSize(40, 40);
    circle->setAlignment(Qt::AlignCenter);
    circle->setStyleSheet(u"background:#FF9800; border-radius:20px;"_s);
    row->addWidget(circle);
    auto *texts = new QVBoxLayout;
    texts->addWidget(text(u"خصم دائم على أسعار المنتجات"_s, u"font-weight:bold;"_s, tile));
    QLabel *line = text(u"يظهر دائمًا على بطاقة المنتج في نقطة البيع والمتجر الإلكتروني"_s, u"color:#757575;"_s, tile);
    line->setWordWrap(true);
    // Room for two wrapped lines and two spare pixels: with a line spacing of 15 that is 32
    // pixels, and text beyond it is cut off.
    line->setMaximumHeight(line->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    // In a right-to-left layout the way forward points left, hence this arrow at the row's left
    // end.
    row->addWidget(MaterialIcons::label(u"chevron_left"_s, QColor(0x9E, 0x9E, 0x9E), 22, tile));
    m_actionTile = tile;
    return tile;
}

// ---- today's sales with discounts ----

QWidget *DiscountsManagementScreen::_buildSalesWithDiscounts()
{
    QFrame *frame = card(nullptr);
    frame->setObjectName(u"salesWithDiscounts"_s);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(MaterialIcons::label(u"receipt"_s, kOrange, 22, frame));
    // The stretch on the title pushes the word for today to the far end of the row.
    titleRow->addWidget(text(u"فواتير بخصومات"_s, u"font-size:17px; font-weight:bold;"_s, frame), 1);
    titleRow->addWidget(text(u"اليوم"_s, u"color:#757575;"_s, frame));
    column->addLayout(titleRow);
    auto *holder = new QWidget(frame);
    m_salesBody = new QVBoxLayout(holder);
    m_salesBody->setContentsMargins(0, 0, 0, 0);
    m_salesBody->setSpacing(8);
    column->addWidget(holder);
    return frame;
}

void DiscountsManagementScreen::fillSales()
{
    // The mark has to be set before clear, which only schedules the deletion. A call to saleCards
    // straight after a refill would otherwise return old and new cards together.
    for (QWidget *w : m_sales->findChildren<QWidget *>(u"saleDiscountCard"_s))
        w->setProperty("discarded", true);
    clear(m_salesBody);
    QWidget *holder = m_salesBody->parentWidget();
    const SalesListState state = m_salesList ? m_salesList->state() : SalesListState{};
    if (state.status == LoadStatus::loading) {
        m_salesBody->addWidget(spinnerBox(holder));
        return;
    }
    // Shared by the two cases without cards: a failed list and a day without discounted sales.
    const auto emptyState = [&] {
        auto *empty = new FriendlyEmptyState(
            {u"🏷️"_s, u"ما في فواتير بخصومات اليوم"_s, u"لما تطبّق خصم على فاتورة، تظهر هنا"_s, {}, {}, true}, holder);
        empty->setObjectName(u"noDiscountedSales"_s);
        m_salesBody->addWidget(empty);
    };
    if (state.status == LoadStatus::failed) {
        // The cause goes to the log; on the screen a failure looks the same as a day without
        // discounted sales.
        qCWarning(lcDiscountsOverview) << "sales list failed:" << state.error;
        emptyState();
        return;
    }
    // The clock is read at each fill, so the day is that of the last refresh. The same fallback
    // rate is passed here and in the card, so the choice of sales and the amounts shown rest on
    // one rate.
    const QList<Sale> today = salesWithDiscountsOn(state.sales, m_clock.now(), ExchangeRate::kFallbackRate);
    if (today.isEmpty()) {
        emptyState();
        return;
    }
    // The size is cast to int because std::min needs two arguments of one type.
    const int shown = std::min(static_cast<int>(today.size()), kShownSales);
    for (int i = 0; i < shown; ++i) {
        QWidget *cardWidget = _buildSaleDiscountCard(today[i], holder);
        cardWidget->setProperty("position", i);
        m_salesBody->addWidget(cardWidget);
    }
    // The label counts only the sales left out: three more than kShownSales gives 3, and exactly
    // kShownSales gives no label.
    if (today.size() > kShownSales)
        m_salesBody->addWidget(_buildViewMoreButton(static_cast<int>(today.size()) - kShownSales, holder));
}

QWidget *DiscountsManagementScreen::_buildViewMoreButton(int more, QWidget *parent)
{
    // A label only: the full list is the sales history's.
    QLabel *label = text(u"عرض "_s + QString::number(more) + u" فاتورة إضافية"_s, u"color:#FF9800; font-weight:bold;"_s,
                         parent, u"viewMoreLabel"_s);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The sale's channel sets the colour, the icon and the badge text, while the amount and the
// description come from one set of figures, so the two agree.
QWidget *DiscountsManagementScreen::_buildSaleDiscountCard(const Sale &sale, QWidget *parent)
{
    // Only the exact text "online" counts as an online sale; any other type is shown as a local
    // one.
    const bool online = sale.saleType == u"online"_s;
    const QColor colour = online ? kIndigo : kGreen;
    const SaleDiscountFigures figures = SaleDiscountFigures::of(sale, ExchangeRate::kFallbackRate);

    auto *frame = new QFrame(parent);
    frame->setObjectName(u"saleDiscountCard"_s);
    frame->setProperty("channel", online ? u"online"_s : u"local"_s);
    // The rule names the object, so the border stays on the card and does not reach the badge
    // frame or the labels within.
    frame->setStyleSheet(u"QFrame#saleDiscountCard { background:%1; border:1px solid %2; border-radius:10px; }"_s.arg(
        colour.lighter(190).name(), colour.lighter(140).name()));
    auto *column = new QVBoxLayout(frame);
    auto *first = new QHBoxLayout;
    first->addWidget(MaterialIcons::label(u"local_offer"_s, colour, 20, frame));
    first->addWidget(text(u"فاتورة "_s + sale.invoiceNumber(), u"font-weight:bold;"_s, frame, u"saleInvoice"_s));
    auto *badge = new QFrame(frame);
    // Without a selector the rule also applies to the icon and the text inside the badge, giving
    // them the same white ground.
    badge->setStyleSheet(u"background:white; border-radius:8px;"_s);
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(6, 1, 6, 1);
    badgeRow->addWidget(MaterialIcons::label(online ? u"public"_s : u"store"_s, colour, 14, badge));
    badgeRow->addWidget(text(online ? u"إلكتروني"_s : u"محلي"_s, u"font-size:11px;"_s, badge, u"saleChannel"_s));
    first->addWidget(badge);
    first->addStretch();
    // The shop's clock, as the day the card belongs to.
    first->addWidget(text(sale.createdAtDate().toString(u"HH:mm"_s), u"color:#757575;"_s, frame, u"saleTime"_s));
    column->addLayout(first);
    auto *second = new QHBoxLayout;
    // The description takes the spare width of its row, which puts the amount at the opposite end.
    QLabel *description = text(saleDiscountDescription(sale, figures), u"color:#757575;"_s, frame,
                               u"saleDiscountDescription"_s);
    second->addWidget(description, 1);
    second->addWidget(text(formatAmount(figures.amount(), u"IQD"),
                           u"font-weight:bold; color:%1;"_s.arg(colour.name()), frame, u"saleDiscountAmount"_s));
    column->addLayout(second);
    return frame;
}

} // namespace norvale
