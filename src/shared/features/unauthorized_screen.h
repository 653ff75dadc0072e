#pragma once

#include <QWidget>

class QPushButton;

namespace norvale {

// The fixed page a role guard shows when access is refused: a lock, "غير مصرح لك بالوصول", two
// lines of explanation and a "رجوع" button that asks to go back.
class UnauthorizedScreen : public QWidget {
    Q_OBJECT
public:
    explicit UnauthorizedScreen(QWidget *parent = nullptr);

    QPushButton *backButton() const { return m_back; }

Q_SIGNALS:
    void backRequested();

private:
    QPushButton *m_back;
};

} // namespace norvale
