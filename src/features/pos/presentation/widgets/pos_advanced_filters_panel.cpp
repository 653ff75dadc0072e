/*
 * Builds a scrolling column of filter controls and turns what is typed, ticked or picked into
 * values in three shared selections: a price map, a discount flag and a date map. Price text is
 * parsed and written on every change, while a date is written only after a day picker returns one.
 * An edit of one bound copies the whole map, changes one key and sets it back, so the other bound
 * survives. The discount and date selections signal back into refresh, so those controls also show
 * writes made elsewhere.
 */
#include "features/pos/presentation/widgets/pos_advanced_filters_panel.h"

#include "core/base/clock.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_input_formatter.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/kit_dialog.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Stands for no maximum: every finite price compares below infinity, so an unset bound needs no
// flag beside it.
constexpr double kNoUpperBound = std::numeric_limits<double>::infinity();
// The height of one line of the panel's button text: a style sheet's minimum height of a button is
// that of its text, and the panel's scrolling column gives a button no more than its minimum.
constexpr int kLineHeight = 27;
// The picker's initial start: thirty days back.
constexpr std::int64_t kThirtyDaysMs = 2'592'000'000;

// The picker used when the host supplies none. It blocks in a modal dialog that lives on the
// stack, with the calendar and the buttons as its children, so they all go when the function
// returns.
std::optional<QDate> calendarDay(QWidget *context, QDate initial, QDate first, QDate last)
{
    KitDialog dialog(context);
    dialog.setObjectName(u"posFilterDatePicker"_s);
    dialog.setWindowTitle(u"اختر التاريخ"_s);
    dialog.setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(&dialog);
    auto *calendar = new QCalendarWidget(&dialog);
    // Limits the choice to the days from first through last, both included; the caller does not
    // compare the answer with the range again.
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    column->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(u"اختيار"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"إلغاء"_s, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    // Escape and closing the window count as a rejection, just like the cancel button, so each of
    // them returns no day and the caller leaves its filter as it was.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return calendar->selectedDate();
}

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(u"font-weight:600; font-size:13px;"_s);
    return label;
}

QLineEdit *priceField(const QString &name, const QString &hint, const QString &icon, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // This is only a request to an on-screen keyboard to show digits; a hardware keyboard ignores
    // it, so filtering the input is left to the validator below.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // As the checkout's money fields: Arabic-Indic and Persian digits become Western as typed.
    field->setValidator(new ArabicDigitValidator(field));
    field->addAction(MaterialIcons::icon(icon, PosPalette{}.muted(), 18), QLineEdit::LeadingPosition);
    return field;
}

} // namespace

