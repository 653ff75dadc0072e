#pragma once

#include <QCheckBox>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace norvale {

class ProviderContainer;

// The owner deletes the shop and the account for good: a reason, a tick and the typed e-mail
// before the button wakes; then the backend's answer, and after a full deletion this machine's
// unsent records of the shop are dropped (so nothing writes the shop back) and the account signs
// out.
class DeleteAccountScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("حذف الحساب");
    static inline const QString kButton = QStringLiteral("حذف الحساب نهائيًا");
    static inline const QString kDeleting = QStringLiteral("جاري الحذف...");
    static constexpr std::chrono::seconds kCallLimit{60};

    struct Reason {
        QString id;
        QString label;
    };
    static const QList<Reason> &reasons();

    struct Services {
        // The signed-in account's e-mail; "" without one.
        std::function<QString()> userEmail;
        // The shop being deleted: the loaded shop's id (none while no shop is loaded).
        std::function<std::optional<QString>()> shopId;
        std::function<QCoro::Task<QVariant>(QString name, QVariant data, std::chrono::milliseconds timeout)> callFunction;
        // Drops the shop's queued and dead-lettered records on this machine.
        std::function<void(const QString &shopId)> dropShopRecords;
        // Empties the shop's boxes on this machine, after its records were dropped.
        std::function<QCoro::Task<void>()> clearLocalData;
        std::function<QCoro::Task<void>()> signOut;
        // "حسنًا" of the success dialog: back to the first page. Empty: the navigator's root.
        std::function<void()> backToStart;

        static Services fromContainer(ProviderContainer &container);
    };

    explicit DeleteAccountScreen(Services services, QWidget *parent = nullptr);

    static QString _mapFunctionsError(const QString &code);

    bool _canDelete() const;
    void _confirmDelete();
    void chooseReason(const QString &id);

    QPushButton *deleteButton() const { return m_button; }
    QCheckBox *confirmBox() const { return m_confirm; }
    QLineEdit *emailField() const { return m_email; }
    QPlainTextEdit *detailsField() const { return m_details; }
    QPushButton *reasonChip(const QString &id) const;
    std::optional<QString> message() const { return m_message; }
    bool isDeleting() const { return m_deleting; }
    std::optional<QString> reason() const { return m_reason; }

private:
    void refresh();
    static QCoro::Task<void> run(QPointer<DeleteAccountScreen> self, QVariantMap request, QString shopId);

    Services m_services;
    QList<QPushButton *> m_chips;
    QPointer<QPlainTextEdit> m_details;
    QPointer<QCheckBox> m_confirm;
    QPointer<QLineEdit> m_email;
    QPointer<QLabel> m_messageBox;
    QPointer<QPushButton> m_button;
    std::optional<QString> m_reason;
    std::optional<QString> m_message;
    bool m_deleting = false;
};

} // namespace norvale
