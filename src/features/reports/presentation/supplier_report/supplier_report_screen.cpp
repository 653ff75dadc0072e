/*
 * Shows the supplier report of the current shop, with period, search, sort, summary figures, a
 * table, an export and a details dialog per row. followShop() reacts to the shop source and picks
 * the controller for the shop's id; the controller holds the report state, and redraw() paints
 * that state whenever it signals a change. User input goes the other way, from chips, picker,
 * search and sort into the controller. m_shown keeps the rows as drawn, so a clicked table row can
 * be matched to its supplier, while the export works from the controller's full list.
 */
#include "features/reports/presentation/supplier_report/supplier_report_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/brands/data/brand_repository.h"
#include "features/products/data/product_repository.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "features/reports/presentation/report_title_bar.h"
#include "features/reports/presentation/supplier_report/supplier_details_dialog.h"
#include "features/shop_setup/application/shop_controller.h"
#include "shared/features/access_sources.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/services/file_export_service_provider.h"
#include "shared/services/unified_excel_export_service.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/utils/phone_utils.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/friendly_empty_state.h"
#include "shared/widgets/kit_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Carries the details of a failed export, for which the user sees only a general message.
Q_LOGGING_CATEGORY(lcSupplierReportScreen, "norvale.reports.supplier.screen")

namespace norvale {

namespace {

QString grouped(double value) { return number_text::wholeGrouped(value); }

// The table, the banner and the export all take their dates from here, so one timestamp gives the
// same Iraq day in all three.
QString iraqDay(Timestamp t) { return ShopDateUtils::toIraqTime(t.toDateTime()).toString(u"yyyy-MM-dd"_s); }

// Empty for a missing or empty number. A number without a canonical form is given as stored, so it
// isn't lost from the export.
QString shownPhone(const std::optional<QString> &phone)
{
    if (!phone || phone->isEmpty())
        return {};
    if (const std::optional<QString> canonical = PhoneUtils::canonical(phone); canonical && !canonical->isEmpty())
        return PhoneUtils::display(*canonical);
    return *phone;
}

// Hands the value label back through the reference, without text until redraw() sets it. The
// #supplierSummaryCard selector keeps the border off the labels inside, which the rule would
// otherwise reach as well.
QFrame *summaryCard(const QString &label, QLabel *&value, const QString &colour, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"supplierSummaryCard"_s);
    card->setStyleSheet(u"#supplierSummaryCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"_s);
    card->setMinimumWidth(110);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 8);
    auto *caption = new QLabel(label, card);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(u"color: #757575; font-size: 12px;"_s);
    value = new QLabel(card);
    value->setAlignment(Qt::AlignCenter);
    value->setWordWrap(true);
    value->setStyleSheet(u"color: %1; font-size: 16px; font-weight: bold;"_s.arg(colour));
    column->addWidget(caption);
    column->addWidget(value);
    return card;
}

// The button has an icon but no text, so the tooltip carries the words that say what it does.
QPushButton *barButton(const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(MaterialIcons::icon(icon, QColor(Qt::white), 22), QString(), parent);
    button->setToolTip(tip);
    button->setFlat(true);
    button->setFixedSize(40, 36);
    return button;
}

// Finds the brand in two steps, the product first and then the brand by the product's brand id. A
// missing product, brand id, brand or name ends in nullopt; an exception from either repository
// passes on to the awaiting caller. The repositories and ids are taken by value so the coroutine
// frame keeps them alive across both waits.
QCoro::Task<std::optional<QString>> brandOf(std::shared_ptr<ProductRepository> products,
                                            std::shared_ptr<BrandRepository> brands, QString shopId, QString productId)
{
    const std::optional<Product> product = co_await products->getProduct(shopId, productId);
    if (!product || !product->brandId || product->brandId->isEmpty())
        co_return std::nullopt;
    const std::optional<Brand> brand = co_await brands->getBrand(shopId, *product->brandId);
    if (!brand || brand->name.isEmpty())
        co_return std::nullopt;
    co_return brand->name;
}

} // namespace

