/*
 * Runs an editable cell with a floating list under it for picking, clearing or creating a name.
 * Focus opens the list, typing refilters it, and keys or clicks choose a row; the choice passes
 * through report, which stores it and calls the owner, then the list closes and the focus moves
 * on. Leaving the field with changed text reports that text after a delay. Rows go by index: 0
 * clears, then come the filtered names, then the optional create row. Counting, drawing and
 * selecting must agree on that order.
 */
#include "features/products/presentation/widgets/smart_cell_selector.h"

#include "shared/theme/material_icons.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kHighlight(0xFFE3F2FDu);

QString tint(const QColor &c, double alpha)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

SmartCellSelector::SmartCellSelector(QString hint, QStringList options, std::optional<QString> value,
                                     OnChanged onChanged, int width, QColor accentColor, Clock *clock, QWidget *parent)
    : QWidget(parent), m_hint(std::move(hint)), m_options(std::move(options)), m_value(std::move(value)),
      m_onChanged(std::move(onChanged)), m_accent(accentColor), m_clock(clock ? clock : &Clock::system()),
      m_field(new QLineEdit(this))
{
    setObjectName(u"SmartCellSelector"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    setFixedWidth(width);
    m_field->setPlaceholderText(m_hint);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setText(m_value.value_or(QString()));
    m_field->addAction(MaterialIcons::icon(u"arrow_drop_down"_s, QColor(0xFF757575u), 18), QLineEdit::TrailingPosition);
    m_field->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText, so picks and setValue do not
    // refilter. Dropping the highlight makes Enter take the typed text rather than a row chosen
    // from the earlier list.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_highlight = -1;
        _updateFilter(text);
    });
}

SmartCellSelector::~SmartCellSelector()
{
    // Losing the focus while being destroyed schedules nothing.
    m_field->removeEventFilter(this);
    // The pending leave step would use this cell, and the list is a child of the window rather
    // than of the cell, so both have to be ended here.
    m_leave.cancel();
    _removeOverlay();
}

// Sets the value without reporting it. An equal value returns early, so an owner that repeats the
// current value does not wipe what is being typed.
void SmartCellSelector::setValue(const std::optional<QString> &value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_field->setText(value.value_or(QString()));
}

void SmartCellSelector::setOptions(QStringList options)
{
    m_options = std::move(options);
    if (m_overlay)
        _updateFilter(m_field->text());
}

void SmartCellSelector::setReadOnly(bool readOnly)
{
    m_field->setReadOnly(readOnly);
    if (readOnly)
        _removeOverlay();
}

bool SmartCellSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::FocusIn:
            _onFocusChange(true);
            break;
        case QEvent::FocusOut:
            _onFocusChange(false);
            break;
        case QEvent::KeyPress:
            if (_handleKeyEvent(static_cast<QKeyEvent *>(event)->key()))
                return true;
            break;
        default:
            break;
        }
        return false;
    }
    // An ancestor moved or its content scrolled: the list follows the cell.
    if (m_overlay && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeOverlay();
    return false;
}

void SmartCellSelector::_onFocusChange(bool hasFocus)
{
    if (hasFocus) {
        m_leave.cancel();
        if (!m_field->isReadOnly())
            _showOverlay();
        return;
    }
    m_leave.cancel();
    // A focus that returns within the delay cancels this step, and the focus is checked once more
    // when it runs.
    m_leave = m_clock->callAfter(kLeaveDelay, this, [this] {
        if (m_field->hasFocus())
            return;
        _removeOverlay();
        const QString typed = m_field->text().trimmed();
        // An emptied cell keeps the old name: "بدون" is the way to clear it.
        if (!typed.isEmpty() && typed != m_value.value_or(QString()))
            report(typed);
    });
}

void SmartCellSelector::_showOverlay()
{
    // Removing the earlier list first keeps it to one at a time. With m_overlay null,
    // _updateFilter only fills the filtered names; drawing waits until the new frame and its
    // layout exist.
    _removeOverlay();
    _updateFilter(m_field->text());
    QWidget *host = window();
    auto *frame = new QFrame(host);
    frame->setObjectName(u"SmartCellSelectorList"_s);
    frame->setStyleSheet(u"#SmartCellSelectorList{background:white;border:1px solid #E0E0E0;border-radius:6px;}"_s);
    auto *shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    frame->setGraphicsEffect(shadow);
    auto *outer = new QVBoxLayout(frame);
    outer->setContentsMargins(2, 2, 2, 2);
    auto *scroll = new QScrollArea(frame);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget(scroll);
    m_entries = new QVBoxLayout(inner);
    m_entries->setContentsMargins(0, 0, 0, 0);
    m_entries->setSpacing(0);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    // Set before watchAncestors, which makes the frame the context of its scroll bar connections
    // so that they end with it, and before redrawOverlay, which does nothing without it.
    m_overlay = frame;
    watchAncestors();
    redrawOverlay();
    frame->show();
    frame->raise();
}

