#pragma once

#include <QList>
#include <QPointer>
#include <QStackedWidget>

namespace norvale {

// A stack of pages: the router's current page at the bottom, pages pushed above it (settings,
// the guide) on top. Only the top page is shown; a popped or replaced page is deleted.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);

    // Replaces the whole stack by `page` (a new location of the router).
    void setRoot(QWidget *page);
    void push(QWidget *page);
    bool canPop() const { return count() > 1; }
    // Goes back one page; false when only the root is left.
    bool pop();

    QWidget *rootPage() const { return count() > 0 ? widget(0) : nullptr; }
    QWidget *topPage() const { return count() > 0 ? widget(count() - 1) : nullptr; }
    int depth() const { return count(); }

    // The navigator whose stack holds `widget` (directly or inside one of its pages), if any.
    static Navigator *enclosing(const QWidget *widget);

Q_SIGNALS:
    void pagesChanged();
};

} // namespace norvale
