#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace norvale {

class CloudAuth;

// A feature screen the main screen's body can show: its kind (the class it stands for) and how
// to build it. The body builds a fresh widget each time the state changes, so the state never
// owns a widget that a closed main screen has already deleted.
struct ScreenEntry {
    QString kind;
    std::function<QWidget *(QWidget *parent)> build;
};

struct NavigationState {
    ScreenEntry screen;
    QString title;

    NavigationState copyWith(std::optional<ScreenEntry> newScreen, std::optional<QString> newTitle) const
    {
        return {newScreen ? *newScreen : screen, newTitle ? *newTitle : title};
    }
};

// Which feature screen the main screen's body shows. Starts on the daily dashboard and lives as
// long as the application, but goes home whenever the signed-in account changes (sign-out or
// another account), so nobody lands on the screen the previous user left open.
class NavigationNotifier : public QObject {
    Q_OBJECT
public:
    static inline const QString kHomeKind = QStringLiteral("DailySnapshotDashboard");
    static inline const QString kHomeTitle = QStringLiteral("📋 صفحة اليوم");

    // `home` builds the daily dashboard; a placeholder stands in when none is given.
    explicit NavigationNotifier(std::function<QWidget *(QWidget *parent)> home = {}, QObject *parent = nullptr);

    // The application's daily dashboard, given once its screens are wired; the body shows it at
    // once when it is at home.
    void setHome(std::function<QWidget *(QWidget *parent)> home);

    const NavigationState &state() const { return m_state; }
    void navigate(ScreenEntry screen, const QString &title);
    void goHome();
    // The body shows a daily dashboard, whichever instance.
    bool isAtHome() const { return m_state.screen.kind == kHomeKind; }
    NavigationState homeState() const;

    // Follows the sign-in state: every change of account (to none or to another one) goes home.
    void watchAccount(CloudAuth &auth);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(NavigationState state);

    std::function<QWidget *(QWidget *)> m_home;
    NavigationState m_state;
    std::optional<QString> m_accountId;
    bool m_watching = false;
};

// Lives as long as the container; watches the sign-in client of firebaseAuthProvider.
extern const Provider<NavigationNotifier> navigationProvider;

} // namespace norvale
