/*
 * Keeps the shop's serials in memory and rebuilds the cards from them whenever the data, the
 * chosen chip or the search text changes. reload() starts load(), which awaits the frame's read,
 * sorts the result, counts it for each chip and hands over to applyFilters(). Chip taps and typing
 * go straight to applyFilters() and read nothing again. The chip lists share one index with
 * chipLooks(), and the lists of card lines and copy buttons follow the order of the shown serials.
 */
#include "features/reports/presentation/serial_tracking/serial_tracking_screen.h"

#include "core/base/async.h"
#include "core/providers/clock_provider.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/app_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSerialTracking, "norvale.reports.serial_tracking")

namespace norvale {

namespace {

QColor statusColour(SerialStatus status)
{
    return QColor::fromRgba(serialStatusColor(status));
}

// The switch has no default, so a compiler can warn when a status is added without an icon. The
// last return covers a value outside the enumerators.
QString statusIcon(SerialStatus status)
{
    switch (status) {
    case SerialStatus::inStock:
        return u"inventory_2"_s;
    case SerialStatus::reserved:
        return u"bookmark"_s;
    case SerialStatus::sold:
        return u"sell"_s;
    case SerialStatus::returned:
        return u"assignment_return"_s;
    case SerialStatus::defective:
        return u"broken_image"_s;
    case SerialStatus::inRepair:
        return u"build"_s;
    }
    return u"inventory_2"_s;
}

// The Iraq calendar date of an instant, whatever the machine's zone.
QString dayText(const Timestamp &instant)
{
    return ShopDateUtils::toIraqTime(instant.toDateTime()).toString(u"yyyy/MM/dd"_s);
}

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

struct ChipLook {
    QString label;
    QString icon;
    QColor colour;
    std::optional<SerialStatus> filter;
};

// The position in this list is the chip index used across the screen. Reserved and in-repair units
// have no chip of their own and are listed only under "الكل", whose filter is unset.
const QList<ChipLook> &chipLooks()
{
    static const QList<ChipLook> looks{
        {u"الكل"_s, u"qr_code"_s, QColor(0x19, 0x76, 0xD2), std::nullopt},
        {u"مخزون"_s, u"inventory_2"_s, QColor(0x38, 0x8E, 0x3C), SerialStatus::inStock},
        {u"مباع"_s, u"sell"_s, QColor(0x00, 0x89, 0x7B), SerialStatus::sold},
        {u"معيب"_s, u"broken_image"_s, QColor(0xD3, 0x2F, 0x2F), SerialStatus::defective},
        {u"مرتجع"_s, u"assignment_return"_s, QColor(0x7B, 0x1F, 0xA2), SerialStatus::returned},
    };
    return looks;
}

} // namespace

// A sold unit with 30 days left gets the orange countdown and one with 31 the green date line.
// Expiry is checked before the days are counted. A unit in stock whose end date has passed still
// gets the green line.
std::pair<QString, QColor> SerialTrackingScreen::warrantyLine(const SerialNumber &s, const Clock &clock)
{
    if (!s.warrantyEndDate)
        return {};
    // The warnings belong to sold units; another unit's end date is only shown.
    if (s.status == SerialStatus::sold) {
        if (!s.isWarrantyValid(clock))
            return {u"⚠️ الضمان انتهى"_s, QColor(0xD3, 0x2F, 0x2F)};
        const int days = s.warrantyDaysRemaining(clock);
        if (days >= 1 && days <= 30)
            return {u"⏰ الضمان ينتهي ("_s + QString::number(days) + u" يوم)"_s, QColor(0xF5, 0x7C, 0x00)};
    }
    return {u"🛡️ ضمان: "_s + dayText(*s.warrantyEndDate), QColor(0x38, 0x8E, 0x3C)};
}

SerialTrackingScreen::SerialTrackingScreen(ProviderContainer &container, QWidget *parent)
    : SerialTrackingScreen(SerialReportFrame::currentShopSerials(container), container.read(clockProvider), parent)
{
}

// The frame is built on this widget, whose QWidget base already exists. The retry callback only
// captures the pointer, so reload() isn't run until the members are ready.
SerialTrackingScreen::SerialTrackingScreen(Load load, std::shared_ptr<const Clock> clock, QWidget *parent)
    : QWidget(parent), m_clock(std::move(clock)),
      m_frame(this,
              {u"serialTrackingScreen"_s, u"serialList"_s, QColor(0x39, 0x49, 0xAB), kTitle,
               kErrorText, u"qr_code_scanner"_s},
              std::move(load), lcSerialTracking, [this] { reload(); })
{
    QWidget *listPage = m_frame.listPage();
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (int i = 0; i < chipLooks().size(); ++i) {
        const ChipLook &look = chipLooks().at(i);
        auto *chip = new QPushButton(listPage);
        chip->setObjectName(u"serialChip"_s);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumHeight(58);
        // The button's own text also holds the count, so the bare label is kept as a property.
        chip->setProperty("label", look.label);
        connect(chip, &QPushButton::clicked, this, [this, i] { tapChip(i); });
        chips->addWidget(chip, 1);
        m_chips.append(chip);
        m_chipFilters.append(look.filter);
        // The first chip starts filled, matching the unset m_filter.
        m_chipFill.append(i == 0 ? 1.0 : 0.0);
    }
    m_frame.filters()->addLayout(chips);

    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit(listPage);
    m_search->setObjectName(u"serialSearch"_s);
    m_search->setPlaceholderText(u"دور برقم تسلسلي..."_s);
    m_search->addAction(MaterialIcons::icon(u"search"_s, QColor(0x75, 0x75, 0x75), 18), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(u"QLineEdit { background:white; border:1px solid #E0E0E0; border-radius:10px; padding:8px; }"_s);
    searchRow->addWidget(m_search, 1);
    m_clear = new QToolButton(listPage);
    m_clear->setObjectName(u"serialSearchClear"_s);
    m_clear->setIcon(MaterialIcons::icon(u"clear"_s, QColor(0x75, 0x75, 0x75), 18));
    m_clear->setToolTip(u"مسح"_s);
    m_clear->setAutoRaise(true);
    m_clear->hide();
    searchRow->addWidget(m_clear);
    m_frame.filters()->addLayout(searchRow);
    // Runs for typing and for the clear button alike: clearing the field changes its text, which
    // hides the button and brings back the unsearched list.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        applyFilters();
    });
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);

    m_emptyText = new QLabel(m_frame.emptyView());
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setStyleSheet(u"color:#757575; font-size:16px; font-weight:bold;"_s);
    m_emptyHint = new QLabel(kNoSerialsHint, m_frame.emptyView());
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setStyleSheet(u"color:#9E9E9E;"_s);
    m_frame.emptyColumn()->addWidget(m_emptyText);
    m_frame.emptyColumn()->addWidget(m_emptyHint);
    paintChips(false);
    // Started last because a load that finishes without suspending would go on to fill the labels
    // and chips created above.
    reload();
}

