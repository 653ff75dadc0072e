#pragma once

#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;

namespace norvale {

class IconLabel;

// One document of the acceptance screen: a tile, collapsed at first, whose header shows the
// document's title; expanded, it shows the built-in summary and "فتح النص الكامل", which asks
// for the full text.
class LegalDocumentCard : public QFrame {
    Q_OBJECT
public:
    static inline const QString kOpenFullTextLabel = QStringLiteral("فتح النص الكامل");

    LegalDocumentCard(const QString &title, const QString &summary, QWidget *parent = nullptr);

    QString title() const { return m_titleText; }
    QString summary() const { return m_summaryText; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QToolButton *header() const { return m_header; }
    QLabel *summaryLabel() const { return m_summary; }
    QPushButton *openButton() const { return m_open; }

    // The summary as the label shows it: escaped, one line per line, lines 1.7 times the 13-pixel
    // text apart.
    static QString summaryHtml(const QString &summary);

Q_SIGNALS:
    void openRequested();

private:
    QString m_titleText;
    QString m_summaryText;
    bool m_expanded = false;
    QToolButton *m_header;
    QLabel *m_headerTitle;
    IconLabel *m_arrow;
    QWidget *m_body;
    QLabel *m_summary;
    QPushButton *m_open;
};

} // namespace norvale
