/*
 * Builds a right-to-left analysis report page from a look (texts, colours, tiles, table headers)
 * and a set of service callbacks. The constructor lays out the bar, the range chips, a data notice
 * and a stack of pages; the owner then picks the page with showContent and fills the report with
 * showReport. The view loads nothing itself: chips, buttons and the date picker only call a
 * service, and the figures come in through showReport. The days given to showContent are kept as
 * the picker's range, and the tiles are laid out again when the width crosses 600.
 */
#include "features/reports/presentation/_shared/analysis_report_view.h"

#include "features/reports/presentation/_shared/report_data_notice.h"
#include "features/reports/presentation/_shared/report_quick_range_chips.h"
#include "features/reports/presentation/_shared/report_skeleton.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/iraqi_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/date_range_picker_dialog.h"
#include "shared/widgets/error_message_widget.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Goes through the Iraq calendar day, so the machine's own time zone does not shift the date
// shown.
QString dayText(const QDateTime &instant)
{
    return ShopDateUtils::iraqDate(instant).toString(u"yyyy/MM/dd"_s);
}

// "#,###": grouped thousands, Western digits.
QString countText(int n)
{
    // The C locale leaves group separators out by default; resetting its number options brings
    // them in, so 12500 reads "12,500".
    QLocale western = QLocale::c();
    western.setNumberOptions(QLocale::DefaultNumberOptions);
    return western.toString(n);
}

} // namespace

