/*
 * Shows one day's sales summary for the current shop, lets the user pick another day and exports
 * the figures to Excel. redraw is the hub: signals from the shop source and from the bound
 * controller lead to it, and it picks one page of m_pages, refilling the report through fillReport
 * when there is a summary. bindController keeps m_controller in step with the shop id. User
 * actions go the other way: selectDate and retry start a fetch on the controller, and its
 * stateChanged signal brings control back to redraw.
 */
#include "features/reports/presentation/daily_sales_summary/daily_sales_summary_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/routing/navigator.h"
#include "features/reports/presentation/_shared/report_data_notice.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/_shared/compact_metric_card.h"
#include "shared/features/access_sources.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/report_date_text.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/constrained_report_layout.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/unified_loading.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcDailySummaryScreen, "norvale.reports.daily_summary.screen")

namespace norvale {

namespace {

// These labels double as keys: _localizePaymentMethod returns them, and _paymentIcon and
// _paymentColor compare against them. A further payment method therefore needs a branch in all
// three.
const QString kCash = u"نقد"_s;
const QString kCard = u"بطاقة"_s;
const QString kCredit = u"آجل"_s;
const QString kInstallment = u"تقسيط"_s;
const QString kOnline = u"إلكتروني"_s;

// The label belongs to parent and goes either with it or earlier, when clearLayout empties the
// report column.
QLabel *heading(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(u"font-size: 16px; font-weight: bold; color: #263238; margin-top: 6px;"_s);
    return l;
}

// The icon is white to stand out on the blue bar, and the tooltip carries the button's name
// because no text is set.
QToolButton *barButton(const QString &icon, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(MaterialIcons::icon(icon, Qt::white, 22));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    return b;
}

// Destroys what a layout holds but keeps the layout itself for refilling. Deleting a layout
// doesn't delete the widgets it arranges, hence the recursion into a nested layout before its item
// goes.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A spacer has neither a widget nor a layout and goes straight to the delete below.
        if (QWidget *w = item->widget())
            delete w;
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

} // namespace

// ---- the payment tiles ------------------------------------------------------------------------

QString DailySalesSummaryScreen::currencyFormatIqd(double amount)
{
    // The currency is fixed in this one place for the cards, the payment tiles and the export
    // rows.
    return formatAmount(amount, u"IQD");
}

// Maps the spellings of a payment method to one label, ignoring case and outer spaces, so VISA and
// card give the same result. The label is shown to the user and also serves as the grouping key of
// the tiles.
QString DailySalesSummaryScreen::_localizePaymentMethod(const QString &key)
{
    const QString k = key.toLower().trimmed();
    auto any = [&k](std::initializer_list<QStringView> words) {
        return std::any_of(words.begin(), words.end(), [&k](QStringView w) { return k == w; });
    };
    if (any({u"cash", u"نقد", u"نقدي", u"كاش"}))
        return kCash;
    if (any({u"card", u"كارد", u"بطاقة", u"visa", u"mastercard"}))
        return kCard;
    if (any({u"credit", u"debt", u"آجل", u"اجل", u"دين"}))
        return kCredit;
    if (any({u"installment", u"تقسيط"}))
        return kInstallment;
    if (any({u"online", u"إلكتروني", u"الكتروني"}))
        return kOnline;
    // An unknown key comes back as it was given, case and spaces included, so it gets a tile under
    // its own name with the fallback icon and colour.
    return key.isEmpty() ? u"غير محدد"_s : key;
}

// Expects a label that has been through _localizePaymentMethod. A raw key such as cash equals none
// of the constants and would get the fallback icon.
QString DailySalesSummaryScreen::_paymentIcon(const QString &label)
{
    if (label == kCash)
        return u"payments"_s;
    if (label == kCard)
        return u"credit_card"_s;
    if (label == kCredit)
        return u"schedule"_s;
    if (label == kInstallment)
        return u"calendar_month"_s;
    if (label == kOnline)
        return u"language"_s;
    return u"attach_money"_s;
}

// Takes the same labels as _paymentIcon; grey stands for whatever isn't one of the five constants.
QColor DailySalesSummaryScreen::_paymentColor(const QString &label)
{
    if (label == kCash)
        return QColor(0x4C, 0xAF, 0x50);
    if (label == kCard)
        return QColor(0x3F, 0x51, 0xB5);
    if (label == kCredit)
        return QColor(0xFF, 0x98, 0x00);
    if (label == kInstallment)
        return QColor(0x9C, 0x27, 0xB0);
    if (label == kOnline)
        return QColor(0x00, 0x96, 0x88);
    return QColor(0x9E, 0x9E, 0x9E);
}

// Merges buckets whose keys mean the same method. Given cash with 100 in 2 sales, visa with 120 in
// 1 and كاش with 50 in 1, the cash tile ends at 150 and 3 and stands before the card tile at 120
// and 1.
QList<DailySalesSummaryScreen::PaymentTile> DailySalesSummaryScreen::_buildPaymentMethodTiles(
    const QList<PaymentMethodSummary> &buckets)
{
    QList<PaymentTile> tiles;
    for (const PaymentMethodSummary &bucket : buckets) {
        const QString label = _localizePaymentMethod(bucket.method);
        auto it = std::find_if(tiles.begin(), tiles.end(), [&label](const PaymentTile &t) { return t.label == label; });
        if (it == tiles.end()) {
            tiles.append({label, bucket.totalAmountInPrimaryCurrency, bucket.transactionCount});
        } else {
            it->amount += bucket.totalAmountInPrimaryCurrency;
            it->count += bucket.transactionCount;
        }
    }
    // Largest amount first. The sort is stable, so tiles of equal amount keep the order in which
    // their labels first turned up.
    std::stable_sort(tiles.begin(), tiles.end(), [](const PaymentTile &a, const PaymentTile &b) { return a.amount > b.amount; });
    return tiles;
}

// ---- the screen --------------------------------------------------------------------------------

DailySalesSummaryScreen::DailySalesSummaryScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent)
    : DailySalesSummaryScreen(
          [&container, shop] {
              // This lambda is called on the spot to fill Services for the other constructor. The
              // clock is read now, while controllerFor and files ask the container each time they
              // are called, so the container has to outlive the screen.
              Services s;
              s.shop = shop;
              ProviderContainer *c = &container;
              s.controllerFor = [c](const QString &shopId) { return c->read(dailySalesSummaryControllerProvider, shopId); };
              s.clock = container.read(clockProvider);
              s.files = [c]() -> FileExportService * { return c->read(fileExportServiceProvider).get(); };
              return s;
          }(),
          parent)
{
}

