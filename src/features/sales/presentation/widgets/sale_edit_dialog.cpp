/*
 * Builds the sale dialog in code and runs its request. The constructor stacks the sections
 * returned by the _build helpers; several of them also fill the widget pointers that setAction and
 * setLoading write to, so they have to run before either. _selectedAction is the single record of
 * the choice: the radio buttons set it through setAction, and it picks both the captions and the
 * service call. _handleAction checks the form, takes the user and the service from the container,
 * and turns a thrown error into a message. Nothing here calls accept(): the close and back buttons
 * both end in reject().
 */
#include "features/sales/presentation/widgets/sale_edit_dialog.h"

#include "features/authentication/data/auth_repository.h"
#include "features/authentication/data/auth_repository_provider.h"
#include "features/sales/application/sale_editing_service.h"
#include "features/sales/presentation/sales_history_filter.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/app_toast.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSaleEditDialog, "norvale.sales.edit_dialog")

namespace norvale {

// _selectedAction reads the member m_modifiedSale, not the parameter, which has already been moved
// from. This works because the header declares m_modifiedSale before _selectedAction and members
// are initialised in declaration order. Without a modified sale the dialog starts on delete, which
// matches the edit choice being hidden.
SaleEditDialog::SaleEditDialog(Sale sale, std::optional<Sale> modifiedSale, ProviderContainer &container,
                               QWidget *parent)
    : QDialog(parent), m_container(container), m_sale(std::move(sale)), m_modifiedSale(std::move(modifiedSale)),
      _selectedAction(m_modifiedSale ? u"edit"_s : u"delete"_s)
{
    setObjectName(u"saleEditDialog"_s);
    setWindowTitle(u"إدارة الفاتورة"_s);
    setLayoutDirection(Qt::RightToLeft);
    setMinimumWidth(420);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);

    // Created without a parent; addLayout below hands it to the column, which then owns it.
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(u"إدارة الفاتورة"_s, this);
    title->setStyleSheet(u"font-weight: bold; font-size: 18px; color: #212121;"_s);
    header->addWidget(title, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"saleEditDialogClose"_s);
    m_close->setToolTip(u"إغلاق"_s);
    m_close->setAutoRaise(true);
    m_close->setIcon(MaterialIcons::icon(u"close"_s, QColor(0x42, 0x42, 0x42), 20));
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_close);
    column->addLayout(header);
    auto *number = new QLabel(u"فاتورة رقم: "_s + m_sale.invoiceNumber(), this);
    // Plain text keeps the label from guessing the format, so an invoice number containing markup
    // characters appears as it is stored.
    number->setTextFormat(Qt::PlainText);
    number->setStyleSheet(u"color: #424242;"_s);
    column->addWidget(number);

    column->addWidget(_buildSaleInfo());
    auto *notice = new QLabel(u"الفواتير المكتملة لا يمكن تعديلها أو حذفها مباشرة. لتصحيح فاتورة سجّل إرجاعاً للأصل، ثم — إن "
                              u"لزم — أنشئ فاتورة جديدة بالقيم الصحيحة."_s,
                              this);
    notice->setObjectName(u"saleEditNotice"_s);
    notice->setWordWrap(true);
    notice->setStyleSheet(u"background: #E3F2FD; color: #0D47A1; border-radius: 8px; padding: 8px;"_s);
    auto *noticeRow = new QHBoxLayout;
    noticeRow->addWidget(MaterialIcons::label(u"info"_s, QColor(0x0D, 0x47, 0xA1), 20, this), 0, Qt::AlignTop);
    noticeRow->addWidget(notice, 1);
    column->addLayout(noticeRow);
    column->addWidget(_buildActionSelection());
    column->addWidget(_buildReasonInput());
    column->addWidget(_buildManagerApprovalInput());
    column->addWidget(_buildActionButtons());
    // Comes after every helper because it dereferences the radio buttons, the reason label and
    // field, and the action button. It also has to precede the sizing below, since it fills in
    // captions that were still empty.
    setAction(_selectedAction);
    // The wrapped notice needs its height at the dialog's width, or the buttons are squeezed.
    const int width = std::max(minimumWidth(), 460);
    // With a minimum width of 420 the width becomes 460, and the height is the one the layout asks
    // for at that width. The same height is set as the minimum, so the dialog can't be shrunk
    // until the buttons are squeezed.
    resize(width, column->totalHeightForWidth(width));
    setMinimumHeight(column->totalHeightForWidth(width));
}