// The clock is used at once, so services.clock must be set; the shop source may be null, which
// counts as having no shop. The pages must be built before followShop() runs, because it switches
// between them.
SupplierReportScreen::SupplierReportScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    const QDate today = ShopDateUtils::iraqDate(m_services.clock->now().toDateTime());
    // 31,536,000 seconds are 365 days of 86,400 seconds, so at first the picker opens on the past
    // year: on 2026-03-11 it starts at 2025-03-11. These two days only preset the picker and
    // aren't sent to the controller from here.
    m_pickerStart = ShopDateUtils::iraqDate(m_services.clock->now().addSeconds(-31'536'000).toDateTime());
    m_pickerEnd = today;
    build();
    if (m_services.shop)
        connect(m_services.shop, &CurrentShopSource::shopStateChanged, this, [this] { followShop(); });
    followShop();
}

SupplierReportScreen::SupplierReportScreen(ProviderContainer &container, QWidget *parent)
    : SupplierReportScreen(servicesOf(container), parent)
{
}

// Wires the screen to the application's providers. The controller and files lambdas hold the
// container by reference, so the container must outlive the screen and any copy of these services.
SupplierReportScreen::Services SupplierReportScreen::servicesOf(ProviderContainer &container)
{
    Services s;
    s.shop = container.read(currentShopSourceProvider).get();
    // Held weakly, so the screen's services don't keep the shop controller alive.
    const std::weak_ptr<ShopController> shops = container.read(shopControllerProvider);
    s.shopName = [shops](const QString &shopId) {
        const std::shared_ptr<ShopController> c = shops.lock();
        // The name is given only when the controller holds the very shop asked for; otherwise the
        // export gets an empty name rather than another shop's.
        if (c && c->state().shop && c->state().shop->id == shopId)
            return c->state().shop->name;
        return QString();
    };
    s.controller = [&container](const QString &shopId) {
        return container.read(supplierReportControllerProvider, shopId);
    };
    s.brandName = [products = container.read(productRepositoryProvider),
                   brands = container.read(brandRepositoryProvider)](QString shopId, QString productId) {
        return brandOf(products, brands, std::move(shopId), std::move(productId));
    };
    // Looked up at each export rather than here, so opening the screen doesn't touch the file
    // service.
    s.files = [&container]() -> FileExportService * { return container.read(fileExportServiceProvider).get(); };
    s.clock = container.read(clockProvider);
    // exec() runs its own event loop and returns when the dialog closes, so the range comes back
    // as a plain return value. Cancelling gives nullopt, which openPicker() takes as no change.
    s.pickRange = [](QWidget *over, QDate first, QDate last, QDate start,
                     QDate end) -> std::optional<std::pair<QDate, QDate>> {
        DateRangePickerDialog dialog(first, last, start, end, over);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return std::pair{dialog.startDate(), dialog.endDate()};
    };
    return s;
}

SupplierReportScreen::~SupplierReportScreen() = default;

