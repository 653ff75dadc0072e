#pragma once

#include <QList>
#include <QPointer>
#include <QStackedWidget>

class QToolButton;

namespace norvale {

// A stack of pages: the router's current page at the bottom, pages pushed above it (settings,
// the guide, a client's page) on top. Only the top page is shown; a popped or replaced page is
// deleted.
//
// Every pushed page goes back the same ways: Escape when nothing on the page took it, Alt with
// either arrow (Alt+Right is the back key of a right-to-left layout, Alt+Left the usual one), the
// mouse's back button, and a visible back button. A page with a back button of its own marks it
// with the property `navigatorBack` set to true; other pages get the navigator's button, laid
// over their top corner on the reading side.
// A page that may refuse to be left (a form with unsaved changes) answers the back action itself:
// takeBack returns true when the page handles it (it asks, and closes itself if the person agrees).
class BackGuard {
public:
    virtual ~BackGuard() = default;
    virtual bool takeBack() = 0;
};

class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // Replaces the whole stack by `page` (a new location of the router).
    void setRoot(QWidget *page);
    void push(QWidget *page);
    bool canPop() const { return count() > 1; }
    // Goes back one page; false when only the root is left.
    bool pop();
    // The person's back action (keys, mouse, back button): the top page's BackGuard first, then pop.
    bool requestPop();

    QWidget *rootPage() const { return count() > 0 ? widget(0) : nullptr; }
    QWidget *topPage() const { return count() > 0 ? widget(count() - 1) : nullptr; }
    int depth() const { return count(); }
    // The navigator's own back button (shown over a pushed page without one of its own).
    QToolButton *backButton() const { return m_back; }

    // The navigator whose stack holds `widget` (directly or inside one of its pages), if any.
    static Navigator *enclosing(const QWidget *widget);

Q_SIGNALS:
    void pagesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBackButton();
    bool onTopPage(QObject *receiver) const;

    QToolButton *m_back = nullptr;
};

} // namespace norvale
