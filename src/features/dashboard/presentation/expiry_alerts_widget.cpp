/*
 * Shows a card that warns about expired and nearly expired products, or takes no room when there
 * is nothing to warn about. Each change of the watched alerts leads to one path: refresh() throws
 * the old card away and builds a new one from the current report, from card to sections to product
 * rows. The widget keeps no product data of its own; the alerts object holds the loading state and
 * the report. Colours are read while building, so a palette change goes through the same rebuild.
 */
#include "features/dashboard/presentation/expiry_alerts_widget.h"

#include "features/dashboard/presentation/home_ink.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/loading_spinner.h"
#include "shared/widgets/plain_text_label.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The colour is painted into the pixmap here, so a later palette change reaches the icon only when
// the card is rebuilt.
QLabel *iconLabel(const QString &name, const QColor &colour, int size, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setPixmap(MaterialIcons::icon(name, colour, size).pixmap(size, size));
    icon->setStyleSheet(u"border: none; background: transparent;"_s);
    return icon;
}

} // namespace

// The layout must exist before refresh() runs, since refresh() empties and fills it. The direct
// call draws the state the alerts already have, because the connection only delivers changes
// signalled after it is made.
ExpiryAlertsWidget::ExpiryAlertsWidget(const ExpiryAlertsSource &source, QWidget *parent)
    : QWidget(parent), m_alerts(source.watch())
{
    setObjectName(u"expiryAlertsWidget"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    connect(m_alerts.get(), &ExpiryAlerts::changed, this, &ExpiryAlertsWidget::refresh);
    refresh();
}

ExpiryAlertsWidget::~ExpiryAlertsWidget() = default;

// The sign picks the wording and is then dropped: -3 gives "منتهي منذ 3 يوم", while 5 gives "باقي
// 5 يوم". Zero counts as not yet expired and gives "باقي 0 يوم".
QString ExpiryAlertsWidget::daysText(int daysUntilExpiry)
{
    if (daysUntilExpiry < 0)
        return u"منتهي منذ "_s + QString::number(std::abs(daysUntilExpiry)) + u" يوم"_s;
    return u"باقي "_s + QString::number(daysUntilExpiry) + u" يوم"_s;
}

// Nothing is redrawn here; a new result reaches the screen through the changed signal.
void ExpiryAlertsWidget::rescan()
{
    m_alerts->rescan();
}

void ExpiryAlertsWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Style sheets and icon pixmaps hold the colours as they were at build time, so repainting
    // alone would leave the old ones in place.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

// The spinner appears only while there is no report yet. Once one exists, a further load keeps the
// alerts on screen instead of flashing back to the spinner. No report and no load, or a report
// with both lists empty, leaves the column empty.
void ExpiryAlertsWidget::refresh()
{
    // takeAt() hands over the layout item but not its widget, so both are deleted. The old card
    // and its labels die at once: a pointer to any of them must not be kept across a refresh.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::optional<ExpiryAlertReport> &report = m_alerts->report();
    if (m_alerts->isLoading() && !report) {
        m_column->addWidget(_buildLoadingCard());
    } else if (report && (!report->expired.isEmpty() || !report->nearExpiry.isEmpty())) {
        m_column->addWidget(_buildAlertsCard(*report));
    }
    // A hidden widget takes no space in its parent's layout, so an empty column leaves no gap.
    setVisible(m_column->count() > 0);
    updateGeometry();
}

QWidget *ExpiryAlertsWidget::_buildLoadingCard()
{
    const HomeInk ink = HomeInk::of(this);
    auto *card = new QFrame(this);
    card->setObjectName(u"expiryLoadingCard"_s);
    card->setStyleSheet(HomeInk::cardSheet(card->objectName(), ink.card(), ink.outline()));
    card->setMinimumHeight(72);
    auto *layout = new QHBoxLayout(card);
    auto *spinner = new LoadingSpinner(card);
    spinner->setDiameter(24);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return card;
}

// Expects at least one non-empty list, which refresh() checks first. One expired product is enough
// to turn the whole card red; orange means that only near-expiry entries exist.
QWidget *ExpiryAlertsWidget::_buildAlertsCard(const ExpiryAlertReport &report)
{
    const HomeInk ink = HomeInk::of(this);
    const bool anyExpired = !report.expired.isEmpty();
    const QColor tone = anyExpired ? ink.red() : ink.orange();
    auto *card = new QFrame(this);
    card->setObjectName(u"expiryAlertsCard"_s);
    card->setProperty("tone", anyExpired ? u"red"_s : u"orange"_s);
    // The sheet is built from the object name, so the name has to be set first. The appended
    // border rule spells the same name out and must change along with it.
    card->setStyleSheet(HomeInk::cardSheet(card->objectName(), ink.card(), tone, 14)
                        + u" QFrame#expiryAlertsCard { border-width: 2px; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto *heading = new QHBoxLayout;
    heading->addWidget(iconLabel(u"warning"_s, readableOn(tone, ink.card()), 22, card));
    QLabel *title = plainTextLabel(u"تنبيهات تواريخ الانتهاء"_s, card);
    title->setObjectName(u"expiryTitle"_s);
    title->setStyleSheet(u"font-size: 16px; font-weight: 800; border: none; color: %1;"_s.arg(
        HomeInk::css(readableOn(tone, ink.card()))));
    heading->addWidget(title, 1);
    // The badge counts the full expired list, unlike the count in the section heading, which stops
    // at the number of rows shown.
    if (anyExpired) {
        QLabel *badge = plainTextLabel(QString::number(report.expired.size()), card);
        badge->setObjectName(u"expiredBadge"_s);
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumWidth(28);
        badge->setStyleSheet(u"background: %1; color: white; border: none; border-radius: 11px; padding: 2px 8px;"
                             " font-weight: 800;"_s.arg(HomeInk::css(deepenedForWhiteText(ink.red()))));
        heading->addWidget(badge);
    }
    column->addLayout(heading);

    if (anyExpired)
        column->addWidget(_buildSection(u"expiredSection"_s, u"close"_s, ink.red(), u"منتجات منتهية"_s,
                                        report.expired));
    // The extra gap separates two sections, so it is added only when both are present.
    if (anyExpired && !report.nearExpiry.isEmpty())
        column->addSpacing(6);
    if (!report.nearExpiry.isEmpty())
        column->addWidget(
            _buildSection(u"nearExpirySection"_s, u"schedule"_s, ink.orange(), u"قريبة من الانتهاء"_s, report.nearExpiry));

    auto *footer = new QHBoxLayout;
    footer->addWidget(iconLabel(u"inventory_2"_s, ink.muted(), 18, card));
    // The total comes from the report itself and is not the sum of the two lists.
    QLabel *total = plainTextLabel(u"إجمالي المنتجات: "_s + QString::number(report.totalProducts), card);
    total->setObjectName(u"expiryTotal"_s);
    total->setStyleSheet(u"border: none; color: %1;"_s.arg(HomeInk::css(ink.muted())));
    footer->addWidget(total, 1);
    column->addLayout(footer);
    return card;
}

// Rows follow the order of the given list, with no sorting here, so the order in the report
// decides which entries make the cut.
QWidget *ExpiryAlertsWidget::_buildSection(const QString &objectName, const QString &icon, const QColor &tone,
                                           const QString &title, const QList<ExpiringProduct> &entries)
{
    const HomeInk ink = HomeInk::of(this);
    const QColor text = readableOn(tone, ink.card());
    // Created without a parent; adding it to the card's layout gives it one, and with that its
    // deletion along with the card.
    auto *section = new QWidget;
    section->setObjectName(objectName);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->addWidget(iconLabel(icon, text, 18, section));
    QLabel *titleLabel = plainTextLabel(title, section);
    titleLabel->setObjectName(u"sectionTitle"_s);
    titleLabel->setStyleSheet(u"font-weight: 700; border: none; color: %1;"_s.arg(HomeInk::css(text)));
    head->addWidget(titleLabel, 1);
    // Caps the rows at kRowsShown, and the heading shows this capped number: a list one longer
    // than the cap shows the cap, and its last entry is left out. A shorter list is shown whole.
    const qsizetype shown = std::min<qsizetype>(entries.size(), kRowsShown);
    QLabel *count = plainTextLabel(QString::number(shown), section);
    count->setObjectName(u"sectionCount"_s);
    count->setStyleSheet(u"font-weight: 700; border: none; color: %1;"_s.arg(HomeInk::css(text)));
    head->addWidget(count);
    column->addLayout(head);
    for (qsizetype i = 0; i < shown; ++i)
        column->addWidget(_buildProductRow(entries.at(i), tone));
    return section;
}

// The side bar uses the tone as given, while the quantity uses the variant that readableOn()
// returns for the card's background. Like a section, the row gets its parent when it is added to a
// layout.
QWidget *ExpiryAlertsWidget::_buildProductRow(const ExpiringProduct &entry, const QColor &tone)
{
    const HomeInk ink = HomeInk::of(this);
    const QColor text = readableOn(tone, ink.card());
    auto *row = new QWidget;
    row->setObjectName(u"expiryRow"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto *bar = new QFrame(row);
    bar->setFixedSize(4, 32);
    bar->setStyleSheet(u"background: %1; border: none; border-radius: 2px;"_s.arg(HomeInk::css(tone)));
    layout->addWidget(bar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new ElidedLabel(entry.productName, row);
    name->setObjectName(u"expiryName"_s);
    name->setStyleSheet(u"font-weight: 700; border: none; color: %1;"_s.arg(HomeInk::css(ink.text())));
    texts->addWidget(name);
    QLabel *days = plainTextLabel(daysText(entry.daysUntilExpiry), row);
    days->setObjectName(u"expiryDays"_s);
    days->setStyleSheet(u"border: none; font-size: 12px; color: %1;"_s.arg(HomeInk::css(ink.muted())));
    texts->addWidget(days);
    // The stretch gives the name and days the spare width, which keeps the quantity at the far end
    // of the row.
    layout->addLayout(texts, 1);
    QLabel *quantity = plainTextLabel(QString::number(entry.quantity), row);
    quantity->setObjectName(u"expiryQuantity"_s);
    quantity->setStyleSheet(u"font-weight: 800; border: none; color: %1;"_s.arg(HomeInk::css(text)));
    layout->addWidget(quantity);
    return row;
}

} // namespace norvale
