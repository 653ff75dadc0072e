#pragma once

#include "features/clients/domain/client.h"

#include <QFrame>

#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace norvale {

class ClientWatch;
class ProviderContainer;
class SelectedClient;

// The cart panel's client row: "اختر الزبون" without a client; with one its name, its tier badge
// ("مفرد", "جملة", "VIP", the labels of the selling screen's tiers) and its debt as the live record
// tells it, with a button that drops the client. A press on the row asks for the picker.
class PosCartPanelClient final : public QFrame {
    Q_OBJECT
public:
    PosCartPanelClient(ProviderContainer &container, std::shared_ptr<SelectedClient> selected, bool dark,
                       QWidget *parent = nullptr);
    ~PosCartPanelClient() override;

    // The debt shown: the live record's, else the selected client's own.
    double debt() const;
    QString nameText() const;
    QString badgeText() const;
    QString debtText() const;
    // Null while no client is selected.
    QToolButton *closeButton() const;
    bool showsClient() const;
    void setDark(bool dark);

Q_SIGNALS:
    void pickRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void followSelection();
    void refresh();

    ProviderContainer &m_container;
    std::shared_ptr<SelectedClient> m_selected;
    std::shared_ptr<ClientWatch> m_watch;
    QString m_watchId;
    bool m_dark;
    QLabel *m_icon;
    QLabel *m_name;
    QLabel *m_badge;
    QLabel *m_debt;
    QToolButton *m_close;
};

} // namespace norvale
