/*
 * Builds a labelled text field with a panel of chips under it, from which one value is picked,
 * cleared or newly created. Typing updates the query and opens the panel; a rebuild filters the
 * items by that query and lays out fresh chips, a create row or a hint line. Chips and the create
 * row both end in _selectItem, which closes the panel, fills the field, empties the query and
 * calls the owner. A pick does not move the selected mark: after construction only
 * setSelectedValue does.
 */
#include "features/products/presentation/widgets/smart_category_selector.h"

#include "features/products/presentation/widgets/product_form_card.h"
#include "shared/theme/material_icons.h"
#include "shared/theme/unified_responsive.h"
#include "shared/widgets/chip_flow_layout.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

QuickChip::QuickChip(const QString &label, const QString &icon, bool selected, int height, int fontSize,
                     const QColor &accent, std::function<void()> onTap, QWidget *parent)
    : QPushButton(parent), m_label(label), m_selected(selected), m_height(height)
{
    setText(selected ? label + u" ✓"_s : label);
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty())
        setIcon(MaterialIcons::icon(icon, selected ? QColor(Qt::white) : QColor(0x61, 0x61, 0x61), fontSize + 2));
    // A radius of half the height rounds the ends fully: a 40 px chip gets 20 px corners. The look
    // is fixed here, so a change of selection needs a new chip, which rebuildPanel makes.
    setStyleSheet(selected ? u"QPushButton { background:%1; border:2px solid %1; border-radius:%2px; color:white;"
                             " font-weight:bold; font-size:%3px; padding:0 14px; }"_s.arg(cssColor(accent))
                                 .arg(height / 2)
                                 .arg(fontSize)
                           : u"QPushButton { background:white; border:1px solid #E0E0E0; border-radius:%1px;"
                             " color:#424242; font-size:%2px; padding:0 14px; }"_s.arg(height / 2)
                                 .arg(fontSize));
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

QSize QuickChip::sizeHint() const
{
    QSize size = QPushButton::sizeHint();
    size.setHeight(m_height);
    return size;
}

SmartCategorySelector::SmartCategorySelector(const QString &label, const QString &hint, const QString &icon,
                                             QStringList items, std::optional<QString> selected,
                                             std::function<void(std::optional<QString>)> onSelected,
                                             const QColor &accent, QWidget *parent)
    : QWidget(parent), m_items(std::move(items)), m_selected(std::move(selected)),
      m_onSelected(std::move(onSelected)), m_accent(accent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = new QLabel(label, this);
    title->setStyleSheet(u"color:#424242; font-size:13px;"_s);
    column->addWidget(title);

    auto *box = new QFrame(this);
    box->setObjectName(u"selectorBox"_s);
    box->setStyleSheet(u"QFrame#selectorBox { background:white; border:1px solid #BDBDBD; border-radius:8px; }"_s);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 4, 2);
    row->setSpacing(4);
    row->addWidget(MaterialIcons::label(icon, accent, 20, box));
    m_field = new QLineEdit(box);
    m_field->setFrame(false);
    m_field->setStyleSheet(u"background:transparent; border:none; font-size:14px; padding:6px 0;"_s);
    m_field->setPlaceholderText(hint);
    m_field->setAccessibleName(label);
    // The field starts from the owner's choice once; afterwards only typing and choosing change it.
    if (m_selected && !m_selected->isEmpty())
        m_field->setText(*m_selected);
    row->addWidget(m_field, 1);
    m_clear = new QToolButton(box);
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(u"مسح"_s);
    m_clear->setIcon(MaterialIcons::icon(u"clear"_s, QColor(0x75, 0x75, 0x75), 18));
    row->addWidget(m_clear);
    m_toggle = new QToolButton(box);
    m_toggle->setAutoRaise(true);
    // The field's own buttons leave the focus where it is, as the field's decorations.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_toggle->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_toggle);
    column->addWidget(box);

    m_panel = new QFrame(this);
    m_panel->setObjectName(u"selectorPanel"_s);
    m_panel->setStyleSheet(u"QFrame#selectorPanel { background:#FAFAFA; border:1px solid #E0E0E0; border-radius:8px; }"_s);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(8, 8, 8, 8);
    m_panelLayout->setSpacing(8);
    m_fade = new QGraphicsOpacityEffect(m_panel);
    m_fade->setOpacity(0);
    m_panel->setGraphicsEffect(m_fade);
    m_fadeAnimation = new QPropertyAnimation(m_fade, "opacity", this);
    m_fadeAnimation->setDuration(kFadeMs);
    // A fade-in ends in finished too, so the panel is hidden only if it is closed by then. Hiding
    // it any earlier would cut off the fade-out.
    connect(m_fadeAnimation, &QPropertyAnimation::finished, this, [this] {
        if (!m_open)
            m_panel->hide();
    });
    m_panel->hide();
    column->addWidget(m_panel);

    m_field->installEventFilter(this);
    // Connected after the initial text is set, so a preselected value neither becomes a query nor
    // opens the panel. An open panel is rebuilt here because setOpen returns at once when nothing
    // changes; a closed one is rebuilt inside setOpen.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        refreshButtons();
        if (m_settingText)
            return;
        m_query = text;
        if (m_open)
            rebuildPanel();
        setOpen(true);
    });
    // The query is emptied by hand, because setFieldText keeps the textChanged handler from
    // touching it. The panel stays open or closed as it was.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        setFieldText(QString());
        m_query.clear();
        rebuildPanel();
        if (m_onSelected)
            m_onSelected(std::nullopt);
    });
    connect(m_toggle, &QToolButton::clicked, this, [this] { setOpen(!m_open); });
    refreshButtons();
    rebuildPanel();
}