// Destroying m_frame clears its alive flag, so a read still waiting gives load() no list.
SerialTrackingScreen::~SerialTrackingScreen() = default;

void SerialTrackingScreen::reload()
{
    startDetached(load(), u"serial tracking"_s);
}

QCoro::Task<void> SerialTrackingScreen::load()
{
    std::optional<QList<SerialNumber>> serials = co_await m_frame.read();
    // Leaves before touching a member, since an empty result can mean that this screen no longer
    // exists.
    if (!serials)
        co_return;
    // Comparing b with a puts the latest change first, and the stable sort keeps serials with
    // equal times in the order they were read.
    std::stable_sort(serials->begin(), serials->end(),
                     [](const SerialNumber &a, const SerialNumber &b) { return b.updatedAt < a.updatedAt; });
    m_all = std::move(*serials);
    // Counts cover all serials, whatever the chosen chip or search. With 3 in stock and 2
    // reserved, "الكل" shows 5 and "مخزون" 3, so the status chips need not add up to the total.
    for (int i = 0; i < m_chips.size(); ++i) {
        int count = 0;
        for (const SerialNumber &s : std::as_const(m_all))
            count += !m_chipFilters[i] || s.status == *m_chipFilters[i] ? 1 : 0;
        m_chips[i]->setProperty("count", count);
    }
    // The counts are drawn from the chips' properties, so painting follows the loop. The chosen
    // chip and the search text survive a reload and are applied to the new list next.
    paintChips(false);
    applyFilters();
}

void SerialTrackingScreen::tapChip(int chip)
{
    // An index out of range gives an unset filter, the same as "الكل".
    const std::optional<SerialStatus> filter = m_chipFilters.value(chip);
    // The selected chip tapped again goes back to every status; "الكل" always does.
    m_filter = filter && m_filter == filter ? std::nullopt : filter;
    paintChips(true);
    applyFilters();
}

