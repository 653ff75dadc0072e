#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace norvale {

// The friendly "nothing here yet" view: an emoji, a title, a message and, when both a label and an
// action are given, one button.
class FriendlyEmptyState : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString emoji;
        QString title;
        QString message;
        QString actionLabel;
        std::function<void()> action;
        bool compact = false;
    };

    explicit FriendlyEmptyState(Settings settings, QWidget *parent = nullptr);

    // "📦" with an add action: the empty product list.
    static FriendlyEmptyState *products(std::function<void()> onAdd, QWidget *parent = nullptr);
    // "⚠️": loading failed; without a message the report text.
    static FriendlyEmptyState *error(const QString &message = QString(), QWidget *parent = nullptr);
    // "📊": a report without data.
    static FriendlyEmptyState *report(const QString &message, QWidget *parent = nullptr);

    static QString defaultErrorMessage();

    const Settings &settings() const { return m_settings; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *emojiLabel() const { return m_emoji; }
    // Null when no button is shown.
    QPushButton *actionButton() const { return m_button; }

private:
    Settings m_settings;
    QLabel *m_emoji = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_button = nullptr;
};

} // namespace norvale
