/*
 * Asks the person whether to open a drawer session and joins the answer to a cash payment. ask()
 * turns the modal dialog into an awaitable question with three outcomes: yes, no, or no answer.
 * recordCashPaymentWithSessionPrompt() packs the payment, the question and the opening of a
 * session into separate steps and leaves running them to runCashPaymentWithSessionPrompt().
 */
#include "features/cash_drawer/presentation/cash_session_prompt_dialog.h"

#include "core/cloud/cloud_auth.h"
#include "core/config/cloud_providers.h"
#include "features/cash_drawer/application/cash_session_payment_prompt.h"
#include "features/cash_drawer/data/cash_drawer_repository.h"
#include "features/pos/application/current_shop.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

// The labels and buttons are created without a parent and are given to the card below. The dialog
// belongs to the parent's top-level window, not to the parent widget itself.
CashSessionPromptDialog::CashSessionPromptDialog(QWidget *parent)
    : KitDialog(parent ? parent->window() : nullptr),
      m_title(new QLabel(u"لا توجد جلسة درج مفتوحة"_s)),
      m_message(new QLabel(u"النقد يحتاج جلسة درج لتسجيله. افتح جلسة الآن وسجّل الدفعة؟"_s)),
      m_open(new QPushButton(u"افتح جلسة وسجّل"_s)),
      m_cancel(new QPushButton(u"إلغاء"_s))
{
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setWindowTitle(m_title->text());
    setMinimumWidth(380);
    setMaximumWidth(520);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new QFrame(this);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 12);
    column->setSpacing(14);

    for (QLabel *label : {m_title, m_message}) {
        label->setParent(card);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    m_title->setProperty("kitRole", u"dialogTitle"_s);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_message->setProperty("kitRole", u"dialogBody"_s);
    column->addWidget(m_title);
    column->addWidget(m_message);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 12, 0, 4);
    actions->setSpacing(8);
    m_open->setParent(card);
    m_open->setObjectName(u"openSessionButton"_s);
    m_open->setStyleSheet(u"QPushButton { background: #2E7D32; color: white; border-radius: 8px; padding: 8px 16px; }"
                          "QPushButton:hover { background: #256B29; }"_s);
    m_open->setCursor(Qt::PointingHandCursor);
    m_cancel->setParent(card);
    m_cancel->setObjectName(u"cancelButton"_s);
    m_cancel->setProperty("kitVariant", u"textGrey"_s);
    m_cancel->setCursor(Qt::PointingHandCursor);
    // Enter must not open a session by accident.
    m_open->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    actions->addWidget(m_open);
    actions->addWidget(m_cancel);
    actions->addStretch();
    column->addLayout(actions);

    connect(m_open, &QPushButton::clicked, this, &QDialog::accept);
    // A code of its own is needed here: a plain reject() would give the same result as Escape, and
    // ask() could not tell a refusal from a dismissal.
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kDeclined); });
}

QCoro::Task<std::optional<bool>> CashSessionPromptDialog::ask(QWidget *parent)
{
    QPointer<CashSessionPromptDialog> dialog = new CashSessionPromptDialog(parent);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog is a child of the window and may be destroyed with it during the wait, hence the
    // guarded pointer. Deferred deletion lets the dialog finish handling its own closing first.
    if (dialog)
        dialog->deleteLater();
    if (code == QDialog::Accepted)
        co_return true;
    if (code == kDeclined)
        co_return false;
    // Dismissal ends here, for example Escape, which finishes with Rejected.
    co_return std::nullopt;
}

QCoro::Task<bool> recordCashPaymentWithSessionPrompt(QWidget *parent, std::function<QCoro::Task<void>()> action,
                                                     ProviderContainer &container)
{
    // The parent may disappear while the payment runs. The guarded pointer then turns null and
    // canAsk answers false, as it also does when no parent was given.
    QPointer<QWidget> view(parent);
    CashSessionPromptSteps steps;
    steps.action = action;
    steps.canAsk = [view] { return !view.isNull(); };
    steps.ask = [view]() { return CashSessionPromptDialog::ask(view.data()); };
    // Shop and account are read when the step runs, not when it is set up, so they are the current
    // ones at that time. Either may be missing and is then passed on as none. The container is
    // held by reference and must outlive the whole task.
    steps.openSession = [&container]() -> QCoro::Task<void> {
        const std::shared_ptr<CurrentShop> shop = container.read(currentShopProvider);
        const std::shared_ptr<CloudAuth> auth = container.read(firebaseAuthProvider);
        std::optional<QString> shopId;
        if (shop->value())
            shopId = shop->value()->id;
        std::optional<QString> userId;
        if (const std::optional<CloudUser> user = auth->currentUser())
            userId = user->uid;
        co_await openSessionForPayment(container.read(cashDrawerRepositoryProvider), shopId, userId);
    };
    co_return co_await runCashPaymentWithSessionPrompt(std::move(steps));
}

} // namespace norvale
