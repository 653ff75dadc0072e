/*
 * Lays a notice over another widget as a plain child widget, not a window of its own. The
 * constructor builds the barrier and the card, fitTo() sizes both to the widget underneath, and an
 * event filter on that widget repeats the fit when it is resized. The button, a press beside the
 * card and Escape all go through close(), which makes closeEvent() the single place that emits
 * closed(). The dialog deletes itself once closed, so a caller that keeps its pointer must drop it
 * at that signal.
 */
#include "core/auth_gate/broadcast_notice_dialog.h"

#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"

#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
const QString kSlate = u"#1E293B"_s;       // the card
const QString kMutedSlate = u"#CBD5E1"_s;  // the text
} // namespace

BroadcastNoticeDialog::BroadcastNoticeDialog(const BroadcastNotice &notice, QWidget *over)
    : QWidget(over), m_notice(notice)
{
    setObjectName(u"broadcastNotice"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    // A QWidget subclass doesn't paint its style sheet background without this attribute, and the
    // barrier would stay invisible.
    setAttribute(Qt::WA_StyledBackground);
    setLayoutDirection(Qt::RightToLeft);
    setFocusPolicy(Qt::StrongFocus);
    // The dimmed barrier over the screen: the notice is answered before the screen is used again.
    setStyleSheet(u"#broadcastNotice { background: rgba(0,0,0,120); }"_s);
    // name() gives #RRGGBB without the alpha, the form put into the button's style sheet below.
    const QString accent = QColor::fromRgba(notice.accent).name();

    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    m_card = new QWidget(this);
    m_card->setObjectName(u"broadcastCard"_s);
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(u"#broadcastCard { background:%1; border-radius:16px; }"_s.arg(kSlate));
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *icon = new QLabel(m_card);
    const QString megaphone = MaterialIcons::isKnown(u"campaign"_s) ? u"campaign"_s : u"notifications"_s;
    icon->setPixmap(MaterialIcons::icon(megaphone, QColor::fromRgba(notice.accent), 26).pixmap(26, 26));
    titleRow->addWidget(icon);
    m_title = new ElidedLabel(notice.title, m_card);
    m_title->setObjectName(u"broadcastTitle"_s);
    m_title->setStyleSheet(u"color:white; font-weight:bold; font-size:17px;"_s);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);

    m_body = new QLabel(notice.body, m_card);
    m_body->setObjectName(u"broadcastBody"_s);
    m_body->setWordWrap(true);
    m_body->setStyleSheet(u"color:%1; font-size:14px;"_s.arg(kMutedSlate));
    // A hidden label takes no room in the column, and this explicit hiding is what hasBodyArea()
    // reads back.
    m_body->setVisible(!notice.body.isEmpty());
    column->addWidget(m_body);

    m_ok = new QPushButton(kOkText, m_card);
    m_ok->setObjectName(u"broadcastOk"_s);
    m_ok->setCursor(Qt::PointingHandCursor);
    m_ok->setStyleSheet(u"QPushButton { color:%1; background:transparent; border:none; font-weight:bold; "
                        "font-size:15px; padding:6px 14px; }"_s.arg(accent));
    connect(m_ok, &QPushButton::clicked, this, &QWidget::close);
    column->addWidget(m_ok, 0, Qt::AlignTrailing);

    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch();

    if (over) {
        // The overlay is in no layout of the widget below, so it has to watch that widget's
        // resizes itself.
        over->installEventFilter(this);
        fitTo(over->rect());
    } else {
        // Without a widget below, 440 + 48 gives the card its full width in fitTo().
        fitTo(QRect(0, 0, kCardWidth + 48, 0));
    }
}

// The card keeps 24 pixels free on either side within its limits: an area 400 wide gives a card of
// 352, one 1000 wide gives 440.
void BroadcastNoticeDialog::fitTo(const QRect &area)
{
    // A fixed width lets the wrapped text take the height it needs.
    const int width = std::clamp(area.width() - 48, kMinCardWidth, kCardWidth);
    m_card->setFixedWidth(width);
    QLayout *column = m_card->layout();
    // The height is asked for after the width is set, because text wrapped at 352 pixels can need
    // more lines than at 440.
    m_card->setFixedHeight(column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->sizeHint().height());
    setGeometry(area);
}

BroadcastNoticeDialog *BroadcastNoticeDialog::showOver(QWidget *context, const QVariantMap &data)
{
    if (!context)
        return nullptr;
    auto *dialog = new BroadcastNoticeDialog(BroadcastNotice::fromBroadcast(data), context);
    dialog->show();
    dialog->raise();
    // Key presses go to the widget with the focus, so Escape reaches keyPressEvent() only after
    // this.
    dialog->setFocus();
    return dialog;
}

QString BroadcastNoticeDialog::shownTitle() const
{
    return m_title->text();
}

bool BroadcastNoticeDialog::hasBodyArea() const
{
    // isHidden() tells of explicit hiding alone, so the answer is right even before the dialog is
    // shown; isVisible() would be false until then.
    return !m_body->isHidden();
}

bool BroadcastNoticeDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitTo(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void BroadcastNoticeDialog::mousePressEvent(QMouseEvent *event)
{
    // A click on the barrier beside the card closes the notice, as tapping outside a dialog does.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        event->accept();
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void BroadcastNoticeDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BroadcastNoticeDialog::closeEvent(QCloseEvent *event)
{
    // Emitted before the deferred deletion, so a slot can still read the notice and the card.
    Q_EMIT closed();
    QWidget::closeEvent(event);
}

} // namespace norvale
