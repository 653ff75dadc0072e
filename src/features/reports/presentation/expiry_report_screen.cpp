/*
 * Runs an expiry scan for a chosen number of days ahead and shows the answer as four count chips,
 * a money banner and three tabbed lists of cards. The constructor, the window menu and the retry
 * button all end in load(), which awaits the scan and then either draws the report or switches to
 * the error page. One stacked layout holds spinner, error and report; a second one inside the
 * report holds the tab pages. Tabs, pages, page lists and kept texts share one index, 0 expired, 1
 * near, 2 safe, so a change of order must be made in all of them.
 */
#include "features/reports/presentation/expiry_report_screen.h"

#include "core/base/async.h"
#include "features/reports/presentation/report_title_bar.h"
#include "shared/features/current_shop_source_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/error_message_widget.h"
#include "shared/widgets/unified_loading.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcExpiryReport, "norvale.reports.expiry")

namespace norvale {

namespace {

const QString kIqd = u"IQD"_s;

// A coroutine of its own, not a capturing lambda: its arguments live in its frame.
QCoro::Task<ExpiryAlertReport> scanCurrentShop(std::shared_ptr<ExpiryAlertService> service, std::optional<QString> shopId,
                                               int windowDays)
{
    // The exception is stored in the task and comes out at the co_await in load(), so a missing
    // shop ends on the error page like a failed scan.
    if (!shopId)
        throw std::runtime_error("no shop loaded");
    ExpiryAlertReport report = co_await service->scanExpiringProducts(windowDays, *shopId);
    co_return report;
}

// The cost of the stock, not its selling price: 3 pieces bought at 1500 count as 4500. A zero
// quantity or cost gives 0, which the cards and the banner treat as nothing to show.
double valueOf(const ExpiringProduct &e)
{
    return e.quantity * e.unitCost;
}

// An empty list sums to 0, and that is what lets showReport() hide the banner when neither group
// has a value.
double sumOf(const QList<ExpiringProduct> &entries)
{
    double sum = 0;
    for (const ExpiringProduct &e : entries)
        sum += valueOf(e);
    return sum;
}

// The label belongs to the parent, so callers may drop the pointer once it is in a layout. An
// empty style is allowed: the chip values start without one and get theirs in showReport().
QLabel *styled(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

} // namespace

// Day 0 still counts as not expired: -1 is red, 0 to 7 deep orange, 8 and later orange. The chosen
// window plays no part, so a card on the safe page with 60 days left is orange too.
QColor ExpiryReportScreen::statusColor(int days)
{
    if (days < 0)
        return kRed;
    return days <= 7 ? kDeepOrange : kOrange;
}

// The sign picks the wording and is then dropped: -3 reads as expired 3 days ago, 3 as expiring in
// 3 days, and 0 takes the second form. The limit of 0 must stay the same as in statusColor(), or
// colour and words would disagree.
QString ExpiryReportScreen::badgeText(int days)
{
    return days < 0 ? u"منتهي منذ "_s + QString::number(-days) + u" يوم"_s
                    : u"ينتهي بعد "_s + QString::number(days) + u" يوم"_s;
}

// The container is captured by reference and must outlive the screen. Service and shop are read
// anew on each scan, so a reload uses the shop that is current then, not the one at construction.
ExpiryReportScreen::ExpiryReportScreen(ProviderContainer &container, QWidget *parent)
    : ExpiryReportScreen(
          [&container](int windowDays) {
              return scanCurrentShop(container.read(expiryAlertServiceProvider),
                                     currentShopId(container.read(currentShopSourceProvider).get()), windowDays);
          },
          parent)
{
}

ExpiryReportScreen::ExpiryReportScreen(Scan scan, QWidget *parent) : QWidget(parent), m_scan(std::move(scan))
{
    setObjectName(u"ExpiryReportScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    setStyleSheet(u"#ExpiryReportScreen { background:#F5F5F5; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new ReportTitleBar(kTitle, QColor(0xE6, 0x51, 0x00), this);
    m_windowButton = new QToolButton(bar);
    m_windowButton->setObjectName(u"expiryWindowButton"_s);
    m_windowButton->setIcon(MaterialIcons::icon(u"tune"_s, Qt::white, 24));
    m_windowButton->setIconSize(QSize(24, 24));
    m_windowButton->setToolTip(kWindowTooltip);
    m_windowButton->setAutoRaise(true);
    m_windowButton->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_windowButton);
    const QList<std::pair<QString, int>> windows{
        {u"7 أيام"_s, 7}, {u"14 يوم"_s, 14}, {u"30 يوم"_s, 30}, {u"60 يوم"_s, 60}, {u"90 يوم"_s, 90}};
    // The day count is copied into the lambda, since it runs long after the loop and its list are
    // gone. The screen is the action's context, so the connection ends with it.
    for (const auto &[label, days] : windows)
        m_menu->addAction(label, this, [this, days = days] { chooseWindow(days); });
    m_windowButton->setMenu(m_menu);
    bar->actions()->addWidget(m_windowButton);
    column->addWidget(bar);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(u"expiryTabs"_s);
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->addTab(MaterialIcons::icon(u"dangerous"_s, kRed, 18), u"منتهي"_s);
    m_tabs->addTab(MaterialIcons::icon(u"warning"_s, kOrange, 18), u"قريب من الانتهاء"_s);
    m_tabs->addTab(MaterialIcons::icon(u"check_circle"_s, kGreen, 18), u"سليم"_s);
    // Connected only after the tabs are added: the first addTab makes tab 0 current and emits
    // currentChanged, and showTab() would then use m_pages before it exists.
    connect(m_tabs, &QTabBar::currentChanged, this, &ExpiryReportScreen::showTab);
    column->addWidget(m_tabs);

    auto *holder = new QWidget(this);
    m_body = new QStackedLayout(holder);
    m_spinner = new UnifiedLoading(holder);
    m_body->addWidget(m_spinner);
    m_errorPage = new QWidget(holder);
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    errorColumn->addWidget(new ErrorMessageWidget(kErrorText, [this] { reload(); }, m_errorPage), 0, Qt::AlignCenter);
    m_body->addWidget(m_errorPage);

    m_reportPage = new QWidget(holder);
    auto *report = new QVBoxLayout(m_reportPage);
    report->setContentsMargins(12, 10, 12, 0);
    report->setSpacing(8);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // In the order of the counts in showReport(), which fills the chips by the same index. These
    // icon colours stay fixed; only the number of the last chip turns grey.
    const QList<std::pair<QString, QColor>> chipLooks{
        {u"dangerous"_s, kRed}, {u"hourglass_bottom"_s, kOrange}, {u"check_circle"_s, kGreen}, {u"report"_s, kDarkRed}};
    for (int i = 0; i < 4; ++i) {
        auto *chip = new QFrame(m_reportPage);
        chip->setObjectName(u"expiryChip"_s);
        chip->setStyleSheet(u"#expiryChip { background:white; border-radius:10px; }"_s);
        auto *chipColumn = new QVBoxLayout(chip);
        chipColumn->setContentsMargins(6, 8, 6, 8);
        chipColumn->setSpacing(2);
        QLabel *icon = MaterialIcons::label(chipLooks[i].first, chipLooks[i].second, 22, chip);
        chipColumn->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *value = styled(QString(), QString(), chip);
        value->setAlignment(Qt::AlignCenter);
        QLabel *label = styled(QString(), u"color:#616161; font-size:11px;"_s, chip);
        label->setAlignment(Qt::AlignCenter);
        chipColumn->addWidget(value);
        chipColumn->addWidget(label);
        chips->addWidget(chip, 1);
        m_chips.append(std::pair<QLabel *, QLabel *>(value, label));
    }
    report->addLayout(chips);
    m_banner = new QFrame(m_reportPage);
    m_banner->setObjectName(u"expiryBanner"_s);
    m_banner->setStyleSheet(u"#expiryBanner { background:#FFEBEE; border:1px solid #EF9A9A; border-radius:10px; }"_s);
    auto *bannerColumn = new QVBoxLayout(m_banner);
    bannerColumn->setContentsMargins(12, 8, 12, 8);
    m_bannerFirst = styled(QString(), u"color:#C62828; font-weight:bold;"_s, m_banner);
    m_bannerSecond = styled(QString(), u"color:#E65100; font-weight:bold;"_s, m_banner);
    bannerColumn->addWidget(m_bannerFirst);
    bannerColumn->addWidget(m_bannerSecond);
    report->addWidget(m_banner);

    auto *pagesHolder = new QWidget(m_reportPage);
    m_pages = new QStackedLayout(pagesHolder);
    for (int p = 0; p < 3; ++p) {
        auto *scroll = new QScrollArea(pagesHolder);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // The cards fit the width: their lines wrap on a narrow window, never scroll sideways.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *list = new QWidget;
        list->setObjectName(u"expiryPage"_s);
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 4, 0, 12);
        listColumn->setSpacing(8);
        // The scroll area takes ownership of the page widget here. The layout kept in m_pageLists
        // is therefore valid as long as the screen's pages are.
        scroll->setWidget(list);
        m_pages->addWidget(scroll);
        m_pageLists.append(listColumn);
    }
    // fillPage() indexes these lists with operator[], which doesn't grow them, so each page needs
    // its empty list before the first report is drawn.
    m_shown = {{}, {}, {}};
    m_badgeColors = {{}, {}, {}};
    report->addWidget(pagesHolder, 1);
    m_body->addWidget(m_reportPage);
    column->addWidget(holder, 1);
    setContent(Content::loading);
    // Comes last because load() runs on this thread up to its first suspension and touches the
    // body layout at once. A scan that answers without suspending would even draw the whole report
    // from here.
    startDetached(load(), u"expiry report"_s);
}

ExpiryReportScreen::~ExpiryReportScreen()
{
    *m_alive = false;
}

void ExpiryReportScreen::setContent(Content content)
{
    m_content = content;
    switch (content) {
    case Content::loading:
        m_body->setCurrentWidget(m_spinner);
        break;
    case Content::error:
        m_body->setCurrentWidget(m_errorPage);
        break;
    case Content::report:
        m_body->setCurrentWidget(m_reportPage);
        break;
    }
}

// QTabBar emits -1 when it has no current tab, and the check keeps such an index away from the
// stacked layout.
void ExpiryReportScreen::showTab(int index)
{
    if (index >= 0 && index < m_pages->count())
        m_pages->setCurrentIndex(index);
}

// The days are stored first because load() copies m_windowDays as it starts. Choosing the window
// already in use scans again.
void ExpiryReportScreen::chooseWindow(int days)
{
    m_windowDays = days;
    reload();
}

void ExpiryReportScreen::reload()
{
    startDetached(load(), u"expiry report"_s);
}

// After the await, the alive flag is tested before any member is used, and the || keeps m_loads
// untouched when the screen is gone. A failed scan is logged even if a newer load has replaced it,
// but only the load that finish() accepts may change the page.
QCoro::Task<void> ExpiryReportScreen::load()
{
    // The coroutine needs its own share of the flag: once the screen is destroyed, reading m_alive
    // through this would touch freed memory.
    const std::shared_ptr<bool> alive = m_alive;
    const int load = m_loads.begin();
    const int windowDays = m_windowDays;
    setContent(Content::loading);
    std::optional<ExpiryAlertReport> report;
    try {
        report = co_await m_scan(windowDays);
    } catch (const std::exception &e) {
        if (*alive)
            qCWarning(lcExpiryReport) << "expiry scan failed:" << e.what();
    }
    // A window chosen meanwhile owns the screen: this scan's result is stale.
    if (!*alive || !m_loads.finish(load))
        co_return;
    // An empty report here means the scan threw. The pages of the last good report stay built
    // behind the error page until a later load refills them.
    if (!report) {
        setContent(Content::error);
        co_return;
    }
    m_report = std::move(report);
    showReport(*m_report);
}

// Refills the tabs, chips, banner and pages before the report page is brought up, so the spinner
// covers the change. The near chip names m_windowDays, which is the scanned window because
// chooseWindow() starts a new load with each change.
void ExpiryReportScreen::showReport(const ExpiryAlertReport &r)
{
    m_tabs->setTabText(0, u"منتهي ("_s + QString::number(r.expired.size()) + u')');
    m_tabs->setTabText(1, u"قريب ("_s + QString::number(r.nearExpiry.size()) + u')');
    m_tabs->setTabText(2, u"سليم ("_s + QString::number(r.safe.size()) + u')');
    // Safe stock is left out: 4 expired and 6 near make 10 at risk. At 0 the number is grey
    // instead of dark red.
    const qsizetype atRisk = r.expired.size() + r.nearExpiry.size();
    m_atRiskColor = atRisk == 0 ? kGrey : kDarkRed;
    const QList<std::tuple<qsizetype, QString, QColor>> chips{
        {r.expired.size(), u"منتهي"_s, kRed},
        {r.nearExpiry.size(), u"قريب ("_s + QString::number(m_windowDays) + u" يوم)"_s, kOrange},
        {r.safe.size(), u"سليم"_s, kGreen},
        {atRisk, u"في خطر"_s, m_atRiskColor},
    };
    for (int i = 0; i < 4; ++i) {
        const auto &[count, label, colour] = chips[i];
        m_chips[i].first->setText(QString::number(count));
        m_chips[i].first->setStyleSheet(u"font-weight:bold; font-size:18px; color:%1;"_s.arg(colour.name()));
        m_chips[i].second->setText(label);
    }
    const double loss = sumOf(r.expired);
    const double risk = sumOf(r.nearExpiry);
    // The first line shows whenever the banner does, even with a loss of 0 when only near stock
    // has a value. The second line needs a risk above 0.
    m_banner->setVisible(loss > 0 || risk > 0);
    m_bannerFirst->setText(u"💸 خسائر المنتهية: "_s + formatAmount(loss, kIqd));
    m_bannerSecond->setText(u"⚠️ مخاطر القريبة: "_s + formatAmount(risk, kIqd));
    m_bannerSecond->setVisible(risk > 0);
    fillPage(0, r.expired);
    fillPage(1, r.nearExpiry);
    fillPage(2, r.safe);
    // The tab the user was on is kept across reloads; this puts the matching page back in front.
    showTab(m_tabs->currentIndex());
    setContent(Content::report);
}

void ExpiryReportScreen::fillPage(int page, const QList<ExpiringProduct> &entries)
{
    QVBoxLayout *list = m_pageLists[page];
    // takeAt() hands over the layout item but not its widget, so both have to be disposed of.
    // Stretches have no widget. Deletion of the widgets waits for the event loop, so hiding them
    // takes the old cards off the screen right away.
    while (QLayoutItem *item = list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_shown[page].clear();
    m_badgeColors[page].clear();
    // The widget the layout is installed on, which becomes the parent of the new cards and labels.
    QWidget *owner = list->parentWidget();
    if (entries.isEmpty()) {
        // Indexed by page, so the entries must stay in tab order.
        static const QList<std::tuple<QString, QString, QColor>> empties{
            {u"check_circle"_s, u"ما في منتجات منتهية الصلاحية ✓"_s, kGreen},
            {u"inventory_2"_s, u"ما في منتجات قريبة من الانتهاء"_s, kOrange},
            {u"info"_s, u"ما في منتجات مسجلة بتاريخ صلاحية"_s, QColor(0x19, 0x76, 0xD2)},
        };
        const auto &[icon, text, colour] = empties[page];
        list->addStretch(1);
        list->addWidget(MaterialIcons::label(icon, colour, 64, owner), 0, Qt::AlignHCenter);
        QLabel *message = styled(text, u"color:#616161; font-size:15px;"_s, owner);
        message->setAlignment(Qt::AlignCenter);
        list->addWidget(message);
        list->addStretch(2);
        // The message is the page's single kept entry and no badge colour is added, so
        // badgeColor() has nothing to give for an empty page.
        m_shown[page].append({text});
        return;
    }
    for (const ExpiringProduct &e : entries)
        list->addWidget(card(e, owner));
    list->addStretch(1);
    // The lines of each card, kept as they were made.
    for (const ExpiringProduct &e : entries) {
        // These texts are built a second time, apart from card(), so a change of wording or
        // condition there has to be made here too. Each entry has five places; a missing value or
        // batch leaves an empty string, so the later places don't shift.
        const double value = valueOf(e);
        const QString valueLine = value > 0 ? (e.daysUntilExpiry < 0 ? u"💸 خسارة: "_s : u"⚠️ مخاطر: "_s) +
                                                  formatAmount(value, kIqd)
                                            : QString();
        const QString batch = e.batchNumber && !e.batchNumber->isEmpty() ? u"🔢 دفعة: "_s + *e.batchNumber : QString();
        m_shown[page].append({e.productName,
                              u"📦 كمية: "_s + QString::number(e.quantity) + u"  •  📅 "_s +
                                  ShopDateUtils::toIraqTime(e.expiryDate.toDateTime()).toString(u"yyyy/MM/dd"_s),
                              badgeText(e.daysUntilExpiry), valueLine, batch});
        m_badgeColors[page].append(statusColor(e.daysUntilExpiry));
    }
}

QWidget *ExpiryReportScreen::card(const ExpiringProduct &e, QWidget *parent)
{
    const QColor colour = statusColor(e.daysUntilExpiry);
    auto *card = new QFrame(parent);
    card->setObjectName(u"expiryCard"_s);
    // The alpha has to be written out with HexArgb, since the plain colour name drops it: red at
    // alpha 80 becomes #50d32f2f, a faint border.
    card->setStyleSheet(u"#expiryCard { background:white; border-radius:12px; border:1px solid %1; }"_s.arg(
        QColor(colour.red(), colour.green(), colour.blue(), 80).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *iconBox = new QLabel(card);
    iconBox->setFixedSize(44, 44);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setStyleSheet(u"background:%1; border-radius:10px;"_s.arg(
        QColor(colour.red(), colour.green(), colour.blue(), 36).name(QColor::HexArgb)));
    iconBox->setPixmap(MaterialIcons::icon(e.daysUntilExpiry < 0 ? u"dangerous"_s : u"hourglass_bottom"_s, colour, 26)
                           .pixmap(26, 26));
    row->addWidget(iconBox, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *name = styled(e.productName, u"font-weight:bold; font-size:15px;"_s, card);
    // A product name is free text. Without this, QLabel guesses the format and could render a name
    // that looks like markup as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    texts->addWidget(name);
    const QString date = ShopDateUtils::toIraqTime(e.expiryDate.toDateTime()).toString(u"yyyy/MM/dd"_s);
    QLabel *details = styled(u"📦 كمية: "_s + QString::number(e.quantity) + u"  •  📅 "_s + date,
                             u"color:#616161;"_s, card);
    details->setWordWrap(true);
    texts->addWidget(details);
    const double value = valueOf(e);
    if (value > 0) {
        const bool expired = e.daysUntilExpiry < 0;
        auto *valueRow = new QHBoxLayout;
        valueRow->setSpacing(4);
        // Only two colours here, so a product with 3 days left has an orange value line beside a
        // deep orange badge.
        const QColor ink = expired ? kRed : kOrange;
        valueRow->addWidget(MaterialIcons::label(expired ? u"money_off"_s : u"warning"_s, ink, 16, card));
        valueRow->addWidget(styled((expired ? u"💸 خسارة: "_s : u"⚠️ مخاطر: "_s) + formatAmount(value, u"IQD"_s),
                                   u"color:%1; font-weight:bold;"_s.arg(ink.name()), card),
                            1);
        texts->addLayout(valueRow);
    }
    if (e.batchNumber && !e.batchNumber->isEmpty())
        texts->addWidget(styled(u"🔢 دفعة: "_s + *e.batchNumber, u"color:#9E9E9E; font-size:11px;"_s, card));
    row->addLayout(texts, 1);
    QLabel *badge = styled(badgeText(e.daysUntilExpiry),
                           u"background:%1; color:white; border-radius:10px; padding:3px 10px; font-size:12px;"_s.arg(
                               colour.name()),
                           card);
    row->addWidget(badge, 0, Qt::AlignTop);
    return card;
}

QList<QStringList> ExpiryReportScreen::shownChips() const
{
    QList<QStringList> chips;
    for (const auto &[value, label] : m_chips)
        chips.append({value->text(), label->text()});
    return chips;
}

QStringList ExpiryReportScreen::bannerLines() const
{
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false while
    // the window isn't on screen yet and would lose the lines.
    if (m_banner->isHidden())
        return {};
    QStringList lines{m_bannerFirst->text()};
    if (!m_bannerSecond->isHidden())
        lines.append(m_bannerSecond->text());
    return lines;
}

QList<QStringList> ExpiryReportScreen::shownPage(int page) const
{
    return m_shown.value(page);
}

// value() answers an unknown page or card with an invalid colour instead of failing, which also
// covers the time before the first report.
QColor ExpiryReportScreen::badgeColor(int page, int card) const
{
    return m_badgeColors.value(page).value(card);
}

} // namespace norvale
