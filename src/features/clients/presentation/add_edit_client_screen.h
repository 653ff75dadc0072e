#pragma once

#include "core/base/clock.h"
#include "features/clients/domain/client.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace norvale {

class ClientController;
class CurrentShopSource;
class LoadingSpinner;
class Navigator;
class ProviderContainer;
class ValidatedTextField;

// The full-page form that adds a client or edits one. It refuses a name another client of the
// shop already has, saves through the client controller and hands the saved client back with
// finished(); the back button hands nothing back. While a save runs both save controls are
// disabled and a second save does nothing.
class AddEditClientScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNoShop = QStringLiteral("لا يمكن حفظ الزبون بدون متجر نشط");
    static inline const QString kDuplicateName = QStringLiteral("اسم الزبون موجود بالفعل، اختار اسم مختلف");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNameLabel = QStringLiteral("اسم الزبون");

    struct Services {
        QPointer<CurrentShopSource> shop;
        // The shop's stored clients (the local list); may throw.
        std::function<QList<Client>(const QString &shopId)> getClients;
        std::shared_ptr<ClientController> controller;
        const Clock *clock = &Clock::system();

        static Services from(ProviderContainer &container);
    };

    // `initialDebt` is what the checkout leaves unpaid; the sale books it as the new client's debt
    // itself, so the form never books it again (the field starts at 0). It is kept for its callers.
    AddEditClientScreen(Services services, std::optional<Client> client = std::nullopt,
                        std::optional<double> initialDebt = std::nullopt, QWidget *parent = nullptr);

    // Pushes the form on the navigator; `done` receives what it hands back when it closes.
    static AddEditClientScreen *openPage(Navigator *navigator, Services services, std::optional<Client> client,
                                         std::function<void(std::optional<Client>)> done);
    // The checkout's way: the form in a full-screen dialog over `parent`, deleted when it closes.
    static AddEditClientScreen *openFullScreenDialog(QWidget *parent, Services services,
                                                     std::optional<double> initialDebt,
                                                     std::function<void(std::optional<Client>)> done);

    // Whether another client than the edited one (every client when adding) has the name, compared
    // trimmed and without case.
    static bool isNameTaken(const QList<Client> &clients, const QString &name, const std::optional<QString> &editedId);

    bool isEditing() const { return m_client.has_value(); }
    bool isSaving() const { return _isSaving; }

    // Runs the save; the same as either save control.
    void _submit();

    ValidatedTextField *nameField() const { return m_nameField; }
    QComboBox *typeBox() const { return m_typeBox; }
    QLineEdit *phoneEdit() const { return _phoneController; }
    QLineEdit *phone2Edit() const { return _phone2Controller; }
    QLineEdit *addressEdit() const { return _addressController; }
    QLineEdit *emailEdit() const { return _emailController; }
    QLineEdit *initialDebtEdit() const { return _initialDebtController; }
    QPlainTextEdit *openingDetailsEdit() const { return _openingDetailsController; }
    QPlainTextEdit *notesEdit() const { return _notesController; }
    QPushButton *saveButton() const { return m_saveButton; }
    QToolButton *saveIconButton() const { return m_saveIcon; }
    QToolButton *backButton() const { return m_back; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *previewName() const { return m_previewName; }
    QLabel *previewChip() const { return m_previewChip; }
    // The message under a field, empty when it passed: the phone, second phone, e-mail and
    // previous-balance fields are checked on save.
    QString errorOf(const QLineEdit *field) const;

Q_SIGNALS:
    // Once, when the form closes: the saved client, or nothing when the user went back.
    void finished(std::optional<Client> client);

private:
    QWidget *_buildClientPreviewCard();
    QWidget *_buildBasicInfoCard();
    QWidget *_buildContactInfoCard();
    QWidget *_buildFinancialInfoCard();
    QWidget *_buildNotesCard();
    QWidget *_buildSaveButton();
    QLineEdit *addCheckedField(QFormLayout *form, QWidget *card, const QString &label);
    void refreshPreview();
    void setSaving(bool saving);
    bool validateForm();
    void closeWith(std::optional<Client> client);

    Services m_services;
    std::optional<Client> m_client;

    bool _isSaving = false;
    bool m_closed = false;
    // The last valid name the name field reported; the preview shows it.
    QString _nameController;
    ClientType _selectedClientType = ClientType::normal;
    ValidatedTextField *m_nameField = nullptr;
    QLineEdit *_phoneController = nullptr;
    QLineEdit *_phone2Controller = nullptr;
    QLineEdit *_addressController = nullptr;
    QLineEdit *_emailController = nullptr;
    QLineEdit *_initialDebtController = nullptr;
    QPlainTextEdit *_openingDetailsController = nullptr;
    QPlainTextEdit *_notesController = nullptr;
    QHash<const QLineEdit *, QLabel *> m_errors;
    QComboBox *m_typeBox = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_saveIcon = nullptr;
    LoadingSpinner *m_saveIconSpinner = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_previewAvatar = nullptr;
    QLabel *m_previewName = nullptr;
    QLabel *m_previewChip = nullptr;
};

} // namespace norvale
