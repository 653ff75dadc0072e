/*
 * Draws the stock-count screen and turns taps and typing into calls on the controller. The
 * controller's state leads: its stateChanged signal runs refresh(), which asks view() whether the
 * loading page, the list of counts or the open count is due and refills that page. A typed
 * quantity goes from the delegate to countTyped() and on to updateItemCount(), with m_typing set
 * so that refresh() can skip the filtering. Loading, opening, saving, completing and cancelling
 * run as detached coroutines that share ownership of the controller but hold the screen only by
 * QPointer, so the screen may go away while they wait.
 */
#include "features/inventory/presentation/count/inventory_count_screen.h"

#include "core/base/async.h"
#include "features/inventory/application/inventory_count_controller.h"
#include "features/inventory/presentation/count/count_line_list.h"
#include "shared/features/access_sources.h"
#include "shared/features/feature_gate.h"
#include "shared/features/role_guard.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/kit_dialog.h"
#include "shared/widgets/tavo_control_panel.h"
#include "shared/widgets/unified_loading.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Shared by all the notices this screen raises, errors and successes alike.
constexpr std::chrono::seconds kNoticeFor{4};
const QColor kTeal(0x00, 0x79, 0x6B);
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kGrey(0x75, 0x75, 0x75);

// The words and the colour of a count's status; the colour is empty for a status that is not known
// here, and the card then falls back to neutral greys.
struct StatusStyle {
    QString label;
    std::optional<QColor> colour;
};

// Matches the stored status word exactly. A word outside the four is shown as it came, without a
// colour, so a new status still gets a readable card instead of an empty label.
StatusStyle styleOf(const QString &status)
{
    if (status == u"draft"_s)
        return {u"مسودة"_s, kGrey};
    if (status == u"in_progress"_s)
        return {u"قيد التنفيذ"_s, kOrange};
    if (status == u"completed"_s)
        return {u"مكتمل"_s, kGreen};
    if (status == u"cancelled"_s)
        return {u"ملغي"_s, kRed};
    return {status, std::nullopt};
}

// Writes a colour for a style sheet with alpha as a fraction from 0 to 1: kTeal at 0.2 gives
// "rgba(0, 121, 107, 0.2)". A plain %1 ignores the locale, so the decimal sign stays a dot, which
// the style sheet needs.
QString rgba(const QColor &c, double alpha)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QString progressText(const InventoryCountSummary &summary)
{
    // A count without products has nothing to divide by and reads as 0%.
    if (summary.totalProducts < 1)
        return u"0%"_s;
    // The cast comes before the division so that the fraction survives; llround then rounds halves
    // up: 1 of 8 is 12.5 and shows as "13%", 1 of 3 shows as "33%".
    const double percent = double(summary.countedProducts) / summary.totalProducts * 100.0;
    return QString::number(qint64(std::llround(percent))) + u"%"_s;
}

QString startedText(const Timestamp &at)
{
    // A fixed format with Western digits on Iraq's clock, whatever the machine's locale and zone.
    return ShopDateUtils::toIraqTime(at.toDateTime()).toString(u"d/M/yyyy HH:mm"_s);
}

// A checkable pill whose checked state is the filter's state; the caller listens to toggled, which
// carries the new state.
QPushButton *chip(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { border: 1px solid #BDBDBD; border-radius: 14px; padding: 4px 14px; "
                          "background: white; color: #424242; }"
                          "QPushButton:checked { background: #B2DFDB; border-color: #00796B; color: #004D40; "
                          "font-weight: bold; }"_s);
    return button;
}

} // namespace

// Gives the same words as the status label of a card, since both come from styleOf().
QString InventoryCountScreen::statusLabel(const QString &status)
{
    return styleOf(status).label;
}

// Wraps the screen for navigation: the feature gate gets the guarded screen and the fallback page
// built first, and the guard gets the two roles and a function that makes the screen. The screen
// itself is therefore not built here, only when the guard calls that function.
QWidget *InventoryCountScreen::page(Services services, QWidget *parent)
{
    auto *fallback = new QWidget;
    fallback->setObjectName(u"inventoryCountFeatureOff"_s);
    auto *column = new QVBoxLayout(fallback);
    column->setContentsMargins(0, 0, 0, 0);
    TavoControlPanel::Settings bar;
    bar.title = kTitle;
    bar.icon = u"fact_check"_s;
    bar.background = kTeal;
    column->addWidget(new TavoControlPanel(bar, fallback));
    auto *off = new QLabel(kFeatureOff, fallback);
    off->setObjectName(u"inventoryCountOffNotice"_s);
    off->setAlignment(Qt::AlignCenter);
    off->setStyleSheet(u"font-size: 16px; color: #424242;"_s);
    column->addWidget(off, 1);

    CurrentShopSource *shop = services.shop;
    // The lambda holds its own copy of the services, because it can be called after page() has
    // returned and its parameter is gone.
    auto *guard = new RoleGuard(services.employee, services.account, shop, {EmployeeRole::owner, EmployeeRole::manager},
                                [services](QWidget *p) -> QWidget * { return new InventoryCountScreen(services, p); });
    // goBack is optional: without one the guard's request is left unconnected. The guard is also
    // the context object, so the connection ends with it.
    if (services.goBack)
        QObject::connect(guard, &RoleGuard::backRequested, guard, [back = services.goBack] { back(); });
    auto *gate = new FeatureGate(shop, AppFeature::inventoryCounts, guard, fallback, false, parent);
    gate->setObjectName(u"inventoryCountPage"_s);
    return gate;
}

