/*
 * Assembles a search field from an icon, a line edit and a clear button, and turns edits into two
 * optional callbacks. Two signals divide the work: textChanged covers typed and programmatic
 * changes and controls the button, while textEdited covers the user's edits and reports them.
 */
#include "shared/widgets/tavo_search_box.h"

#include "shared/theme/material_icons.h"
#include "shared/widgets/icon_label.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale {

TavoSearchBox::TavoSearchBox(const QString &hint, std::function<void(const QString &)> onChanged,
                             std::function<void()> onClear, QWidget *parent)
    : QFrame(parent), m_edit(new QLineEdit(this)), m_clear(new QToolButton(this)), m_onChanged(std::move(onChanged)),
      m_onClear(std::move(onClear))
{
    setProperty("kitRole", u"searchBox"_s);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 8));
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(4);
    setGraphicsEffect(shadow);

    auto *row = new QHBoxLayout(this);
    // The icon leads the row: 12 from the box's edge, 16 from the field.
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(0);
    auto *icon = new IconLabel(u"search"_s, 22, QColor(0xFF9E9E9Eu), this);
    row->addWidget(icon);
    row->addSpacing(16);
    m_edit->setProperty("kitField", u"search"_s);
    m_edit->setPlaceholderText(hint);
    QPalette hintPalette = m_edit->palette();
    hintPalette.setColor(QPalette::PlaceholderText, QColor(0xFF9E9E9Eu));
    m_edit->setPalette(hintPalette);
    row->addWidget(m_edit, 1);
    m_clear->setProperty("kitRole", u"searchClear"_s);
    m_clear->setIcon(MaterialIcons::icon(u"close"_s, QColor(0xFF757575u), 20));
    m_clear->setIconSize(QSize(20, 20));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setToolTip(u"مسح"_s);
    // The field starts empty and textChanged won't fire until that changes, so the button is
    // hidden by hand here.
    m_clear->setVisible(false);
    row->addWidget(m_clear);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_clear->setVisible(!t.isEmpty());
    });
    // Text set through lineEdit()->setText() shows the clear button but doesn't reach this
    // callback.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_onChanged)
            m_onChanged(t);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // clear() fires textChanged, which hides the button, but not textEdited: after "ab" is
        // typed and the button clicked, the owner gets m_onClear() and no m_onChanged("").
        m_edit->clear();
        if (m_onClear)
            m_onClear();
    });
}

QString TavoSearchBox::text() const
{
    return m_edit->text();
}

} // namespace norvale
