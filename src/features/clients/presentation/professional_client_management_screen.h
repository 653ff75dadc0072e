#pragma once

#include "core/base/clock.h"
#include "features/clients/application/client_list_filter.h"
#include "features/clients/domain/client.h"
#include "features/clients/presentation/customer_hub_screen.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

namespace norvale {

class AccountStatementSheet;
class ClientCardDelegate;
class ClientListModel;
class ClientsSummaryCard;
class FilteredClients;
class FormBottomSheet;
class FriendlyEmptyState;
class ProviderContainer;

// The shop's client list: every client of the current shop with its debt, searched by name, e-mail
// and phone and filtered by type, with the figures of the clients shown; the starting point for
// adding, editing and deleting a client, a quick payment, the account statement, the client's hub
// and the spreadsheet of all clients. It never writes a client itself: the form, the controller and
// the payment dialog do.
class ProfessionalClientManagementScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("إدارة الزبائن");
    static constexpr std::chrono::milliseconds kSearchDebounce{300};
    static inline const QString kAdded = QStringLiteral("✅ انضاف الزبون");
    static inline const QString kUpdated = QStringLiteral("✅ انحدّثت بيانات الزبون");
    static inline const QString kDeleted = QStringLiteral("🗑️ انمسح الزبون");
    static inline const QString kDeletedFromStatement = QStringLiteral("🗑️ انمسح العميل: ");
    static inline const QString kDeleteFailed = QStringLiteral("⚠️ ما انمسح الزبون — جرب مرة ثانية");
    static inline const QString kExported = QStringLiteral("تم تصدير العملاء بنجاح");
    static inline const QString kExportFailed = QStringLiteral("فشل تصدير العملاء");
    static inline const QString kSheetName = QStringLiteral("العملاء");

    // What the screen opens beside the container's services.
    struct Services {
        // The customer hub's sources, read when a hub opens.
        std::function<CustomerHubScreen::Services()> hub;
        static Services from(ProviderContainer &container);
    };

    explicit ProfessionalClientManagementScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ProfessionalClientManagementScreen(ProviderContainer &container, Services services, QWidget *parent = nullptr);
    ~ProfessionalClientManagementScreen() override;

    // The clients that pass the applied search text and the type filter, in the input order.
    QList<Client> _filterClients(const QList<Client> &clients);
    void _toggleSearch();
    void _addNewClient();
    void _editClient(const Client &client);
    void _showClientDetails(const Client &client);
    FormBottomSheet *_showClientOptions(const Client &client);
    // The deletion the account statement sheet's menu starts, with the sheet left open.
    QCoro::Task<void> _confirmDeleteClient(Client client);
    // Saves the spreadsheet of every client of the shop; nothing while one runs or with no client.
    void _exportToExcel();
    void _quickPayment(const Client &client);
    void _showAccountStatement(const Client &client);

    const QString &searchQuery() const { return _searchQuery; }
    const std::optional<ClientType> &selectedType() const { return _selectedType; }
    bool isSearchVisible() const { return _isSearchVisible; }
    bool filtersShown() const { return _showFilters; }
    bool isExporting() const { return _isExporting; }
    // The add button's scale, 0 to 1, as it grows in.
    double addButtonScale() const;

    QLineEdit *searchEdit() const { return _searchController; }
    QToolButton *searchClearButton() const { return m_clearSearch; }
    QToolButton *exportButton() const { return m_exportButton; }
    QToolButton *filterButton() const { return m_filterButton; }
    QToolButton *searchButton() const { return m_searchButton; }
    QPushButton *chip(std::optional<ClientType> type) const;
    QPushButton *addButton() const { return m_fab; }
    QListView *listView() const { return m_list; }
    ClientListModel *listModel() const { return m_model; }
    ClientCardDelegate *cardDelegate() const { return m_delegate; }
    ClientsSummaryCard *summaryCard() const { return m_summary; }
    // The page the list area shows: "loading", "error", "empty" or "list".
    QString bodyState() const;
    FriendlyEmptyState *emptyState() const { return m_empty; }
    QWidget *errorState() const { return m_error; }
    AccountStatementSheet *statementSheet() const;

Q_SIGNALS:
    // Once per export that ran, with whether the file was saved.
    void exportFinished(bool saved);
    // Once per deletion that was confirmed, with whether it went through.
    void deletionFinished(bool deleted);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildAppBar();
    QWidget *_buildSearchAndFilters();
    QWidget *_buildSearchBar();
    QWidget *_buildFilterChips();
    QPushButton *_buildFilterChip(const QString &label, std::optional<ClientType> type);
    QWidget *_buildClientList();
    QWidget *_buildClientsSummaryCard();
    FriendlyEmptyState *_buildEmptyState();
    QWidget *_buildErrorState(const QString &message);
    QPushButton *_buildFloatingActionButton();

    void onSearchEdited(const QString &text);
    void selectType(std::optional<ClientType> type);
    void refreshChips();
    void refreshList();
    void setExporting(bool exporting);
    void placeAddButton();
    void reloadClients();
    QCoro::Task<void> deleteFromOptions(Client client);
    QCoro::Task<bool> runDeletion(Client client);
    // Shows a page above the screen: on the enclosing navigator, else in a window of its own.
    void openPage(QWidget *page);
    // The client form, adding (no client) or editing; a saved client reloads the list and says so.
    void openForm(std::optional<Client> client, const QString &savedMessage);

    ProviderContainer &m_container;
    Services m_services;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<FilteredClients> m_clients;
    ClientMatchIndex m_index;

    QLineEdit *_searchController = nullptr;
    // The field's focus is its own (a QLineEdit holds it); the field stands for the focus handle.
    QString _searchQuery;
    TimerHandle _searchDebounce;
    std::optional<ClientType> _selectedType;
    bool _isSearchVisible = false;
    bool _showFilters = true;
    bool _isExporting = false;
    QVariantAnimation *_fabAnimation = nullptr;

    QToolButton *m_exportButton = nullptr;
    QToolButton *m_filterButton = nullptr;
    QToolButton *m_searchButton = nullptr;
    QToolButton *m_clearSearch = nullptr;
    QWidget *m_searchBar = nullptr;
    QWidget *m_chips = nullptr;
    QList<std::pair<std::optional<ClientType>, QPushButton *>> m_chipButtons;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_errorHolder = nullptr;
    FriendlyEmptyState *m_empty = nullptr;
    QWidget *m_emptyHolder = nullptr;
    QWidget *m_listPage = nullptr;
    ClientsSummaryCard *m_summary = nullptr;
    QListView *m_list = nullptr;
    ClientListModel *m_model = nullptr;
    ClientCardDelegate *m_delegate = nullptr;
    QPushButton *m_fab = nullptr;

    struct Statement;
    // Shared only so the type may stay in the file that builds it.
    std::shared_ptr<Statement> m_statement;
};

} // namespace norvale
