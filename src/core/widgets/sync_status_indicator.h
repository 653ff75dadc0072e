#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace norvale {

class ConnectivityOnlineState;
class LoadingSpinner;
class SyncService;

// The app bar's status icon: cloud-off while offline ("غير متصل (يعمل محلياً)"), a spinner while
// a sync pass runs ("جاري المزامنة..."), cloud-done otherwise ("متصل"). Offline wins over a
// running pass; an unknown online state counts as online. No tap action.
class SyncStatusIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Showing { offline, syncing, connected };

    SyncStatusIndicator(ConnectivityOnlineState *online, SyncService *sync, QWidget *parent = nullptr);

    Showing showing() const { return m_showing; }
    LoadingSpinner *spinner() const { return m_spinner; }

private:
    void refresh();

    QPointer<ConnectivityOnlineState> m_online;
    QPointer<SyncService> m_sync;
    bool m_syncing = false;
    QStackedLayout *m_stack;
    QLabel *m_offlineIcon;
    LoadingSpinner *m_spinner;
    QLabel *m_connectedIcon;
    Showing m_showing = Showing::connected;
};

} // namespace norvale
