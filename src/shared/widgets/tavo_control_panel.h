#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace norvale {

// The coloured header of list and management screens: an icon tile, the title and an optional
// subtitle, the screen's own action buttons, an optional leading control and an optional bottom
// part (a tab bar). Its preferred height is 56 plus the bottom part's.
class TavoControlPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 56;

    struct Settings {
        QString title;
        QString subtitle;
        QString icon;                  // Material icon name
        QList<QWidget *> actions;      // taken over by the panel
        QWidget *leading = nullptr;    // taken over by the panel
        QColor background{0xFF2196F3u};
        QWidget *bottom = nullptr;     // taken over by the panel
    };

    explicit TavoControlPanel(Settings settings, QWidget *parent = nullptr);

    // A round white icon button for the actions.
    static QWidget *actionButton(const QString &icon, const QString &tooltip, std::function<void()> onClick,
                                 QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QColor background() const { return m_settings.background; }
    int preferredHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Settings m_settings;
    QLabel *m_title;
    QLabel *m_subtitle;
};

} // namespace norvale