void SmartCellSelector::watchAncestors()
{
    for (const QPointer<QObject> &o : std::as_const(m_watched))
        if (o)
            o->removeEventFilter(this);
    m_watched.clear();
    // Covers the cell and its ancestors below the window, since a move of one of them shifts the
    // cell within the window while the list, a child of the window, stays put.
    for (QWidget *w = this; w && !w->isWindow(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                connect(bar, &QScrollBar::valueChanged, m_overlay, [this] { placeOverlay(); });
        }
    }
}

void SmartCellSelector::_removeOverlay()
{
    for (const QPointer<QObject> &o : std::as_const(m_watched))
        if (o && o != m_field)
            o->removeEventFilter(this);
    m_watched.clear();
    if (m_overlay) {
        m_overlay->hide();
        // Deleted later, because this can run inside the clicked signal of a row that lies in the
        // frame. The layout behind m_entries goes with the frame, so that pointer is reset too.
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
    m_entries = nullptr;
}

void SmartCellSelector::_updateFilter(const QString &text)
{
    const QString q = text.toLower().trimmed();
    m_filtered.clear();
    if (q.isEmpty()) {
        m_filtered = m_options.mid(0, kMaxNames);
        m_showCreate = false;
    } else {
        bool exact = false;
        // The loop runs on after the list is full, since an exact match further down must still
        // suppress the create row. With "Red" and "Dark red", typing "re" shows both and the
        // create row, while " RED " shows both without it.
        for (const QString &name : std::as_const(m_options)) {
            const QString lower = name.toLower();
            if (lower == q)
                exact = true;
            if (m_filtered.size() < kMaxNames && lower.contains(q))
                m_filtered.append(name);
        }
        m_showCreate = !exact;
    }
    if (m_overlay)
        redrawOverlay();
}

// Three matches with a create row make 5, for rows 0 to 4. The clearing row keeps the count at 1
// or more, so the modulo in _handleKeyEvent never divides by zero.
int SmartCellSelector::entryCount() const
{
    return int(m_filtered.size()) + 1 + (m_showCreate ? 1 : 0);
}

bool SmartCellSelector::_handleKeyEvent(int key)
{
    if (m_field->isReadOnly())
        return false;
    const int total = entryCount();
    switch (key) {
    case Qt::Key_Down:
        m_highlight = (m_highlight + 1) % total;
        redrawOverlay();
        return true;
    case Qt::Key_Up:
        // Adding total before subtracting wraps the first row to the last: with 5 rows, (0 + 5 -
        // 1) % 5 is 4.
        m_highlight = (m_highlight + total - 1) % total;
        redrawOverlay();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_highlight < 0) {
            // The field's own submission: a typed name is taken as it stands.
            const QString typed = m_field->text().trimmed();
            // report stores the value before clearFocus starts the leave step, which then finds
            // the text unchanged.
            if (!typed.isEmpty() && typed != m_value.value_or(QString()))
                report(typed);
            _removeOverlay();
            m_field->clearFocus();
        } else {
            _selectHighlighted();
        }
        return true;
    case Qt::Key_Escape:
        _removeOverlay();
        m_field->clearFocus();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const QString typed = m_field->text().trimmed();
        if (!typed.isEmpty() && typed != m_value.value_or(QString()))
            report(typed);
        _removeOverlay();
        return false; // the focus moves on by the usual order
    }
    default:
        return false;
    }
}

void SmartCellSelector::_selectHighlighted()
{
    const int k = int(m_filtered.size());
    if (m_highlight == 0) {
        pickNone();
    } else if (m_highlight >= 1 && m_highlight <= k) {
        pickName(m_filtered[m_highlight - 1]);
    } else if (m_highlight == k + 1 && m_showCreate) {
        pickCreate();
    } else {
        // New options set while the list is open can leave the highlight past the last row; the
        // list then closes and the focus moves on without a report.
        _removeOverlay();
        moveOn();
    }
}

void SmartCellSelector::pickNone()
{
    m_field->clear();
    report(std::nullopt);
    _removeOverlay();
    moveOn();
}

