#pragma once

// A report page as the hub opens it: pushed on the navigator, whose own back button lies over the
// page's top corner on the reading side. Tells whether that button leaves the page's title clear.

#include "core/routing/navigator.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <string>

namespace norvale::test {

struct BackButtonOverTitle {
    bool backShown = false;
    bool titleFound = false;
    // Both in the window's coordinates.
    QRect back;
    QRect title;
};

// Pushes `page` over a root page on a navigator filling `window`, `width` wide, laid out in
// `direction`, and finds the label that reads `title` on the page. Saves the shot as
// `shotPath` when given.
inline BackButtonOverTitle pushUnderTheBackButton(QWidget &window, QWidget *page, const QString &title,
                                                  Qt::LayoutDirection direction, int width,
                                                  const QString &shotPath = {})
{
    window.setLayoutDirection(direction);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(&window);
    layout->addWidget(navigator);
    navigator->setRoot(new QWidget);
    navigator->push(page);
    window.resize(width, 600);
    window.show();
    drainEvents();
    drainEvents();
    BackButtonOverTitle seen;
    const QToolButton *back = navigator->backButton();
    seen.backShown = back->isVisible();
    seen.back = QRect(back->mapTo(&window, QPoint(0, 0)), back->size());
    for (const QLabel *label : page->findChildren<QLabel *>()) {
        if (label->text() != title || !label->isVisible())
            continue;
        seen.titleFound = true;
        seen.title = QRect(label->mapTo(&window, QPoint(0, 0)), label->size());
        break;
    }
    if (!shotPath.isEmpty()) {
        QDir().mkpath(QFileInfo(shotPath).path());
        window.grab().save(shotPath);
    }
    return seen;
}

inline std::string describe(const BackButtonOverTitle &seen)
{
    return "title " + std::to_string(seen.title.x()) + ".." + std::to_string(seen.title.right()) + ", back " +
           std::to_string(seen.back.x()) + ".." + std::to_string(seen.back.right());
}

} // namespace norvale::test