// Builds all pages up front, so that refresh() can fill any of them without asking whether it
// exists. The controller may be missing; view() then gives the list, which is empty.
InventoryCountScreen::InventoryCountScreen(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"InventoryCountScreen"_s);
    // A plain QWidget subclass does not paint a style sheet's background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#InventoryCountScreen { background: #FAFAFA; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());

    m_pages = new QStackedWidget(this);
    auto *loading = new QWidget(m_pages);
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new UnifiedLoading(loading), 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    // The order of these three calls sets the indexes 0 (loading), 1 (list) and 2 (counting) that
    // refresh() uses as plain numbers; a page put between them has to be followed there.
    m_pages->addWidget(loading);
    m_pages->addWidget(buildSessionsPage());
    m_pages->addWidget(buildCountingPage());
    column->addWidget(m_pages, 1);

    // A child of the screen that is in no layout, so that it floats over the pages;
    // placeNewCountButton() gives it its position and size.
    m_newCount = new QPushButton(MaterialIcons::icon(u"add"_s, Qt::white, 20), u"جرد جديد"_s, this);
    m_newCount->setObjectName(u"newCountButton"_s);
    m_newCount->setCursor(Qt::PointingHandCursor);
    m_newCount->setStyleSheet(u"QPushButton { background: #00796B; color: white; border-radius: 24px; padding: 0 20px; "
                              "font-weight: bold; }"_s);
    m_newCount->setFixedHeight(48);
    connect(m_newCount, &QPushButton::clicked, this, &InventoryCountScreen::_showNewSessionDialog);

    if (m_services.controller)
        connect(m_services.controller.get(), &InventoryCountController::stateChanged, this, &InventoryCountScreen::refresh);
    // The signal reports changes only, so the state the controller already has is drawn once here.
    // It has to come last: refresh() touches the bar, the pages and the button made above.
    refresh();
}

InventoryCountScreen::~InventoryCountScreen() = default;

// ---- building ----

QWidget *InventoryCountScreen::buildAppBar()
{
    auto *actions = new QWidget(this);
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The cast is not checked at run time, so actionButton() has to go on returning a QToolButton
    // for this button and the next.
    m_saveButton = static_cast<QToolButton *>(
        TavoControlPanel::actionButton(u"save"_s, u"حفظ التقدم"_s, [this] { _saveProgress(); }, actions));
    m_saveButton->setObjectName(u"countSaveButton"_s);
    row->addWidget(m_saveButton);
    // Made without an action of its own: the menu it opens needs the button as its parent, so the
    // click is connected below, once both exist.
    m_menuButton = static_cast<QToolButton *>(TavoControlPanel::actionButton(u"more_vert"_s, u"المزيد"_s, {}, actions));
    m_menuButton->setObjectName(u"countMenuButton"_s);
    m_menu = new QMenu(m_menuButton);
    QAction *complete = m_menu->addAction(MaterialIcons::icon(u"check_circle"_s, kGreen, 20), u"إنهاء الجرد وتطبيق التعديلات"_s);
    complete->setData(u"complete"_s);
    connect(complete, &QAction::triggered, this, &InventoryCountScreen::_showCompleteDialog);
    QAction *cancel = m_menu->addAction(MaterialIcons::icon(u"cancel"_s, kRed, 20), u"إلغاء الجرد"_s);
    cancel->setData(u"cancel"_s);
    connect(cancel, &QAction::triggered, this, &InventoryCountScreen::_showCancelDialog);
    // The point (0, height) is the button's lower left corner, turned into screen coordinates as
    // popup() wants them. popup() returns at once, and the choice arrives through the actions'
    // triggered signals.
    connect(m_menuButton, &QToolButton::clicked, this,
            [this] { m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });
    row->addWidget(m_menuButton);

    TavoControlPanel::Settings settings;
    settings.title = u"📦 "_s + kTitle;
    settings.icon = u"fact_check"_s;
    settings.background = kTeal;
    settings.actions = {actions};
    // The back button exists only when there is somewhere to go back to.
    if (m_services.goBack) {
        settings.leading = TavoControlPanel::actionButton(MaterialIcons::directional(u"arrow_back"_s, layoutDirection()),
                                                          u"رجوع"_s, [this] { m_services.goBack(); }, this);
    }
    m_bar = new TavoControlPanel(settings, this);
    return m_bar;
}

QWidget *InventoryCountScreen::buildSessionsPage()
{
    // Two pages, the empty notice and the scrolling list; rebuildSessions() picks one by its
    // pointer, so their order does not matter.
    m_sessionPages = new QStackedWidget(this);
    m_emptySessions = new QWidget(m_sessionPages);
    m_emptySessions->setObjectName(u"noCountSessions"_s);
    auto *empty = new QVBoxLayout(m_emptySessions);
    empty->addStretch();
    empty->addWidget(MaterialIcons::label(u"inventory"_s, QColor(0xBD, 0xBD, 0xBD), 80, m_emptySessions), 0, Qt::AlignCenter);
    auto *none = new QLabel(u"لا توجد جلسات جرد"_s, m_emptySessions);
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(u"font-size: 18px; color: #616161; font-weight: bold;"_s);
    empty->addWidget(none);
    auto *press = new QLabel(u"اضغط على \"جرد جديد\" للبدء"_s, m_emptySessions);
    press->setAlignment(Qt::AlignCenter);
    press->setStyleSheet(u"color: #9E9E9E;"_s);
    empty->addWidget(press);
    empty->addStretch();
    m_sessionPages->addWidget(m_emptySessions);

    m_sessionScroll = new QScrollArea(m_sessionPages);
    m_sessionScroll->setWidgetResizable(true);
    m_sessionScroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent, since setWidget() below hands it to the scroll area, which then owns
    // it.
    m_sessionHolder = new QWidget;
    m_sessionHolder->setObjectName(u"countSessionList"_s);
    m_sessionColumn = new QVBoxLayout(m_sessionHolder);
    // The 80 at the bottom lets the last card scroll clear of the floating button, which takes up
    // the lowest 68 pixels (48 high, 20 above the edge).
    m_sessionColumn->setContentsMargins(12, 12, 12, 80);
    m_sessionColumn->setSpacing(8);
    // The stretch stays last and pushes the cards to the top; rebuildSessions() inserts each card
    // at its own index, before it.
    m_sessionColumn->addStretch();
    m_sessionScroll->setWidget(m_sessionHolder);
    m_sessionPages->addWidget(m_sessionScroll);
    return m_sessionPages;
}

