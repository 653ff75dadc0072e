/*
 * Asks the cashier whether to go on with a sale whose lines are expired or near expiry, and turns
 * the answer into a bool that a coroutine can await. The free function at the end supplies the
 * checkout guard with two steps: whether the screen can still host a question, and how to ask it.
 * The second step opens the dialog, which builds its labels once from the warning, and suspends
 * until the dialog finishes. The accept or reject code set by the buttons becomes the answer.
 */
#include "features/pos/presentation/expiry_warning_dialog.h"

#include "shared/theme/material_icons.h"
#include "features/pos/presentation/widgets/pos_palette.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr int kMaxBodyHeight = 320;

// Plain text keeps an entry containing markup characters literal. The three arguments fill the
// style in one call: the expired colour, 15 and bold give "color: #d32f2f; font-size: 15px;
// font-weight: 700".
QLabel *bodyLabel(const QString &text, const QColor &colour, int pixelSize, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(u"color: %1; font-size: %2px; font-weight: %3; background: transparent;"_s.arg(
        colour.name(), QString::number(pixelSize), bold ? u"700"_s : u"400"_s));
    return label;
}

} // namespace

// Expired entries decide the title and icon colour: with both lists filled, the dialog takes the
// expired look and still shows the near-expiry block below. The title and buttons are created
// without a parent here and adopted by the card further down.
ExpiryWarningDialog::ExpiryWarningDialog(ExpiryWarning warning, QWidget *parent)
    : KitDialog(parent ? parent->window() : nullptr),
      m_title(new QLabel(warning.expired.isEmpty() ? kNearTitle : kExpiredTitle)),
      m_iconColour(warning.expired.isEmpty() ? kNearColour : kExpiredColour),
      m_cancelSale(new QPushButton(u"إلغاء البيع"_s)),
      m_continue(new QPushButton(u"متابعة رغم ذلك"_s))
{
    setObjectName(u"expiryWarningDialog"_s);
    // Children inherit this direction, so the first widget added to a horizontal row stands
    // rightmost: the icon in the header, the cancel button below.
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setWindowTitle(m_title->text());
    setMinimumWidth(480);
    setMaximumWidth(560);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new QFrame(this);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 14);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new QLabel(card);
    icon->setObjectName(u"expiryWarningIcon"_s);
    icon->setPixmap(MaterialIcons::icon(u"warning"_s, m_iconColour, 28).pixmap(28, 28));
    icon->setFixedSize(28, 28);
    m_title->setParent(card);
    m_title->setObjectName(u"expiryWarningTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setProperty("kitRole", u"dialogTitle"_s);
    header->addWidget(icon, 0, Qt::AlignTop);
    header->addWidget(m_title, 1);
    column->addLayout(header);

    // A long cart lists many rows: they scroll, the buttons stay in view.
    auto *scroll = new QScrollArea(card);
    scroll->setObjectName(u"expiryWarningBody"_s);
    // Lets the body follow the viewport's width, so long entries wrap; sideways scrolling is off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto *body = new QWidget(scroll);
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    if (!warning.expired.isEmpty()) {
        m_body.append(bodyLabel(kExpiredHeading, kExpiredColour, 15, true, body));
        for (const QString &entry : warning.expired)
            m_body.append(bodyLabel(u"• "_s + entry, kExpiredColour, 14, false, body));
        m_body.append(bodyLabel(kExpiredNote, PosPalette{}.muted(), 12, false, body));
    }
    if (!warning.nearExpiry.isEmpty()) {
        QLabel *heading = bodyLabel(kNearHeading, kNearColour, 15, true, body);
        // The extra margin applies only below an expired block: 6 of row spacing plus 8 makes a 14
        // pixel gap.
        if (!warning.expired.isEmpty())
            heading->setContentsMargins(0, 8, 0, 0);
        m_body.append(heading);
        for (const QString &entry : warning.nearExpiry)
            m_body.append(bodyLabel(u"• "_s + entry, kNearColour, 14, false, body));
    }
    // The order of m_body is both the order on screen and the order bodyTexts() returns.
    for (QLabel *label : m_body)
        rows->addWidget(label);
    rows->addStretch();
    scroll->setWidget(body);
    // As tall as its rows up to a limit, then scrolling; never the scroll area's own default
    // height, which leaves a gap under a short list.
    body->ensurePolished();
    // A hint of 90 gives 94 pixels; a hint of 400 gives 404, which is cut to 320 and scrolls.
    const int rowsHeight = std::min(body->sizeHint().height() + 4, kMaxBodyHeight);
    scroll->setMinimumHeight(rowsHeight);
    scroll->setMaximumHeight(rowsHeight);
    column->addWidget(scroll);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 8, 0, 2);
    actions->setSpacing(8);
    m_cancelSale->setParent(card);
    m_cancelSale->setObjectName(u"cancelSaleButton"_s);
    m_cancelSale->setCursor(Qt::PointingHandCursor);
    m_continue->setParent(card);
    m_continue->setObjectName(u"continueAnywayButton"_s);
    m_continue->setCursor(Qt::PointingHandCursor);
    // The hover tint repeats the red of kExpiredColour as literal numbers, so a change to that
    // constant must be made here too.
    m_continue->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: none; border-radius: 10px;"
                              " padding: 10px 16px; min-height: 0; min-width: 0; font-weight: 600; }"
                              "QPushButton:hover { background: rgba(211, 47, 47, 30); }"_s.arg(kExpiredColour.name()));
    // Enter must not sell expired goods by accident: nothing is the default button.
    m_cancelSale->setAutoDefault(false);
    m_continue->setAutoDefault(false);
    actions->addWidget(m_cancelSale);
    actions->addWidget(m_continue);
    actions->addStretch();
    column->addLayout(actions);

    connect(m_cancelSale, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_continue, &QPushButton::clicked, this, &QDialog::accept);
}