QString SmartCategorySelector::noResultsText()
{
    return u"ما في نتائج — اكتب لإنشاء فئة"_s;
}

QString SmartCategorySelector::noneChipText()
{
    return u"بدون"_s;
}

// The callback is not called from here, so an owner may answer a pick with this call without
// starting a loop.
void SmartCategorySelector::setSelectedValue(std::optional<QString> selected)
{
    if (selected == m_selected)
        return;
    m_selected = std::move(selected);
    rebuildPanel();
}

void SmartCategorySelector::setItems(QStringList items)
{
    m_items = std::move(items);
    rebuildPanel();
}

// Searches the whole subtree, because the chips sit in a group widget inside the panel. They exist
// while the panel is closed too, and each rebuild replaces them, so do not keep the pointers.
QList<QuickChip *> SmartCategorySelector::chips() const
{
    return m_panel->findChildren<QuickChip *>();
}

// Matches anywhere in the name without regard to case and keeps the list's order. With "Tea",
// "Green tea" and "Coffee", the query "TEA" gives the first two; an empty query gives the first
// kMaxChips items.
QStringList SmartCategorySelector::_filteredItems() const
{
    QStringList matches;
    const QString query = m_query.toLower();
    for (const QString &item : m_items) {
        if (matches.size() == kMaxChips)
            break;
        if (query.isEmpty() || item.toLower().contains(query))
            matches.append(item);
    }
    return matches;
}

// Looks through the whole list rather than the shown chips, so an equal item past the tenth match
// still rules out the create row.
bool SmartCategorySelector::_isNewValue() const
{
    // The query as typed, spaces included: "شاي " is new even when "شاي" is listed.
    if (m_query.isEmpty())
        return false;
    const QString query = m_query.toLower();
    for (const QString &item : m_items) {
        if (item.toLower() == query)
            return false;
    }
    return true;
}

// Nullopt empties the field. The query is emptied as well, so the next opening lists the first
// items again rather than the last matches. The owner is called last, when field and panel are
// settled, so it may call setItems or setSelectedValue from the callback.
void SmartCategorySelector::_selectItem(const std::optional<QString> &item)
{
    setOpen(false);
    setFieldText(item.value_or(QString()));
    m_query.clear();
    // The selector itself keeps the focus: a chip pressed with the keyboard or the mouse goes away
    // with the panel, and Qt would hand its focus back to the field, reopening the panel.
    const QWidget *focused = QApplication::focusWidget();
    if (m_field->hasFocus() || (focused && m_panel->isAncestorOf(focused)))
        setFocus(Qt::OtherFocusReason);
    rebuildPanel();
    if (m_onSelected)
        m_onSelected(item);
}

// Reports the trimmed text: "  Tea " becomes "Tea". Text of spaces alone ends here, with no report
// and the panel left as it is.
void SmartCategorySelector::_createNew()
{
    const QString text = m_field->text().trimmed();
    if (text.isEmpty())
        return;
    _selectItem(text);
}

void SmartCategorySelector::_onFocusChange()
{
    if (m_field->hasFocus())
        setOpen(true);
}

