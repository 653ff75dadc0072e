#pragma once

#include <QLabel>

namespace norvale {

// A small rounded tag: a faint fill and outline of its colour, the label in that colour, one
// line cut with an ellipsis.
class MiniTag : public QLabel {
    Q_OBJECT
public:
    MiniTag(const QString &label, const QColor &colour, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    const QString &fullText() const { return m_full; }
    const QColor &colour() const { return m_colour; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_full;
    QColor m_colour;
};

} // namespace norvale
