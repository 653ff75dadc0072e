#include "core/routing/navigator.h"

#include "shared/theme/material_icons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A page says it has its own way back by a marked button inside it.
bool hasOwnBackButton(const QWidget *page)
{
    if (page->property("navigatorBack").toBool())
        return true;
    for (const QWidget *w : page->findChildren<QWidget *>()) {
        if (w->property("navigatorBack").toBool() && !w->isHidden())
            return true;
    }
    return false;
}

bool isBackKey(const QKeyEvent *key)
{
    return key->modifiers() == Qt::AltModifier && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right);
}

} // namespace

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent)
{
    m_back = new QToolButton(this);
    m_back->setObjectName(u"navigatorBackButton"_s);
    m_back->setToolTip(u"رجوع"_s);
    m_back->setAccessibleName(u"رجوع"_s);
    m_back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), QColor(0xFF212121u), 24));
    m_back->setIconSize({24, 24});
    m_back->setFixedSize(40, 40);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(u"QToolButton#navigatorBackButton { background: rgba(255, 255, 255, 230); border: 1px solid #E0E0E0;"
                          " border-radius: 20px; }"
                          " QToolButton#navigatorBackButton:hover { background: #F5F5F5; }"_s);
    m_back->hide();
    connect(m_back, &QToolButton::clicked, this, [this] { goBack(); });
    // Keys that no widget takes (the mouse's back button, Alt with an arrow) are read before any
    // widget of the top page sees them; Escape reaches the navigator only when nothing took it.
    qApp->installEventFilter(this);
}

Navigator::~Navigator()
{
    // A navigator kept until the program's end can outlive the application object.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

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
    placeBackButton();
    Q_EMIT pagesChanged();
}

void Navigator::push(QWidget *page)
{
    if (!page)
        return;
    addWidget(page);
    setCurrentWidget(page);
    placeBackButton();
    // A page may build its own back button once shown.
    QTimer::singleShot(0, this, [self = QPointer<Navigator>(this)] {
        if (self)
            self->placeBackButton();
    });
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
    placeBackButton();
    Q_EMIT pagesChanged();
    return true;
}

void Navigator::goBack()
{
    QWidget *top = topPage();
    if (!canPop() || !top)
        return;
    // Unless the page takes it, the key comes back up through the navigator, which leaves it be.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    back.setAccepted(false);
    QCoreApplication::sendEvent(top, &back);
    if (back.isAccepted() && topPage() == top)
        return;
    if (topPage() == top)
        pop();
}

void Navigator::placeBackButton()
{
    QWidget *top = topPage();
    const bool show = canPop() && top && !hasOwnBackButton(top);
    m_back->setVisible(show);
    if (!show)
        return;
    constexpr int kInset = 8;
    const int x = layoutDirection() == Qt::RightToLeft ? width() - m_back->width() - kInset : kInset;
    m_back->move(x, kInset);
    m_back->raise();
}

bool Navigator::onTopPage(QObject *receiver) const
{
    auto *w = qobject_cast<QWidget *>(receiver);
    QWidget *top = topPage();
    if (!w || !top || !isVisible() || !canPop())
        return false;
    return w == top || w == m_back || top->isAncestorOf(w) || w == this;
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::BackButton && onTopPage(watched)) {
            goBack();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isBackKey(key) && !key->isAutoRepeat() && onTopPage(watched)) {
            goBack();
            return true;
        }
    }
    return QStackedWidget::eventFilter(watched, event);
}

void Navigator::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && canPop()) {
        // Nothing on the page took Escape, so nothing there asks first.
        pop();
        event->accept();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QStackedWidget::resizeEvent(event);
    placeBackButton();
}

Navigator *Navigator::enclosing(const QWidget *widget)
{
    for (QWidget *p = widget ? widget->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(p))
            return nav;
    return nullptr;
}

} // namespace norvale
