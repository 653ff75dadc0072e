#pragma once

#include "core/base/clock.h"
#include "core/images/image_migration_report.h"
#include "core/images/orphan_cleanup_report.h"
#include "core/network/connectivity_monitor.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class AudioService;
class CurrentEmployeeSource;
class ProviderContainer;
class RoleGuard;
class ShopController;
class SignedInAccountSource;
class UrlOpener;

// The shop's settings page for the owner and managers (a cashier sees the guard's refusal page):
// the shop card, a search over the groups' keywords, the groups of rows and the version line.
// Every flow that changes something says what it did, and every message after a wait is skipped
// once the page is gone.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("الإعدادات");
    static inline const QString kFooter = QStringLiteral("Norvale v1.0.0  •  build 1");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static constexpr std::chrono::milliseconds kSearchDebounce{300};
    static constexpr std::chrono::milliseconds kConnectivityLimit{600};
    static constexpr std::chrono::seconds kExportLimit{300};

    using Page = std::function<QWidget *(QWidget *parent)>;
    using FunctionCall = std::function<QCoro::Task<QVariantMap>(QVariantMap data, QString name, QString caller,
                                                                std::chrono::milliseconds timeout)>;

    struct Services {
        QPointer<ShopController> shop;
        CurrentEmployeeSource *employee = nullptr;
        SignedInAccountSource *account = nullptr;
        Clock *clock = nullptr;  // null: the system clock
        // The dollar rate dialog's answer (true once a rate was saved) and the rate's readers
        // reloaded after it.
        std::function<QCoro::Task<std::optional<bool>>(QWidget *parent)> askExchangeRate;
        std::function<void()> reloadExchangeRate;
        // The backend function caller ("exportUserData").
        FunctionCall callFunction;
        // Whether an address is one the shop's file store handed out.
        std::function<bool(const QUrl &)> isFileStoreAddress;
        UrlOpener *urlOpener = nullptr;
        std::function<QCoro::Task<ImageMigrationReport>(QString shopId)> migrateImages;
        std::function<QCoro::Task<OrphanCleanupReport>(QString shopId)> cleanupOrphans;
        AudioService *audio = nullptr;
        // The platform's connection kinds, asked at the sign-out.
        std::function<QCoro::Task<ConnectionKinds>()> checkConnectivity;
        // How many records of this shop wait to reach the cloud.
        std::function<int()> unsentRecords;
        std::function<QCoro::Task<void>()> signOut;
        // Called after the sign-out, to bring the first page back.
        std::function<void()> afterSignOut;
        Page shopEditor;
        Page storeCustomizer;
        Page backupPage;
        Page syncPage;
        // Pushes a route of the router ("/settings/feature-gate", "/legal/privacy", ...).
        std::function<void(const QString &path)> pushRoute;

        // As the application assembles them from its container; the pages and routes are the
        // caller's.
        static Services fromContainer(ProviderContainer &container);
    };

    // A group's title, keywords and rows (title first), as the search sees them.
    struct Group {
        QString key;
        QString title;
        QString subtitle;
        QStringList keywords;
    };

    explicit SettingsScreen(Services services, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    RoleGuard *guard() const { return m_guard; }
    // The groups shown now, after the search.
    QStringList shownGroupKeys() const;
    bool showsEmptySearch() const;
    QLineEdit *searchField() const { return m_search; }
    QString query() const { return m_query; }
    // A row by its title; null when not shown.
    QWidget *row(const QString &title) const;
    QCheckBox *negativeStockSwitch() const { return m_negativeSwitch; }
    QCheckBox *tonesSwitch() const { return m_tonesSwitch; }
    QLabel *shopLetter() const { return m_letter; }
    QLabel *shopName() const { return m_name; }
    bool isExporting() const { return m_exporting; }
    QWidget *page() const { return m_page; }

    // The groups for the shop as published now, in screen order.
    QList<Group> groups() const;
    // The keys of the groups a query leaves.
    static QStringList matchingGroups(const QList<Group> &groups, const QString &query);
    // The first letter the shop card shows: the name's first character, "?" for an empty name.
    static QString shopInitial(const QString &name);
    // The export's error text for a backend code (lower case), or the message, or the code.
    static QString exportErrorText(const QString &code, const QString &message);
    static QString migrationMessage(const ImageMigrationReport &report);
    static QString cleanupMessage(const OrphanCleanupReport &report);
    // Whether the export's link may be opened: https, or an address of the shop's file store.
    bool mayOpen(const QUrl &url) const;

    // The flows; each does nothing it should not while one runs.
    void editExchangeRate();
    void _toggleAllowNegativeStock(bool value);
    void _exportShopData(const QString &shopId);
    void _runImageResyncMigration(const QString &shopId);
    void _runOrphanCleanup(const QString &shopId);
    void _confirmSignOut();
    void toggleTones(bool enabled);

private:
    QWidget *buildPage(QWidget *parent);
    void rebuild();
    void rebuildGroups();
    void openPage(const Page &page);
    void pushRoute(const QString &path);
    QWidget *addRow(QVBoxLayout *list, const QString &icon, const QString &title, const QString &subtitle,
                    std::function<void()> onTap, bool enabled = true, QWidget *trailing = nullptr,
                    const QString &titleColor = {});
    QString currentShopId() const;

    static QCoro::Task<void> runExport(QPointer<SettingsScreen> self, QString shopId);
    static QCoro::Task<void> runMigration(QPointer<SettingsScreen> self, QString shopId);
    static QCoro::Task<void> runCleanup(QPointer<SettingsScreen> self, QString shopId);
    static QCoro::Task<void> runSignOut(QPointer<SettingsScreen> self);
    static QCoro::Task<void> runRate(QPointer<SettingsScreen> self);
    static QCoro::Task<void> runNegativeStock(QPointer<SettingsScreen> self, bool value);

    Services m_services;
    Clock &m_clock;
    RoleGuard *m_guard = nullptr;
    QPointer<QWidget> m_page;
    QPointer<QLineEdit> m_search;
    QPointer<QWidget> m_groupsHost;
    QPointer<QVBoxLayout> m_groupsColumn;
    QPointer<QLabel> m_letter;
    QPointer<QLabel> m_name;
    QPointer<QLabel> m_kind;
    QPointer<QLabel> m_address;
    QPointer<QCheckBox> m_negativeSwitch;
    QPointer<QCheckBox> m_tonesSwitch;
    QPointer<QWidget> m_emptySearch;
    QMap<QString, QPointer<QWidget>> m_rows;
    QStringList m_shownGroups;
    QString m_query;
    TimerHandle m_debounce;
    bool m_exporting = false;
};

} // namespace norvale