// Makes one card for the session at `index`. It needs a controller and an index within its
// sessions, which the loop in rebuildSessions() provides. The card copies what it shows and keeps
// no reference to the session, so the state may change under it.
QFrame *InventoryCountScreen::buildSessionCard(int index, QWidget *parent)
{
    const InventoryCountSession &session = m_services.controller->state().sessions.at(index);
    const StatusStyle style = styleOf(session.status);
    auto *card = new QFrame(parent);
    card->setObjectName(u"countSessionCard"_s);
    // eventFilter() reads this position back to open the count. It stays right because a change in
    // the ids or their order makes rebuildSessions() build the cards anew.
    card->setProperty("sessionIndex", index);
    card->setProperty("sessionId", session.id);
    // The rule names the card by its object name; without a selector the border and the background
    // would also fall on the labels inside.
    card->setStyleSheet(u"#countSessionCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"_s);
    // Only a count that can still be opened shows the hand. The filter below is installed on
    // closed cards too, and openSession() turns their clicks away.
    if (!session.isClosed())
        card->setCursor(Qt::PointingHandCursor);
    // A QFrame has no clicked signal, so the screen watches the card's mouse events itself.
    card->installEventFilter(this);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);

    const QColor colour = style.colour.value_or(QColor(0x61, 0x61, 0x61));
    auto *badge = new QLabel(card);
    badge->setObjectName(u"countSessionBadge"_s);
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(MaterialIcons::icon(session.status == u"completed"_s ? u"check"_s : u"inventory"_s, colour, 24).pixmap(24, 24));
    // Half of the 44 pixel side as the radius makes the tint a circle; a stronger or weaker tint
    // is only a matter of the alpha.
    badge->setStyleSheet(u"background: %1; border-radius: 22px;"_s.arg(rgba(colour, 0.2)));
    row->addWidget(badge);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new QLabel(session.name, card);
    name->setObjectName(u"countSessionName"_s);
    // A long name wraps: the card never runs wider than a narrow window.
    name->setWordWrap(true);
    name->setStyleSheet(u"font-weight: bold; font-size: 15px; color: #212121;"_s);
    texts->addWidget(name);
    auto *started = new QLabel(startedText(session.startedAt), card);
    started->setObjectName(u"countSessionStarted"_s);
    started->setStyleSheet(u"color: #616161;"_s);
    // The digits would otherwise pull the line to the left edge of a right-to-left card.
    started->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                          Qt::AlignVCenter);
    texts->addWidget(started);
    // A session without a summary leaves the figure line out rather than showing 0/0.
    if (session.summary) {
        auto *counted = new QLabel(
            u"%1/%2 منتج"_s.arg(session.summary->countedProducts).arg(session.summary->totalProducts), card);
        counted->setObjectName(u"countSessionCounted"_s);
        counted->setStyleSheet(u"color: #757575;"_s);
        texts->addWidget(counted);
    }
    row->addLayout(texts, 1);

    auto *status = new QLabel(style.label, card);
    status->setObjectName(u"countSessionStatus"_s);
    // The status's colour deepened for its words: the orange itself reads at under 3:1 on its tint.
    status->setStyleSheet(style.colour ? u"color: %1; background: %2; border-radius: 12px; padding: 4px 12px; font-weight: bold;"_s
                                             .arg(colour.darker(150).name(), rgba(colour, 0.1))
                                       : u"color: #424242; padding: 4px 12px;"_s);
    row->addWidget(status, 0, Qt::AlignVCenter);
    return card;
}

