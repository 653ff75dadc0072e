/*
 * Draws a frameless card window, gives it an optional title row and keeps it placed over its host
 * window. The title row is not part of any layout: its height is reserved as the dialog's top
 * contents margin and its geometry is set by hand. Showing the dialog settles the title row first,
 * then the size, then the position. After that an event filter on the host and the dialog's own
 * resize event lead back to place().
 */
#include "shared/widgets/kit_dialog.h"

#include "shared/theme/material_icons.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

constexpr int kSheetMaxWidth = 720;
const QString kClose = u"إغلاق"_s;

} // namespace

KitDialog::KitDialog(QWidget *parent, Placement placement)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_placement(placement),
      m_titleBar(new QWidget(this)),
      m_title(new QLabel(m_titleBar)),
      m_close(new QToolButton(m_titleBar))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    m_titleBar->setObjectName(u"kitDialogTitleBar"_s);
    auto *row = new QHBoxLayout(m_titleBar);
    row->setContentsMargins(22, 14, 14, 2);
    row->setSpacing(8);
    m_title->setObjectName(u"kitDialogTitle"_s);
    m_title->setProperty("kitRole", u"dialogTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title, 1);
    m_close->setObjectName(u"kitDialogClose"_s);
    m_close->setIcon(MaterialIcons::icon(u"close"_s, QColor(0xFF616161u), 20));
    m_close->setIconSize(QSize(20, 20));
    m_close->setAutoRaise(true);
    m_close->setToolTip(kClose);
    m_close->setAccessibleName(kClose);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    // Hidden until updateTitleRow() finds a title that the content does not already show.
    m_titleBar->hide();
}

KitDialog::KitDialog(const QString &title, QWidget *parent, Placement placement) : KitDialog(parent, placement)
{
    // The title change event reaches event() at once and runs updateTitleRow(), which is fine here
    // because the delegated constructor has already created the title widgets.
    setWindowTitle(title);
}

void KitDialog::setCornerRadius(int radius)
{
    m_radius = std::max(0, radius);
    update();
}

void KitDialog::setClosable(bool closable)
{
    // The flag is kept because updateTitleRow() sets the button's visibility again from it. This
    // affects the button alone: Escape still rejects unless a subclass overrides reject().
    m_closable = closable;
    m_close->setVisible(closable);
}

QWidget *KitDialog::hostWindow() const
{
    QWidget *parent = parentWidget();
    return parent ? parent->window() : nullptr;
}

QLabel *KitDialog::contentHeading() const
{
    const QString title = windowTitle().trimmed();
    QLabel *repeating = nullptr;
    for (QLabel *label : findChildren<QLabel *>()) {
        // Skips the frame's own title, labels in child windows and labels hidden inside the
        // dialog. isVisibleTo() also gives the right answer before the dialog itself is shown,
        // when isVisible() would be false for each label.
        if (label == m_title || label->window() != this || !label->isVisibleTo(this))
            continue;
        // A label with the title role wins at once, wherever it comes in the search; a label that
        // merely ends with the title is kept as the fallback, and the first such label counts.
        if (label->property("kitRole").toString() == u"dialogTitle"_s)
            return label;
        // A heading that already says the title (often after its own icon).
        if (!repeating && !title.isEmpty() && label->text().trimmed().endsWith(title))
            repeating = label;
    }
    return repeating;
}

QLabel *KitDialog::visibleTitle() const
{
    if (QLabel *own = contentHeading())
        return own;
    // isHidden() tells whether the row was explicitly hidden, so this also works while the dialog
    // is not on screen.
    return m_titleBar->isHidden() ? nullptr : m_title;
}

void KitDialog::updateTitleRow()
{
    const bool shown = !windowTitle().isEmpty() && !contentHeading();
    // Text and close button are updated before the size hint is read, since both affect the height
    // reserved below.
    m_title->setText(windowTitle());
    m_close->setVisible(m_closable);
    m_titleBar->setVisible(shown);
    const int top = shown ? m_titleBar->sizeHint().height() : 0;
    const QMargins margins(0, top, 0, 0);
    if (contentsMargins() != margins)
        setContentsMargins(margins);
    m_titleBar->setGeometry(0, 0, width(), top);
    // Content widgets created later would otherwise be stacked above the row.
    m_titleBar->raise();
}

