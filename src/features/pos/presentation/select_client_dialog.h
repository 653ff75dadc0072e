#pragma once

#include "features/clients/domain/client.h"

#include <QColor>
#include "shared/widgets/kit_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace norvale {

class AddEditClientScreen;
class ProviderContainer;
class SelectedClient;
class ShopClientsList;

// How the picker presents itself: why a client is asked for, and in which colour.
struct SelectClientOptions {
    QString title = QStringLiteral("اختر عميل");
    QString icon = QStringLiteral("people");  // Material icon name
    std::optional<QString> subtitle;          // none: no reason box
    QColor accentColor = QColor(0x21, 0x96, 0xF3);

    // Choosing the sale's client: every default.
    static SelectClientOptions forSale();
    // Before a sale on credit: the amount (already formatted, without the unit) goes on the account.
    static SelectClientOptions forCredit(const QString &amount);
    // Before an installment sale: the amount is split over the plan.
    static SelectClientOptions forInstallment(const QString &amount);
};

// The modal client picker of the selling screen. It lists the shop's whole client list (never the
// list the client screen has narrowed by its own search), searches it by name and by phone digits,
// and creates a client on the spot. A pick or a new client is written into the selected client
// before the dialog closes with it; cancel, Escape and a click outside close it with nothing.
class SelectClientDialog final : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kSearchHint = QStringLiteral("🔍 ابحث باسم العميل أو رقم الهاتف...");
    static inline const QString kLoadError = QStringLiteral("صار مشكلة وقت تحميل العملاء: ");
    static inline const QString kNoMatch = QStringLiteral("لم يتم العثور على عملاء بهذا الاسم.");
    static inline const QString kNoClients = QStringLiteral("ما في زبائن مضافين بعد");
    static inline const QString kNewClient = QStringLiteral("عميل جديد");

    SelectClientDialog(ProviderContainer &container, SelectClientOptions options = SelectClientOptions(),
                       QWidget *parent = nullptr);
    ~SelectClientDialog() override;

    // Opens the picker over the parent's window and answers with the chosen client, none on cancel.
    static std::optional<Client> pick(QWidget *parent, ProviderContainer &container,
                                      SelectClientOptions options = SelectClientOptions());

    // The clients of `clients` the query finds, in their order. The query is lower-cased and its
    // Arabic folded; a client matches by its folded lower-case name, or by its phone digits when
    // the query has digits: both sides' canonical Iraqi mobile numbers, else their ASCII digits.
    static QList<Client> matching(const QList<Client> &clients, QStringView query);
    static QColor _getClientTypeColor(ClientType type);

    std::optional<Client> chosen() const { return m_chosen; }
    QString _searchQuery() const { return m_searchQuery; }

    enum class ListState { loading, error, empty, list };
    ListState listState() const { return m_listState; }
    // The text shown in place of the list (error, no match, no clients); empty with a list.
    QString stateText() const;
    // The clients listed now, in order.
    const QList<Client> &listed() const { return m_listed; }
    // The card of the listed client at that row; a click on it picks the client.
    QWidget *cardAt(int row) const;

    QLineEdit *searchField() const { return m_search; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QPushButton *newClientButton() const { return m_newClient; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The client form "عميل جديد" opened, while it is open.
    AddEditClientScreen *clientForm() const;

    // Picks the client: writes it into the selected client and closes with it.
    void choose(const Client &client);
    // The "عميل جديد" action: the client form over the dialog; a saved client is chosen.
    void _openNewClient();

private:
    void rebuildList();

    ProviderContainer &m_container;
    SelectClientOptions m_options;
    std::shared_ptr<ShopClientsList> m_clients;
    std::shared_ptr<SelectedClient> m_selected;
    QString m_searchQuery;
    std::optional<Client> m_chosen;
    ListState m_listState = ListState::loading;
    QList<Client> m_listed;
    QList<QWidget *> m_cards;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_stateLabel = nullptr;
    QWidget *m_listHost = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QPushButton *m_newClient = nullptr;
    QPushButton *m_cancel = nullptr;
    QPointer<AddEditClientScreen> m_form;
};

} // namespace norvale