// build comes first because redraw shows or hides the bar buttons and switches pages. The signal
// reports later changes of the shop, so the closing redraw is what draws the state that already
// holds.
DailySalesSummaryScreen::DailySalesSummaryScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"dailySalesSummaryScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    build();
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, &DailySalesSummaryScreen::redraw);
    redraw();
}

// Creates the bar and the pages once; later on fillReport replaces the content of the report page.
// Pages are chosen by pointer, so their order in the stack has no meaning.
void DailySalesSummaryScreen::build()
{
    setAutoFillBackground(true);
    setStyleSheet(u"#dailySalesSummaryScreen { background: #F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QFrame(this);
    bar->setObjectName(u"dailySummaryBar"_s);
    bar->setStyleSheet(u"#dailySummaryBar { background: #1976D2; }"_s);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    QToolButton *back = barButton(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), u"رجوع"_s, bar);
    back->setProperty("navigatorBack", true);
    // The navigator is looked up at the click and not while building, when the screen may not sit
    // inside one yet. Without one the click does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::enclosing(this))
            navigator->goBack();
    });
    barRow->addWidget(back);
    auto *title = new QLabel(kTitle, bar);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"color: white; font-size: 18px; font-weight: bold;"_s);
    barRow->addWidget(title, 1);
    // Kept in a member, like the export button, so that redraw can hide both while no shop is
    // loaded.
    m_calendar = barButton(u"calendar_today"_s, u"اختر تاريخ"_s, bar);
    m_calendar->setObjectName(u"dailySummaryCalendar"_s);
    connect(m_calendar, &QToolButton::clicked, this, &DailySalesSummaryScreen::_selectDate);
    barRow->addWidget(m_calendar);
    m_export = barButton(u"file_download"_s, u"تصدير التقرير"_s, bar);
    m_export->setObjectName(u"dailySummaryExport"_s);
    connect(m_export, &QToolButton::clicked, this, [this] { exportReport(); });
    barRow->addWidget(m_export);
    column->addWidget(bar);

    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);
    m_shopLoading = new ReportSkeleton(3, m_pages);
    m_pages->addWidget(m_shopLoading);
    // This page is for a shop that failed to load, so its action reloads the shop source. m_error
    // further down is for a failed summary and calls retry instead.
    m_shopFailed = new ErrorMessageWidget(kFailed, [this] {
        if (m_services.shop)
            m_services.shop->reload();
    }, m_pages);
    m_pages->addWidget(m_shopFailed);
    auto *noShop = new QLabel(kNoShop, m_pages);
    noShop->setAlignment(Qt::AlignCenter);
    m_noShop = noShop;
    m_pages->addWidget(m_noShop);
    m_loading = new ReportSkeleton(3, m_pages);
    m_pages->addWidget(m_loading);
    m_error = new ErrorMessageWidget(kFailed, [this] { retry(); }, m_pages);
    m_pages->addWidget(m_error);
    m_noSummary = new QWidget(m_pages);
    auto *noSummary = new QVBoxLayout(m_noSummary);
    noSummary->addStretch(1);
    auto *noData = new QLabel(kNoData, m_noSummary);
    noData->setAlignment(Qt::AlignCenter);
    noSummary->addWidget(noData);
    // Opens the same picker as the calendar button in the bar, so a day without data isn't a dead
    // end.
    auto *other = new QPushButton(u"اختيار تاريخ آخر"_s, m_noSummary);
    connect(other, &QPushButton::clicked, this, &DailySalesSummaryScreen::_selectDate);
    noSummary->addWidget(other, 0, Qt::AlignHCenter);
    noSummary->addStretch(1);
    m_pages->addWidget(m_noSummary);

    auto *scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // fillReport gets this widget back through m_reportColumn->parentWidget(), because the layout
    // is installed on it.
    auto *inner = new QWidget;
    m_reportColumn = new QVBoxLayout(inner);
    m_reportColumn->setContentsMargins(12, 12, 12, 16);
    m_reportColumn->setSpacing(10);
    scroll->setWidget(new ConstrainedReportLayout(inner, nullptr, 900));
    m_reportPage = scroll;
    m_pages->addWidget(m_reportPage);
}