void SupplierReportScreen::build()
{
    setObjectName(u"supplierReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#supplierReportScreen { background: #F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ReportTitleBar(kTitle, QColor(0x15, 0x65, 0xC0), this);
    auto *spinner = new QProgressBar(m_bar);
    spinner->setRange(0, 0);
    spinner->setFixedWidth(60);
    m_shopSpinner = spinner;
    m_rangeButton = barButton(u"date_range"_s, u"تحديد نطاق التاريخ"_s, m_bar);
    m_rangeButton->setObjectName(u"supplierRangeButton"_s);
    m_exportButton = barButton(u"table_view"_s, u"تصدير إلى إكسل"_s, m_bar);
    m_exportButton->setObjectName(u"supplierExportButton"_s);
    m_bar->actions()->addWidget(m_shopSpinner);
    m_bar->actions()->addWidget(m_rangeButton);
    m_bar->actions()->addWidget(m_exportButton);
    connect(m_rangeButton, &QPushButton::clicked, this, [this] { openPicker(); });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportReport(); });
    column->addWidget(m_bar);

    m_pages = new QStackedLayout();
    column->addLayout(m_pages, 1);
    const auto centred = [this](const QString &text) {
        auto *page = new QWidget(this);
        auto *l = new QVBoxLayout(page);
        auto *label = new QLabel(text, page);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(u"color: #616161; font-size: 16px;"_s);
        l->addWidget(label);
        return page;
    };
    m_shopLoadingPage = new QWidget(this);
    {
        auto *l = new QVBoxLayout(m_shopLoadingPage);
        auto *busy = new QProgressBar(m_shopLoadingPage);
        busy->setRange(0, 0);
        busy->setMaximumWidth(200);
        l->addWidget(busy, 0, Qt::AlignCenter);
    }
    m_pages->addWidget(m_shopLoadingPage);
    m_shopFailedPage = centred(kFailed);
    m_pages->addWidget(m_shopFailedPage);
    m_noShopPage = centred(kNoShop);
    m_pages->addWidget(m_noShopPage);

    // Retry asks again for the period in the state, and a missing start or end is filled from the
    // default period. A failure in a chosen period therefore doesn't throw the user back to the
    // default one.
    auto *error = new ErrorMessageWidget(kLoadError, [this] {
        if (!m_controller)
            return;
        const auto [defaultStart, defaultEnd] = SupplierReportController::defaultPeriod(*m_services.clock);
        const SupplierReportState &s = m_controller->state();
        startDetached(m_controller->setDateRange(s.startDate.value_or(defaultStart), s.endDate.value_or(defaultEnd)),
                      u"supplier report retry"_s);
    }, this);
    m_errorPage = error;
    m_retry = error->retryButton();
    m_pages->addWidget(m_errorPage);

    // The report: the chips over the skeleton while loading, else the banner, the search and the
    // cards over the table (or the empty state in its place).
    m_reportPage = new QWidget(this);
    auto *report = new QVBoxLayout(m_reportPage);
    report->setContentsMargins(12, 8, 12, 8);
    report->setSpacing(8);
    // The chips sit outside m_reportTop, so they stay visible beside the skeleton and another
    // period can be chosen during a load.
    m_chips = new ReportQuickRangeChips(m_preset, [this](const ReportDateRange &range) { chooseRange(range); }, true,
                                        *m_services.clock, m_reportPage);
    report->addWidget(m_chips);
    m_skeleton = new ReportTableSkeleton(6, m_reportPage);
    report->addWidget(m_skeleton, 1);
    m_reportTop = new QWidget(m_reportPage);
    auto *top = new QVBoxLayout(m_reportTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    m_banner = new QLabel(m_reportTop);
    m_banner->setObjectName(u"supplierPeriodBanner"_s);
    m_banner->setStyleSheet(u"#supplierPeriodBanner { background: #E3F2FD; color: #0D47A1; border-radius: 8px; padding: 6px 10px; }"_s);
    top->addWidget(m_banner);
    auto *tools = new QHBoxLayout();
    m_search = new QLineEdit(m_reportTop);
    m_search->setObjectName(u"supplierSearch"_s);
    m_search->setPlaceholderText(u"بحث عن مورد..."_s);
    m_search->setClearButtonEnabled(true);
    // textChanged also fires when redraw() writes the filter back with setText(). The comparison
    // stops that echo: the text then equals the state, so the controller isn't called again.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_controller && text != m_controller->state().filterText.value_or(QString()))
            m_controller->setFilterText(text);
    });
    tools->addWidget(m_search, 2);
    m_sort = new QComboBox(m_reportTop);
    m_sort->setObjectName(u"supplierSort"_s);
    m_sort->setPlaceholderText(u"ترتيب حسب"_s);
    // The combo box must keep the order of supplierSortOptions(), because both the handler below
    // and redraw() use its index as a position in that list.
    for (const SupplierSortOption option : supplierSortOptions())
        m_sort->addItem(supplierSortLabel(option), static_cast<int>(option));
    // activated fires on a choice by the user, not on the setCurrentIndex() in redraw(), so
    // drawing the state doesn't set the sort again.
    connect(m_sort, &QComboBox::activated, this, [this](int index) {
        if (m_controller && index >= 0)
            m_controller->setSortOption(supplierSortOptions().at(index));
    });
    tools->addWidget(m_sort, 1);
    top->addLayout(tools);
    auto *cards = new QHBoxLayout();
    cards->addWidget(summaryCard(u"إجمالي المشتريات"_s, m_purchasesValue, u"#1565C0"_s, m_reportTop), 1);
    cards->addWidget(summaryCard(u"عدد الموردين"_s, m_countValue, u"#2E7D32"_s, m_reportTop), 1);
    cards->addWidget(summaryCard(u"إجمالي المبالغ المستحقة"_s, m_outstandingValue, u"#D32F2F"_s, m_reportTop), 1);
    top->addLayout(cards);
    report->addWidget(m_reportTop);

    // Table and empty state share one holder, so showContent() can hide both at once by hiding the
    // holder.
    auto *tableHolder = new QWidget(m_reportPage);
    m_tableOrEmpty = new QStackedLayout(tableHolder);
    m_table = new QTableWidget(0, 7, tableHolder);
    m_table->setObjectName(u"supplierTable"_s);
    m_table->setHorizontalHeaderLabels({u"اسم المورد"_s, u"نوع المورد"_s, u"إجمالي المشتريات (د.ع)"_s, u"عدد الطلبات"_s,
                                        u"عدد المنتجات"_s, u"المبالغ المستحقة (د.ع)"_s, u"آخر شراء"_s});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setStyleSheet(u"QTableWidget { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"
                           u"QHeaderView::section { background: #ECEFF1; font-weight: bold; padding: 6px; border: none; }"_s);
    // openDetails() only creates the dialog. open() shows it window-modal and returns at once, so
    // no nested event loop runs here.
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (SupplierDetailsDialog *dialog = openDetails(row))
            dialog->open();
    });
    m_tableOrEmpty->addWidget(m_table);
    m_empty = new FriendlyEmptyState({u"📊"_s, u"ما في بيانات"_s, u"ما في بيانات موردين للفترة المحددة"_s, {}, {}, true},
                                     tableHolder);
    m_tableOrEmpty->addWidget(m_empty);
    report->addWidget(tableHolder, 1);
    m_pages->addWidget(m_reportPage);
}