// Draws every chip for the current m_filter. With animate set, only chips whose fill changes are
// animated: going from "الكل" to "مباع" moves those two and repaints the other three at once.
void SerialTrackingScreen::paintChips(bool animate)
{
    for (int i = 0; i < m_chips.size(); ++i) {
        QPushButton *chip = m_chips[i];
        const ChipLook &look = chipLooks().at(i);
        const qreal target = m_chipFilters[i] == m_filter ? 1.0 : 0.0;
        // Chip and look are captured by value because an animation calls this after the loop has
        // moved on.
        const auto paint = [chip, look](qreal fill) {
            // A pale wash of the status colour, filling to the colour itself when chosen.
            const QColor tint = mix(mix(look.colour, Qt::white, 0.88), look.colour, fill);
            // Text and icon go from the status colour to white as the background fills, which
            // keeps them readable at both ends. For the red chip the background runs from about
            // #FAE6E6 to #D32F2F.
            const QColor ink = mix(look.colour, Qt::white, fill);
            chip->setText(chip->property("count").toString() + u'\n' + look.label);
            chip->setIcon(MaterialIcons::icon(look.icon, ink, 18));
            chip->setStyleSheet(u"QPushButton { background:%1; color:%2; border:%3px solid %4; border-radius:10px;"
                                " font-weight:bold; padding:4px; }"_s.arg(tint.name(), ink.name(),
                                                                        QString::number(fill > 0.5 ? 2 : 1),
                                                                        look.colour.name()));
        };
        const qreal from = m_chipFill[i];
        // Holds the fill the chip is heading for, not the one on screen during an animation, so
        // the next call compares targets.
        m_chipFill[i] = target;
        if (!animate || from == target) {
            paint(target);
            continue;
        }
        // The animation belongs to the chip and deletes itself when it stops, so no pointer to it
        // is kept.
        auto *animation = new QVariantAnimation(chip);
        animation->setDuration(kChipAnimationMs);
        animation->setStartValue(from);
        animation->setEndValue(target);
        connect(animation, &QVariantAnimation::valueChanged, chip, [paint](const QVariant &v) { paint(v.toReal()); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void SerialTrackingScreen::applyFilters()
{
    // Both sides are lower-cased, so case doesn't matter, and a search of only spaces counts as no
    // search.
    const QString query = m_search->text().trimmed().toLower();
    m_shown.clear();
    for (const SerialNumber &s : std::as_const(m_all)) {
        // The status and the search must both match; the search is met by either the serial number
        // or the product id.
        if (m_filter && s.status != *m_filter)
            continue;
        if (!query.isEmpty() && !s.serialNumber.toLower().contains(query) && !s.productId.toLower().contains(query))
            continue;
        m_shown.append(s);
    }
    // The recorded lines and copy buttons are dropped together with their cards, as the old button
    // pointers would soon point to deleted widgets.
    m_frame.clearCards();
    m_lines.clear();
    m_copyButtons.clear();
    QWidget *owner = m_frame.cardsHolder();
    // card() also appends to m_lines and m_copyButtons, so calling it once per shown serial keeps
    // entry i of each list on the same card.
    for (const SerialNumber &s : std::as_const(m_shown))
        m_frame.addCard(card(s, owner));
    m_frame.emptyView()->setVisible(m_shown.isEmpty());
    // Tells a shop with no serials from a filter that matches none; the hint about where numbers
    // come from goes only with the first.
    m_emptyText->setText(m_all.isEmpty() ? kNoSerials : kNoMatch);
    m_emptyHint->setVisible(m_all.isEmpty());
}

// Builds one card and records its lines and copy button on the way, so each call must belong to a
// rebuild that cleared those lists first.
QWidget *SerialTrackingScreen::card(const SerialNumber &s, QWidget *parent)
{
    const QColor colour = statusColour(s.status);
    auto *card = new QFrame(parent);
    card->setObjectName(u"serialCard"_s);
    // The border uses the status colour at alpha 90 of 255, and HexArgb is needed because the
    // default colour name drops alpha. The name selector keeps the border off the labels inside,
    // which are frames too.
    card->setStyleSheet(u"#serialCard { background:white; border-radius:12px; border:1px solid %1; }"_s.arg(
        QColor(colour.red(), colour.green(), colour.blue(), 90).name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    auto *iconBox = new QLabel(card);
    iconBox->setFixedSize(42, 42);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setStyleSheet(u"background:%1; border-radius:10px;"_s.arg(
        QColor(colour.red(), colour.green(), colour.blue(), 36).name(QColor::HexArgb)));
    iconBox->setPixmap(MaterialIcons::icon(statusIcon(s.status), colour, 24).pixmap(24, 24));
    row->addWidget(iconBox, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *titleRow = new QHBoxLayout;
    auto *number = new QLabel(card);
    QFont mono(u"monospace"_s);
    mono.setStyleHint(QFont::Monospace);
    mono.setBold(true);
    number->setFont(mono);
    // Plain text shows a number that contains markup characters exactly as it was recorded.
    number->setTextFormat(Qt::PlainText);
    // Measured with the font set above, so the font must come first. Past 260 pixels the number is
    // cut with an ellipsis; the tooltip and the copy button still give it whole.
    number->setText(number->fontMetrics().elidedText(s.serialNumber, Qt::ElideRight, 260));
    number->setToolTip(s.serialNumber);
    titleRow->addWidget(number);
    auto *badge = new QLabel(serialStatusLabel(s.status), card);
    badge->setStyleSheet(u"background:%1; color:%2; border-radius:8px; padding:2px 8px; font-size:11px;"_s.arg(
        QColor(colour.red(), colour.green(), colour.blue(), 40).name(QColor::HexArgb), colour.name()));
    titleRow->addWidget(badge);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    QStringList lines;
    if (s.purchaseDate) {
        lines.append(u"📅 "_s + dayText(*s.purchaseDate));
        auto *line = new QLabel(lines.last(), card);
        line->setStyleSheet(u"color:#616161; font-size:12px;"_s);
        texts->addWidget(line);
    }
    // A sale date left on a unit that is no longer sold isn't shown.
    if (s.status == SerialStatus::sold && s.saleDate) {
        lines.append(u"🛒 بيع: "_s + dayText(*s.saleDate));
        auto *line = new QLabel(lines.last(), card);
        line->setStyleSheet(u"color:#616161; font-size:12px;"_s);
        texts->addWidget(line);
    }
    // The text comes back empty when there is no end date, and the card then has no warranty line.
    const auto [warranty, warrantyColour] = warrantyLine(s, *m_clock);
    if (!warranty.isEmpty()) {
        lines.append(warranty);
        auto *line = new QLabel(warranty, card);
        line->setProperty("colour", warrantyColour);
        line->setStyleSheet(u"color:%1; font-size:12px; font-weight:bold;"_s.arg(warrantyColour.name()));
        texts->addWidget(line);
    }
    row->addLayout(texts, 1);
    auto *copy = new QToolButton(card);
    copy->setObjectName(u"serialCopy"_s);
    copy->setIcon(MaterialIcons::icon(u"content_copy"_s, QColor(0x75, 0x75, 0x75), 20));
    copy->setToolTip(u"نسخ"_s);
    copy->setAutoRaise(true);
    // The number is captured by value because s refers to an entry of m_shown, which the next
    // filter change rebuilds. The full number is copied, not the shortened label.
    connect(copy, &QToolButton::clicked, this, [this, text = s.serialNumber] {
        QGuiApplication::clipboard()->setText(text);
        AppToast::of(this)->show(kCopied, ToastKind::success, std::chrono::milliseconds(1000));
    });
    row->addWidget(copy, 0, Qt::AlignVCenter);
    m_lines.append(lines);
    m_copyButtons.append(copy);
    return card;
}

// Empty for an index out of range, and also before the first successful load, when no count has
// been set.
QString SerialTrackingScreen::chipCount(int chip) const
{
    return m_chips.value(chip) ? m_chips[chip]->property("count").toString() : QString();
}

// Compares filters instead of button state: with no filter set, only "الكل" matches.
bool SerialTrackingScreen::chipSelected(int chip) const
{
    return chip >= 0 && chip < m_chipFilters.size() && m_chipFilters[chip] == m_filter;
}

QStringList SerialTrackingScreen::shownSerials() const
{
    QStringList numbers;
    for (const SerialNumber &s : m_shown)
        numbers.append(s.serialNumber);
    return numbers;
}

// Goes by the shown serials instead of widget visibility, so it also works while the list page is
// hidden. Before the first load the label has no text and the result is empty.
QString SerialTrackingScreen::emptyMessage() const
{
    return m_shown.isEmpty() ? m_emptyText->text() : QString();
}

} // namespace norvale