// Makes the screen listen to the controller of the current shop. It is called on each redraw that
// has a shop and returns at once while the shop id is unchanged, so repeated redraws don't stack
// up connections to stateChanged.
void DailySalesSummaryScreen::bindController()
{
    const std::optional<ShopAccess> shop = m_services.shop ? m_services.shop->shopState().shop : std::nullopt;
    if (!shop || (m_controller && m_controllerShop == shop->id))
        return;
    // The previous shop's controller may live on elsewhere, and without this its changes would
    // keep redrawing a screen that now shows another shop.
    if (m_controller)
        disconnect(m_controller.get(), nullptr, this, nullptr);
    m_controller = m_services.controllerFor(shop->id);
    m_controllerShop = shop->id;
    connect(m_controller.get(), &DailySalesSummaryController::stateChanged, this, &DailySalesSummaryScreen::redraw);
}

// Works from the outside in: the shop's status, then the shop itself, then the controller's state.
// Each branch sets m_body along with the visible page, so the two agree.
void DailySalesSummaryScreen::redraw()
{
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    // Picking a day and exporting both need a controller, which is bound only for a shop, so the
    // two buttons show just when a loaded shop is there.
    const bool present = shop.status == LoadStatus::loaded && shop.shop;
    m_calendar->setVisible(present);
    m_export->setVisible(present);
    if (shop.status == LoadStatus::loading) {
        m_body = Body::shopLoading;
        m_pages->setCurrentWidget(m_shopLoading);
        return;
    }
    if (shop.status == LoadStatus::failed) {
        m_body = Body::shopFailed;
        m_pages->setCurrentWidget(m_shopFailed);
        return;
    }
    if (!shop.shop) {
        m_body = Body::noShop;
        m_pages->setCurrentWidget(m_noShop);
        return;
    }
    // A shop is certain from here on, so after this call m_controller is the one for that shop and
    // can be read on the next line.
    bindController();
    const DailySalesSummaryState &s = m_controller->state();
    // Loading outranks an error and an error outranks a summary, so a summary the state still
    // carries isn't shown during a fetch or after a failure.
    if (s.isLoading) {
        m_body = Body::loading;
        m_pages->setCurrentWidget(m_loading);
    } else if (s.errorMessage) {
        m_body = Body::error;
        m_pages->setCurrentWidget(m_error);
    } else if (!s.summary) {
        m_body = Body::noSummary;
        m_pages->setCurrentWidget(m_noSummary);
    } else {
        m_body = Body::report;
        // Filled before the page becomes current, so the figures of the previous day don't show
        // first.
        fillReport(*s.summary);
        m_pages->setCurrentWidget(m_reportPage);
    }
}

