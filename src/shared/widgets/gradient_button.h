#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>

#include <functional>

namespace norvale {

class LoadingSpinner;

// The sign-in screens' main button: 56 high, a left-to-right gradient with a soft shadow in its
// first colour, a white label. While loading it shows a spinner and taps do nothing. Disabled only
// changes the look (grey, no shadow): a tap still runs the action, so the screen can tell the user
// why it cannot go on.
class GradientButton : public QAbstractButton {
    Q_OBJECT
public:
    GradientButton(QList<QColor> colors, const QString &label, std::function<void()> action,
                   QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    void setDisabledLook(bool disabled);
    bool hasDisabledLook() const { return m_disabled; }
    LoadingSpinner *spinner() const { return m_spinner; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QColor> m_colors;
    std::function<void()> m_action;
    bool m_loading = false;
    bool m_disabled = false;
    LoadingSpinner *m_spinner;
};

} // namespace norvale