bool KitDialog::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::WindowTitleChange:
        updateTitleRow();
        break;
    case QEvent::ParentChange:
        watchHost();
        break;
    default:
        break;
    }
    return QDialog::event(event);
}

void KitDialog::watchHost()
{
    QWidget *host = hostWindow();
    // Nothing to do for the same host. On a change the filter leaves the old window first, so that
    // its moves no longer shift this dialog.
    if (host == m_host)
        return;
    if (m_host)
        m_host->removeEventFilter(this);
    m_host = host;
    if (m_host)
        m_host->installEventFilter(this);
}

bool KitDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only reacts to the event and passes it on, so the host still handles its own moves and
    // resizes.
    if (watched == m_host && isVisible() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QDialog::eventFilter(watched, event);
}

void KitDialog::showEvent(QShowEvent *event)
{
    // The order matters: the title row changes the top margin, the margin changes the height the
    // content needs, and the placement needs the final size.
    updateTitleRow();
    watchHost();
    QDialog::showEvent(event);
    fitWrappedContent();
    place();
}

void KitDialog::fitWrappedContent()
{
    // The dialog took its height for its preferred width; held narrower by its maximum width,
    // wrapped lines need more height, which would otherwise be taken from the rows under them.
    if (isFullScreen() || isMaximized())
        return;
    // Wide enough for the title row. (Not through a minimum width: a window given one of its own
    // no longer takes its layout's minimum, and its content could be cut.)
    if (!m_titleBar->isHidden()) {
        // The maximum width wins: a title row that wants 560 in a dialog limited to 520 gives 520.
        const int titleWidth = std::min(maximumWidth(), m_titleBar->sizeHint().width());
        if (width() < titleWidth)
            resize(titleWidth, height());
    }
    QLayout *content = layout();
    if (!content)
        return;
    if (!content->hasHeightForWidth())
        return;
    // The total includes the dialog's contents margins, and with them the title row. The dialog
    // only grows here: at a height of 200 a need of 240 resizes it, while a need of 180 leaves it
    // alone.
    const int needed = std::min(content->totalHeightForWidth(width()), maximumHeight());
    if (needed > height())
        resize(width(), needed);
}

void KitDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_titleBar->setGeometry(0, 0, width(), m_titleBar->isHidden() ? 0 : contentsMargins().top());
    // A sheet's placement sets its size itself; only a centred dialog follows its own size.
    if (isVisible() && m_placement == Placement::centred)
        place();
}

void KitDialog::place()
{
    // A dialog shown full screen or maximised fills its screen: there is nothing to place.
    if (m_placing || isFullScreen() || isMaximized())
        return;
    // Moving or resizing below can raise events that call place() again; the flag makes such a
    // nested call return at once.
    m_placing = true;
    const QWidget *host = hostWindow();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = host ? host->geometry() : (screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
    if (m_placement == Placement::centred) {
        // A 400 by 300 dialog over a 1000 by 700 host at (100, 50) goes to (400, 250).
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    } else {
        const int w = std::min(area.width(), kSheetMaxWidth);
        // The sheet takes the height its content asks for, but no more than the host has. Over a
        // 1000 by 700 host at (100, 50), a sheet 300 high becomes 720 wide and sits at (240, 450).
        const int h = std::min(area.height(), std::max(sizeHint().height(), minimumSizeHint().height()));
        setGeometry(area.x() + (area.width() - w) / 2, area.y() + area.height() - h, w, h);
    }
    m_placing = false;
}

void KitDialog::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius =
        isFullScreen() || isMaximized() ? 0.0 : std::min<double>(m_radius, std::min(r.width(), r.height()) / 2);
    QPainterPath card;
    if (m_placement == Placement::centred) {
        card.addRoundedRect(r, radius, radius);
    } else {
        // Only the top corners are rounded: the sheet's bottom edge lies on the window's.
        card.moveTo(r.left(), r.bottom());
        card.lineTo(r.left(), r.top() + radius);
        // Positive angles run counter-clockwise in Qt, so -90 turns clockwise, from the left edge
        // up to the top edge.
        card.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
        card.lineTo(r.right() - radius, r.top());
        card.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
        card.lineTo(r.right(), r.bottom());
        card.closeSubpath();
    }
    p.fillPath(card, palette().color(QPalette::Base));
    QColor outline = palette().color(QPalette::Mid);
    outline.setAlphaF(0.6);
    p.setPen(QPen(outline, 1));
    p.drawPath(card);
}

} // namespace norvale
