#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace norvale {

class ElidedLabel;

// "عرض 1-100 من أصل 101 منتج" on one side; first, previous, "صفحة 1 من 2", next and last on the
// other.
class PaginationBar : public QWidget {
    Q_OBJECT
public:
    explicit PaginationBar(QWidget *parent = nullptr);

    void setState(qsizetype count, int page);
    QString summary() const;
    QString pageLabel() const;
    QToolButton *firstButton() const { return m_first; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *lastButton() const { return m_last; }

Q_SIGNALS:
    void pageRequested(int page);

private:
    ElidedLabel *m_summary;
    QLabel *m_page;
    QToolButton *m_first;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_last;
    int m_current = 1;
    int m_pages = 1;
};

} // namespace norvale