// The initialisers read m_services, not the moved-from parameter, which works because m_services
// is declared first in the class. The container is dereferenced here, so it may not be null. Only
// a raw clock pointer is kept, so the clock must outlive the panel.
PosAdvancedFiltersPanel::PosAdvancedFiltersPanel(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)),
      m_clock(m_services.container->read(clockProvider).get()),
      m_price(m_services.container->read(priceRangeFilterProvider)),
      m_discountedOnly(m_services.container->read(showDiscountedOnlyProvider)),
      m_dates(m_services.container->read(dateRangeFilterProvider))
{
    setObjectName(u"posAdvancedFiltersPanel"_s);
    setLayoutDirection(Qt::RightToLeft);
    // Filled in once here so that pickDate can call the picker without a test; calling an empty
    // std::function would throw.
    if (!m_services.pickDay)
        m_services.pickDay = calendarDay;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the content follow the width of the scroll area; otherwise it would stay at its own
    // preferred size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(u"posAdvancedFiltersContent"_s);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(kTitle, content);
    title->setStyleSheet(u"font-weight:bold; font-size:15px;"_s);
    header->addWidget(title, 1);
    // One palette supplies the colours from here down. They are written into style strings and
    // icons while the panel is built, and no later step rebuilds them.
    const PosPalette palette;
    const QColor red = palette.ink(palette.scheme().error);
    m_clear = new QPushButton(MaterialIcons::icon(u"clear_all"_s, red, 18), kClear, content);
    m_clear->setObjectName(u"posClearFilters"_s);
    m_clear->setFlat(true);
    // In a QDialog an auto-default button can be pressed by Enter in a line edit; with this off,
    // Enter in a price field cannot clear the filters.
    m_clear->setAutoDefault(false);
    // A text button: the raised button's padding and fill would leave its words no room. Its
    // minimum keeps a whole line of text, so the scrolling panel never squeezes it in half.
    m_clear->setStyleSheet(u"QPushButton { background:transparent; color:%1; border:none; border-radius:8px; padding:4px 8px;"
                           " min-width:0; min-height:%3px; font-weight:600; }"
                           " QPushButton:hover { background:%2; }"_s.arg(PosPalette::css(red),
                                                                         PosPalette::css(withOpacity(red, 0.1)))
                               .arg(kLineHeight));
    m_clear->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    connect(m_clear, &QPushButton::clicked, this, &PosAdvancedFiltersPanel::clearFilters);
    header->addWidget(m_clear);
    column->addLayout(header);
    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    column->addSpacing(8);

    column->addWidget(sectionLabel(u"نطاق السعر:"_s, content));
    auto *card = new QFrame(content);
    card->setObjectName(u"posPriceCard"_s);
    // The rule names the card by its object name because QLabel is itself a QFrame: a plain QFrame
    // rule would draw this border around the labels inside the card too.
    card->setStyleSheet(u"QFrame#posPriceCard { border:1px solid %1; border-radius:10px; }"_s.arg(PosPalette::css(palette.outline())));
    auto *cardColumn = new QVBoxLayout(card);
    auto *cardTitle = new QHBoxLayout;
    auto *money = new QLabel(card);
    money->setPixmap(MaterialIcons::icon(u"payments"_s, palette.ink(palette.scheme().secondary), 18).pixmap(18, 18));
    cardTitle->addWidget(money);
    cardTitle->addWidget(new QLabel(u"نطاق السعر (دينار عراقي)"_s, card), 1);
    cardColumn->addLayout(cardTitle);
    auto *prices = new QHBoxLayout;
    m_minimum = priceField(u"posMinimumPrice"_s, u"السعر الأدنى"_s, u"arrow_upward"_s, card);
    m_maximum = priceField(u"posMaximumPrice"_s, u"السعر الأعلى"_s, u"arrow_downward"_s, card);
    prices->addWidget(m_minimum, 1);
    prices->addWidget(new QLabel(u"إلى"_s, card));
    prices->addWidget(m_maximum, 1);
    cardColumn->addLayout(prices);
    column->addWidget(card);
    // textChanged fires on each keystroke and also on setText from code, so typing 250 stores a
    // minimum of 2, then 25, then 250. An empty or unreadable minimum is stored as 0, an
    // unreadable maximum as infinity.
    connect(m_minimum, &QLineEdit::textChanged, this,
            [this](const QString &text) { writePrice(u"minIQD"_s, text, 0.0); });
    connect(m_maximum, &QLineEdit::textChanged, this,
            [this](const QString &text) { writePrice(u"maxIQD"_s, text, kNoUpperBound); });
    column->addSpacing(16);

    column->addWidget(sectionLabel(u"عروض وتخفيضات:"_s, content));
    m_discounted = new QCheckBox(u"إظهار المنتجات المخفضة فقط"_s, content);
    m_discounted->setObjectName(u"posDiscountedOnly"_s);
    connect(m_discounted, &QCheckBox::toggled, this, [this](bool on) { m_discountedOnly->set(on); });
    column->addWidget(m_discounted);
    column->addSpacing(16);

    column->addWidget(sectionLabel(u"تاريخ الإضافة:"_s, content));
    auto *dates = new QHBoxLayout;
    const QIcon calendar = MaterialIcons::icon(u"calendar_today"_s, palette.accent(), 18);
    m_start = new QPushButton(calendar, kStartHint, content);
    m_start->setObjectName(u"posStartDate"_s);
    m_end = new QPushButton(calendar, kEndHint, content);
    m_end->setObjectName(u"posEndDate"_s);
    // Outlined fields of a date, never the raised blue under a blue calendar.
    for (QPushButton *b : {m_start, m_end}) {
        b->setAutoDefault(false);
        b->setStyleSheet(u"QPushButton { background:%1; color:%2; border:1px solid %3; border-radius:10px; padding:8px 10px;"
                         " min-width:0; min-height:%5px; font-weight:normal; }"
                         " QPushButton:hover { border-color:%4; }"_s.arg(PosPalette::css(palette.card()),
                                                                        PosPalette::css(palette.text()),
                                                                        PosPalette::css(palette.outline()),
                                                                        PosPalette::css(palette.accent()))
                             .arg(kLineHeight));
    }
    dates->addWidget(m_start, 1);
    dates->addWidget(m_end, 1);
    connect(m_start, &QPushButton::clicked, this, &PosAdvancedFiltersPanel::pickStartDate);
    connect(m_end, &QPushButton::clicked, this, &PosAdvancedFiltersPanel::pickEndDate);
    column->addLayout(dates);
    column->addStretch(1);

    // The price selection has no such connection: refresh leaves the price fields alone, so the
    // text and cursor of a half-typed number are not disturbed by its own writes.
    connect(m_discountedOnly.get(), &PosSelectionBase::changed, this, &PosAdvancedFiltersPanel::refresh);
    connect(m_dates.get(), &PosSelectionBase::changed, this, &PosAdvancedFiltersPanel::refresh);
    // The selections are shared and may already hold values, and no signal will come for those, so
    // the controls are filled once by hand.
    refresh();
}

