/*
 * Builds the large tinted choices of the receipt dialogs and reports when such a dialog ends.
 * forChoice() maps a ReceiptChoice to an icon and a palette colour, and the constructor derives
 * background, border, hover and label colour from that one colour. ReceiptDialogWatch is separate:
 * it joins a dialog's finished and destroyed signals into its own over() signal.
 */
#include "features/pos/presentation/receipt_option_button.h"

#include "shared/widgets/icon_label.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QHBoxLayout>
#include <QDialog>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace norvale {

ReceiptOptionButton::ReceiptOptionButton(const QString &iconName, const QString &label, const QColor &colour,
                                         QWidget *parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QColor tint = colour;
    tint.setAlphaF(0.1);
    QColor border = colour;
    border.setAlphaF(0.35);
    // The names are written as HexArgb because the plain form drops the alpha, which would turn
    // the light tint into the full colour.
    setStyleSheet(u"QPushButton { background: %1; border: 1px solid %2; border-radius: 14px; }"
                  "QPushButton:hover { background: %3; }"_s.arg(tint.name(QColor::HexArgb), border.name(QColor::HexArgb),
                                                               border.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    auto *icon = new IconLabel(iconName, 26, colour, this);
    auto *text = new QLabel(label, this);
    text->setObjectName(u"receiptOptionLabel"_s);
    // The label in the option's colour, deep enough for the tint it lies on over the card.
    const QColor card = ColorScheme::light().surface;
    // The opaque colour the eye sees behind the label: nine parts card, one part colour. A card
    // channel of 1.0 under a colour channel of 0.2 gives 0.92. The 0.1 must stay equal to the
    // tint's alpha above, or readableOn() judges the label against a ground that isn't there.
    const QColor ground = QColor::fromRgbF(float(card.redF() * 0.9 + colour.redF() * 0.1),
                                           float(card.greenF() * 0.9 + colour.greenF() * 0.1),
                                           float(card.blueF() * 0.9 + colour.blueF() * 0.1));
    text->setStyleSheet(u"font-size: 16px; font-weight: 700; color: %1; background: transparent;"_s.arg(
        readableOn(colour, ground).name()));
    // Hover and presses over the icon or the text go to the button itself, so its whole area
    // reacts.
    for (QWidget *child : {static_cast<QWidget *>(icon), static_cast<QWidget *>(text)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    row->addWidget(text, 1);
    // The button's own text is empty, as the label is a child widget, so a screen reader needs the
    // name set here.
    setAccessibleName(label);
}

ReceiptOptionButton *ReceiptOptionButton::forChoice(ReceiptChoice choice, const QString &label, QWidget *parent)
{
    switch (choice) {
    case ReceiptChoice::preview:
        return new ReceiptOptionButton(u"visibility"_s, label, PosPalette{}.accent(), parent);
    case ReceiptChoice::print:
        return new ReceiptOptionButton(u"print"_s, label, PosPalette{}.ink(ColorScheme::light().secondary), parent);
    case ReceiptChoice::a4:
        return new ReceiptOptionButton(u"description"_s, label, PosPalette::purple(), parent);
    case ReceiptChoice::pdf:
        return new ReceiptOptionButton(u"picture_as_pdf"_s, label, PosPalette{}.ink(ColorScheme::light().error), parent);
    // Both leave the switch for the share button below, so a caller passing none still gets a
    // button and not null.
    case ReceiptChoice::share:
    case ReceiptChoice::none:
        break;
    }
    return new ReceiptOptionButton(u"share"_s, label, PosPalette{}.ink(ColorScheme::light().tertiary), parent);
}

} // namespace norvale

namespace norvale {

ReceiptDialogWatch::ReceiptDialogWatch(QObject *dialog)
{
    // An object that is no QDialog has no finished signal and is watched through destroyed alone.
    if (auto *asDialog = qobject_cast<QDialog *>(dialog))
        connect(asDialog, &QDialog::finished, this, &ReceiptDialogWatch::over);
    connect(dialog, &QObject::destroyed, this, &ReceiptDialogWatch::over);
}

} // namespace norvale