QWidget *SaleEditDialog::_buildSaleInfo()
{
    auto *box = new QFrame(this);
    box->setObjectName(u"saleEditInfo"_s);
    // The selector limits the background to this frame. A bare rule would also reach the labels
    // inside it, and the name has to stay equal to the object name above.
    box->setStyleSheet(u"#saleEditInfo { background: #F5F5F5; border-radius: 8px; }"_s);
    auto *column = new QVBoxLayout(box);
    auto *title = new QLabel(u"معلومات الفاتورة"_s, box);
    title->setStyleSheet(u"font-weight: bold; color: #212121;"_s);
    column->addWidget(title);
    // The sale as stored, never the working copy.
    auto *total = new QLabel(u"المبلغ الإجمالي: "_s + SalesHistoryFilter::amountText(m_sale.totalInPrimaryCurrency), box);
    total->setStyleSheet(u"color: #212121;"_s);
    column->addWidget(total);
    // Counts the entries of the item list, not a sum of quantities.
    auto *lines = new QLabel(u"عدد الأصناف: "_s + QString::number(m_sale.items.size()), box);
    lines->setStyleSheet(u"color: #212121;"_s);
    column->addWidget(lines);
    return box;
}

QWidget *SaleEditDialog::_buildActionSelection()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(u"الإجراء المطلوب"_s, box);
    title->setStyleSheet(u"font-weight: bold; color: #212121;"_s);
    column->addWidget(title);
    auto *row = new QHBoxLayout;
    // The group is exclusive by default, so checking one button unchecks the other. It belongs to
    // the box and goes away with it.
    auto *group = new QButtonGroup(box);
    m_edit = new QRadioButton(u"تعديل"_s, box);
    m_edit->setObjectName(u"saleEditChoiceEdit"_s);
    m_delete = new QRadioButton(u"حذف"_s, box);
    m_delete->setObjectName(u"saleEditChoiceDelete"_s);
    group->addButton(m_edit);
    group->addButton(m_delete);
    // Hidden, not left out, so setAction and editChoice() have a valid pointer even when there is
    // no modified sale.
    m_edit->setVisible(m_modifiedSale.has_value());
    // A switch fires toggled on both buttons, once for the one going off and once for the one
    // going on. Acting only on the latter keeps the button being left from setting its own action
    // again.
    connect(m_edit, &QRadioButton::toggled, this, [this](bool on) { if (on) setAction(u"edit"_s); });
    connect(m_delete, &QRadioButton::toggled, this, [this](bool on) { if (on) setAction(u"delete"_s); });
    row->addWidget(m_edit);
    row->addWidget(m_delete);
    row->addStretch();
    column->addLayout(row);
    return box;
}

QWidget *SaleEditDialog::_buildReasonInput()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    m_reasonLabel = new QLabel(box);
    m_reasonLabel->setStyleSheet(u"font-weight: bold; color: #212121;"_s);
    column->addWidget(m_reasonLabel);
    m_reason = new QPlainTextEdit(box);
    m_reason->setObjectName(u"saleEditReason"_s);
    // Room for three lines of text plus 16 pixels: a line spacing of 17 gives 17 * 3 + 16 = 67.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(m_reason);
    return box;
}

QWidget *SaleEditDialog::_buildManagerApprovalInput()
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(u"موافقة المدير"_s, box);
    label->setStyleSheet(u"font-weight: bold; color: #212121;"_s);
    column->addWidget(label);
    m_approval = new QLineEdit(box);
    m_approval->setObjectName(u"saleEditApproval"_s);
    m_approval->setEchoMode(QLineEdit::Password);
    m_approval->setPlaceholderText(u"رقم أو اسم المدير المعتمد"_s);
    column->addWidget(m_approval);
    return box;
}

QWidget *SaleEditDialog::_buildActionButtons()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 6, 0, 0);
    row->addStretch();
    m_back = new QPushButton(u"ارجع"_s, box);
    m_back->setObjectName(u"saleEditDialogBack"_s);
    m_back->setFlat(true);
    m_back->setStyleSheet(u"color: #424242; padding: 8px 14px;"_s);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    m_action = new QPushButton(box);
    m_action->setObjectName(u"saleEditDialogAction"_s);
    m_action->setMinimumWidth(96);
    connect(m_action, &QPushButton::clicked, this, &SaleEditDialog::_handleAction);
    row->addWidget(m_back);
    row->addWidget(m_action);
    return box;
}