PosAdvancedFiltersPanel::~PosAdvancedFiltersPanel() = default;

// QString::number and %1 ignore the system locale, so the digits stay Western on an Arabic
// machine. Width 2 with a fill of 0 turns month 3 into "03".
QString PosAdvancedFiltersPanel::_formatTimestamp(QDate date)
{
    return QString::number(date.year()) + u'-' + u"%1"_s.arg(date.month(), 2, 10, QChar(u'0')) + u'-'
           + u"%1"_s.arg(date.day(), 2, 10, QChar(u'0'));
}

// Works in steps: normalise and trim, refuse digits that are still not ASCII, match the pattern,
// then convert. "2.5e3" gives 2500. "1e999" fits the pattern but is too large for a double, so it
// gives none.
std::optional<double> PosAdvancedFiltersPanel::readPrice(const QString &text)
{
    // Either digits with an optional point and fraction, or a point that must have digits after
    // it, so a lone "." is refused. The object is static so the pattern is compiled once, not on
    // each keystroke.
    static const QRegularExpression number(u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"_s);
    const QString western = ArabicDigitInputFormatter::normalize(text).trimmed();
    // \d would take any script's digits; after normalising only ASCII ones are numbers here.
    for (QChar c : western) {
        if (c.isDigit() && (c < u'0' || c > u'9'))
            return std::nullopt;
    }
    if (!number.match(western).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = western.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Stores one bound and keeps the other; `none` is the bound for text that holds no number. With a
// minimum of 1000 stored, typing 5000 as the maximum gives 1000 to 5000, and erasing it gives 1000
// to infinity.
void PosAdvancedFiltersPanel::writePrice(const QString &key, const QString &text, double none)
{
    PriceRangeFilter range = m_price->value();
    range.insert(key, readPrice(text).value_or(none));
    m_price->set(std::move(range));
}

void PosAdvancedFiltersPanel::pickStartDate()
{
    // Only decides where the calendar opens: on 31 March it opens at 1 March. Nothing is stored
    // until the user accepts a day.
    const Timestamp back = m_clock->now().addMillis(-kThirtyDaysMs);
    pickDate(u"startDate"_s, ShopDateUtils::iraqDate(back.toDateTime()));
}

void PosAdvancedFiltersPanel::pickEndDate()
{
    pickDate(u"endDate"_s, ShopDateUtils::iraqDate(m_clock->now().toDateTime()));
}

void PosAdvancedFiltersPanel::pickDate(const QString &key, QDate initial)
{
    // Today by Iraq's calendar, which can be ahead of the machine's: 22:30 UTC on 9 May is already
    // 10 May there. It is the last day either button can pick.
    const QDate today = ShopDateUtils::iraqDate(m_clock->now().toDateTime());
    const std::optional<QDate> day = m_services.pickDay(this, initial, QDate(2020, 1, 1), today);
    // A cancelled pick, or an invalid date from a supplied picker, leaves the stored dates
    // untouched, so cancelling does not remove a filter.
    if (!day || !day->isValid())
        return;
    // The day as an Iraq wall-clock midnight: it reads as the chosen day whatever the machine's
    // zone, and the grid takes the whole of that day.
    DateRangeFilter dates = m_dates->value();
    dates.insert(key, ShopDateUtils::toIraqTime(ShopDateUtils::startOfDayIraq(*day)));
    m_dates->set(std::move(dates));
}

// Stores the same 0 and infinity that writePrice uses for empty fields. The checkbox and the date
// buttons are not touched here; they follow through the change signals connected in the
// constructor.
void PosAdvancedFiltersPanel::clearFilters()
{
    // The typed prices stay on screen; the chips and the search text are not this panel's.
    m_price->set({{u"minIQD"_s, 0.0}, {u"maxIQD"_s, kNoUpperBound}});
    m_discountedOnly->set(false);
    m_dates->set({{u"startDate"_s, std::nullopt}, {u"endDate"_s, std::nullopt}});
}

void PosAdvancedFiltersPanel::refresh()
{
    // setChecked emits toggled when the state differs, and the constructor's handler would then
    // write the value back into the selection being shown. The block lasts until the function
    // ends.
    const QSignalBlocker quiet(m_discounted);
    m_discounted->setChecked(m_discountedOnly->value());
    const auto label = [](const std::optional<QDateTime> &date, const QString &hint) {
        return date && date->isValid() ? _formatTimestamp(ShopDateUtils::iraqDate(*date)) : hint;
    };
    // A missing or invalid date shows the hint. A stored one goes back through the Iraq calendar
    // that pickDate used, so the button shows the day that was picked.
    m_start->setText(label(m_dates->value().value(u"startDate"_s), kStartHint));
    m_end->setText(label(m_dates->value().value(u"endDate"_s), kEndHint));
}

} // namespace norvale