// Brings the page and the controller in line with the shop source. While the shop is loading or
// has failed, the controller is left in place, so the same shop coming back carries on with it.
// Having no shop drops it.
void SupplierReportScreen::followShop()
{
    const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
    m_shopSpinner->setVisible(shop.status == LoadStatus::loading);
    if (shop.status == LoadStatus::loading) {
        showContent(Content::shopLoading);
        return;
    }
    if (shop.status == LoadStatus::failed) {
        showContent(Content::shopFailed);
        return;
    }
    if (!shop.shop || shop.shop->id.isEmpty()) {
        // Something else may keep the controller alive after this screen lets go, so its signal is
        // cut first; otherwise its changes would still cause redraws here. The switch to another
        // shop below does the same.
        if (m_controller)
            disconnect(m_controllerConnection);
        m_controller.reset();
        showContent(Content::noShop);
        return;
    }
    // An unchanged shop id keeps the controller, so a signal about the same shop doesn't replace
    // the report's state.
    if (!m_controller || m_controller->shopId() != shop.shop->id) {
        if (m_controller)
            disconnect(m_controllerConnection);
        m_controller = m_services.controller(shop.shop->id);
        m_controllerConnection =
            connect(m_controller.get(), &SupplierReportController::stateChanged, this, [this] { redraw(); });
    }
    // The connection brings only later changes, so the controller's present state is drawn once by
    // hand.
    redraw();
}

