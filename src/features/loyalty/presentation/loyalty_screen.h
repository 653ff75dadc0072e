#pragma once

#include "core/providers/provider_container.h"
#include "features/loyalty/application/loyalty_state.h"
#include "shared/widgets/form_bottom_sheet.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class FeatureGate;
class LoyaltyController;

// Where the owner or a manager sets up the shop's loyalty programme, switches it on and off and
// looks at its members and totals, behind the loyalty feature's gate. Everything shown is the
// watched controller's state; every change goes through the controller.
//
// The widget is the screen's state as well: it holds the tab bar and redraws the three pages from
// each new LoyaltyState.
class LoyaltyScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("برنامج الولاء");
    static inline const QString kFeatureOff = QStringLiteral("هذه الميزة غير مفعّلة لمتجرك");
    static inline const QString kRateLabel = QStringLiteral("نقاط لكل 1000 د.ع");
    enum Tab { settingsTab = 0, membersTab = 1, statsTab = 2 };

    // Reads the loyalty controller and the current shop from the container.
    explicit LoyaltyScreen(ProviderContainer &container, QWidget *parent = nullptr);
    LoyaltyScreen(std::shared_ptr<LoyaltyController> controller, std::shared_ptr<CurrentShopSource> shop,
                  QWidget *parent = nullptr);
    ~LoyaltyScreen() override;

    FeatureGate *gate() const { return m_gate; }
    QTabBar *tabBar() const { return m_tabs; }
    // The shown page: one of the three tabs, or the spinner while the controller loads.
    QWidget *currentPage() const;
    QWidget *spinnerPage() const { return m_spinner; }
    QWidget *page(Tab tab) const;
    // The open setup dialog and member sheet, while they are open.
    QDialog *setupDialog() const { return m_setupDialog; }
    FormBottomSheet *memberSheet() const { return m_memberSheet; }

    void _showSetupDialog(const std::optional<LoyaltyProgram> &existing);
    void _showMemberDetails(const LoyaltyAccount &account);
    void _toggleProgram(bool value);
    void _loadData();

private:
    void build();
    void redraw();
    void showPage();
    QWidget *_buildSettingsTab(const LoyaltyState &state);
    QWidget *_buildConfigRow(const QString &icon, const QString &label, const QString &value, QWidget *parent);
    QWidget *_buildTierRow(const LoyaltyTier &tier, QWidget *parent);
    QWidget *_buildMembersTab(const LoyaltyState &state);
    QWidget *_buildMemberCard(const LoyaltyAccount &account, QWidget *parent);
    QWidget *_buildDetailItem(const QString &value, const QString &label, QWidget *parent);
    QWidget *_buildStatsTab(const LoyaltyState &state);
    QWidget *_buildStatCard(const QString &icon, const QString &value, const QString &label, const QColor &color,
                            QWidget *parent);
    // The setup dialog's save: closes it first, then saves with the parsed fields.
    void saveFromDialog(const QString &name, const QString &rate, const QString &value, const QString &minimum,
                        bool isActive);

    // Starts a save nobody waits for: the screen follows the controller's state, not the answer.
    static void startSave(QCoro::Task<bool> save, const QString &what);

    std::shared_ptr<LoyaltyController> m_controller;
    std::shared_ptr<CurrentShopSource> m_shop;
    FeatureGate *m_gate = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_tabPages[3] = {nullptr, nullptr, nullptr};
    QPointer<QDialog> m_setupDialog;
    QPointer<FormBottomSheet> m_memberSheet;
};

} // namespace norvale
