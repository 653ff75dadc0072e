#pragma once

#include <QColor>
#include <QLabel>

namespace norvale {

// One Material icon as a label, by its ligature name, at a pixel size and in one colour.
class IconLabel : public QLabel {
    Q_OBJECT
public:
    IconLabel(const QString &name, double pixelSize, const QColor &color, QWidget *parent = nullptr);

    void setIconName(const QString &name);
    QString iconName() const { return m_name; }
    void setIconColor(const QColor &color);
    QColor iconColor() const { return m_color; }
    void setIconSize(double pixelSize);

private:
    QString m_name;
    QColor m_color;
};

} // namespace norvale