// Without a shop both bar buttons are hidden. With one, the export button is left to redraw(),
// which knows whether there is data to export.
void SupplierReportScreen::showContent(Content content)
{
    m_content = content;
    const bool withShop = content == Content::loading || content == Content::error || content == Content::report;
    m_rangeButton->setVisible(withShop);
    if (!withShop)
        m_exportButton->setVisible(false);
    switch (content) {
    case Content::shopLoading:
        m_pages->setCurrentWidget(m_shopLoadingPage);
        break;
    case Content::shopFailed:
        m_pages->setCurrentWidget(m_shopFailedPage);
        break;
    case Content::noShop:
        m_pages->setCurrentWidget(m_noShopPage);
        break;
    case Content::error:
        m_pages->setCurrentWidget(m_errorPage);
        break;
    // Loading and report share one page and differ only in which parts are visible, so the chips
    // stay in place between the two.
    case Content::loading:
    case Content::report:
        m_pages->setCurrentWidget(m_reportPage);
        m_skeleton->setVisible(content == Content::loading);
        m_reportTop->setVisible(content == Content::report);
        m_tableOrEmpty->parentWidget()->setVisible(content == Content::report);
        break;
    }
}

// Paints the page from the controller's state and runs again whenever that state changes, so
// nothing here may alter the state, or a redraw could trigger itself. Loading is checked before
// the error, so a load in progress shows the skeleton even if the state still holds an error.
void SupplierReportScreen::redraw()
{
    if (!m_controller)
        return;
    const SupplierReportState &s = m_controller->state();
    // Looks at the unfiltered data, as the export does: a search that matches nothing leaves the
    // button in place.
    m_exportButton->setVisible(!s.isLoading && !s.reportData.isEmpty());
    if (s.isLoading) {
        showContent(Content::loading);
        return;
    }
    if (s.error) {
        showContent(Content::error);
        return;
    }
    m_banner->setVisible(s.startDate && s.endDate);
    if (s.startDate && s.endDate) {
        // Each date isolated left to right, or the right-to-left line turns "2026-03-11" around.
        QString shown = bannerText(*s.startDate, *s.endDate);
        static const QRegularExpression date(u"(\\d{4}-\\d{2}-\\d{2})"_s);
        // U+202A starts a left-to-right run and U+202C ends it. bannerShown() strips the same two
        // marks, so a change here needs one there.
        shown.replace(date, u"\u202A\\1\u202C"_s);
        m_banner->setText(shown);
    }
    // The field is built once and shows the filter in force, across reloads and reopenings.
    const QString filter = s.filterText.value_or(QString());
    if (m_search->text() != filter)
        m_search->setText(filter);
    // indexOf() gives -1 for an option outside the list, and index -1 makes the combo box show its
    // placeholder.
    m_sort->setCurrentIndex(static_cast<int>(supplierSortOptions().indexOf(s.currentSortOption)));
    m_shown = s.filteredAndSortedReportData();
    // The sums run over the filtered rows, so the cards follow the search. With purchases of 100
    // and 250 and a search that leaves only the second supplier, the purchases card shows 250 and
    // the count shows 1.
    double purchases = 0.0;
    double outstanding = 0.0;
    for (const SupplierReportModel &r : std::as_const(m_shown)) {
        purchases += r.totalPurchasesInPrimaryCurrency;
        outstanding += r.outstandingAmountInPrimaryCurrency;
    }
    m_purchasesValue->setText(grouped(purchases) + u" د.ع"_s);
    m_countValue->setText(QString::number(m_shown.size()) + u" مورد"_s);
    m_outstandingValue->setText(grouped(outstanding) + u" د.ع"_s);
    fillTable(m_shown);
    m_tableOrEmpty->setCurrentWidget(m_shown.isEmpty() ? m_empty : static_cast<QWidget *>(m_table));
    // The report is revealed last, when its figures and table are already filled.
    showContent(Content::report);
}

