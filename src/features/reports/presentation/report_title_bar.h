#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;

namespace norvale {

// The coloured bar at the top of a report page: its title, with room on the reading side for the
// navigator's back button, and a row for the page's own actions at the far end.
class ReportTitleBar : public QFrame {
    Q_OBJECT
public:
    ReportTitleBar(const QString &title, QColor colour, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setColour(QColor colour);
    QString title() const;
    QLabel *titleLabel() const { return m_title; }
    // Where the page puts its buttons.
    QHBoxLayout *actions() const { return m_actions; }

private:
    QLabel *m_title;
    QHBoxLayout *m_actions;
};

} // namespace norvale
