#pragma once

#include <QWidget>

class QLabel;

namespace norvale {

// Stands in for a screen that is not available yet: an orange "قريباً" bar, a construction
// icon, the screen's title and "هذه الصفحة ستكون متاحة قريباً".
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString &title, QWidget *parent = nullptr, bool withBar = true);
    QString title() const;

    static QString notAvailableText();

private:
    QLabel *m_title;
};

} // namespace norvale
