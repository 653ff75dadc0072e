/*
 * Fills the drawer's frame in one of two ways, chosen once in the constructor: with the widget
 * made by the given content factory, or with a header and a single home button. Both ways hand on
 * the same navigation callback, so the drawer itself changes no screen; it only reports what was
 * picked.
 */
#include "core/presentation/main_drawer.h"

#include "shared/theme/material_icons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {
// Makes the fallback column: one home button at the top, with a stretch below that keeps it there
// however tall the drawer is.
QWidget *defaultEntries(QWidget *parent, NavigateCallback onNavigate)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    auto *home = new QPushButton(MaterialIcons::icon(u"today"_s, QColor(0x19, 0x76, 0xD2), 22),
                                 NavigationNotifier::kHomeTitle, box);
    home->setObjectName(u"drawerHomeEntry"_s);
    home->setFlat(true);
    // A light entry on the white drawer, tinted when pointed at or focused; the theme's filled
    // blue button would hide the blue icon.
    home->setStyleSheet(u"QPushButton { text-align:right; padding:12px; font-size:16px; background:transparent;"
                        " color:#212121; border:none; border-radius:8px; }"
                        " QPushButton:hover, QPushButton:focus { background:#E3F2FD; }"_s);
    QObject::connect(home, &QPushButton::clicked, box, [onNavigate] {
        // The empty screen entry is the signal for home: the main screen's callback calls goHome()
        // when an entry has no build function, so the title passed here isn't used on that path.
        if (onNavigate)
            onNavigate({}, NavigationNotifier::kHomeTitle);
    });
    column->addWidget(home);
    column->addStretch();
    return box;
}
} // namespace

MainDrawer::MainDrawer(const std::function<QWidget *(QWidget *, NavigateCallback)> &content,
                       NavigateCallback onNavigate, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"mainDrawer"_s);
    setAttribute(Qt::WA_StyledBackground);
    // The selector names this object, so the border and background don't spread to the child
    // widgets.
    setStyleSheet(u"#mainDrawer { background:palette(base); border-left:1px solid palette(mid); }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Content given by the application brings its own header.
    if (content) {
        m_content = content(this, onNavigate);
        column->addWidget(m_content, 1);
        // Returning here leaves out the built-in header and entries.
        return;
    }
    auto *header = new QLabel(u"Norvale | نورفيل"_s, this);
    header->setObjectName(u"drawerHeader"_s);
    header->setMinimumHeight(120);
    header->setAlignment(Qt::AlignCenter);
    header->setStyleSheet(u"background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1565C0, stop:1 #42A5F5);"
                          "color:white; font-size:22px; font-weight:bold;"_s);
    column->addWidget(header);
    m_content = defaultEntries(this, onNavigate);
    column->addWidget(m_content, 1);
}

} // namespace norvale
