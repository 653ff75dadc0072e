/*
 * Collects the counted cash, compares it with what the session should hold and closes the session
 * through the controller. The expected amounts are fixed at construction and feed the prefilled
 * fields, the expected box and the summary, which is recalculated whenever a field's text changes.
 * Confirming starts closeDrawer(), which validates the fields, shows a progress dialog, awaits the
 * controller and then either accepts the dialog or leaves it open under an error message. While
 * that runs, m_closing holds off a second close and the back button.
 */
#include "features/cash_drawer/presentation/close_cash_drawer_dialog.h"

#include "core/base/async.h"
#include "features/cash_drawer/application/cash_drawer_controller.h"
#include "features/cash_drawer/presentation/counted_cash.h"
#include "features/cash_drawer/presentation/dashboard_widgets.h"
#include "features/cash_drawer/presentation/dashboard_summary_tab.h"
#include "shared/utils/currency_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/kit_message_dialog.h"
#include "shared/widgets/loading_spinner.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcCloseDrawer, "norvale.cash_drawer.close_dialog")

namespace norvale {

namespace {

// The modal "closing" dialog: neither Escape nor a click outside dismisses it.
class ClosingProgressDialog final : public KitDialog {
public:
    explicit ClosingProgressDialog(QWidget *parent) : KitDialog(parent)
    {
        setObjectName(u"closingProgress"_s);
        setWindowTitle(u"جاري إغلاق الصندوق..."_s);
        setClosable(false);
        setModal(true);
        setLayoutDirection(Qt::RightToLeft);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(24, 18, 24, 18);
        auto *spinner = new LoadingSpinner(this);
        spinner->setDiameter(22);
        row->addWidget(spinner);
        auto *label = new QLabel(u"جاري إغلاق الصندوق..."_s, this);
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label);
    }
    // QDialog sends Escape and the window's close request through reject(), so the empty body
    // swallows both. finish() calls done() directly, which does not pass through here.
    void reject() override {}
    void finish() { done(QDialog::Accepted); }
};

// Pairs an input with the label under it, so a check can write its message beside the right field.
// The card owns both widgets.
struct AmountField {
    QLineEdit *edit;
    QLabel *error;
};

// Adds caption, input, unit and a hidden error label to the column. The input starts out with the
// expected amount, so the person edits it only where the count differs. The error label's object
// name is `name` followed by "Error".
AmountField amountField(QWidget *card, QVBoxLayout *column, const QString &label, const QString &suffix,
                        double prefill, const QString &name)
{
    auto *caption = new QLabel(label, card);
    caption->setTextFormat(Qt::PlainText);
    caption->setProperty("kitRole", u"fieldLabel"_s);
    column->addWidget(caption);
    auto *row = new QHBoxLayout;
    auto *edit = new QLineEdit(card);
    edit->setObjectName(name);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setText(number_text::shortest(prefill));
    row->addWidget(edit, 1);
    auto *unit = new QLabel(suffix, card);
    unit->setTextFormat(Qt::PlainText);
    unit->setProperty("kitRole", u"fieldSuffix"_s);
    row->addWidget(unit);
    column->addLayout(row);
    auto *error = new QLabel(card);
    error->setObjectName(name + u"Error"_s);
    error->setTextFormat(Qt::PlainText);
    error->setProperty("kitRole", u"fieldError"_s);
    error->setStyleSheet(u"color: #C62828;"_s);
    error->hide();
    column->addWidget(error);
    return {edit, error};
}

// Shows or clears the field's message and returns true when the text is acceptable. Since the
// label is set on every check, an old message disappears once the text has been corrected.
bool checkField(const AmountField &field)
{
    const std::optional<QString> error = countedCashError(field.edit->text());
    field.error->setText(error.value_or(QString()));
    field.error->setVisible(error.has_value());
    return !error;
}

} // namespace