// Discards the previous report and builds a new one from s, from top to bottom; nothing is updated
// in place. The notice, the instalment row and the payment tiles appear only when their condition
// holds.
void DailySalesSummaryScreen::fillReport(const DailySalesSummary &s)
{
    clearLayout(m_reportColumn);
    // clearLayout has just deleted the widgets behind these pointers. They are set again only if
    // their part is built, so null means that the part isn't in the present report.
    m_tiles = nullptr;
    m_installmentRow = nullptr;
    m_notice = nullptr;
    QWidget *inner = m_reportColumn->parentWidget();
    if (s.fromThisMachineOnly) {
        m_notice = new ReportDataNotice(inner);
        m_reportColumn->addWidget(m_notice);
    }
    auto *badge = new QFrame(inner);
    badge->setObjectName(u"dailySummaryBadge"_s);
    badge->setStyleSheet(u"#dailySummaryBadge { background: #E3F2FD; border-radius: 16px; }"_s);
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(14, 6, 14, 6);
    badgeRow->addWidget(MaterialIcons::label(u"calendar_today"_s, QColor(0x19, 0x76, 0xD2), 18, badge));
    auto *day = new QLabel(ReportDateText::yMMMEd(s.date), badge);
    day->setObjectName(u"dailySummaryDate"_s);
    day->setStyleSheet(u"font-weight: bold; color: #0D47A1;"_s);
    badgeRow->addWidget(day);
    m_reportColumn->addWidget(badge, 0, Qt::AlignHCenter);

    // Lays the cards side by side with equal shares of the width. They arrive without a parent and
    // are handed to the row widget, so clearing the column destroys them together with the row.
    auto row = [this, inner](QList<CompactMetricCard *> cards) {
        auto *w = new QWidget(inner);
        auto *grid = new QHBoxLayout(w);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(10);
        for (CompactMetricCard *card : cards) {
            card->setParent(w);
            grid->addWidget(card, 1);
        }
        m_reportColumn->addWidget(w);
        return w;
    };
    const QColor blue(0x21, 0x96, 0xF3), green(0x4C, 0xAF, 0x50), orange(0xFF, 0x98, 0x00), purple(0x9C, 0x27, 0xB0),
        red(0xF4, 0x43, 0x36), teal(0x00, 0x96, 0x88), deepPurple(0x67, 0x3A, 0xB7), indigo(0x3F, 0x51, 0xB5),
        brown(0x79, 0x55, 0x48);
    m_reportColumn->addWidget(heading(u"ملخص المبيعات"_s, inner));
    row({new CompactMetricCard(u"عدد العمليات"_s, QString::number(s.transactionCount), u"receipt"_s, blue),
         new CompactMetricCard(u"المبيعات (د.ع)"_s, currencyFormatIqd(s.totalSalesInPrimaryCurrency), u"payments"_s, green)});
    row({new CompactMetricCard(u"التكلفة (د.ع)"_s, currencyFormatIqd(s.totalCostInPrimaryCurrency), u"shopping_bag"_s, orange),
         new CompactMetricCard(u"الربح (د.ع)"_s, currencyFormatIqd(s.grossProfitInPrimaryCurrency), u"trending_up"_s, purple)});
    row({new CompactMetricCard(u"المبالغ المستردة (د.ع)"_s, currencyFormatIqd(s.totalRefundsInPrimaryCurrency),
                               u"assignment_return"_s, red),
         new CompactMetricCard(u"المبيعات الآجلة (د.ع)"_s, currencyFormatIqd(s.creditSalesInPrimaryCurrency),
                               u"account_balance"_s, teal)});
    // A day without instalment payments gets no row at all instead of two zero cards.
    if (s.installmentPaymentCount > 0) {
        m_installmentRow = row({new CompactMetricCard(u"مدفوعات الأقساط (د.ع)"_s,
                                                      currencyFormatIqd(s.totalInstallmentPaymentsInPrimaryCurrency),
                                                      u"calendar_month"_s, purple),
                                new CompactMetricCard(u"عدد دفعات الأقساط"_s, QString::number(s.installmentPaymentCount),
                                                      u"event_available"_s, deepPurple)});
    }
    m_reportColumn->addWidget(heading(u"الصندوق"_s, inner));
    row({new CompactMetricCard(u"رصيد الافتتاح (د.ع)"_s, currencyFormatIqd(s.openingBalanceInPrimaryCurrency), u"login"_s,
                               indigo),
         new CompactMetricCard(u"رصيد الإغلاق (د.ع)"_s, currencyFormatIqd(s.closingBalanceInPrimaryCurrency), u"logout"_s,
                               brown)});

    if (!s.paymentMethods.isEmpty()) {
        m_reportColumn->addWidget(heading(u"توزيع طرق الدفع"_s, inner));
        m_tiles = new QWidget(inner);
        m_tiles->setObjectName(u"paymentTiles"_s);
        auto *tiles = new QVBoxLayout(m_tiles);
        tiles->setContentsMargins(0, 0, 0, 0);
        tiles->setSpacing(8);
        for (const PaymentTile &t : _buildPaymentMethodTiles(s.paymentMethods)) {
            const QColor colour = _paymentColor(t.label);
            auto *tile = new QFrame(m_tiles);
            tile->setObjectName(u"paymentTile"_s);
            // The properties keep the plain label, amount, count and icon name on the tile, next
            // to visible texts that are already formatted.
            tile->setProperty("tileLabel", t.label);
            tile->setProperty("tileAmount", t.amount);
            tile->setProperty("tileCount", t.count);
            tile->setProperty("tileIcon", _paymentIcon(t.label));
            // The object-name selector keeps the border on the tile and off the labels inside it.
            // %1 to %3 give a faint fill with alpha 26 of 255, about a tenth, and %4 the same
            // colour in full for the border.
            tile->setStyleSheet(u"#paymentTile { background: rgba(%1, %2, %3, 26); border: 1px solid %4; border-radius: 8px; }"_s
                                    .arg(colour.red())
                                    .arg(colour.green())
                                    .arg(colour.blue())
                                    .arg(colour.name()));
            auto *tileRow = new QHBoxLayout(tile);
            tileRow->setContentsMargins(12, 8, 12, 8);
            tileRow->addWidget(MaterialIcons::label(_paymentIcon(t.label), colour, 22, tile));
            auto *texts = new QVBoxLayout;
            auto *name = new QLabel(t.label, tile);
            name->setStyleSheet(u"color: %1; font-weight: bold;"_s.arg(colour.name()));
            texts->addWidget(name);
            auto *count = new QLabel(QString::number(t.count) + u" فاتورة"_s, tile);
            count->setStyleSheet(u"color: #9E9E9E; font-size: 11px;"_s);
            texts->addWidget(count);
            tileRow->addLayout(texts, 1);
            auto *amount = new QLabel(currencyFormatIqd(t.amount), tile);
            amount->setStyleSheet(u"color: %1; font-weight: bold; font-size: 15px;"_s.arg(colour.name()));
            tileRow->addWidget(amount);
            tiles->addWidget(tile);
        }
        m_reportColumn->addWidget(m_tiles);
    }
    // Takes the spare height so that a short report stays at the top. It is an item of the column
    // like the rest, and the next clearLayout removes it.
    m_reportColumn->addStretch(1);
}