AnalysisReportView::AnalysisReportView(Look look, Services services, QWidget *parent)
    : QWidget(parent), m_look(std::move(look)), m_services(std::move(services))
{
    // Refers to the member because the look parameter has already been moved from. The name
    // prefixes the object names that the style sheets below select by, so it has to be usable in a
    // "#" selector.
    const QString &name = m_look.name;
    setObjectName(name + u"AnalysisView"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#%1AnalysisView { background: #F8F9FA; }"_s.arg(name));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setObjectName(name + u"AppBar"_s);
    bar->setStyleSheet(u"#%1AppBar { background: %2; } #%1AppBar QLabel, #%1AppBar QToolButton "
                       u"{ color: white; font-weight: bold; font-size: 16px; border: none; }"_s.arg(name, m_look.colour));
    auto *barRow = m_barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    // Room on the reading side for the navigator's back button, laid over this page's top corner.
    barRow->addSpacing(40);
    barRow->addWidget(new QLabel(m_look.title, bar), 1);
    m_rangeButton = new QToolButton(bar);
    m_rangeButton->setText(u"📅"_s);
    m_rangeButton->setToolTip(u"تغيير الفترة"_s);
    connect(m_rangeButton, &QToolButton::clicked, this, &AnalysisReportView::openPicker);
    barRow->addWidget(m_rangeButton);
    column->addWidget(bar);

    // The clock is dereferenced here and again in openPicker, so it must be set, unlike the load
    // callbacks, which are tested before use. The chip is marked before the load is asked for, so
    // the choice shows without waiting for the data.
    m_chips = new ReportQuickRangeChips(
        ReportQuickRange::thisMonth,
        [this](const ReportDateRange &range) {
            m_chips->setSelected(range.preset);
            if (m_services.loadDays)
                m_services.loadDays(range.firstDay(), range.lastDay());
        },
        true, *m_services.clock, this);
    column->addWidget(m_chips);
    // The notice sits in a holder that carries its margins; hiding the holder removes the empty
    // space as well.
    m_noticeHolder = new QWidget(this);
    auto *noticeColumn = new QVBoxLayout(m_noticeHolder);
    noticeColumn->setContentsMargins(16, 8, 16, 0);
    m_notice = new ReportDataNotice(m_noticeHolder);
    noticeColumn->addWidget(m_notice);
    m_noticeHolder->hide();
    column->addWidget(m_noticeHolder);

    auto *holder = new QWidget(this);
    // showContent uses the Content value as the page index, so the enum must follow the order of
    // adding: skeleton 0, error 1, empty 2, report 3.
    m_pages = new QStackedLayout(holder);
    m_pages->addWidget(new ReportSkeleton(3, holder));
    // Without a retry service the button falls back to loading this month, and does nothing when
    // neither is set.
    m_error = new ErrorMessageWidget(m_look.errorText, [this] {
        if (m_services.retry)
            m_services.retry();
        else if (m_services.loadThisMonth)
            m_services.loadThisMonth();
    }, holder);
    m_pages->addWidget(m_error);
    auto *emptyPage = new QWidget(holder);
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->addStretch(1);
    auto *empty = new QLabel(m_look.emptyIcon + u"\n"_s + m_look.nothingText, emptyPage);
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(u"color: #9E9E9E; font-size: 16px;"_s);
    emptyColumn->addWidget(empty);
    // The empty page gets its button only when the look names one.
    if (!m_look.emptyActionText.isEmpty()) {
        auto *refresh = new QPushButton(MaterialIcons::icon(u"refresh"_s, Qt::white, 18), m_look.emptyActionText, emptyPage);
        refresh->setObjectName(name + u"EmptyAction"_s);
        refresh->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                               u" padding: 8px 18px; font-weight: bold; }"_s.arg(m_look.colour));
        connect(refresh, &QPushButton::clicked, this, [this] {
            if (m_services.loadThisMonth)
                m_services.loadThisMonth();
        });
        emptyColumn->addWidget(refresh, 0, Qt::AlignCenter);
    }
    emptyColumn->addStretch(1);
    m_pages->addWidget(emptyPage);

    auto *scroll = new QScrollArea(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_reportContent = new QWidget(scroll);
    // Runs from banner, heading and tiles to the products card and a closing stretch. The methods
    // that add cards later find their place relative to these, so a change of order here moves
    // those cards too.
    m_body = new QVBoxLayout(m_reportContent);
    m_body->setContentsMargins(16, 16, 16, 16);
    m_body->setSpacing(16);

    auto *banner = new QFrame(m_reportContent);
    banner->setObjectName(name + u"Banner"_s);
    banner->setStyleSheet(u"#%1Banner { background: %2; border-radius: 12px; } #%1Banner QLabel { color: white; }"_s.arg(
        name, m_look.colour));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(16, 12, 16, 12);
    auto *bannerIcon = new QLabel(m_look.bannerIcon, banner);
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
    m_body->addWidget(banner);

    auto *heading = new QLabel(m_look.summaryHeading, m_reportContent);
    heading->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
    m_body->addWidget(heading);
    auto *tiles = new QWidget(m_reportContent);
    m_tiles = new QGridLayout(tiles);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setSpacing(10);
    // Cards and value labels are gathered in tile order in two parallel lists. The cards are not
    // put in the grid yet: layoutTiles does that, as the number of columns depends on the width.
    for (const Tile &tile : std::as_const(m_look.tiles)) {
        auto *card = new QFrame(tiles);
        card->setObjectName(name + u"Tile"_s);
        card->setStyleSheet(u"#%1Tile { background: white; border-radius: 12px; border: 1px solid #EEEEEE; }"_s.arg(name));
        card->setMinimumHeight(84);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(12, 10, 12, 10);
        auto *label = new QLabel(tile.icon + u"  "_s + tile.label, card);
        label->setWordWrap(true);
        label->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(tile.colour));
        auto *value = new QLabel(card);
        value->setStyleSheet(m_look.tileValuesInColour ? u"font-weight: bold; font-size: 17px; color: %1;"_s.arg(tile.colour)
                                                       : u"font-weight: bold; font-size: 17px;"_s);
        value->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
        cardColumn->addWidget(label);
        cardColumn->addWidget(value);
        m_tileCards.append(card);
        m_tileValues.append(value);
    }
    m_body->addWidget(tiles);

    m_productsCard = new QFrame(m_reportContent);
    m_productsCard->setObjectName(name + u"Products"_s);
    m_productsCard->setStyleSheet(u"#%1Products { background: white; border-radius: 12px; }"_s.arg(name));
    auto *productsColumn = new QVBoxLayout(m_productsCard);
    productsColumn->setContentsMargins(12, 12, 12, 12);
    auto *productsTitle = new QLabel(m_look.productsTitle, m_productsCard);
    productsTitle->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
    productsColumn->addWidget(productsTitle);
    m_products = new QTableWidget(0, static_cast<int>(m_look.productsHeaders.size()), m_productsCard);
    m_products->setHorizontalHeaderLabels(m_look.productsHeaders);
    m_products->verticalHeader()->hide();
    m_products->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_products->setSelectionMode(QAbstractItemView::NoSelection);
    // With one width per header the columns are sized in proportion, and the viewport is watched
    // because its width is what they share. Otherwise all columns stretch equally.
    if (m_look.productsWidths.size() == m_look.productsHeaders.size()) {
        m_products->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_products->horizontalHeader()->setStretchLastSection(true);
        m_products->viewport()->installEventFilter(this);
    } else {
        m_products->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    }
    m_products->setStyleSheet(u"QHeaderView::section { background: #F5F5F5; border: none; padding: 6px; }"_s);
    productsColumn->addWidget(m_products);
    m_body->addWidget(m_productsCard);
    m_body->addStretch(1);
    scroll->setWidget(m_reportContent);
    m_pages->addWidget(scroll);
    column->addWidget(holder, 1);
    // Comes last because it places the cards gathered above.
    layoutTiles();
}

