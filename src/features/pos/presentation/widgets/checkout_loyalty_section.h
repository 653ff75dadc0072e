#pragma once

#include "features/clients/domain/client.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace norvale {

class CheckoutLoyalty;
class LoadingSpinner;
class SelectedClient;

// The checkout's loyalty row for the chosen client, a view of CheckoutLoyalty and of the loyalty
// programme it holds: nothing without a client, a small spinner while the account loads, nothing
// without an account or an active programme; else an amber box with the points, their worth in
// dinars and, from the programme's minimum on, "استبدل".
class CheckoutLoyaltySection final : public QFrame {
    Q_OBJECT
public:
    CheckoutLoyaltySection(CheckoutLoyalty &loyalty, std::shared_ptr<SelectedClient> selected,
                           std::function<QString()> shopId, QWidget *parent = nullptr);

    bool showsSpinner() const;
    // Whether the amber box is shown.
    bool showsPoints() const;
    QString pointsText() const;
    QString worthText() const;
    // Null while the button is not offered.
    QPushButton *redeemButton() const;

private:
    void rebuild();
    void _buildLoyaltySection(const std::optional<Client> &client);
    void redeem();

    CheckoutLoyalty &m_loyalty;
    std::shared_ptr<SelectedClient> m_selected;
    std::function<QString()> m_shopId;
    // The shop and client the shown row redeems for, as read when it was built.
    QString m_rowShopId;
    QString m_rowClientId;
    LoadingSpinner *m_spinner;
    QFrame *m_box;
    QLabel *m_points;
    QLabel *m_worth;
    QPushButton *m_redeem;
};

} // namespace norvale
