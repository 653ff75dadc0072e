#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace norvale {

// The fixed page a role guard shows when access is refused: a lock, "غير مصرح لك بالوصول", two
// lines of explanation and a "رجوع" button that asks to go back.
class UnauthorizedScreen : public QWidget {
    Q_OBJECT
public:
    explicit UnauthorizedScreen(QWidget *parent = nullptr);

    QPushButton *backButton() const { return m_back; }
    // The lines under "غير مصرح لك بالوصول", for a screen that says who it is for in its own words.
    void setMessage(const QString &text);
    QString message() const;

Q_SIGNALS:
    void backRequested();

private:
    QPushButton *m_back;
    QLabel *m_lines = nullptr;
};

} // namespace norvale