// Inserts right above the products card, so cards added in turn keep their order.
void AnalysisReportView::addCard(QWidget *card)
{
    m_body->insertWidget(m_body->indexOf(m_productsCard), card);
}

// The counter moves on with each card, so the second leading card lands below the first, not above
// it.
void AnalysisReportView::addLeadingCard(QWidget *card)
{
    m_body->insertWidget(m_leadingCards++, card);
}

void AnalysisReportView::addTrailingCard(QWidget *card)
{
    // Before the closing stretch.
    m_body->insertWidget(m_body->count() - 1, card);
}

// Goes to the end of the row, after the date button.
void AnalysisReportView::addBarAction(QWidget *action)
{
    m_barRow->addWidget(action);
}

// The cast relies on the constructor having put an ErrorMessageWidget in this member.
void AnalysisReportView::setErrorText(const QString &text)
{
    static_cast<ErrorMessageWidget *>(m_error)->messageLabel()->setText(text);
}

// Only switches the page and remembers the period's Iraq days for the picker; the report's figures
// come from showReport.
void AnalysisReportView::showContent(Content content, const QDateTime &start, const QDateTime &end)
{
    m_content = content;
    m_first = ShopDateUtils::iraqDate(start);
    m_last = ShopDateUtils::iraqDate(end);
    m_pages->setCurrentIndex(static_cast<int>(m_content));
}

// Fills the report page without bringing it to the front; that takes showContent. Both have their
// own period arguments, so a caller should give them the same one.
void AnalysisReportView::showReport(const QDateTime &start, const QDateTime &end, const QString &counts,
                                    const QStringList &values, const QList<ProductRow> &products)
{
    m_period->setText(dayText(start) + u" — "_s + dayText(end));
    m_counts->setText(counts);
    m_counts->setVisible(!counts.isEmpty());
    // Stops at the shorter list: with three values for four tiles, the fourth keeps its earlier
    // text.
    for (qsizetype i = 0; i < values.size() && i < m_tileValues.size(); ++i)
        m_tileValues[i]->setText(values[i]);
    m_hasProducts = !products.isEmpty();
    m_productsCard->setVisible(m_hasProducts);
    // Shrinking the count deletes the surplus rows with their items, and setItem below replaces
    // and deletes the old item of a cell, so repeated calls do not pile up items.
    m_products->setRowCount(static_cast<int>(products.size()));
    int row = 0;
    for (const ProductRow &p : products) {
        auto *name = new QTableWidgetItem(p.name);
        auto *amount = new QTableWidgetItem(IraqiFormatter::formatIqd(p.amount));
        amount->setTextAlignment(Qt::AlignCenter);
        // The amount takes the look's products colour, or its main colour when that is empty.
        amount->setForeground(QColor(m_look.productsColour.isEmpty() ? m_look.colour : m_look.productsColour));
        QFont bold = amount->font();
        bold.setBold(true);
        amount->setFont(bold);
        auto *count = new QTableWidgetItem(countText(p.count));
        count->setTextAlignment(Qt::AlignCenter);
        // The column order is fixed here as name, amount, count, so the look's headers must be
        // three, in that order.
        m_products->setItem(row, 0, name);
        m_products->setItem(row, 1, amount);
        m_products->setItem(row, 2, count);
        ++row;
    }
    // The table is made as tall as its content so that the page scrolls rather than the table: a
    // header of 28 and three rows of 30 give 28 + 4 + 90 = 122.
    int height = m_products->horizontalHeader()->sizeHint().height() + 4;
    for (int r = 0; r < row; ++r)
        height += m_products->rowHeight(r);
    m_products->setFixedHeight(height);
}

