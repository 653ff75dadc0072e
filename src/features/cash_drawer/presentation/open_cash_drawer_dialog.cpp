/*
 * Asks for the opening cash and opens a drawer session with it. The submit button and the field's
 * submitted signal start the same coroutine, which validates the amount, locks the dialog and
 * awaits the controller. Afterwards it unlocks the dialog and either closes it as accepted or
 * shows an error toast. The busy flag keeps a second submit or a cancel from overlapping a running
 * request.
 */
#include "features/cash_drawer/presentation/open_cash_drawer_dialog.h"

#include "core/base/async.h"
#include "features/cash_drawer/application/cash_drawer_controller.h"
#include "features/cash_drawer/presentation/counted_cash.h"
#include "features/cash_drawer/presentation/dashboard_widgets.h"
#include "shared/theme/unified_responsive.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/custom_button.h"
#include "shared/widgets/unified_text_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcOpenDrawer, "norvale.cash_drawer.open_dialog")

namespace norvale {

// Both buttons start without a parent and are adopted by the card in the body. The amount field
// starts as null because it needs that card at creation.
OpenCashDrawerDialog::OpenCashDrawerDialog(std::shared_ptr<CashDrawerController> controller, QWidget *parent)
    : KitDialog(parent ? parent->window() : nullptr), m_controller(std::move(controller)),
      m_amount(nullptr), m_submit(new CustomButton(u"فتح الجلسة"_s)), m_cancel(new QPushButton(u"إلغاء"_s))
{
    QVBoxLayout *column = dashboard_widgets::dialogCard(this, u"OpenCashDrawerDialog"_s, u"☀️ فتح درج النقدية"_s, 12);
    QWidget *card = column->parentWidget();
    auto *line = new QLabel(u"أدخل المبلغ النقدي المبدئي لهذه الجلسة."_s, card);
    line->setTextFormat(Qt::PlainText);
    line->setStyleSheet(u"color: #757575;"_s);
    line->setWordWrap(true);
    column->addWidget(line);

    UnifiedTextFieldOptions options;
    options.hint = u"مثال: 50000"_s;
    options.prefixIcon = u"payments"_s;
    options.validator = [](const QString &text) { return countedCashError(text); };
    m_amount = UnifiedTextField::amount(u"النقد المبدئي (دينار عراقي)"_s, options, card);
    m_amount->setObjectName(u"openingCashField"_s);
    column->addWidget(m_amount);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 8, 0, 0);
    m_cancel->setParent(card);
    m_cancel->setObjectName(u"cancelButton"_s);
    m_cancel->setProperty("kitVariant", u"textGrey"_s);
    // Push buttons inside a QDialog are auto-default unless told otherwise; this keeps Enter from
    // cancelling.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            done(QDialog::Rejected);
    });
    m_submit->setParent(card);
    m_submit->setObjectName(u"openSessionButton"_s);
    m_submit->setIconName(u"key"_s);
    m_submit->setColor(QColor(0x2E, 0x7D, 0x32));
    m_submit->setAction([this] { startDetached(_submit(), u"open cash drawer"_s); });
    actions->addWidget(m_submit);
    actions->addWidget(m_cancel);
    actions->addStretch();
    column->addLayout(actions);
    connect(m_amount, &UnifiedTextField::submitted, this, [this] { startDetached(_submit(), u"open cash drawer"_s); });
}

void OpenCashDrawerDialog::setBusy(bool busy)
{
    // The flag is what _submit and the cancel handler test; the two widgets merely follow it.
    m_busy = busy;
    m_submit->setLoading(busy);
    m_cancel->setEnabled(!busy);
}

QCoro::Task<void> OpenCashDrawerDialog::_submit()
{
    // A second press while the first still runs opens nothing.
    if (m_busy || !m_amount->validate())
        co_return;
    // Read before the await, so the session opens with the text just validated; a reading without
    // a value counts as 0.
    const double opening = readCountedCash(m_amount->text()).value_or(0);
    // The dialog may be deleted while the coroutine is suspended. The QPointer turns null then, so
    // no member may be touched after the await before it is checked.
    QPointer<OpenCashDrawerDialog> self(this);
    setBusy(true);
    // Carries the outcome out of the try block, so that success and failure both pass the check
    // for a deleted dialog below.
    bool opened = false;
    try {
        co_await m_controller->openSession(opening);
        opened = true;
    } catch (const std::exception &e) {
        qCInfo(lcOpenDrawer) << "session not opened:" << e.what();
    }
    if (!self)
        co_return;
    // Unlocking precedes both endings: after a failure the typed amount is still there and can be
    // submitted again.
    self->setBusy(false);
    if (opened) {
        self->done(QDialog::Accepted);
        co_return;
    }
    showSnackBar(self, kFailed, ToastKind::error);
}

} // namespace norvale