CloseCashDrawerDialog::CloseCashDrawerDialog(std::shared_ptr<CashDrawerController> controller,
                                             const CashDrawerSession &session, QWidget *parent)
    : KitDialog(parent ? parent->window() : nullptr), m_controller(std::move(controller)),
      m_close(new QPushButton(u"إغلاق الصندوق"_s)), m_back(new QPushButton(u"ارجع"_s))
{
    QVBoxLayout *column = dashboard_widgets::dialogCard(this, u"CloseCashDrawerDialog"_s, u"إغلاق الصندوق"_s, 8);
    QWidget *card = column->parentWidget();
    auto *line = new QLabel(u"اكتب المبالغ النقدية الموجودة في الصندوق"_s, card);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    column->addWidget(line);

    const DashboardSummaryTab::ExpectedCash expected = DashboardSummaryTab::expectedCash(session);
    const AmountField iqd = amountField(card, column, u"المبلغ بالدينار العراقي"_s, u"د.ع"_s, expected.iqd, u"countedIqd"_s);
    m_iqd = iqd.edit;
    m_iqdError = iqd.error;
    // Dollars in the drawer are counted too; a close that left them out would book them all
    // as missing.
    if (expected.usd != 0) {
        // Any expected amount other than zero brings up this field, a negative one included. Later
        // steps test m_usd to know whether dollars are being counted.
        const AmountField usd = amountField(card, column, u"المبلغ بالدولار"_s, u"$"_s, expected.usd, u"countedUsd"_s);
        m_usd = usd.edit;
        m_usdError = usd.error;
    }

    auto *box = new QFrame(card);
    box->setObjectName(u"expectedBox"_s);
    box->setStyleSheet(u"QFrame#expectedBox { background: #F5F5F5; border-radius: 8px; }"_s);
    auto *boxRow = new QHBoxLayout(box);
    auto *expectedTitle = new QLabel(u"الرصيد المتوقع:"_s, box);
    expectedTitle->setTextFormat(Qt::PlainText);
    expectedTitle->setStyleSheet(u"font-weight: 700;"_s);
    boxRow->addWidget(expectedTitle);
    auto *expectedValue = new QLabel(DashboardSummaryTab::money(expected.iqd), box);
    expectedValue->setObjectName(u"expectedValue"_s);
    expectedValue->setTextFormat(Qt::PlainText);
    boxRow->addWidget(expectedValue, 1);
    column->addWidget(box);

    // Expected, counted and the difference per currency, before the close is confirmed.
    auto *summary = new QFrame(card);
    summary->setObjectName(u"closeSummary"_s);
    summary->setStyleSheet(u"QFrame#closeSummary { border: 1px solid #E0E0E0; border-radius: 8px; }"_s);
    auto *grid = new QGridLayout(summary);
    grid->setHorizontalSpacing(14);
    const QStringList headings{u"العملة"_s, u"المتوقع"_s, u"المعدود"_s, u"الفرق"_s};
    for (int c = 0; c < headings.size(); ++c) {
        auto *heading = new QLabel(headings.at(c), summary);
        heading->setTextFormat(Qt::PlainText);
        heading->setStyleSheet(u"color: #757575; font-weight: 700;"_s);
        grid->addWidget(heading, 0, c);
    }
    const auto addRow = [&](const QString &currency, const QString &caption, double expectedAmount, QLineEdit *field) {
        // Row 0 holds the headings, and the number is taken before this row is appended to
        // m_summary: the dinar row gets 1 and the dollar row, if there is one, gets 2.
        const int row = int(m_summary.size()) + 1;
        const auto cell = [&](const QString &text, const QString &name) {
            auto *label = new QLabel(text, summary);
            label->setTextFormat(Qt::PlainText);
            label->setObjectName(name);
            return label;
        };
        grid->addWidget(cell(caption, QString()), row, 0);
        grid->addWidget(cell(formatAmount(expectedAmount, currency), u"summaryExpected"_s + currency), row, 1);
        QLabel *counted = cell(QString(), u"summaryCounted"_s + currency);
        QLabel *difference = cell(QString(), u"summaryDifference"_s + currency);
        difference->setStyleSheet(u"font-weight: 700;"_s);
        grid->addWidget(counted, row, 2);
        grid->addWidget(difference, row, 3);
        m_summary.append({currency, expectedAmount, field, counted, difference});
        // Connected only after the field has its prefilled text, so that text has triggered no
        // update.
        connect(field, &QLineEdit::textChanged, this, &CloseCashDrawerDialog::refreshSummary);
    };
    addRow(u"IQD"_s, u"دينار"_s, expected.iqd, m_iqd);
    if (m_usd)
        addRow(u"USD"_s, u"دولار"_s, expected.usd, m_usd);
    column->addWidget(summary);
    // Fills the counted and difference cells for the first time; until now they are empty.
    refreshSummary();

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 10, 0, 0);
    m_close->setParent(card);
    m_close->setObjectName(u"confirmCloseButton"_s);
    // QDialog lets Enter press an auto-default button, so without this Enter in an amount field
    // could close the drawer.
    m_close->setAutoDefault(false);
    m_close->setStyleSheet(u"QPushButton { background: #C62828; color: white; border: none; border-radius: 8px;"
                           " padding: 8px 18px; font-weight: 700; }"_s);
    m_back->setParent(card);
    m_back->setObjectName(u"backButton"_s);
    m_back->setProperty("kitVariant", u"textGrey"_s);
    m_back->setAutoDefault(false);
    actions->addWidget(m_close);
    actions->addWidget(m_back);
    actions->addStretch();
    column->addLayout(actions);
    connect(m_back, &QPushButton::clicked, this, [this] {
        // Leaving is ignored while the controller call is still running.
        if (!m_closing)
            done(QDialog::Rejected);
    });
    // A click handler cannot await, so the task is started on its own; closeDrawer() reports a
    // failed close to the person itself.
    connect(m_close, &QPushButton::clicked, this, [this] { startDetached(closeDrawer(), u"close cash drawer"_s); });
}