void AnalysisReportView::setDataNotice(bool shown)
{
    m_noticeHolder->setVisible(shown);
}

// isVisibleTo asks whether the holder would show if this view did, so the answer is right even
// before the view itself is on screen.
ReportDataNotice *AnalysisReportView::dataNotice() const
{
    return m_noticeHolder->isVisibleTo(this) ? m_notice : nullptr;
}

QStringList AnalysisReportView::tileValues() const
{
    QStringList out;
    for (const QLabel *value : m_tileValues)
        out << value->text();
    return out;
}

// Both tests are needed: the products flag keeps its value from the last report while the page
// shows loading, an error or the empty text.
QTableWidget *AnalysisReportView::productsTable() const
{
    return m_content == Content::report && m_hasProducts ? m_products : nullptr;
}

void AnalysisReportView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

// Only observes: the event is passed on to the base class, so the table still handles its own
// resize.
bool AnalysisReportView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_products->viewport() && event->type() == QEvent::Resize)
        sizeProductColumns();
    return QWidget::eventFilter(watched, event);
}

// The look's widths are shares, not pixels: 5, 3 and 2 in a viewport of 400 give 200 and 120, and
// the stretched last column takes the other 80.
void AnalysisReportView::sizeProductColumns()
{
    int sum = 0;
    for (int w : std::as_const(m_look.productsWidths))
        sum += w;
    const int width = m_products->viewport()->width();
    // Guards the division below and skips a viewport that has no width yet.
    if (sum <= 0 || width <= 0)
        return;
    // The last column stretches over what rounding leaves.
    for (int c = 0; c + 1 < m_look.productsWidths.size(); ++c)
        m_products->setColumnWidth(c, width * m_look.productsWidths[c] / sum);
}

void AnalysisReportView::layoutTiles()
{
    // Cards fill the grid row by row: with three columns the fifth card, index 4, lands in row 1,
    // column 1.
    const int columns = width() > 600 ? m_look.wideColumns : 2;
    // Runs on every resize, so it stops here unless the number of columns changes.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // All cards leave the grid before any is placed again, so none keeps an old cell. removeWidget
    // only takes a card out of the layout; the card itself lives on.
    for (QWidget *card : std::as_const(m_tileCards))
        m_tiles->removeWidget(card);
    for (int i = 0; i < m_tileCards.size(); ++i)
        m_tiles->addWidget(m_tileCards[i], i / columns, i % columns);
}

// Marks the chips as custom, since days picked by hand belong to no preset, and then asks for the
// load.
void AnalysisReportView::pickDays(QDate first, QDate last)
{
    m_chips->setSelected(ReportQuickRange::custom);
    if (m_services.loadDays)
        m_services.loadDays(first, last);
}

void AnalysisReportView::openPicker()
{
    // Today comes from the service's clock as an Iraq day, the same calendar as the remembered
    // days. Those are set by showContent, so the picker reflects the last period shown. Cancelling
    // leaves the chips and the report alone.
    const QDate today = ShopDateUtils::iraqDate(m_services.clock->now().toDateTime());
    DateRangePickerDialog picker(QDate(2020, 1, 1), today, m_first, m_last, this);
    if (picker.exec() == QDialog::Accepted)
        pickDays(picker.startDate(), picker.endDate());
}

} // namespace norvale