// Builds the open count's page from top to bottom: summary, search, filter chips, lines. Nothing
// is filled in here; refreshCounting() does that once a count is open.
QWidget *InventoryCountScreen::buildCountingPage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    m_summary = new QFrame(page);
    m_summary->setObjectName(u"countSummaryCard"_s);
    // Teal 800: the pale red and green figures read on it at better than 4.5:1.
    m_summary->setStyleSheet(u"#countSummaryCard { background: #00695C; border-radius: 14px; } "
                             "#countSummaryCard QLabel { color: white; background: transparent; }"_s);
    auto *summaryColumn = new QVBoxLayout(m_summary);
    summaryColumn->setContentsMargins(16, 12, 16, 12);
    summaryColumn->setSpacing(8);
    struct Figure {
        QString icon;
        QString label;
    };
    // The order is shared with refreshSummary(), which fills the labels by position: 0 to 2 are
    // the first row, 3 to 5 the second. A figure added or moved here has to be added or moved
    // there.
    const QList<QList<Figure>> rows = {
        {{u"pie_chart"_s, u"التقدم"_s}, {u"check_circle"_s, u"تم جردها"_s}, {u"warning"_s, u"فروقات"_s}},
        {{u"trending_down"_s, u"عجز"_s}, {u"trending_up"_s, u"زيادة"_s}, {u"balance"_s, u"صافي"_s}},
    };
    for (int r = 0; r < rows.size(); ++r) {
        // The thin divider stands only between the two rows.
        if (r == 1) {
            auto *line = new QFrame(m_summary);
            line->setFixedHeight(1);
            line->setStyleSheet(u"background: rgba(255, 255, 255, 0.35);"_s);
            summaryColumn->addWidget(line);
        }
        auto *figures = new QHBoxLayout;
        for (const Figure &f : rows[r]) {
            auto *cell = new QVBoxLayout;
            cell->setSpacing(2);
            cell->addWidget(MaterialIcons::label(f.icon, Qt::white, 22, m_summary), 0, Qt::AlignHCenter);
            auto *value = new QLabel(m_summary);
            value->setAlignment(Qt::AlignCenter);
            value->setStyleSheet(u"font-weight: bold; font-size: 16px;"_s);
            cell->addWidget(value);
            auto *label = new QLabel(f.label, m_summary);
            label->setAlignment(Qt::AlignCenter);
            label->setStyleSheet(u"font-size: 12px;"_s);
            cell->addWidget(label);
            figures->addLayout(cell, 1);
            // Appended row by row, which gives the labels the positions 0 to 5.
            m_summaryValues.append(value);
        }
        summaryColumn->addLayout(figures);
    }
    auto *summaryRow = new QHBoxLayout;
    summaryRow->setContentsMargins(12, 0, 12, 0);
    summaryRow->addWidget(m_summary);
    column->addLayout(summaryRow);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 0);
    m_search = new QLineEdit(page);
    m_search->setObjectName(u"countSearch"_s);
    m_search->setPlaceholderText(u"بحث بالاسم أو الباركود..."_s);
    m_search->addAction(MaterialIcons::icon(u"search"_s, kGrey, 20), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(u"QLineEdit { background: white; border: 1px solid #BDBDBD; border-radius: 10px; padding: 8px; }"_s);
    // A child of the search field, laid over its end rather than placed by a layout, so its
    // position is worked out by hand below.
    m_clear = new QToolButton(m_search);
    m_clear->setObjectName(u"countSearchClear"_s);
    m_clear->setIcon(MaterialIcons::icon(u"clear"_s, kGrey, 18));
    m_clear->setToolTip(u"مسح"_s);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    m_clear->hide();
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        const int side = m_search->height();
        // Set on each edit, as the field has its real size only once it is laid out. In a field
        // 300 wide and 40 high the button gets x 260 and width 36 and ends 4 pixels before the
        // right edge; in a right-to-left layout it starts 4 pixels from the left one.
        m_clear->setGeometry(layoutDirection() == Qt::RightToLeft ? 4 : m_search->width() - side, 0, side - 4, side);
        if (m_services.controller)
            m_services.controller->setSearchQuery(text);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // Without the blocker clear() would run the textChanged handler and send an empty query
        // ahead of the "no query" below. As that handler stays silent, the button has to be hidden
        // here as well.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
        m_clear->hide();
        if (m_services.controller)
            m_services.controller->setSearchQuery(std::nullopt);
    });

    auto *chips = new QHBoxLayout;
    chips->setContentsMargins(12, 0, 12, 0);
    m_uncounted = chip(u"غير مجرود"_s, page);
    m_uncounted->setObjectName(u"uncountedChip"_s);
    m_withVariance = chip(u"مع فروقات"_s, page);
    m_withVariance->setObjectName(u"withVarianceChip"_s);
    chips->addWidget(m_uncounted);
    chips->addWidget(m_withVariance);
    chips->addStretch();
    column->addLayout(chips);
    // The flag is set before refilter() reads it. The two chips are independent and may both be
    // on.
    connect(m_uncounted, &QPushButton::toggled, this, [this](bool on) {
        m_onlyUncounted = on;
        refilter();
    });
    connect(m_withVariance, &QPushButton::toggled, this, [this](bool on) {
        m_onlyWithVariance = on;
        refilter();
    });

    m_linePages = new QStackedWidget(page);
    m_lines = new QListView(m_linePages);
    m_lines->setObjectName(u"countLines"_s);
    m_lines->setFrameShape(QFrame::NoFrame);
    // The view takes one row's height for all of them instead of asking for each, which matters
    // with very long counts. So every card has to have the same height, and a change of height
    // needs a new layout, as in resizeEvent().
    m_lines->setUniformItemSizes(true);
    m_lines->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lines->setSelectionMode(QAbstractItemView::NoSelection);
    // A single click or a move to a line is enough to open its input; no double click or edit key
    // is needed.
    m_lines->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_lines->setStyleSheet(u"QListView { background: #FAFAFA; }"_s);
    m_model = new CountLineModel(m_services.controller.get(), this);
    // The view takes ownership of neither the model nor the delegate, so both get the screen as
    // their parent. The delegate reports each edit straight to countTyped().
    m_delegate = new CountLineDelegate([this](qsizetype line, const QString &text) { countTyped(line, text); }, this);
    // A first answer only: resizeEvent() asks again whenever the screen's size changes.
    m_delegate->setNarrow(UnifiedResponsive::isMobile(this));
    m_lines->setModel(m_model);
    m_lines->setItemDelegate(m_delegate);
    m_linePages->addWidget(m_lines);
    m_noMatches = new QLabel(kNoMatches, m_linePages);
    m_noMatches->setObjectName(u"countNoMatches"_s);
    m_noMatches->setAlignment(Qt::AlignCenter);
    m_noMatches->setStyleSheet(u"color: #757575; font-size: 15px;"_s);
    m_linePages->addWidget(m_noMatches);
    column->addWidget(m_linePages, 1);
    return page;
}

// ---- state ----

std::optional<QString> InventoryCountScreen::shopId() const
{
    // Empty when there is no shop source or it has no shop; the actions that need a shop then do
    // nothing.
    if (!m_services.shop || !m_services.shop->shopState().shop)
        return std::nullopt;
    return m_services.shop->shopState().shop->id;
}

QString InventoryCountScreen::currency() const
{
    // Read from the shop at each use, so a refreshed summary and a newly opened dialog take the
    // currency the shop has at that moment.
    if (m_services.shop && m_services.shop->shopState().shop)
        return m_services.shop->shopState().shop->primaryCurrency;
    return {};
}

