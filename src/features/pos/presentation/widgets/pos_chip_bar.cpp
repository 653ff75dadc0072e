/*
 * Draws a sideways-scrolling row of filter chips and tells a tap from a drag. A subclass passes
 * looks and taps to showChips, which updates the chips in place when their texts are unchanged and
 * rebuilds them otherwise. Each chip fades between its idle and selected colours on a ticker. The
 * bar filters the events of the chips and the viewport, so a press that moves far enough scrolls
 * the row instead of clicking.
 */
#include "features/pos/presentation/widgets/pos_chip_bar.h"

#include "features/pos/presentation/widgets/pos_palette.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/frame_ticker.h"

#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTouchEvent>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Blends each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b, and
// alphas of 0.2 and 1.0 at t = 0.5 give 0.6.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}


// A glyph drawn once per name, colour and size: a bar repaints all its chips on every change of
// the search, and drawing the icon font each time would cost more than the rest of the chip.
QPixmap iconPixmap(const QString &name, const QColor &colour, int size)
{
    // Shared by all chips for the life of the program. Pixmaps and this unlocked table belong to
    // the GUI thread.
    static QHash<QString, QPixmap> drawn;
    const QString key = name + u'|' + QString::number(colour.rgba(), 16) + u'|' + QString::number(size);
    auto it = drawn.constFind(key);
    if (it != drawn.cend())
        return *it;
    // Colours in between only show while a chip changes: those are not kept.
    const QPixmap pixmap = MaterialIcons::icon(name, colour, size).pixmap(size, size);
    // Bounds the memory: once 512 glyphs are held, further ones are drawn for the caller without
    // being stored.
    if (drawn.size() < 512)
        drawn.insert(key, pixmap);
    return pixmap;
}

} // namespace

// The share starts at its end value, so a chip created as selected appears in full colour without
// fading in.
PosFilterChip::PosFilterChip(Look look, QColor from, QColor to, Clock *clock, QWidget *parent)
    : QAbstractButton(parent), m_look(std::move(look)), m_from(from), m_to(to),
      m_share(m_look.selected ? 1.0 : 0.0), m_ticker(new FrameTicker([this] { step(); }, this))
{
    if (clock)
        m_ticker->setClock(clock);
    setCursor(Qt::PointingHandCursor);
    // As wide as its text asks (within the bar's bounds): the row scrolls instead of squeezing.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(m_look.text);
    setToolTip(m_look.text);
}

void PosFilterChip::setLook(const Look &look)
{
    if (look == m_look)
        return;
    // Compared before m_look is overwritten, as the old selection is lost after that.
    const bool selectionChanged = look.selected != m_look.selected;
    m_look = look;
    setText(look.text);
    if (selectionChanged) {
        // The fade starts from the share now on screen, so a chip toggled back halfway through
        // does not jump.
        m_shareFrom = m_share;
        m_ticker->start();
    }
    // A new text or badge changes the width that sizeHint asks for.
    updateGeometry();
    update();
}

// Moves the share from where the fade began towards its target. A chip being selected from a share
// of 0.25 stands at 0.25 + 0.75 * 0.5 = 0.625 halfway through. The cap at 1.0 makes a late frame
// land exactly on the target.
void PosFilterChip::step()
{
    const double t = std::min(1.0, double(m_ticker->elapsedMs()) / double(kAnimation.count()));
    const double target = m_look.selected ? 1.0 : 0.0;
    m_share = m_shareFrom + (target - m_shareFrom) * t;
    if (t >= 1.0)
        m_ticker->stop();
    update();
}

void PosFilterChip::setDark(bool dark)
{
    m_dark = dark;
    update();
}

void PosFilterChip::setWidthRange(int minimum, int maximum, int height)
{
    m_minimum = minimum;
    m_maximum = maximum;
    m_height = height;
    setFixedHeight(height);
    updateGeometry();
}

QSize PosFilterChip::sizeHint() const
{
    // Measured in bold even when idle, because a selected chip draws its text bold and would
    // otherwise change width with each tap.
    QFont bold = font();
    bold.setBold(true);
    // Whole-number division: a height of 52 gives 17, while 40 gives 13 and is raised to 14.
    // paintEvent uses the same formula, and the two have to agree for the text to fit.
    const int iconSize = std::max(14, m_height / 3);
    // The 34 covers what paintEvent takes around the text: 4 for the box inset, 20 for the inner
    // margins and 6 after the icon, with 4 to spare. A text 60 wide at height 52 asks for 60 + 17
    // + 34 = 111, or 135 with a badge.
    int width = QFontMetrics(bold).horizontalAdvance(m_look.text) + iconSize + 34;
    if (m_look.badge > 0)
        width += 24;
    return {std::clamp(width, m_minimum, m_maximum), m_height};
}

void PosFilterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The deeper inset at the bottom leaves room for the shadow, which is drawn 3 pixels lower
    // than the box.
    const QRectF box = QRectF(rect()).adjusted(2, 4, -2, -6);
    const PosPalette palette{m_dark};
    const QColor idle = palette.well();
    const QColor idleText = palette.text();
    const QColor orange = PosPalette::orange();
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    if (m_share > 0) {
        // The selected chip's shadow, fading in with it.
        QColor shadow = m_to;
        shadow.setAlphaF(float(0.35 * m_share));
        QPainterPath under;
        under.addRoundedRect(box.translated(0, 3), 12, 12);
        painter.fillPath(under, shadow);
    }
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, mix(idle, m_from, m_share));
    fill.setColorAt(1, mix(idle, m_to, m_share));
    painter.fillPath(shape, fill);
    if (isDown())
        painter.fillPath(shape, QColor(255, 255, 255, 40));

    const QColor ink = mix(idleText, Qt::white, m_share);
    const int iconSize = std::max(14, m_height / 3);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The space still free for text. The icon takes its part from the leading side and the badge
    // from the trailing side, mirrored when the layout runs right to left.
    QRectF content = box.adjusted(10, 0, -10, 0);
    const QRectF iconBox(rtl ? content.right() - iconSize : content.left(), box.center().y() - iconSize / 2.0,
                         iconSize, iconSize);
    painter.drawPixmap(iconBox.toRect(), iconPixmap(m_look.icon, ink, iconSize));
    if (m_look.dot) {
        const QPointF corner(rtl ? iconBox.left() : iconBox.right(), iconBox.top());
        painter.setPen(Qt::NoPen);
        painter.setBrush(orange);
        painter.drawEllipse(corner, 4, 4);
    }
    if (rtl)
        content.setRight(iconBox.left() - 6);
    else
        content.setLeft(iconBox.right() + 6);
    if (m_look.badge > 0) {
        const QRectF badge(rtl ? content.left() : content.right() - 20, box.center().y() - 10, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(orange);
        painter.drawRoundedRect(badge, 10, 10);
        painter.setPen(Qt::white);
        QFont small = font();
        // A font sized in pixels reports a point size of -1, so the floor also keeps the value
        // valid.
        small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
        small.setBold(true);
        painter.setFont(small);
        painter.drawText(badge, Qt::AlignCenter, QString::number(m_look.badge));
        if (rtl)
            content.setLeft(badge.right() + 4);
        else
            content.setRight(badge.left() - 4);
    }
    QFont text = font();
    text.setBold(m_look.selected);
    painter.setFont(text);
    painter.setPen(ink);
    // Shortens the text when the chip's maximum width cut off what sizeHint asked for.
    const QString shown = QFontMetrics(text).elidedText(m_look.text, Qt::ElideRight, int(content.width()));
    painter.drawText(content, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
}

PosChipBar::PosChipBar(Sizes sizes, QColor from, QColor to, bool embedded, Clock *clock, QWidget *parent)
    : QWidget(parent), m_sizes(sizes), m_from(from), m_to(to), m_embedded(embedded), m_clock(clock),
      m_scroll(new QScrollArea(this)), m_row(new QWidget(m_scroll)), m_rowLayout(new QHBoxLayout(m_row))
{
    setLayoutDirection(Qt::RightToLeft);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background:transparent; }"_s);
    m_rowLayout->setContentsMargins(8, 0, 8, 0);
    m_rowLayout->setSpacing(6);
    // This stretch stays last and takes up the spare width, which keeps a short row packed at its
    // leading edge.
    m_rowLayout->addStretch(1);
    m_scroll->setWidget(m_row);
    // Lets a drag begin on the space beside the chips as well as on a chip.
    m_scroll->viewport()->installEventFilter(this);
    outer->addWidget(m_scroll);
    applySizes();
}

int PosChipBar::barHeight() const
{
    return m_screenWidth < kNarrowWidth ? m_sizes.narrowHeight : m_sizes.wideHeight;
}

void PosChipBar::setScreenWidth(int width)
{
    m_screenWidth = width;
    applySizes();
}

void PosChipBar::setDark(bool dark)
{
    m_dark = dark;
    for (PosFilterChip *chip : m_chips)
        chip->setDark(dark);
    update();
}

void PosChipBar::applySizes()
{
    const bool narrow = m_screenWidth < kNarrowWidth;
    setFixedHeight(barHeight());
    for (PosFilterChip *chip : m_chips)
        chip->setWidthRange(narrow ? m_sizes.narrowMinimum : m_sizes.wideMinimum,
                            narrow ? m_sizes.narrowMaximum : m_sizes.wideMaximum, barHeight());
}

// Works on its own copy, so the caller's list is untouched. A new name goes to the end, and
// removal drops every occurrence.
QStringList PosChipBar::toggled(QStringList chosen, const QString &name)
{
    if (chosen.contains(name))
        chosen.removeAll(name);
    else
        chosen.append(name);
    return chosen;
}

PosFilterChip *PosChipBar::chip(const QString &text) const
{
    for (PosFilterChip *chip : m_chips) {
        if (chip->look().text == text)
            return chip;
    }
    return nullptr;
}