// The word carries the sign and the amount is shown without one. Counted 95000 against expected
// 100000 gives -5000, shown as a shortage of 5000; 101000 gives a surplus of 1000.
QString CloseCashDrawerDialog::differenceText(double counted, double expected, const QString &currency)
{
    const double difference = counted - expected;
    // Below a fils or a cent the count matches: typed amounts carry no finer part.
    if (std::abs(difference) < 0.005)
        return u"مطابق"_s;
    return (difference < 0 ? u"عجز "_s : u"زيادة "_s) + formatAmount(std::abs(difference), currency);
}

void CloseCashDrawerDialog::refreshSummary()
{
    for (const SummaryRow &row : std::as_const(m_summary)) {
        // Text that cannot be read as an amount puts a dash in both cells and counts as a
        // difference of 0 for the colour.
        const std::optional<double> counted = readCountedCash(row.field->text());
        row.counted->setText(counted ? formatAmount(*counted, row.currency) : u"—"_s);
        row.difference->setText(counted ? differenceText(*counted, row.expected, row.currency) : u"—"_s);
        const double difference = counted ? *counted - row.expected : 0;
        // The limit is the same 0.005 as in differenceText(); the two must stay equal, or a row
        // could say it matches and still be red.
        row.difference->setStyleSheet(std::abs(difference) < 0.005 ? u"font-weight: 700; color: #2E7D32;"_s
                                                                  : u"font-weight: 700; color: #C62828;"_s);
    }
}

// Joins the expected, counted and difference texts as the summary shows them at this moment. A
// currency without a row, such as USD when no dollars are expected, gives a null string.
QString CloseCashDrawerDialog::summaryRow(const QString &currency) const
{
    for (const SummaryRow &row : m_summary) {
        if (row.currency == currency)
            return formatAmount(row.expected, currency) + u" | "_s + row.counted->text() + u" | "_s +
                   row.difference->text();
    }
    return QString();
}

bool CloseCashDrawerDialog::validateFields()
{
    bool ok = checkField({m_iqd, m_iqdError});
    if (m_usd)
        ok = checkField({m_usd, m_usdError}) && ok;
    return ok;
}

// Runs one attempt to close. Everything needed from the fields is read before the wait, because
// the dialog may be gone when the controller answers.
QCoro::Task<void> CloseCashDrawerDialog::closeDrawer()
{
    if (m_closing || !validateFields())
        co_return;
    const double countedIqd = readCountedCash(m_iqd->text()).value_or(0);
    // None means that dollars were not asked about, which is different from a count of 0.
    const std::optional<double> countedUsd = m_usd ? readCountedCash(m_usd->text()) : std::nullopt;
    // These guarded pointers are what the code after the wait relies on: `self` tells whether the
    // dialog still exists, and `owner` keeps the parent window within reach without going through
    // the dialog.
    QPointer<CloseCashDrawerDialog> self(this);
    QPointer<QWidget> owner(parentWidget());
    m_closing = true;
    QPointer<ClosingProgressDialog> progress = new ClosingProgressDialog(this);
    progress->open();
    bool closed = false;
    try {
        // An answer without a value counts as not closed, the same as an exception caught below.
        closed = (co_await m_controller->closeSession(countedIqd, countedUsd)).has_value();
    } catch (const std::exception &e) {
        qCInfo(lcCloseDrawer) << "session not closed:" << e.what();
    }
    // The progress dialog is a child of this one and may have gone with it, so it is checked
    // separately. It has to be ended through finish(), since its reject() does nothing.
    if (progress) {
        progress->finish();
        progress->deleteLater();
    }
    if (!self)
        co_return;
    // Cleared before the outcome is handled, so that after a failure the person can try again or
    // go back.
    self->m_closing = false;
    if (closed) {
        self->done(QDialog::Accepted);
        // The message goes on the parent window because this dialog is closing; the dialog itself
        // serves only when it has no parent.
        showSnackBar(owner ? owner.data() : self.data(), kClosed, ToastKind::success, std::chrono::seconds(4));
        co_return;
    }
    // On failure the dialog stays open with the typed amounts, and the message appears over it.
    auto *error = new KitMessageDialog(u"خطأ"_s, kFailed, self);
    error->setObjectName(u"closeErrorDialog"_s);
    error->setDefaultButton(error->addButton(u"حسناً"_s, KitMessageDialog::Role::accept));
    error->setAttribute(Qt::WA_DeleteOnClose);
    error->open();
}

} // namespace norvale
