/*
 * Lists sold items that carry a warranty end date, earliest end first, and sorts them into
 * expired, expiring soon and valid. load() reads the serials through the frame, keeps the matching
 * ones and calls redraw(), which counts the classes, restyles the chips and builds a card for each
 * entry the filter lets through. A filter click only redraws, without reading again. The class is
 * worked out from the clock on each redraw and is not stored, so an item can change class between
 * two redraws.
 */
#include "features/reports/presentation/warranty_expiry_report_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcWarrantyReport, "norvale.reports.warranty")

namespace norvale {

namespace {

const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kOrange(0xF5, 0x7C, 0x00);
const QColor kGreen(0x38, 0x8E, 0x3C);
const QColor kBlue(0x19, 0x76, 0xD2);
constexpr qint64 kDayMillis = 86'400'000;

// The Iraq calendar date of an instant, whatever the machine's zone.
QString dayText(const Timestamp &instant)
{
    return ShopDateUtils::toIraqTime(instant.toDateTime()).toString(u"d/M/yyyy"_s);
}

QLabel *styled(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

} // namespace

// Both limits belong to the earlier class: an end equal to now is already expired, and one exactly
// kSoonMillis ahead still counts as soon. Expired is tested first, since a past end would meet the
// second test too.
WarrantyExpiryReportScreen::WarrantyClass WarrantyExpiryReportScreen::classOf(const Timestamp &end, const Timestamp &now)
{
    if (end <= now)
        return WarrantyClass::expired;
    return end <= now.addMillis(kSoonMillis) ? WarrantyClass::expiringSoon : WarrantyClass::valid;
}

// The division drops the fraction toward zero. An end 36 hours ahead is 129,600,000,000
// microseconds, which gives 1 day; 36 hours ago gives -1, printed as 1 for an expired one; less
// than 24 hours either way gives 0. The wording and colour follow classOf(), not the day count, so
// an end five hours ahead has 0 days but is not called expired.
std::pair<QString, QColor> WarrantyExpiryReportScreen::pillOf(const Timestamp &end, const Timestamp &now)
{
    const qint64 days = (end.toMicros() - now.toMicros()) / (kDayMillis * 1000);
    switch (classOf(end, now)) {
    case WarrantyClass::expired:
        return {u"منتهية منذ "_s + QString::number(-days) + u" يوم"_s, kRed};
    case WarrantyClass::expiringSoon:
        return {u"تنتهي خلال "_s + QString::number(days) + u" يوم"_s, kOrange};
    case WarrantyClass::valid:
        break;
    }
    return {u"سارية ("_s + QString::number(days) + u" يوم)"_s, kGreen};
}

WarrantyExpiryReportScreen::WarrantyExpiryReportScreen(ProviderContainer &container, QWidget *parent)
    : WarrantyExpiryReportScreen(SerialReportFrame::currentShopSerials(container), container.read(clockProvider),
                                 parent)
{
}

// Takes the loader and clock as arguments, so it can run without a provider container; the other
// constructor fills them from one.
WarrantyExpiryReportScreen::WarrantyExpiryReportScreen(Load load, std::shared_ptr<const Clock> clock, QWidget *parent)
    : QWidget(parent), m_clock(std::move(clock)),
      m_frame(this,
              {u"warrantyExpiryScreen"_s, u"warrantyList"_s, QColor(0xEF, 0x6C, 0x00), kTitle,
               kErrorText, u"verified"_s},
              std::move(load), lcWarrantyReport, [this] { reload(); })
{
    QWidget *listPage = m_frame.listPage();
    auto *cards = new QHBoxLayout;
    // The order is fixed: redraw() and shownCounts() address the counts by index, 0 for expired, 1
    // for soon and 2 for valid.
    const QList<std::tuple<QString, QString, QColor>> summary{
        {u"error"_s, u"منتهية"_s, kRed}, {u"schedule"_s, u"قاربت على الانتهاء"_s, kOrange}, {u"verified"_s, u"سارية"_s, kGreen}};
    for (const auto &[icon, label, colour] : summary) {
        auto *card = new QFrame(listPage);
        card->setObjectName(u"warrantySummary"_s);
        card->setStyleSheet(u"#warrantySummary { background:white; border-radius:12px; border:1px solid %1; }"_s.arg(
            QColor(colour.red(), colour.green(), colour.blue(), 90).name(QColor::HexArgb)));
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(8, 10, 8, 10);
        cardColumn->addWidget(MaterialIcons::label(icon, colour, 26, card), 0, Qt::AlignHCenter);
        QLabel *count = styled(u"0"_s, u"font-size:24px; font-weight:bold; color:%1;"_s.arg(colour.name()), card);
        count->setAlignment(Qt::AlignCenter);
        cardColumn->addWidget(count);
        QLabel *caption = styled(label, u"color:#616161; font-size:12px;"_s, card);
        caption->setAlignment(Qt::AlignCenter);
        cardColumn->addWidget(caption);
        cards->addWidget(card, 1);
        m_counts.append(count);
    }
    m_frame.filters()->addLayout(cards);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    const QList<std::tuple<QString, QString, QColor>> filters{{u"all"_s, u"الكل"_s, kBlue},
                                                              {u"expired"_s, u"منتهية"_s, kRed},
                                                              {u"expiring_soon"_s, u"قاربت (30 يوم)"_s, kOrange},
                                                              {u"valid"_s, u"سارية"_s, kGreen}};
    for (const auto &[key, label, colour] : filters) {
        auto *chip = new QPushButton(label, listPage);
        chip->setObjectName(u"warrantyChip"_s);
        chip->setCursor(Qt::PointingHandCursor);
        // redraw() rebuilds the chip's text and style from these two properties. Taking the text
        // from the button itself would add another tick on each redraw of a selected chip.
        chip->setProperty("colour", colour);
        chip->setProperty("label", label);
        // The key is copied into the handler, because the loop's reference ends with the
        // constructor's local list.
        connect(chip, &QPushButton::clicked, this, [this, key = key] { setFilter(key); });
        chips->addWidget(chip);
        m_chips.append(chip);
        m_chipKeys.append(key);
    }
    chips->addStretch(1);
    m_frame.filters()->addLayout(chips);

    QLabel *emptyText = styled(kNoneInFilter, u"color:#757575; font-size:16px;"_s, m_frame.emptyView());
    emptyText->setAlignment(Qt::AlignCenter);
    m_frame.emptyColumn()->addWidget(emptyText);
    // Comes last because load() ends in redraw(), which needs the counts and the chips to exist.
    reload();
}

WarrantyExpiryReportScreen::~WarrantyExpiryReportScreen() = default;

void WarrantyExpiryReportScreen::reload()
{
    startDetached(load(), u"warranty report"_s);
}

QCoro::Task<void> WarrantyExpiryReportScreen::load()
{
    const std::optional<QList<SerialNumber>> serials = co_await m_frame.read();
    // Without a value from the frame the method stops before touching anything, so m_warranties
    // keeps its earlier entries.
    if (!serials)
        co_return;
    m_warranties.clear();
    // This test upholds a rule the rest relies on: each entry in m_warranties has an end date, so
    // sorting, redraw() and card() read it without checking.
    for (const SerialNumber &s : std::as_const(*serials))
        if (s.status == SerialStatus::sold && s.warrantyEndDate)
            m_warranties.append(s);
    // Earliest end first, which puts expired ones at the top; the stable sort leaves equal ends in
    // the order they were read.
    std::stable_sort(m_warranties.begin(), m_warranties.end(), [](const SerialNumber &a, const SerialNumber &b) {
        return *a.warrantyEndDate < *b.warrantyEndDate;
    });
    redraw();
}

// A key that matches none of the four chips shows no cards and ticks no chip.
void WarrantyExpiryReportScreen::setFilter(const QString &key)
{
    m_filter = key;
    redraw();
}

// One reading of the clock serves the counts and the cards, so an item near a limit can't be
// counted in one class and shown in another. Counts cover the whole list, whatever the filter.
void WarrantyExpiryReportScreen::redraw()
{
    const Timestamp now = m_clock->now();
    int expired = 0;
    int soon = 0;
    for (const SerialNumber &s : std::as_const(m_warranties)) {
        const WarrantyClass c = classOf(*s.warrantyEndDate, now);
        expired += c == WarrantyClass::expired ? 1 : 0;
        soon += c == WarrantyClass::expiringSoon ? 1 : 0;
    }
    m_counts[0]->setText(QString::number(expired));
    m_counts[1]->setText(QString::number(soon));
    // The remainder is valid: 10 warranties with 2 expired and 3 soon leave 5.
    m_counts[2]->setText(QString::number(m_warranties.size() - expired - soon));
    for (int i = 0; i < m_chips.size(); ++i) {
        const bool selected = m_chipKeys[i] == m_filter;
        const QColor colour = m_chips[i]->property("colour").value<QColor>();
        m_chips[i]->setText((selected ? u"✓ "_s : QString()) + m_chips[i]->property("label").toString());
        m_chips[i]->setStyleSheet(
            selected ? u"QPushButton { background:%1; color:%2; border:1px solid %2; border-radius:14px; padding:5px 12px;"
                       " font-weight:bold; }"_s.arg(QColor(colour.red(), colour.green(), colour.blue(), 40).name(QColor::HexArgb),
                                                   colour.name())
                     : u"QPushButton { background:white; color:#424242; border:1px solid #E0E0E0; border-radius:14px;"
                       " padding:5px 12px; }"_s);
    }
    // The card widgets and the two records of what is shown are emptied together; card() fills the
    // records again.
    m_frame.clearCards();
    m_shownCards.clear();
    m_pillColours.clear();
    QWidget *owner = m_frame.cardsHolder();
    for (const SerialNumber &s : std::as_const(m_warranties)) {
        const WarrantyClass c = classOf(*s.warrantyEndDate, now);
        const bool shown = m_filter == u"all"_s || (m_filter == u"expired"_s && c == WarrantyClass::expired) ||
                           (m_filter == u"expiring_soon"_s && c == WarrantyClass::expiringSoon) ||
                           (m_filter == u"valid"_s && c == WarrantyClass::valid);
        if (shown)
            m_frame.addCard(card(s, now, owner));
    }
    m_frame.emptyView()->setVisible(m_shownCards.isEmpty());
}

// Besides building the widget it appends to m_shownCards and m_pillColours, one entry each, so it
// must be called only for cards that are added, once per redraw.
QWidget *WarrantyExpiryReportScreen::card(const SerialNumber &s, const Timestamp &now, QWidget *parent)
{
    const auto [pill, colour] = pillOf(*s.warrantyEndDate, now);
    // Cuts the id to its first eight characters: abcdefghij becomes abcdefgh followed by dots.
    const QString title = u"منتج #"_s + s.productId.left(8) + u"..."_s;
    const QString sale = s.saleDate ? dayText(*s.saleDate) : u"-"_s;
    const QString end = dayText(*s.warrantyEndDate);
    const QString client = s.clientId ? u"العميل: "_s + *s.clientId : QString();
    auto *card = new QFrame(parent);
    card->setObjectName(u"warrantyCard"_s);
    card->setStyleSheet(u"#warrantyCard { background:white; border-radius:12px; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->addWidget(MaterialIcons::label(u"devices"_s, QColor(0x54, 0x6E, 0x7A), 22, card));
    QLabel *titleLabel = styled(title, u"font-weight:bold; font-size:15px;"_s, card);
    // Plain text keeps a value that looks like markup from being rendered as rich text, which
    // QLabel otherwise detects by itself.
    titleLabel->setTextFormat(Qt::PlainText);
    header->addWidget(titleLabel, 1);
    // The icon is derived from the colour pillOf() returned: what is neither red nor green is the
    // soon case.
    const QString pillIcon = colour == kRed ? u"error"_s : colour == kGreen ? u"check_circle"_s : u"schedule"_s;
    auto *pillBox = new QFrame(card);
    pillBox->setObjectName(u"warrantyPill"_s);
    pillBox->setStyleSheet(u"#warrantyPill { background:%1; border-radius:12px; }"_s.arg(
        QColor(colour.red(), colour.green(), colour.blue(), 36).name(QColor::HexArgb)));
    auto *pillRow = new QHBoxLayout(pillBox);
    pillRow->setContentsMargins(8, 3, 8, 3);
    pillRow->setSpacing(4);
    pillRow->addWidget(MaterialIcons::label(pillIcon, colour, 16, pillBox));
    pillRow->addWidget(styled(pill, u"color:%1; font-weight:bold; font-size:12px;"_s.arg(colour.name()), pillBox));
    header->addWidget(pillBox);
    column->addLayout(header);
    auto *line = new QFrame(card);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(u"color:#EEEEEE;"_s);
    column->addWidget(line);
    auto *values = new QHBoxLayout;
    const QList<std::pair<QString, QString>> fields{
        {u"الرقم التسلسلي"_s, s.serialNumber}, {u"تاريخ البيع"_s, sale}, {u"انتهاء الضمان"_s, end}};
    for (const auto &[caption, value] : fields) {
        auto *box = new QVBoxLayout;
        box->setSpacing(1);
        box->addWidget(styled(caption, u"color:#9E9E9E; font-size:11px;"_s, card));
        QLabel *v = styled(value, u"font-weight:bold;"_s, card);
        v->setTextFormat(Qt::PlainText);
        // Digits alone would align by their own direction: the value sits under its caption.
        v->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        box->addWidget(v);
        values->addLayout(box, 1);
    }
    column->addLayout(values);
    if (!client.isEmpty()) {
        auto *clientRow = new QHBoxLayout;
        clientRow->addWidget(MaterialIcons::label(u"person"_s, QColor(0x75, 0x75, 0x75), 16, card));
        QLabel *c = styled(client, u"color:#616161;"_s, card);
        c->setTextFormat(Qt::PlainText);
        clientRow->addWidget(c, 1);
        column->addLayout(clientRow);
    }
    m_shownCards.append({title, pill, s.serialNumber, sale, end, client});
    m_pillColours.append(colour);
    return card;
}

QStringList WarrantyExpiryReportScreen::shownCounts() const
{
    return {m_counts[0]->text(), m_counts[1]->text(), m_counts[2]->text()};
}

// Judged by the same list as the empty view's visibility in redraw(), so both agree after a
// redraw.
QString WarrantyExpiryReportScreen::emptyMessage() const
{
    return m_shownCards.isEmpty() ? kNoneInFilter : QString();
}

} // namespace norvale
