#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace norvale {

// The router's error page: a red "خطأ" bar, a large error icon, the title, an optional message
// and "العودة للرئيسية", which asks to go to "/".
class RouterErrorPage : public QWidget {
    Q_OBJECT
public:
    RouterErrorPage(const QString &title, const QString &message, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    QPushButton *homeButton() const { return m_home; }

Q_SIGNALS:
    void homeRequested();

private:
    QLabel *m_title;
    QLabel *m_message = nullptr;
    QPushButton *m_home;
};

} // namespace norvale