// Derives the page from the controller's state each time, so no page choice is stored that could
// fall behind it. A result of View::counting also promises that the controller and its
// activeSession are set; the code below relies on that when it dereferences them.
InventoryCountScreen::View InventoryCountScreen::view() const
{
    if (!m_services.controller)
        return View::sessions;
    const InventoryCountState &state = m_services.controller->state();
    // Loading comes first: while it lasts, an open count is hidden as well.
    if (state.isLoading)
        return View::loading;
    // A finished count is not counted any more: the screen goes back to the list.
    return state.activeSession && !state.activeSession->isClosed() ? View::counting : View::sessions;
}

QString InventoryCountScreen::title() const
{
    return m_bar->titleLabel()->text();
}

// Brings the whole screen in line with the state; it can run any number of times. The page is
// refilled before it is made current, so old contents are not shown first.
void InventoryCountScreen::refresh()
{
    const View shown = view();
    const bool counting = shown == View::counting;
    const InventoryCountState *state = m_services.controller ? &m_services.controller->state() : nullptr;
    // `counting` is true only when view() found an active session, so `state` is not null on that
    // branch.
    m_bar->titleLabel()->setText(counting ? u"📦 "_s + state->activeSession->name : u"📦 "_s + kTitle);
    m_saveButton->setVisible(counting);
    m_menuButton->setVisible(counting);
    m_newCount->setVisible(shown == View::sessions);
    // The button is a sibling of the pages and must stay above them in the stacking order.
    m_newCount->raise();
    switch (shown) {
    case View::loading:
        m_pages->setCurrentIndex(0);
        break;
    case View::sessions:
        rebuildSessions();
        m_pages->setCurrentIndex(1);
        break;
    case View::counting:
        refreshCounting();
        m_pages->setCurrentIndex(2);
        break;
    }
    placeNewCountButton();
}

void InventoryCountScreen::rebuildSessions()
{
    // The conditional yields a temporary, whose life the reference extends. It is an implicitly
    // shared copy, so the loops below keep a steady list even if the state changes.
    const QList<InventoryCountSession> &sessions =
        m_services.controller ? m_services.controller->state().sessions : QList<InventoryCountSession>{};
    // One key per card, for example "a1|draft|Store|3/10", in list order. A new detail on the card
    // needs its place in this key, or a change in that detail alone would leave the old card
    // standing.
    QStringList shown;
    for (const InventoryCountSession &s : sessions) {
        shown.append(s.id + u'|' + s.status + u'|' + s.name + u'|' +
                     (s.summary ? QString::number(s.summary->countedProducts) + u'/' + QString::number(s.summary->totalProducts)
                                : QString()));
    }
    m_sessionPages->setCurrentWidget(sessions.isEmpty() ? m_emptySessions : static_cast<QWidget *>(m_sessionScroll));
    // With the same keys the cards are kept, which spares rebuilding the list on each state change
    // and leaves it as the user scrolled it.
    if (shown == m_shownSessions && m_cards.size() == sessions.size())
        return;
    m_shownSessions = shown;
    // Deleted at once, not later: a deleted widget leaves its layout by itself, so the column
    // holds only the stretch when the new cards take the places 0, 1, 2 and so on.
    qDeleteAll(m_cards);
    m_cards.clear();
    for (int i = 0; i < sessions.size(); ++i) {
        QFrame *card = buildSessionCard(i, m_sessionHolder);
        m_sessionColumn->insertWidget(i, card);
        m_cards.append(card);
    }
}

QList<QFrame *> InventoryCountScreen::sessionCards() const
{
    return m_cards;
}

// Runs only while view() is View::counting, which is what allows the dereference of activeSession.
void InventoryCountScreen::refreshCounting()
{
    const InventoryCountSession &session = *m_services.controller->state().activeSession;
    // The typed texts belong to one count and are keyed by line, so they are dropped when a count
    // with another id opens. Loading the same count again keeps them.
    if (session.id != m_inputsOf) {
        // Another count: its own inputs, made from its own lines.
        m_inputsOf = session.id;
        m_model->inputs().clear();
        m_filteredFor.clear();
    }
    // Done before the early return below, so that the totals follow each keystroke.
    refreshSummary();
    // A keystroke changes one line and the summary; the shown lines stay as they are unless a
    // filter depends on the counts.
    if (m_typing && !m_onlyUncounted && !m_onlyWithVariance)
        return;
    refilter();
}

// Takes the positions the controller's search leaves, narrows them by the chips and gives the
// result to the model. Positions refer to the session's items, and their order is kept.
void InventoryCountScreen::refilter()
{
    // A chip can be toggled while no count is open; there is then no active session to read.
    if (view() != View::counting)
        return;
    const InventoryCountSession &session = *m_services.controller->state().activeSession;
    QList<qsizetype> lines = m_services.controller->filteredLines();
    if (m_onlyUncounted || m_onlyWithVariance) {
        QList<qsizetype> kept;
        // as_const keeps the loop from detaching the shared list, which would copy all positions.
        for (const qsizetype at : std::as_const(lines)) {
            const InventoryCountItem &item = session.items.at(at);
            // A line has to pass every chip that is on: with both on, a line that has a count is
            // dropped here and one without a difference just below.
            if (m_onlyUncounted && item.countedStock)
                continue;
            if (m_onlyWithVariance && item.variance == 0)
                continue;
            kept.append(at);
        }
        lines = std::move(kept);
    }
    // The model gets a new list only when the shown lines really differ. Otherwise a repaint of
    // the view is enough, since the figures on the same lines may have changed.
    if (lines != m_model->lines() || m_model->rowCount() != lines.size())
        m_model->setLines(std::move(lines));
    else
        m_lines->viewport()->update();
    m_linePages->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget *>(m_noMatches) : m_lines);
}

