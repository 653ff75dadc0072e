#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>

#include <functional>
#include <optional>

namespace norvale {

class LoadingSpinner;

// The application's button: filled with its colour and white content, or outlined in its colour.
// Without an action it is disabled; while loading it ignores clicks and shows only a spinner.
class CustomButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CustomButton(const QString &text, QWidget *parent = nullptr);
    CustomButton(const QString &text, std::function<void()> action, QWidget *parent = nullptr);

    void setAction(std::function<void()> action);
    bool hasAction() const { return static_cast<bool>(m_action); }
    // A Material icon name shown before the label.
    void setIconName(const QString &name);
    QString iconName() const { return m_iconName; }
    // The fill (or outline) colour; the theme's primary colour when never set.
    void setColor(const QColor &color);
    QColor color() const;
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    void setOutlined(bool outlined);
    bool isOutlined() const { return m_outlined; }
    void setPadding(const QMargins &padding);

    LoadingSpinner *spinner() const { return m_spinner; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _buildButtonContent(QPainter &painter, const QRect &area, const QColor &content);
    void updateEnabled();
    double labelFontSize() const { return 14; }
    QFont labelFont() const;

    std::function<void()> m_action;
    QString m_iconName;
    std::optional<QColor> m_color;
    bool m_loading = false;
    bool m_outlined = false;
    QMargins m_padding{16, 12, 16, 12};
    LoadingSpinner *m_spinner;
};

} // namespace norvale
