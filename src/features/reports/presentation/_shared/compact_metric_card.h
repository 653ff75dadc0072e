#pragma once

#include <QColor>
#include <QFrame>

class QLabel;

namespace norvale {

// A small figure card: the title on one line (cut with an ellipsis) with the icon in a filled
// circle of the accent colour at its other end, and the value below in large bold type, shrunk
// to fit the card's width, on a light tint of the accent colour.
class CompactMetricCard : public QFrame {
    Q_OBJECT
public:
    CompactMetricCard(const QString &title, const QString &value, const QString &icon, const QColor &accent,
                      QWidget *parent = nullptr);

    QString title() const { return m_titleText; }
    QString value() const;
    QColor accent() const { return m_accent; }
    // The value's point size after fitting.
    int valuePixelSize() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    QString m_titleText;
    QColor m_accent;
    QLabel *m_title;
    QLabel *m_value;
};

} // namespace norvale
