#pragma once

#include "features/pos/application/pos_selections.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace norvale {

class ElidedLabel;
class EmployeeByUserId;

// The selling screen's header row: back, the shop's name, the palette switch and the cash drawer;
// the last sale's receipt; the wide layout adds the cashier's chip, the fixed currency chip and the tier drop-down.
class PosScreenHeader final : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        QString shopName;
        bool wide = true;
        std::shared_ptr<PosSelection<bool>> dark;
        std::shared_ptr<PosSelection<QString>> tier;
        // The signed-in account's employee record, when someone is signed in.
        std::shared_ptr<EmployeeByUserId> employee;
        std::function<void()> onBack;
        std::function<void()> onCashDrawer;
        // The last sale's receipt options (print again, A4, PDF, share); none: no button.
        std::function<void()> onLastSale;
    };

    // The currency chip: the shop's currency as its formatter writes amounts.
    static inline const QString kCurrency = QStringLiteral("د.ع");

    explicit PosScreenHeader(Parts parts, QWidget *parent = nullptr);

    QToolButton *backButton() const { return m_back; }
    QToolButton *paletteButton() const { return m_palette; }
    QPushButton *cashButton() const { return m_cash; }
    // Null without onLastSale.
    QPushButton *lastSaleButton() const { return m_lastSale; }
    QComboBox *tierDropDown() const { return m_tiers; }
    QString shopName() const;
    void setShopName(const QString &name);
    // The user chip's text; empty while the employee record loads.
    QString userText() const;

private:
    void followPalette();
    void followTier();
    void followEmployee();

    Parts m_parts;
    QToolButton *m_back;
    ElidedLabel *m_name;
    QToolButton *m_palette;
    QPushButton *m_cash;
    QPushButton *m_lastSale = nullptr;
    QWidget *m_userChip = nullptr;
    QLabel *m_userName = nullptr;
    QWidget *m_userSpinner = nullptr;
    QComboBox *m_tiers = nullptr;
    QLabel *m_person = nullptr;
};

} // namespace norvale
