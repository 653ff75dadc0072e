#pragma once

#include <QColor>
#include <QFrame>

class QLabel;

namespace norvale {

// The tinted strip that heads a section of the product form and the product's detail screen: the
// colour at 8 % behind it, a 4-point bar of the colour along its start edge, the icon and the bold
// title in the colour, and an optional element at its end.
class TavoSectionHeader : public QFrame {
    Q_OBJECT
public:
    TavoSectionHeader(const QString &title, const QString &icon, const QColor &color, QWidget *trailing = nullptr,
                      QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QColor color() const { return m_color; }

private:
    QLabel *m_title;
    QColor m_color;
};

} // namespace norvale
