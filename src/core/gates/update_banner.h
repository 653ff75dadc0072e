#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace norvale {

// The strip above the application that recommends a newer version: the published message and
// two text buttons, "تحديث" (open the download page) and "لاحقًا" (hide it for this run).
class UpdateBanner : public QFrame {
    Q_OBJECT
public:
    static inline const QString kUpdateLabel = QStringLiteral("تحديث");
    static inline const QString kLaterLabel = QStringLiteral("لاحقًا");

    explicit UpdateBanner(const QString &message, QWidget *parent = nullptr);

    QLabel *messageLabel() const { return m_message; }
    QPushButton *updateButton() const { return m_update; }
    QPushButton *laterButton() const { return m_later; }

Q_SIGNALS:
    void updateRequested();
    void laterRequested();

private:
    QLabel *m_message;
    QPushButton *m_update;
    QPushButton *m_later;
};

} // namespace norvale
