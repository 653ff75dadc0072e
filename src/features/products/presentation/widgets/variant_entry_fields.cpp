/*
 * Small helpers for variant forms: they word the exchange rate line, parse typed numbers, and
 * build a labelled number field and a round colour swatch. They share no state. The field limits
 * which characters are kept, but the readers still decide whether the finished text is a number,
 * since permitted characters can also spell 1.2.3.
 */
#include "features/products/presentation/widgets/variant_entry_fields.h"

#include "features/pos/application/pos_exchange_rate.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/utils/character_filter.h"
#include "shared/utils/number_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale::variant_entry {

QString rateLine(const ExchangeRateReading &reading)
{
    const QString line = u"سعر الصرف: 1$ = %1 د.ع"_s.arg(number_text::fixed(reading.rate, 0));
    if (reading.isShopRate)
        return line;
    return line + u" (%1)"_s.arg(PosExchangeRate::kNotShopRateMark);
}

std::optional<double> readReal(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> readWhole(const QString &text)
{
    bool ok = false;
    // A fraction makes the text unreadable instead of being cut off: 12 is read, 12.5 is absent. A
    // number too large for 64 bits is absent too.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return std::int64_t(value);
}

// Nests the edit in a frame, and the frame in a holder with the title above it. The holder, handed
// out through `box`, is what belongs in a layout. It can also be reached as the edit's
// grandparent, so the two levels must stay.
QLineEdit *numberField(QWidget *parent, const QString &label, const QString &suffix, const QString &hint,
                       const QString &allowed, QLabel **suffixLabel, QWidget **box)
{
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *title = new QLabel(label, holder);
    title->setStyleSheet(u"color:#424242; font-size:13px;"_s);
    column->addWidget(title);
    auto *frame = new QFrame(holder);
    frame->setObjectName(u"numberFieldBox"_s);
    frame->setStyleSheet(u"QFrame#numberFieldBox { background:white; border:1px solid #BDBDBD; border-radius:8px; }"
                         " QLabel { background:transparent; border:none; }"_s);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 1, 8, 1);
    auto *edit = new QLineEdit(frame);
    edit->setFrame(false);
    edit->setPlaceholderText(hint);
    edit->setAccessibleName(label);
    edit->setStyleSheet(u"background:transparent; border:none; font-size:14px; padding:6px 0;"_s);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A line edit holds one validator at a time, so the character filter is passed to the digit
    // validator rather than set on the edit.
    edit->setValidator(new ArabicDigitValidator(edit, new CharacterFilter(allowed, edit)));
    row->addWidget(edit, 1);
    auto *unit = new QLabel(suffix, frame);
    unit->setStyleSheet(u"color:#616161; font-size:13px;"_s);
    row->addWidget(unit);
    column->addWidget(frame);
    if (suffixLabel)
        *suffixLabel = unit;
    if (box)
        *box = holder;
    return edit;
}

QIcon swatch(const QColor &color, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, which would otherwise show in the corners outside the
    // circle.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), 1));
    painter.setBrush(color);
    // The half-pixel inset makes room for the outline: at size 14 the rectangle runs from 0.5 to
    // 13.5 and the 1 pixel stroke from 0 to 14, so it is not clipped.
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    return QIcon(pixmap);
}

} // namespace norvale::variant_entry