void ExpiryWarningDialog::showEvent(QShowEvent *event)
{
    KitDialog::showEvent(event);
    // The size hint wraps the texts at a guessed width; at the width the dialog really has they
    // take fewer lines, and the height they no longer need would open gaps between the blocks.
    if (layout() && layout()->hasHeightForWidth())
        resize(width(), std::max(minimumHeight(), layout()->heightForWidth(width())));
}

// Rows keep their bullet: one entry in each list yields five texts, namely heading, row, note,
// heading, row.
QStringList ExpiryWarningDialog::bodyTexts() const
{
    QStringList texts;
    for (const QLabel *label : m_body)
        texts.append(label->text());
    return texts;
}

QCoro::Task<bool> ExpiryWarningDialog::ask(QWidget *parent, ExpiryWarning warning)
{
    QPointer<ExpiryWarningDialog> dialog = new ExpiryWarningDialog(std::move(warning), parent);
    // open() returns without waiting, and control does not reach the event loop before the await
    // below, so the closing signal cannot be missed.
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    // The window that owns the dialog may have destroyed it during the wait, hence the guarded
    // pointer. Deletion is deferred because this code may still be running inside the dialog's own
    // signal.
    if (dialog)
        dialog->deleteLater();
    co_return code == QDialog::Accepted;
}

QCoro::Task<bool> confirmNoExpiredItems(QWidget *screen, ProviderContainer &ref)
{
    QPointer<QWidget> view(screen);
    ExpiryGuardSteps steps;
    // Both steps hold a guarded pointer by value, so they can be called after the screen is
    // destroyed; a hidden screen also counts as unable to ask.
    steps.canAsk = [view] { return !view.isNull() && view->isVisible(); };
    steps.confirm = [view](ExpiryWarning warning) { return ExpiryWarningDialog::ask(view.data(), std::move(warning)); };
    // Two arguments of these types select the guard's overload, so this is not recursion.
    co_return co_await confirmNoExpiredItems(ref, std::move(steps));
}

} // namespace norvale
