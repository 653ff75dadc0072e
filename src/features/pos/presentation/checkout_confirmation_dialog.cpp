/*
 * Asks the cashier to confirm a payment that leaves part of the amount owed, and reports the
 * answer as an awaited bool. showPaymentConfirmationDialog() creates the dialog, opens it and
 * waits for its finished signal. The constructor lays out everything from the four amounts it is
 * given, as plain rows and as two tinted boxes that wrap such rows. Each row is also recorded in
 * m_rows, with the same text its label shows.
 */
#include "features/pos/presentation/checkout_confirmation_dialog.h"

#include "shared/utils/iraqi_formatter.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kInk = PosPalette{}.text();
const QColor kOrange = PosPalette{}.ink(ColorScheme::light().tertiary);
const QColor kGreen = PosPalette{}.ink(ColorScheme::light().secondary);

} // namespace

CheckoutConfirmationDialog::CheckoutConfirmationDialog(double paid, double previousDebt, double totalWithDebt,
                                                       double purchases, QWidget *parent)
    : KitDialog(parent)
{
    setObjectName(u"checkoutConfirmationDialog"_s);
    // Child widgets and layouts inherit this direction, so what is added first to a horizontal
    // layout stands at the right: the icon of a row, and the confirm button.
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setWindowTitle(kTitle);
    setMinimumWidth(360);
    setMaximumWidth(kMaxWidth);
    // An earlier debt of exactly 0 or below counts as none, which selects the other subtitle and
    // drops three widgets below. The total is taken from the caller, not added up here: with
    // purchases 30000, earlier debt 20000, total 50000 and 10000 paid, 40000 is shown as still
    // owed.
    const bool hasDebt = previousDebt > 0;
    const double stillOwed = totalWithDebt - paid;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);

    auto *icon = new QLabel(u"💳"_s, this);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(u"font-size:30px;"_s);
    column->addWidget(icon);
    auto *title = new QLabel(kTitle, this);
    title->setObjectName(u"confirmationTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(PosPalette{}.styled(u"font-size:18px; font-weight:bold; color:{text};"_s));
    column->addWidget(title);
    m_subtitle = new QLabel(hasDebt ? kDebtSubtitle : kPartSubtitle, this);
    m_subtitle->setObjectName(u"confirmationSubtitle"_s);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(PosPalette{}.styled(u"color:{muted};"_s));
    column->addWidget(m_subtitle);

    column->addWidget(_buildRow(kInk, u"🛍️"_s, u"المشتريات الجديدة"_s, purchases));
    // With an earlier debt m_rows ends up with five entries: purchases, earlier debt, total, paid,
    // owed. Without one it holds three: purchases, paid, owed.
    if (hasDebt) {
        column->addWidget(_buildRow(kOrange, u"📋"_s, u"الدين السابق"_s, previousDebt));
        auto *divider = new QFrame(this);
        divider->setObjectName(u"confirmationDivider"_s);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(PosPalette{}.styled(u"color:{outline};"_s));
        column->addWidget(divider);
        m_divider = true;
        column->addWidget(_buildRow(kInk, u"💰"_s, u"المجموع الكلي"_s, totalWithDebt, true));
    }
    // The tints are passed as palette tokens and resolved by styled() inside buildBox(), whereas
    // the text and border colour is a ready QColor.
    column->addWidget(buildBox(u"confirmationPaid"_s, u"{greenTint}"_s, kGreen, u"✅"_s, u"المبلغ المدفوع"_s, paid));
    column->addWidget(buildBox(u"confirmationOwed"_s, u"{orangeTint}"_s, kOrange, u"⏳"_s, u"يبقى بالدين"_s, stillOwed));
    auto *note = new QLabel(kNote, this);
    note->setObjectName(u"confirmationNote"_s);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setStyleSheet(PosPalette{}.styled(u"color:{muted}; font-size:12px;"_s));
    column->addWidget(note);

    // Created without a parent, because addLayout() below hands it to the column.
    auto *buttons = new QHBoxLayout;
    m_confirm = new QPushButton(u"✅ يالله نكمّل"_s, this);
    m_confirm->setObjectName(u"confirmationGoOn"_s);
    // Enter presses this button unless another auto-default button has the focus.
    m_confirm->setDefault(true);
    m_confirm->setStyleSheet(PosPalette{}.styled(u"QPushButton { background:{green}; color:white; font-weight:bold; border:none;"
                             " border-radius:10px; padding:10px 16px; }"_s));
    m_back = new QPushButton(u"ارجع"_s, this);
    m_back->setObjectName(u"confirmationBack"_s);
    m_back->setStyleSheet(PosPalette{}.styled(u"QPushButton { background:{page}; color:{text}; border:none; border-radius:10px;"
                          " padding:10px 16px; }"_s));
    buttons->addWidget(m_confirm, 1);
    buttons->addWidget(m_back);
    column->addLayout(buttons);
    // The two buttons differ only in the result code they give finished, which
    // showPaymentConfirmationDialog() turns into its answer.
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
}