// Searches the widget tree below the report page, so it gives the cards of the last report filled,
// even while another page shows, and an empty list before the first one.
QList<CompactMetricCard *> DailySalesSummaryScreen::metricCards() const
{
    return m_reportPage->findChildren<CompactMetricCard *>();
}

// Opens the picker and returns without waiting; the choice arrives later through the accepted
// signal. It needs a bound controller, because the calendar starts at the controller's selected
// date.
void DailySalesSummaryScreen::_selectDate()
{
    if (!m_controller)
        return;
    // The last day on offer is today in Iraq and not in the machine's own time zone; near midnight
    // the two can be a day apart.
    const QDate today = ShopDateUtils::iraqDate(m_services.clock->now().toDateTime());
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(u"dailySummaryDatePicker"_s);
    dialog->setWindowTitle(u"اختر تاريخ"_s);
    dialog->setStyleSheet(u"QDialog { background: white; } QCalendarWidget QWidget#qt_calendar_navigationbar"
                          u" { background: #2196F3; } QCalendarWidget QAbstractItemView"
                          u" { selection-background-color: #2196F3; selection-color: white; }"_s);
    auto *column = new QVBoxLayout(dialog);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setMinimumDate(QDate(2020, 1, 1));
    calendar->setMaximumDate(today);
    calendar->setSelectedDate(m_controller->state().selectedDate);
    calendar->setGridVisible(false);
    column->addWidget(calendar);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(u"موافق"_s, dialog);
    ok->setStyleSheet(u"background: #2196F3; color: white; padding: 6px 16px; border-radius: 4px;"_s);
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // A cancelled dialog emits rejected, which nothing here handles, so the report stays as it is.
    // The calendar still exists when accepted arrives, because WA_DeleteOnClose frees the dialog
    // through a deferred delete.
    connect(dialog, &QDialog::accepted, this, [this, calendar] { selectDate(calendar->selectedDate()); });
    m_picker = dialog;
    // open() makes the dialog window-modal and returns at once, where exec() would run a nested
    // event loop.
    dialog->open();
}