bool SmartCategorySelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        // A press is handled apart from the focus: after the toggle button closes the panel, a
        // field that still has the focus gets no new FocusIn. The event then goes on to the field
        // as usual.
        if (event->type() == QEvent::FocusIn)
            _onFocusChange();
        else if (event->type() == QEvent::MouseButtonPress)
            setOpen(true);
    }
    return QWidget::eventFilter(watched, event);
}

void SmartCategorySelector::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    refreshButtons();
    if (open) {
        rebuildPanel();
        m_panel->show();
    }
    m_fadeAnimation->stop();
    // Starting from the present opacity keeps a reversal halfway from jumping: closing at 0.4
    // fades from 0.4 to 0.
    m_fadeAnimation->setStartValue(m_fade->opacity());
    m_fadeAnimation->setEndValue(open ? 1.0 : 0.0);
    m_fadeAnimation->start();
}

void SmartCategorySelector::setFieldText(const QString &text)
{
    // QLineEdit emits textChanged inside setText, so the flag is up while the handler runs. The
    // handler then still refreshes the buttons but leaves the query and the panel alone.
    m_settingText = true;
    m_field->setText(text);
    m_settingText = false;
}

void SmartCategorySelector::refreshButtons()
{
    m_clear->setVisible(!m_field->text().isEmpty());
    m_toggle->setToolTip(m_open ? u"إغلاق"_s : u"عرض الكل"_s);
    m_toggle->setIcon(MaterialIcons::icon(m_open ? u"keyboard_arrow_up"_s : u"keyboard_arrow_down"_s,
                                          QColor(0x61, 0x61, 0x61), 20));
}

// Measures the window, not the selector, and the limit itself counts as narrow: 600 gives false,
// 601 true. Chips keep their size after a window resize until the next rebuild.
bool SmartCategorySelector::isWide() const
{
    return UnifiedResponsive::windowWidth(this) > 600;
}

void SmartCategorySelector::rebuildPanel()
{
    // takeAt hands over only the layout item, so its widget is removed separately. That must go
    // through deleteLater, because a rebuild can run inside the click of the very chip or create
    // row it replaces.
    while (QLayoutItem *item = m_panelLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Deleted later, so hidden now: the finders below must not see the old views.
    for (QWidget *old : m_panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_createRow = nullptr;
    m_noResults = nullptr;

    const int height = isWide() ? 44 : 40;
    const int fontSize = isWide() ? 15 : 14;
    const QStringList filtered = _filteredItems();
    if (!filtered.isEmpty()) {
        auto *group = new QWidget(m_panel);
        auto *flow = new ChipFlowLayout(group, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        const bool none = !m_selected || m_selected->isEmpty();
        flow->addWidget(new QuickChip(noneChipText(), u"remove_circle_outline"_s, none, height, fontSize, m_accent,
                                      [this] { _selectItem(std::nullopt); }, group));
        for (const QString &item : filtered) {
            flow->addWidget(new QuickChip(item, QString(), m_selected && *m_selected == item, height, fontSize,
                                          m_accent, [this, item] { _selectItem(item); }, group));
        }
        m_panelLayout->addWidget(group);
    }
    // Chips and the create row can appear together: "te" beside "Tea" gives both. A query without
    // matches cannot equal an item either, so it gets the create row; the hint line is left for an
    // empty query on an empty list.
    if (_isNewValue()) {
        auto *line = new QFrame(m_panel);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(u"color:#E0E0E0;"_s);
        m_panelLayout->addWidget(line);
        m_createRow = new QPushButton(u"إنشاء: \"%1\""_s.arg(m_field->text().trimmed()), m_panel);
        m_createRow->setObjectName(u"createRow"_s);
        m_createRow->setIcon(MaterialIcons::icon(u"add"_s, m_accent, 20));
        m_createRow->setCursor(Qt::PointingHandCursor);
        m_createRow->setStyleSheet(u"QPushButton { background:transparent; border:none; color:%1; font-weight:bold;"
                                   " font-size:14px; text-align:right; padding:6px; }"_s.arg(cssColor(m_accent.darker(130))));
        connect(m_createRow, &QPushButton::clicked, this, &SmartCategorySelector::_createNew);
        m_panelLayout->addWidget(m_createRow);
    } else if (filtered.isEmpty()) {
        m_noResults = new QLabel(noResultsText(), m_panel);
        m_noResults->setStyleSheet(u"color:#616161; font-size:13px; background:transparent; border:none;"_s);
        m_panelLayout->addWidget(m_noResults);
    }
}

} // namespace norvale