// Row r of the table is entry r of the list, which openDetails() relies on to turn a clicked row
// into a supplier. The table's own sorting must stay off for that reason; the order comes from the
// controller.
void SupplierReportScreen::fillTable(const QList<SupplierReportModel> &rows)
{
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const SupplierReportModel &row = rows.at(r);
        const QStringList cells{row.supplier.name,
                                row.supplier.supplierType.value_or(u"-"_s),
                                grouped(row.totalPurchasesInPrimaryCurrency),
                                QString::number(row.purchaseOrderCount),
                                QString::number(row.productCount),
                                grouped(row.outstandingAmountInPrimaryCurrency),
                                row.lastPurchaseDate ? iraqDay(*row.lastPurchaseDate) : u"-"_s};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // The four figures line up as numbers.
            if (c >= 2 && c <= 5)
                item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces, so a refill
            // needs no clearing first.
            m_table->setItem(r, c, item);
        }
    }
}

// Gives the banner without the direction marks redraw() puts around the dates, so it can be
// compared with bannerText().
QString SupplierReportScreen::bannerShown() const
{
    QString text = m_banner->text();
    text.remove(QChar(0x202A));
    text.remove(QChar(0x202C));
    return text;
}

// Both checks are needed, because the inner stack keeps its last widget while another page is
// showing.
bool SupplierReportScreen::showsEmptyState() const
{
    return m_content == Content::report && m_tableOrEmpty->currentWidget() == m_empty;
}

// A period within one Iraq day shows a single date, for example 2026-03-11 once instead of twice.
// The text carries no direction marks yet; redraw() adds them.
QString SupplierReportScreen::bannerText(Timestamp start, Timestamp end)
{
    const QString first = iraqDay(start);
    const QString last = iraqDay(end);
    if (first == last)
        return u"الفترة: "_s + first;
    return u"الفترة: "_s + first + u" إلى "_s + last;
}

// Applies a range from the chips. The picker's days are set too, so the picker next opens on the
// same period. Without a controller the choice is only remembered.
void SupplierReportScreen::chooseRange(const ReportDateRange &range)
{
    m_preset = range.preset;
    m_chips->setSelected(range.preset);
    m_pickerStart = range.firstDay();
    m_pickerEnd = range.lastDay();
    if (m_controller)
        startDetached(m_controller->setDateRange(Timestamp::fromDateTime(range.start), Timestamp::fromDateTime(range.end)),
                      u"supplier report"_s);
}

// Widens the two days to whole Iraq days, from the start of the first to the end of the last, so
// picking the same day twice covers that day in full.
void SupplierReportScreen::pickRange(QDate first, QDate last)
{
    m_pickerStart = first;
    m_pickerEnd = last;
    if (m_controller)
        startDetached(m_controller->startAfresh(Timestamp::fromDateTime(ShopDateUtils::startOfDayIraq(first)),
                                                Timestamp::fromDateTime(ShopDateUtils::endOfDayIraq(last))),
                      u"supplier report"_s);
}

void SupplierReportScreen::openPicker()
{
    if (!m_services.pickRange)
        return;
    // Today is worked out at each opening, so a screen left open past midnight offers the new day
    // as well.
    const QDate today = ShopDateUtils::iraqDate(m_services.clock->now().toDateTime());
    const std::optional<std::pair<QDate, QDate>> picked =
        m_services.pickRange(this, QDate(2020, 1, 1), today, m_pickerStart, m_pickerEnd);
    if (picked)
        pickRange(picked->first, picked->second);
}

// Takes the full reportData, not m_shown, so the search and the sort order on screen have no
// effect on the export. Amounts go out as plain numbers, without the grouping the table applies,
// while the date is already formatted text.
QList<QVariantMap> SupplierReportScreen::exportMaps() const
{
    QList<QVariantMap> maps;
    if (!m_controller)
        return maps;
    for (const SupplierReportModel &row : m_controller->state().reportData) {
        maps.append({{u"name"_s, row.supplier.name},
                     {u"phone"_s, shownPhone(row.supplier.phoneNumber)},
                     {u"email"_s, row.supplier.email.value_or(QString())},
                     {u"totalPurchases"_s, row.totalPurchasesInPrimaryCurrency},
                     {u"invoiceCount"_s, row.purchaseOrderCount},
                     {u"outstandingAmount"_s, row.outstandingAmountInPrimaryCurrency},
                     {u"lastPurchaseDate"_s, row.lastPurchaseDate ? iraqDay(*row.lastPurchaseDate) : u"غير موجود"_s},
                     {u"status"_s, u"نشط"_s}});
    }
    return maps;
}