// Ignores an invalid date and the date already selected, so confirming the picker unchanged starts
// no fetch. The fetch itself is detached, and its outcome reaches the screen through the
// controller's state.
void DailySalesSummaryScreen::selectDate(QDate date)
{
    if (!m_controller || !date.isValid() || date == m_controller->state().selectedDate)
        return;
    startDetached(m_controller->fetchSummaryForDate(date), u"daily sales summary"_s);
}

// Asks for the controller's requestedDate and not for the selectedDate that selectDate compares
// with. It also skips that comparison, so the same day can be fetched again after an error.
void DailySalesSummaryScreen::retry()
{
    if (m_controller)
        startDetached(m_controller->fetchSummaryForDate(m_controller->requestedDate()), u"daily sales summary"_s);
}

QString DailySalesSummaryScreen::exportFileName() const
{
    // One branch is an optional and the other nullopt, so the expression yields a temporary copy;
    // binding it to a const reference keeps it alive to the end of the function. Without a summary
    // the name is just the prefix.
    const std::optional<DailySalesSummary> &s = m_controller ? m_controller->state().summary : std::nullopt;
    return u"تقرير_المبيعات_"_s + (s ? s->date.toString(u"yyyy-MM-dd"_s) : QString());
}

// Each row is a caption and a value, to match the two column heads passed in exportReport. The
// amounts are the same formatted text as on the cards, not numbers. Without a summary the list is
// empty.
QList<QVariantList> DailySalesSummaryScreen::exportRows() const
{
    if (!m_controller || !m_controller->state().summary)
        return {};
    const DailySalesSummary &s = *m_controller->state().summary;
    return {
        {u"التاريخ"_s, s.date.toString(u"yyyy-MM-dd"_s)},
        {u"إجمالي المعاملات"_s, QString::number(s.transactionCount)},
        {u"إجمالي الإيرادات"_s, currencyFormatIqd(s.totalSalesInPrimaryCurrency)},
        {u"إجمالي التكلفة"_s, currencyFormatIqd(s.totalCostInPrimaryCurrency)},
        {u"إجمالي الأرباح"_s, currencyFormatIqd(s.grossProfitInPrimaryCurrency)},
        {u"إجمالي المستردات"_s, currencyFormatIqd(s.totalRefundsInPrimaryCurrency)},
        {u"إجمالي المستحقات"_s, currencyFormatIqd(s.creditSalesInPrimaryCurrency)},
        {u"رصيد الافتتاح"_s, currencyFormatIqd(s.openingBalanceInPrimaryCurrency)},
        {u"رصيد الإغلاق"_s, currencyFormatIqd(s.closingBalanceInPrimaryCurrency)},
    };
}

