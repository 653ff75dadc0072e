/*
 * Shows one of three stacked widgets in a 20-pixel square, chosen from two inputs: the optional
 * online flag and the sync service's running flag. The signals of both lead to refresh(), which
 * works out the state from the current inputs each time, so the order in which they arrive does
 * not matter.
 */
#include "core/widgets/sync_status_indicator.h"

#include "core/sync/sync_service.h"
#include "core/widgets/connectivity_online_state.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/loading_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>

using namespace Qt::StringLiterals;

namespace norvale {

SyncStatusIndicator::SyncStatusIndicator(ConnectivityOnlineState *online, SyncService *sync, QWidget *parent)
    : QWidget(parent), m_online(online), m_sync(sync)
{
    setObjectName(u"syncStatusIndicator"_s);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 0, 12, 0);
    auto *holder = new QWidget(this);
    holder->setFixedSize(20, 20);
    m_stack = new QStackedLayout(holder);
    m_offlineIcon = MaterialIcons::label(u"cloud_off"_s, QColor(0xFF, 0x98, 0x00), 20, holder);
    m_spinner = new LoadingSpinner(holder);
    m_spinner->setColor(Qt::white);
    m_spinner->setStrokeWidth(2);
    m_spinner->setDiameter(16);
    QColor faded(Qt::white);
    faded.setAlphaF(0.7);
    m_connectedIcon = MaterialIcons::label(u"cloud_done"_s, faded, 20, holder);
    m_stack->addWidget(m_offlineIcon);
    m_stack->addWidget(m_spinner);
    m_stack->addWidget(m_connectedIcon);
    outer->addWidget(holder);

    if (m_online)
        connect(m_online, &ConnectivityOnlineState::onlineChanged, this, &SyncStatusIndicator::refresh);
    // The signal only tells of later changes, so the running flag is also read once here;
    // otherwise a pass already under way would show as connected until its next report.
    if (m_sync) {
        m_syncing = m_sync->isSyncing();
        connect(m_sync, &SyncService::syncingChanged, this, [this](bool syncing) {
            m_syncing = syncing;
            refresh();
        });
    }
    refresh();
}

void SyncStatusIndicator::refresh()
{
    // The flag has no value when the state object is null or destroyed, and also when it has no
    // monitor. Only a definite false shows offline: false with a running pass gives offline, while
    // no value with a running pass gives syncing.
    const std::optional<bool> online = m_online ? m_online->online() : std::nullopt;
    if (online.has_value() && !*online)
        m_showing = Showing::offline;
    else
        m_showing = m_syncing ? Showing::syncing : Showing::connected;
    switch (m_showing) {
    case Showing::offline:
        m_stack->setCurrentWidget(m_offlineIcon);
        setToolTip(u"غير متصل (يعمل محلياً)"_s);
        break;
    case Showing::syncing:
        m_stack->setCurrentWidget(m_spinner);
        setToolTip(u"جاري المزامنة..."_s);
        break;
    case Showing::connected:
        m_stack->setCurrentWidget(m_connectedIcon);
        setToolTip(u"متصل"_s);
        break;
    }
}

} // namespace norvale
