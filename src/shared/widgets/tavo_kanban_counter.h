#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;

namespace norvale {

// A counter tile of a list screen's header area: an icon, a value (a count or a sum) and its label,
// tinted in one colour; a tap runs the action when one is set.
class TavoKanbanCounter : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString icon;  // Material icon name
        QString value;
        QString label;
        QColor color{0xFF2196F3u};
        std::function<void()> onTap;
        bool compact = false;
    };

    explicit TavoKanbanCounter(Settings settings, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QLabel *valueLabel() const { return m_value; }
    QLabel *labelLabel() const { return m_label; }
    bool isTappable() const { return static_cast<bool>(m_settings.onTap); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The texts' colours for the ground the tile is drawn on.
    void applyInk();

    Settings m_settings;
    QLabel *m_value;
    QLabel *m_label;
    bool m_hovered = false;
};

} // namespace norvale
