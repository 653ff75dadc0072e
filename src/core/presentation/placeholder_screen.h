#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace norvale {

// Stands in for a screen that is not available yet: an orange "قريباً" bar, a construction
// icon, the screen's title and "هذه الصفحة ستكون متاحة قريباً".
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString &title, QWidget *parent = nullptr, bool withBar = true);
    QString title() const;
    // A page pushed over another gets a back arrow in its bar that calls `back`.
    void setBackAction(std::function<void()> back);
    QToolButton *backButton() const { return m_back; }

    static QString notAvailableText();

private:
    QLabel *m_title;
    QToolButton *m_back = nullptr;
};

} // namespace norvale
