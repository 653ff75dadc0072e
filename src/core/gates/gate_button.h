#pragma once

#include <QColor>
#include <QPushButton>

class QLabel;

namespace norvale {

class IconLabel;
class LoadingSpinner;

// The full-width filled button of the gate pages: an icon and a label centred together, or,
// while busy, a small white progress ring in place of the icon. The content is laid out by the
// button itself: a style-sheet push button with an icon places the two apart in right-to-left.
class GateButton : public QPushButton {
    Q_OBJECT
public:
    GateButton(const QString &iconName, const QString &label, const QColor &fill, QWidget *parent = nullptr);

    QString label() const;
    void setLabel(const QString &label);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateContent();

    IconLabel *m_icon;
    LoadingSpinner *m_spinner;
    QLabel *m_label;
    bool m_busy = false;
};

} // namespace norvale
