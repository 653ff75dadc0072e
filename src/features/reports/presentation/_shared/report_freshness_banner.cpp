/*
 * Turns the state of a report's fetch into one line of text and the colours around it. text()
 * decides the wording, or that there is nothing to say, from its arguments alone; update() applies
 * that answer to the icon, label and spinner the constructor made. The banner stays hidden until
 * an update() has something to show.
 */
#include "features/reports/presentation/_shared/report_freshness_banner.h"

#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/loading_spinner.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale {

std::optional<QString> ReportFreshnessBanner::text(bool servedFromCache, bool isLoading,
                                                   std::optional<Timestamp> fetchedAt, Timestamp now)
{
    // The order of the checks sets what wins: a cached copy is named as such even when fetchedAt
    // is given, and a running refresh hides the time of the last one.
    if (servedFromCache)
        return isLoading ? kCachedRefreshing : kCached;
    if (isLoading)
        return kRefreshing;
    if (!fetchedAt)
        return std::nullopt;
    // Whole seconds: 4.999 s is still "just now".
    if (now.millisSince(*fetchedAt) / 1000 < 5)
        return std::nullopt;
    // The time is moved to Iraq's clock before it is formatted, so the date can change too: 21:05
    // UTC on 3 March reads as 4/3 and 0:05, three hours later.
    return kUpdatedAt + ShopDateUtils::toIraqTime(fetchedAt->toDateTime()).toString(u"d/M/yyyy H:mm"_s);
}

ReportFreshnessBanner::ReportFreshnessBanner(QWidget *parent)
    : QFrame(parent), m_icon(new QLabel(this)), m_text(new QLabel(this)), m_spinner(new LoadingSpinner(this))
{
    setObjectName(u"reportFreshnessBanner"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_text->setObjectName(u"reportFreshnessText"_s);
    m_text->setWordWrap(true);
    m_spinner->setDiameter(16);
    m_spinner->setFixedSize(18, 18);
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_spinner);
    hide();
}

// This overload hides QWidget::update(), so a plain repaint request on this type has to name the
// base class.
void ReportFreshnessBanner::update(bool servedFromCache, bool isLoading, std::optional<Timestamp> fetchedAt,
                                   Timestamp now)
{
    const std::optional<QString> shown = text(servedFromCache, isLoading, fetchedAt, now);
    if (!shown) {
        // Cleared as well as hidden, so no old line remains in the label.
        m_text->clear();
        hide();
        return;
    }
    const QColor ink = servedFromCache ? QColor(0xE6, 0x51, 0x00) : QColor(0x15, 0x65, 0xC0);
    // The selector names the banner itself; a bare rule would also give the labels inside it a
    // border. The icon is drawn again below because its colour is part of the pixmap.
    setStyleSheet(servedFromCache
                      ? u"#reportFreshnessBanner { background:#FFF3E0; border:1px solid #FFCC80; border-radius:8px; }"_s
                      : u"#reportFreshnessBanner { background:#E3F2FD; border:1px solid #90CAF9; border-radius:8px; }"_s);
    m_icon->setPixmap(MaterialIcons::icon(servedFromCache ? u"offline_pin"_s : u"cloud"_s, ink, 18).pixmap(18, 18));
    m_text->setStyleSheet(u"color:%1;"_s.arg(ink.name()));
    m_text->setText(*shown);
    m_spinner->setColor(ink);
    m_spinner->setVisible(isLoading);
    show();
}

QString ReportFreshnessBanner::shownText() const
{
    // isHidden() rather than !isVisible(): a banner that is due to show still returns its text
    // while its window is not on screen yet.
    return isHidden() ? QString() : m_text->text();
}

// The label starts hidden, and the caller places and shows it. With a null parent the caller also
// owns it until a layout or parent takes it.
QLabel *ReportFreshnessBanner::limitBanner(QWidget *parent)
{
    auto *label = new QLabel(kLimit, parent);
    label->setObjectName(u"reportLimitBanner"_s);
    label->setWordWrap(true);
    label->setStyleSheet(u"background:#FFEBEE; color:#B71C1C; border:1px solid #EF9A9A; border-radius:8px;"
                         " padding:8px 12px;"_s);
    label->hide();
    return label;
}

} // namespace norvale
