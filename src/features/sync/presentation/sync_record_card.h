#pragma once

#include <QColor>
#include <QFrame>
#include <QStringList>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace norvale {

// One row of the sync screen: a round coloured badge with an icon, a title and subtitle lines,
// an optional trailing note and, for expandable rows, a details area the header opens and closes.
class SyncRecordCard : public QFrame {
    Q_OBJECT
public:
    SyncRecordCard(const QString &iconName, const QColor &color, const QString &title,
                   const QStringList &subtitleLines, QWidget *parent = nullptr);

    void setTrailingText(const QString &text);
    // Makes the card expandable; the details start closed.
    void setDetails(QWidget *details);

    bool isExpanded() const;
    void setExpanded(bool expanded);
    QString title() const;
    QStringList subtitleLines() const { return m_subtitle; }
    QWidget *details() const { return m_details; }
    QToolButton *header() const { return m_header; }

private:
    QStringList m_subtitle;
    QLabel *m_title;
    QLabel *m_trailing = nullptr;
    QToolButton *m_header;
    QVBoxLayout *m_layout;
    QWidget *m_details = nullptr;
};

} // namespace norvale