void PosChipBar::showChips(const QList<PosFilterChip::Look> &looks, const QList<std::function<void()>> &taps)
{
    // Replaced even when the chips are kept: their click handlers look the tap up by index, so
    // they pick up the new callbacks without being reconnected.
    m_taps = taps;
    bool same = looks.size() == m_chips.size();
    for (qsizetype i = 0; same && i < looks.size(); ++i)
        same = m_chips[i]->look().text == looks[i].text;
    // The same texts in the same order keep the widgets, which lets setLook fade the selection and
    // leaves a running press and the scroll position alone.
    if (same) {
        for (qsizetype i = 0; i < looks.size(); ++i)
            m_chips[i]->setLook(looks[i]);
        return;
    }
    // Deleting a widget also takes it out of the layout. Only the stretch remains, and inserting
    // at index i puts each new chip ahead of it.
    qDeleteAll(m_chips);
    m_chips.clear();
    for (qsizetype i = 0; i < looks.size(); ++i) {
        auto *chip = new PosFilterChip(looks[i], m_from, m_to, m_clock, m_row);
        chip->setDark(m_dark);
        chip->setAttribute(Qt::WA_AcceptTouchEvents);
        chip->installEventFilter(this);
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            // A copy: the tap changes the selection, which replaces the list of taps under it.
            const std::function<void()> tap = i < m_taps.size() ? m_taps[i] : nullptr;
            if (tap)
                tap();
        });
        m_rowLayout->insertWidget(int(i), chip);
        m_chips.append(chip);
    }
    // New chips have no width range or height from the bar until this call.
    applySizes();
}

bool PosChipBar::followPress(QPoint at)
{
    m_pressed = true;
    m_dragging = false;
    m_pressAt = at;
    // Moves are measured from this value and the press point, not from the previous move, so
    // rounding does not add up.
    m_scrollAtPress = m_scroll->horizontalScrollBar()->value();
    return true;
}

bool PosChipBar::followMove(QObject *watched, QPoint at)
{
    // Leaves alone moves without a recorded press, such as hovering or dragging with another
    // button.
    if (!m_pressed)
        return false;
    const int dx = at.x() - m_pressAt.x();
    if (!m_dragging && std::abs(dx) > kDragThreshold) {
        m_dragging = true;
        // The chip got the press before it was known to be a drag, so its pressed look is taken
        // back.
        if (auto *button = qobject_cast<QAbstractButton *>(watched))
            button->setDown(false);
    }
    if (!m_dragging)
        return false;
    // Right to left, the row goes on to the left: moving the finger right shows more.
    const int along = isRightToLeft() ? dx : -dx;
    // A row at 100 when pressed goes to 130 after 30 pixels to the right in a right-to-left
    // layout. The scroll bar keeps the value within its range.
    m_scroll->horizontalScrollBar()->setValue(m_scrollAtPress + along);
    return true;
}

bool PosChipBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->points().isEmpty())
            break;
        followPress(touch->points().first().globalPosition().toPoint());
        // Accepting the first touch brings the updates and the end of the same touch here, and
        // keeps Qt from turning it into mouse events.
        event->accept();
        return true;
    }
    case QEvent::TouchUpdate: {
        auto *touch = static_cast<QTouchEvent *>(event);
        if (!touch->points().isEmpty())
            followMove(watched, touch->points().first().globalPosition().toPoint());
        event->accept();
        return true;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        // A finger lifted where it landed is a tap.
        const bool tap = m_pressed && !m_dragging && event->type() == QEvent::TouchEnd;
        // Cleared before the click, since the tap it runs may change the chips and should find no
        // press in progress.
        m_pressed = false;
        m_dragging = false;
        if (tap) {
            if (auto *button = qobject_cast<QAbstractButton *>(watched))
                button->click();
        }
        event->accept();
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            followPress(mouse->globalPosition().toPoint());
        // The press is noted but passed on, so the chip still shows itself pressed and can click
        // by itself.
        break;
    }
    case QEvent::MouseMove:
        // A move that scrolls is held back from the chip, which would otherwise press itself again
        // while the pointer is over it.
        if (followMove(watched, static_cast<QMouseEvent *>(event)->globalPosition().toPoint()))
            return true;
        break;
    case QEvent::MouseButtonRelease: {
        // Remembered before the flags are reset. The release that ends a drag is swallowed below,
        // so the chip under the pointer does not click.
        const bool wasDrag = m_dragging;
        m_pressed = false;
        m_dragging = false;
        if (wasDrag) {
            if (auto *button = qobject_cast<QAbstractButton *>(watched))
                button->setDown(false);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PosChipBar::paintEvent(QPaintEvent *)
{
    // An embedded bar leaves its background and bottom line to the surface it sits on.
    if (m_embedded)
        return;
    QPainter painter(this);
    const PosPalette palette{m_dark};
    painter.fillRect(rect(), palette.card());
    painter.setPen(palette.outline());
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

} // namespace norvale