QString CheckoutConfirmationDialog::subtitleText() const
{
    return m_subtitle->text();
}

QString CheckoutConfirmationDialog::amountText(double amount)
{
    // The shop's dinar text, as on the cart beside it; never "-0".
    return IraqiFormatter::formatIqd(amount);
}

// Builds icon, label and amount in one line and returns the widget without placing it: the caller
// adds it to a layout. The row starts as a child of the dialog.
QWidget *CheckoutConfirmationDialog::_buildRow(const QColor &color, const QString &icon, const QString &label,
                                               double amount, bool isBold)
{
    // Formatted once, so the recorded text and the visible label cannot differ.
    const QString amountShown = amountText(amount);
    m_rows.append({icon, label, amountShown, isBold, color});
    auto *row = new QWidget(this);
    row->setObjectName(u"confirmationRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    const QString weight = isBold ? u"font-weight:bold; font-size:16px;"_s : u"font-weight:normal; font-size:14px;"_s;
    auto *iconLabel = new QLabel(icon, row);
    line->addWidget(iconLabel);
    auto *labelText = new QLabel(label, row);
    labelText->setStyleSheet(u"color:%1; %2"_s.arg(color.name(), weight));
    // The stretch gives the label all spare width and pushes the amount to the far edge.
    line->addWidget(labelText, 1);
    auto *amountLabel = new QLabel(amountShown, row);
    amountLabel->setStyleSheet(u"color:%1; %2"_s.arg(color.name(), weight));
    line->addWidget(amountLabel);
    return row;
}

// Wraps a bold row from _buildRow() in a tinted, bordered frame, so a boxed amount is recorded in
// m_rows like the plain ones.
QWidget *CheckoutConfirmationDialog::buildBox(const QString &name, const QString &background, const QColor &color,
                                              const QString &icon, const QString &label, double amount)
{
    auto *box = new QFrame(this);
    box->setObjectName(name);
    // The selector needs the object name set just above. QLabel derives from QFrame, so a bare
    // QFrame rule would draw the border around the labels inside too; the second rule also keeps
    // them transparent over the tint. arg() runs before styled(), so a token passed as the
    // background is in place when the palette is applied.
    box->setStyleSheet(PosPalette{}.styled(u"QFrame#%1 { background:%2; border:1px solid %3; border-radius:10px; }"
                                           " QLabel { background:transparent; border:none; }"_s
                                               .arg(name, background, PosPalette::css(color))));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 4, 10, 4);
    QWidget *row = _buildRow(color, icon, label, amount, true);
    // Moves the row from the dialog to the box, which then owns it.
    row->setParent(box);
    layout->addWidget(row);
    return box;
}

// Completes with true only when the dialog was accepted; every other result code gives false. A
// null context gives a dialog without a parent.
QCoro::Task<bool> showPaymentConfirmationDialog(QWidget *context, double paid, double previousDebt,
                                                double totalWithDebt, double purchases)
{
    QPointer<CheckoutConfirmationDialog> dialog = new CheckoutConfirmationDialog(
        paid, previousDebt, totalWithDebt, purchases, context ? context->window() : nullptr);
    // Shows the dialog and returns at once, so the wait happens in the co_await and not in a
    // nested event loop.
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    // The guarded pointer turns null if the dialog was destroyed meanwhile, for example with its
    // parent window. Deletion is deferred because the coroutine may be resuming from within the
    // dialog's own finished signal.
    if (dialog)
        dialog->deleteLater();
    co_return code == QDialog::Accepted;
}

} // namespace norvale