// Returns true only if the service reports the file as saved. The summary is checked before the
// wait dialog is made, so a click with nothing to export costs no more than a message.
bool DailySalesSummaryScreen::exportReport()
{
    if (!m_controller || !m_controller->state().summary) {
        showSnackBar(this, kNothingToExport, ToastKind::info, std::chrono::seconds(4));
        return false;
    }
    // A modal wait that a click outside does not close.
    auto *progress = new QDialog(this);
    progress->setObjectName(u"dailySummaryExporting"_s);
    progress->setModal(true);
    // Takes away the close button, as closing the wait wouldn't stop the export; done() closes it
    // when the export is over.
    progress->setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *column = new QHBoxLayout(progress);
    auto *spinner = new UnifiedLoading(progress);
    spinner->setFixedSize(40, 40);
    column->addWidget(spinner);
    column->addWidget(new QLabel(kExporting, progress));
    progress->show();
    ++m_progressShown;
    // Both pointers turn null if their object is deleted while the export runs. The wait is a
    // child of the screen, so it goes when the screen goes.
    QPointer<DailySalesSummaryScreen> self(this);
    QPointer<QDialog> wait(progress);
    // Shared by the success and the failure path. This dialog doesn't delete itself on close, so
    // it is released here, with deleteLater so that events still under way can finish.
    auto done = [wait] {
        if (wait) {
            wait->close();
            wait->deleteLater();
        }
    };
    // Passes the service's own messages to the screen as toasts. It holds the guarded pointer and
    // not this, so a message that comes after the screen is gone is dropped.
    const ExportMessenger messenger = [self](const QString &text, bool isError) {
        if (self)
            showSnackBar(self, text, isError ? ToastKind::error : ToastKind::success);
    };
    try {
        // A missing file service is turned into an exception so that it ends like a failed export:
        // the wait closes, an error toast shows and the result is false.
        FileExportService *files = m_services.files ? m_services.files() : nullptr;
        if (!files)
            throw std::runtime_error("no file saver");
        UnifiedExcelExportService excel(*files, *m_services.clock);
        const bool saved = excel.exportExcel(exportRows(), kExportFailed, exportFileName(), {u"البيان"_s, u"القيمة"_s},
                                             kSheet, kServiceExported, messenger);
        // With the screen gone there is no wait to close and nowhere to show a toast, so just the
        // result is passed on; touching this would be invalid.
        if (!self)
            return saved;
        done();
        // When saved is false without an exception, the wait still closes but no toast is added at
        // this point.
        if (saved)
            showSnackBar(this, kExported, ToastKind::success, std::chrono::seconds(4));
        return saved;
    } catch (const std::exception &e) {
        // The technical reason goes to the log, while the user sees the general kError text. The
        // log line comes before the self test, so it is written even if the screen is gone.
        qCWarning(lcDailySummaryScreen) << "the daily summary export failed:" << e.what();
        if (self) {
            done();
            showSnackBar(this, kError, ToastKind::error, std::chrono::seconds(4));
        }
        return false;
    }
}

} // namespace norvale