void SmartCellSelector::pickName(const QString &name)
{
    m_field->setText(name);
    // name may refer to an element of m_filtered, which a refilter started from the owner's
    // callback clears. report takes its own copy, and name must not be read after it.
    report(name);
    _removeOverlay();
    moveOn();
}

void SmartCellSelector::pickCreate()
{
    report(m_field->text().trimmed());
    _removeOverlay();
    moveOn();
}

void SmartCellSelector::report(std::optional<QString> name)
{
    // The reported name is the cell's value from now on, so leaving the cell does not report it again.
    m_value = name;
    if (m_onChanged)
        m_onChanged(std::move(name));
}

// Walks the focus chain to the next enabled, visible widget that takes Tab, and drops the focus if
// it comes back round to the field. Callers remove the list first, because its scroll area accepts
// Tab focus and could otherwise be chosen.
void SmartCellSelector::moveOn()
{
    QWidget *next = m_field->nextInFocusChain();
    while (next && next != m_field) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(window()) && next->isEnabled()
           ) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
        next = next->nextInFocusChain();
    }
    m_field->clearFocus();
}

QStringList SmartCellSelector::entryTexts() const
{
    if (!m_overlay)
        return {};
    QStringList texts{kNone};
    texts.append(m_filtered);
    const QString typed = m_field->text().trimmed();
    if (m_showCreate && !typed.isEmpty())
        texts.append(kCreate + u"\""_s + typed + u"\""_s);
    return texts;
}

void SmartCellSelector::redrawOverlay()
{
    if (!m_overlay || !m_entries)
        return;
    // Rows are deleted later, because the owner's callback may call setOptions and so redraw while
    // a row's click is still running; that row's lambda holds the name being picked.
    while (QLayoutItem *item = m_entries->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QStringList texts = entryTexts();
    const QString current = m_value.value_or(QString());
    for (int i = 0; i < texts.size(); ++i) {
        auto *entry = new QPushButton(texts[i], m_entries->parentWidget());
        entry->setFocusPolicy(Qt::NoFocus);
        entry->setFlat(true);
        entry->setCursor(Qt::PointingHandCursor);
        const bool highlighted = i == m_highlight;
        const bool isName = i >= 1 && i <= m_filtered.size();
        const bool isCreate = i == m_filtered.size() + 1;
        const bool isCurrent = isName && texts[i] == current;
        QString ground = u"transparent"_s;
        QString color = u"#212121"_s;
        // The highlight takes the background over the accent tint, but a highlighted current name
        // keeps its accent text colour.
        if (highlighted)
            ground = kHighlight.name();
        else if (isCurrent || isCreate)
            ground = tint(m_accent, 0.10);
        if (isCurrent || isCreate)
            color = m_accent.darker(130).name();
        const bool bold = highlighted || isCurrent || isCreate;
        entry->setStyleSheet(u"QPushButton{text-align:right;padding:6px 10px;border:none;background:%1;color:%2;%3}"_s
                                 .arg(ground, color, bold ? u"font-weight:bold;"_s : QString()));
        if (i == 0)
            entry->setIcon(QIcon());
        connect(entry, &QPushButton::clicked, this, [this, i, isName, isCreate, name = texts[i]] {
            if (i == 0)
                pickNone();
            else if (isName)
                pickName(name);
            else if (isCreate)
                pickCreate();
        });
        m_entries->addWidget(entry);
    }
    m_entries->addStretch();
    placeOverlay();
}

void SmartCellSelector::placeOverlay()
{
    if (!m_overlay)
        return;
    QWidget *host = m_overlay->parentWidget();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // mapTo needs host to be an ancestor of the cell; it is the window the list was opened in. The
    // list starts 4 px below the cell and lines up with its right edge in right-to-left layouts.
    const QPoint anchor = mapTo(host, rtl ? QPoint(width(), height() + 4) : QPoint(0, height() + 4));
    const int rows = int(entryTexts().size());
    // Each row counts 32 px, plus 8 for the whole list: 5 rows ask for 168. Past kListMaxHeight
    // the rows scroll.
    const int height = std::min(kListMaxHeight, rows * 32 + 8);
    int x = rtl ? anchor.x() - kListWidth : anchor.x();
    // The inner max keeps the upper bound from dropping below 0 in a window narrower than the
    // list, where std::clamp would be undefined; x is then 0.
    x = std::clamp(x, 0, std::max(0, host->width() - kListWidth));
    m_overlay->setGeometry(x, anchor.y(), kListWidth, height);
}

} // namespace norvale
