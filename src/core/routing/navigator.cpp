#include "core/routing/navigator.h"

namespace norvale {

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent) {}

void Navigator::setRoot(QWidget *page)
{
    while (count() > 0) {
        QWidget *w = widget(count() - 1);
        removeWidget(w);
        w->deleteLater();
    }
    if (page) {
        addWidget(page);
        setCurrentWidget(page);
    }
    Q_EMIT pagesChanged();
}

void Navigator::push(QWidget *page)
{
    if (!page)
        return;
    addWidget(page);
    setCurrentWidget(page);
    Q_EMIT pagesChanged();
}

bool Navigator::pop()
{
    if (!canPop())
        return false;
    QWidget *top = widget(count() - 1);
    removeWidget(top);
    top->deleteLater();
    setCurrentIndex(count() - 1);
    Q_EMIT pagesChanged();
    return true;
}

Navigator *Navigator::enclosing(const QWidget *widget)
{
    for (QWidget *p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(p))
            return nav;
    return nullptr;
}

} // namespace norvale
