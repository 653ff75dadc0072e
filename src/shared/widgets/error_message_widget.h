#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace norvale {

// What a report shows in place of its content when loading failed: an error icon, the message in
// red and, when a retry action is given, a "إعادة المحاولة" button that runs it.
class ErrorMessageWidget : public QWidget {
    Q_OBJECT
public:
    explicit ErrorMessageWidget(const QString &message, std::function<void()> retry = nullptr,
                                QWidget *parent = nullptr);

    QLabel *messageLabel() const { return m_message; }
    // Null without a retry action.
    QPushButton *retryButton() const { return m_retry; }

private:
    QLabel *m_message;
    QPushButton *m_retry = nullptr;
    std::function<void()> m_onRetry;
};

} // namespace norvale