void InventoryCountScreen::refreshSummary()
{
    const InventoryCountSession &session = *m_services.controller->state().activeSession;
    // Without a summary the whole card is hidden; its labels keep their last texts until a summary
    // comes again.
    m_summary->setVisible(session.summary.has_value());
    if (!session.summary)
        return;
    const InventoryCountSummary &s = *session.summary;
    const QString money = currency();
    const QString net = formatPrimaryCurrency(s.netVarianceValue, money);
    // In the order of the labels made in buildCountingPage(). The loop below runs over the labels,
    // so this list must hold at least as many texts.
    const QStringList values{progressText(s),
                             u"%1/%2"_s.arg(s.countedProducts).arg(s.totalProducts),
                             QString::number(s.productsWithVariance),
                             formatPrimaryCurrency(s.totalShortageValue, money),
                             formatPrimaryCurrency(s.totalOverageValue, money),
                             net};
    for (int i = 0; i < m_summaryValues.size(); ++i)
        m_summaryValues[i]->setText(values[i]);
    // setStyleSheet() replaces the former sheet as a whole, so weight and size are repeated next
    // to the colour.
    m_summaryValues[3]->setStyleSheet(u"font-weight: bold; font-size: 16px; color: #FFCDD2;"_s);
    m_summaryValues[4]->setStyleSheet(u"font-weight: bold; font-size: 16px; color: #C8E6C9;"_s);
    // The net figure is coloured by its sign: below zero it takes the shortage's red, and zero
    // counts with the overage's green.
    m_summaryValues[5]->setStyleSheet(s.netVarianceValue >= 0 ? u"font-weight: bold; font-size: 16px; color: #C8E6C9;"_s
                                                              : u"font-weight: bold; font-size: 16px; color: #FFCDD2;"_s);
}

// Reads the labels themselves, so it gives the texts last set, also while the card is hidden.
QStringList InventoryCountScreen::summaryValues() const
{
    QStringList out;
    for (const QLabel *label : m_summaryValues)
        out.append(label->text());
    return out;
}

// ---- counting ----

void InventoryCountScreen::countTyped(qsizetype line, const QString &text)
{
    // Takes each edit of a line's input. The text is kept first, then read as a number, and only a
    // number reaches the controller. The checks come first because an edit can arrive when the
    // count is no longer open or has fewer lines.
    InventoryCountController *controller = m_services.controller.get();
    if (!controller || view() != View::counting)
        return;
    const InventoryCountSession &session = *controller->state().activeSession;
    if (line < 0 || line >= session.items.size())
        return;
    const InventoryCountItem &item = session.items.at(line);
    // Stored before anything is repainted, so that the row shows what was typed and not the count
    // it had before.
    m_model->inputs().insert(CountLineModel::lineKey(item), text);
    bool read = false;
    // `read` is false for an empty text and for a number too large for 64 bits; "007" reads as 7.
    const qlonglong pieces = text.toLongLong(&read);
    // An empty input leaves the line's count as it was: a counted line is never uncounted.
    if (!read) {
        m_model->lineChanged(line);
        return;
    }
    // `item` refers into the controller's state, which the update is about to change, so the ids
    // are copied out before the call.
    const QString productId = item.productId;
    const std::optional<QString> variantId = item.variantId;
    // Marks the state changes signalled during this call as coming from typing; refreshCounting()
    // then leaves the shown lines alone unless a chip is on. It has to be cleared right after, or
    // later changes would skip the filtering too.
    m_typing = true;
    controller->updateItemCount(productId, variantId, double(pieces));
    m_typing = false;
    // Since refreshCounting() may have skipped the lines, the edited row is repainted here to show
    // its new difference.
    m_model->lineChanged(line);
    if (controller->state().error)
        showError();
}

// Opens the input of a shown row from code and returns it, or null when the row is out of range or
// no input was opened. `row` counts the shown rows, not the positions in the count.
QLineEdit *InventoryCountScreen::openCountInput(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    const QModelIndex index = m_model->index(row);
    // The row is brought into view before its editor is made, so the input stands where it can be
    // seen.
    m_lines->scrollTo(index);
    m_lines->setCurrentIndex(index);
    m_lines->edit(index);
    QLineEdit *editor = m_delegate->openEditor();
    if (editor)
        editor->setFocus();
    return editor;
}

// ---- actions ----

void InventoryCountScreen::showError(const QString &fallback)
{
    // The controller's message wins over the fallback, and with neither no notice appears. The
    // callers make sure that there is a controller.
    const InventoryCountState &state = m_services.controller->state();
    const QString message = state.error.value_or(fallback);
    if (!message.isEmpty())
        showSnackBar(this, message, ToastKind::error, kNoticeFor);
}

void InventoryCountScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event comes each time the screen is shown again, but the list is loaded on the first
    // one only.
    if (m_loaded)
        return;
    m_loaded = true;
    // After the first frame: the screen shows before the list is read.
    QTimer::singleShot(0, this, &InventoryCountScreen::_loadData);
}

void InventoryCountScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNewCountButton();
    // Below the narrow breakpoint a line's name takes a line of its own above its figures.
    const bool narrow = UnifiedResponsive::isMobile(this);
    // Only crossing the breakpoint costs a new layout, not every pixel of a resize. The pointer
    // test covers a resize that comes before the delegate is made.
    if (m_delegate && m_delegate->isNarrow() != narrow) {
        // The delegate has to know the new shape before the layout asks it for the row height.
        m_delegate->setNarrow(narrow);
        if (m_lines)
            m_lines->doItemsLayout();
    }
}

void InventoryCountScreen::placeNewCountButton()
{
    m_newCount->adjustSize();
    // At least 140 wide, however short the text. On a screen of 400 by 600 that reads left to
    // right, a button 150 wide lands at x 230 and y 532.
    const int width = std::max(m_newCount->sizeHint().width(), 140);
    m_newCount->resize(width, 48);
    // The floating button stands at the end of the reading direction, above the bottom edge.
    const int x = layoutDirection() == Qt::RightToLeft ? 20 : this->width() - width - 20;
    m_newCount->move(x, height() - 48 - 20);
}

