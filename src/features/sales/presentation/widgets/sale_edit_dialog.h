#pragma once

#include "core/providers/provider_container.h"
#include "features/sales/domain/sale.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace norvale {

// "إدارة الفاتورة": the request to edit or delete a completed sale, with a reason and a manager's
// name, handed to the sale editing service, which refuses it with the way a sale does change (a
// return, then a new sale). The dialog says so before anything is typed, and stays open with what
// was typed after the refusal. The manager's field is asked for and grants nothing: its text is
// never sent, stored or logged.
class SaleEditDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString kNoReason = QStringLiteral("اكتب سبب العملية");
    static inline const QString kNoApproval = QStringLiteral("اكتب موافقة المدير");
    static inline const QString kNoUser = QStringLiteral("خطأ: لم يتم العثور على معلومات المستخدم.");
    static inline const QString kNoModified = QStringLiteral("ما في فاتورة معدّلة للتقديم");
    static inline const QString kFailure = QStringLiteral("صار خطأ — حاول مرة ثانية");

    SaleEditDialog(Sale sale, std::optional<Sale> modifiedSale, ProviderContainer &container, QWidget *parent = nullptr);

    const QString &selectedAction() const { return _selectedAction; }
    bool isLoading() const { return _isLoading; }
    QRadioButton *editChoice() const { return m_edit; }
    QRadioButton *deleteChoice() const { return m_delete; }
    QPlainTextEdit *reasonField() const { return m_reason; }
    QLineEdit *approvalField() const { return m_approval; }
    QPushButton *actionButton() const { return m_action; }
    QPushButton *backButton() const { return m_back; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *reasonLabel() const { return m_reasonLabel; }
    // The last message shown.
    const QString &lastMessage() const { return m_lastMessage; }

    QWidget *_buildSaleInfo();
    QWidget *_buildActionSelection();
    QWidget *_buildReasonInput();
    QWidget *_buildManagerApprovalInput();
    QWidget *_buildActionButtons();
    void _handleAction();
    void _showError(const QString &message);

Q_SIGNALS:
    // A request ended (refused, failed or stopped before it went).
    void actionFinished();

private:
    void setAction(const QString &action);
    void setLoading(bool loading);

    ProviderContainer &m_container;
    Sale m_sale;
    std::optional<Sale> m_modifiedSale;
    QString _selectedAction;
    bool _isLoading = false;
    QString m_lastMessage;
    QRadioButton *m_edit = nullptr;
    QRadioButton *m_delete = nullptr;
    QLabel *m_reasonLabel = nullptr;
    QPlainTextEdit *m_reason = nullptr;
    QLineEdit *m_approval = nullptr;
    QPushButton *m_action = nullptr;
    QPushButton *m_back = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace norvale