// Runs the export through to its toast and returns whether the exporter reported success. A second
// call while one is running returns false at once. A standard exception inside the try ends in a
// log line and an error toast instead of reaching the caller.
bool SupplierReportScreen::exportReport()
{
    if (m_exporting)
        return false;
    m_exporting = true;
    // The screen may be destroyed before the export returns, so the toasts and the reset of
    // m_exporting check this pointer first.
    QPointer<SupplierReportScreen> self(this);
    auto *progress = new KitDialog(this);
    progress->setObjectName(u"supplierExportProgress"_s);
    progress->setClosable(false);
    progress->setModal(true);
    {
        auto *l = new QVBoxLayout(progress);
        auto *busy = new QProgressBar(progress);
        busy->setRange(0, 0);
        l->addWidget(new QLabel(u"جاري تصدير التقرير..."_s, progress));
        l->addWidget(busy);
    }
    QPointer<KitDialog> dialog(progress);
    progress->show();
    // Runs on both the normal and the failure path, and twice when the exporter throws. The
    // QPointer covers a dialog that is already deleted, and Qt allows deleteLater() more than
    // once.
    const auto closeProgress = [dialog] {
        if (dialog) {
            dialog->close();
            dialog->deleteLater();
        }
    };
    bool saved = false;
    try {
        const ShopState shop = m_services.shop ? m_services.shop->shopState() : ShopState::none();
        // This throw and the next lead to the catch below, the one place where a failure closes
        // the progress dialog, is logged and shows a toast.
        if (!shop.shop || shop.shop->id.isEmpty())
            throw std::runtime_error("no current shop to export for");
        FileExportService *files = m_services.files ? m_services.files() : nullptr;
        if (!files)
            throw std::runtime_error("no file saver");
        const QList<QVariantMap> maps = exportMaps();
        const QString shopName = m_services.shopName ? m_services.shopName(shop.shop->id) : QString();
        // The modal progress dialog goes away before the exporter runs, so it can't block input to
        // a window opened during the export.
        closeProgress();
        UnifiedExcelExportService excel(*files, *m_services.clock);
        const ExportMessenger messenger = [self](const QString &text, bool isError) {
            if (self)
                showSnackBar(self, text, isError ? ToastKind::error : ToastKind::success, std::chrono::seconds(4));
        };
        saved = excel.exportSupplierReport(messenger, shopName, maps);
        // A false result comes without an exception and so never reaches the catch; it needs a
        // toast of its own.
        if (!saved && self)
            showSnackBar(self, kExportNotDone, ToastKind::error, std::chrono::seconds(4));
    } catch (const std::exception &e) {
        qCWarning(lcSupplierReportScreen) << "the supplier report export failed:" << e.what();
        closeProgress();
        if (self)
            showSnackBar(self, kFailed, ToastKind::error, std::chrono::seconds(4));
    }
    if (self)
        m_exporting = false;
    return saved;
}

// Creates the dialog for a row of m_shown but leaves showing it to the caller. The result is null
// for a row out of range or without a controller. WA_DeleteOnClose makes the dialog delete itself
// when closed, so the pointer must not be used after that.
SupplierDetailsDialog *SupplierReportScreen::openDetails(int row)
{
    if (row < 0 || row >= m_shown.size() || !m_controller)
        return nullptr;
    const QString shopId = m_controller->shopId();
    SupplierDetailsDialog::BrandName brand;
    // The shop id is fixed when the dialog is made, so its lookups keep asking in the shop the row
    // came from even if the current shop changes. Without a brandName service the function stays
    // empty and the dialog skips the lookups.
    if (m_services.brandName)
        brand = [lookup = m_services.brandName, shopId](QString productId) { return lookup(shopId, std::move(productId)); };
    auto *dialog = new SupplierDetailsDialog(m_shown.at(row), std::move(brand), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

} // namespace norvale