// Makes the choice and every caption that depends on it agree. setChecked can fire toggled and so
// call this method again, but _selectedAction is already set and the nested call finds its button
// checked, so the recursion ends there. Any value other than "edit" is treated as delete.
void SaleEditDialog::setAction(const QString &action)
{
    _selectedAction = action;
    const bool edit = action == u"edit"_s;
    m_edit->setChecked(edit);
    m_delete->setChecked(!edit);
    m_reasonLabel->setText(u"سبب "_s + (edit ? u"التعديل"_s : u"الحذف"_s));
    m_reason->setPlaceholderText(u"اكتب سبب "_s + (edit ? u"تعديل"_s : u"حذف"_s) + u" الفاتورة..."_s);
    m_action->setText(_isLoading ? QString() : (edit ? u"تعديل"_s : u"حذف"_s));
    m_action->setStyleSheet(edit ? u"background: #1565C0; color: white; border-radius: 8px; padding: 8px 14px;"_s
                                 : u"background: #C62828; color: white; border-radius: 8px; padding: 8px 14px;"_s);
}

// Locks back and the action button while a request runs. On release the caption is rebuilt from
// _selectedAction, because the ellipsis has overwritten it.
void SaleEditDialog::setLoading(bool loading)
{
    _isLoading = loading;
    m_back->setEnabled(!loading);
    m_action->setEnabled(!loading);
    m_action->setText(loading ? u"…"_s : (_selectedAction == u"edit"_s ? u"تعديل"_s : u"حذف"_s));
}

// Keeps the text as well as showing it, so lastMessage() still answers once the toast has gone.
void SaleEditDialog::_showError(const QString &message)
{
    m_lastMessage = message;
    showSnackBar(this, message, ToastKind::error);
}

void SaleEditDialog::_handleAction()
{
    // The button is disabled during a request, but this method is public and can be called without
    // it.
    if (_isLoading)
        return;
    // Trimmed first, so a reason made only of spaces or line breaks counts as empty. The reason is
    // checked before the approval: with both fields empty, only kNoReason is shown.
    const QString reason = m_reason->toPlainText().trimmed();
    if (reason.isEmpty()) {
        _showError(kNoReason);
        return;
    }
    // Required, as the form has always asked, but it authorises nothing and goes nowhere.
    if (m_approval->text().trimmed().isEmpty()) {
        _showError(kNoApproval);
        return;
    }
    // Both early returns lie above this line, so they neither change the loading state nor emit
    // actionFinished.
    setLoading(true);
    // Read at each request, so the account signed in at the moment of the click is the one that
    // counts.
    const std::optional<CloudUser> user = m_container.read(authRepositoryProvider)->currentUser();
    if (!user) {
        _showError(kNoUser);
    } else {
        // The first non-empty of display name and email: an account with an empty name and an
        // email is labelled by its email.
        const QString label = !user->displayName.isEmpty() ? user->displayName
                              : !user->email.isEmpty()     ? user->email
                                                           : u"Unknown User"_s;
        std::shared_ptr<SaleEditingService> service = m_container.read(saleEditingServiceProvider);
        try {
            if (_selectedAction == u"edit"_s) {
                if (!m_modifiedSale)
                    _showError(kNoModified);
                else
                    service->editCompletedSale(m_sale, label);
            } else {
                service->deleteCompletedSale(reason, m_sale, label);
            }
        } catch (const SaleStateError &refusal) {
            // A refusal carries a message meant for the user and is shown word for word. Any other
            // exception is logged with its own text, and the user sees only the general kFailure.
            _showError(refusal.message());
        } catch (const std::exception &e) {
            qCWarning(lcSaleEditDialog) << "the edit request failed:" << e.what();
            _showError(kFailure);
        }
    }
    // Reached after a missing user, a refusal and a failure alike, so the buttons come back and
    // the typed text can be sent again. The signal follows, so its listeners already find
    // isLoading() false.
    setLoading(false);
    Q_EMIT actionFinished();
}

} // namespace norvale