// Opens a card on the release of the left button. A click on one of the card's labels counts as
// well, because a plain label passes mouse events on to its parent. Returning true ends the
// handling of that release; everything else goes to the base class.
bool InventoryCountScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *card = qobject_cast<QFrame *>(watched);
        if (card && m_cards.contains(card) && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            openSession(card->property("sessionIndex").toInt());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Starts the loading of the session at `index`. The page does not change here: that follows from
// the state the controller sets, through refresh().
void InventoryCountScreen::openSession(int index)
{
    InventoryCountController *controller = m_services.controller.get();
    const std::optional<QString> shop = shopId();
    if (!controller || !shop || index < 0 || index >= controller->state().sessions.size())
        return;
    const InventoryCountSession &session = controller->state().sessions.at(index);
    // A completed or cancelled count is done with: its card does not open.
    if (session.isClosed())
        return;
    // Copied, since loading may replace the list that `session` refers to.
    const QString id = session.id;
    // The lambda captures nothing and takes all it needs as parameters by value: a coroutine keeps
    // its parameters in its own frame, while captures would go with the temporary lambda at the
    // first suspension.
    startDetached(
        [](QPointer<InventoryCountScreen> self, std::shared_ptr<InventoryCountController> c, QString shopId,
           QString sessionId) -> QCoro::Task<void> {
            co_await c->loadSession(shopId, sessionId);
            // The screen may have been closed during the wait, so `self` is tested before use; `c`
            // keeps the controller alive until the coroutine ends.
            if (self && c->state().error)
                self->showError();
        }(QPointer<InventoryCountScreen>(this), m_services.controller, *shop, id),
        u"opening a stock count"_s);
}

void InventoryCountScreen::_loadData()
{
    const std::optional<QString> shop = shopId();
    // Without a controller or a shop there is nothing to load, and the list stays as it is.
    if (!m_services.controller || !shop)
        return;
    startDetached(
        [](QPointer<InventoryCountScreen> self, std::shared_ptr<InventoryCountController> c, QString shopId) -> QCoro::Task<void> {
            co_await c->loadSessions(shopId);
            if (self && c->state().error)
                self->showError();
        }(QPointer<InventoryCountScreen>(this), m_services.controller, *shop),
        u"loading the stock counts"_s);
}

void InventoryCountScreen::_showNewSessionDialog()
{
    // The three dialogs of this screen share m_dialog, so only one of them is open at a time.
    if (m_dialog || !shopId())
        return;
    auto *dialog = new KitDialog(u"جرد مخزون جديد"_s, this);
    dialog->setObjectName(u"newCountDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    auto *label = new QLabel(u"اسم الجرد"_s, dialog);
    column->addWidget(label);
    auto *name = new QLineEdit(dialog);
    name->setObjectName(u"newCountName"_s);
    name->setMinimumWidth(320);
    name->setStyleSheet(u"QLineEdit { border: 1px solid #9E9E9E; border-radius: 6px; padding: 8px; }"_s);
    // Proposes a name with today's date on Iraq's clock. The services' clock is used when there is
    // one, so the date can be fixed from outside; otherwise the system's.
    name->setText(u"جرد "_s + ShopDateUtils::todayInIraq(m_services.clock ? *m_services.clock : Clock::system()).toString(u"d/M/yyyy"_s));
    column->addWidget(name);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    auto *start = new QPushButton(u"بدء الجرد"_s, dialog);
    start->setObjectName(u"startCountButton"_s);
    start->setProperty("kitRole", u"primary"_s);
    actions->addWidget(cancel);
    actions->addWidget(start);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(start, &QPushButton::clicked, this, [this, dialog, name] {
        // Read before accept(): closing deletes the dialog, and the input with it.
        const QString text = name->text();
        dialog->accept();
        startDetached(startSession(QPointer<InventoryCountScreen>(this), text), u"starting a stock count"_s);
    });
    m_dialog = dialog;
    // open() returns at once, and the answer comes through the buttons' signals, so no nested
    // event loop runs here.
    dialog->open();
}

// Runs detached from the dialog. On success it shows nothing itself: the opened count appears
// through the controller's state change.
QCoro::Task<void> InventoryCountScreen::startSession(QPointer<InventoryCountScreen> self, QString name)
{
    if (!self)
        co_return;
    const std::optional<QString> shop = self->shopId();
    // A shared pointer of its own, so the controller outlives the wait even if the screen does
    // not.
    std::shared_ptr<InventoryCountController> controller = self->m_services.controller;
    if (!shop || !controller)
        co_return;
    const std::optional<QString> id = co_await controller->startNewSession(name, *shop);
    // No id back means that the count was not started; the controller's error says why.
    if (self && !id)
        self->showError();
}

void InventoryCountScreen::_saveProgress()
{
    const std::optional<QString> shop = shopId();
    // The button is hidden outside counting, but the state is checked again here since there must
    // be an open count to save.
    if (!m_services.controller || !shop || view() != View::counting)
        return;
    startDetached(
        [](QPointer<InventoryCountScreen> self, std::shared_ptr<InventoryCountController> c, QString shopId) -> QCoro::Task<void> {
            co_await c->saveProgress(shopId);
            if (!self)
                co_return;
            // Only a save that went through says so.
            if (c->state().error)
                self->showError();
            else
                showSnackBar(self, InventoryCountScreen::kSaved, ToastKind::success, kNoticeFor);
        }(QPointer<InventoryCountScreen>(this), m_services.controller, *shop),
        u"saving a stock count"_s);
}

void InventoryCountScreen::_showCompleteDialog()
{
    if (m_dialog || view() != View::counting)
        return;
    // A copy, so the dialog shows the figures as they stood when it opened, whatever the state
    // does meanwhile.
    const std::optional<InventoryCountSummary> summary = m_services.controller->state().activeSession->summary;
    auto *dialog = new KitDialog(u"إنهاء الجرد"_s, this);
    dialog->setObjectName(u"completeCountDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setSpacing(8);
    auto *question = new QLabel(u"هل أنت متأكد من إنهاء الجرد وتطبيق التعديلات؟"_s, dialog);
    question->setWordWrap(true);
    column->addWidget(question);
    // A count without a summary gets the question and the warning alone.
    if (summary) {
        const QStringList lines{u"• المنتجات المجرودة: %1/%2"_s.arg(summary->countedProducts).arg(summary->totalProducts),
                                u"• منتجات مع فروقات: %1"_s.arg(summary->productsWithVariance),
                                QString(u"• صافي الفروقات: "_s + formatPrimaryCurrency(summary->netVarianceValue, currency()))};
        for (const QString &line : lines) {
            auto *label = new QLabel(line, dialog);
            label->setObjectName(u"completeSummaryLine"_s);
            column->addWidget(label);
        }
    }
    auto *warning = new QFrame(dialog);
    warning->setObjectName(u"completeWarning"_s);
    warning->setStyleSheet(u"#completeWarning { background: #FFF3E0; border: 1px solid #FFB74D; border-radius: 8px; }"
                           "#completeWarning QLabel { color: #E65100; background: transparent; }"_s);
    auto *warningRow = new QHBoxLayout(warning);
    warningRow->addWidget(MaterialIcons::label(u"warning"_s, kOrange, 22, warning));
    auto *warningText = new QLabel(u"سيتم تحديث كميات المخزون في النظام بناءً على العد الفعلي"_s, warning);
    warningText->setWordWrap(true);
    warningRow->addWidget(warningText, 1);
    column->addWidget(warning);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = new QPushButton(u"إلغاء"_s, dialog);
    auto *confirm = new QPushButton(u"تأكيد وتطبيق"_s, dialog);
    confirm->setObjectName(u"confirmCompleteButton"_s);
    confirm->setStyleSheet(u"QPushButton { background: #2E7D32; color: white; border-radius: 8px; padding: 8px 16px; font-weight: bold; }"_s);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    dialog->setMinimumWidth(420);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, [this, dialog] {
        // A completion that runs already is not started twice.
        if (m_completing)
            return;
        dialog->accept();
        // The work starts after the dialog has closed and does not depend on it; completeSession()
        // holds the screen by QPointer.
        startDetached(completeSession(QPointer<InventoryCountScreen>(this)), u"completing a stock count"_s);
    });
    m_dialog = dialog;
    dialog->open();
}

QCoro::Task<void> InventoryCountScreen::completeSession(QPointer<InventoryCountScreen> self)
{
    // Repeats the button's check, so a second call that got this far ends here as well.
    if (!self || self->m_completing)
        co_return;
    const std::optional<QString> shop = self->shopId();
    std::shared_ptr<InventoryCountController> controller = self->m_services.controller;
    if (!shop || !controller)
        co_return;
    // Set after the early returns, which would otherwise leave it on, and before the first wait,
    // so that no other call can slip in between.
    self->m_completing = true;
    const bool done = co_await controller->completeAndApplyAdjustments(*shop);
    if (!self)
        co_return;
    // Cleared before the result is looked at, so that a failed completion can be tried again. If
    // the screen is gone, so is the flag.
    self->m_completing = false;
    if (!done) {
        // The controller's own words: a refusal of a finished count, or why the completion failed.
        self->showError(InventoryCountScreen::kCompletionFailed);
        co_return;
    }
    showSnackBar(self, InventoryCountScreen::kCompleted, ToastKind::success, kNoticeFor);
    // The list is read again so that the count's card shows its new status. `self` is not used
    // after this wait, so it needs no further test.
    co_await controller->loadSessions(*shop);
}

void InventoryCountScreen::_showCancelDialog()
{
    if (m_dialog || view() != View::counting)
        return;
    auto *dialog = new KitDialog(u"إلغاء الجرد"_s, this);
    dialog->setObjectName(u"cancelCountDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    auto *text = new QLabel(u"هل أنت متأكد من إلغاء هذا الجرد؟ لن يتم حفظ أي تعديلات."_s, dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *no = new QPushButton(u"لا"_s, dialog);
    auto *yes = new QPushButton(u"نعم، إلغاء"_s, dialog);
    yes->setObjectName(u"confirmCancelButton"_s);
    yes->setStyleSheet(u"QPushButton { background: #C62828; color: white; border-radius: 8px; padding: 8px 16px; font-weight: bold; }"_s);
    actions->addWidget(no);
    actions->addWidget(yes);
    column->addLayout(actions);
    dialog->setMinimumWidth(380);
    connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(yes, &QPushButton::clicked, this, [this, dialog] {
        dialog->accept();
        // Shop and session are looked up when the user confirms, not when the dialog opened: the
        // count may have been closed in between, and then there is nothing to cancel.
        const std::optional<QString> shop = shopId();
        InventoryCountController *controller = m_services.controller.get();
        if (!shop || !controller || !controller->state().activeSession)
            return;
        startDetached(
            [](QPointer<InventoryCountScreen> self, std::shared_ptr<InventoryCountController> c, QString shopId,
               QString sessionId) -> QCoro::Task<void> {
                // The shop and session ids are copies in the coroutine's frame, so they stay valid
                // when cancelling clears the active session.
                co_await c->cancelSession(shopId, sessionId);
                if (self && c->state().error)
                    self->showError();
            }(QPointer<InventoryCountScreen>(this), m_services.controller, *shop, controller->state().activeSession->id),
            u"cancelling a stock count"_s);
    });
    m_dialog = dialog;
    dialog->open();
}

} // namespace norvale
