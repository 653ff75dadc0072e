/*
 * Builds a modal right-to-left dialog that collects the terms of an installment plan and hands
 * them back through a coroutine. The constructor builds header, body and footer in that order and
 * then fills in the default down payment, so the widgets exist before anything reads them. An edit
 * of the down payment, the count or the day ends in refresh(), which rewrites the summary and
 * switches the confirm button with the same helpers _confirm() uses to fill the result. show()
 * opens the dialog, waits until it finishes and answers chosenConfig(), empty unless the terms
 * were confirmed.
 */
#include "features/installments/presentation/installment_checkout_dialog.h"

#include "shared/theme/unified_responsive.h"
#include "shared/utils/input_validation_service.h"
#include "shared/utils/json_double_parser.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/icon_label.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QString kCurrency = u" د.ع"_s;

// Whole dinars without grouping, as the summary and the down-payment field write them.
QString whole(double value)
{
    return number_text::fixed(value, 0);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

// The parent handed on is the window around the given widget, so applySize() measures the whole
// window and not the small widget the call came from.
InstallmentCheckoutDialog::InstallmentCheckoutDialog(const Client &client, QStringList productNames,
                                                     double totalAmount, QWidget *parent)
    : KitDialog(parent ? parent->window() : nullptr), m_total(totalAmount)
{
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setWindowTitle(u"إعداد خطة التقسيط"_s);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildHeader(client));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildBody(productNames));
    outer->addWidget(scroll, 1);
    outer->addWidget(buildFooter());

    // The defaults: a fifth of the total down, three installments on the 1st.
    m_downPayment->setText(whole(m_total * kDefaultDownPaymentPercent / 100.0));
    applySize();
    // The setText() above already reaches refresh() through textChanged; this call makes the first
    // summary and button state independent of that signal.
    refresh();
}

QWidget *InstallmentCheckoutDialog::buildHeader(const Client &client)
{
    auto *band = new QFrame(this);
    band->setObjectName(u"installmentHeader"_s);
    band->setStyleSheet(u"#installmentHeader { background: #1565C0; } #installmentHeader QLabel { color: white; }"_s);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(new IconLabel(u"credit_card"_s, 28, Qt::white, band));
    auto *titles = new QVBoxLayout;
    auto *title = caption(u"💳 إعداد خطة التقسيط"_s, band);
    auto *name = new QLabel(client.name, band);
    // A client's name with angle brackets in it must show as written and not be read as rich text.
    name->setTextFormat(Qt::PlainText);
    titles->addWidget(title);
    titles->addWidget(name);
    row->addLayout(titles, 1);
    m_close = new QToolButton(band);
    m_close->setObjectName(u"closeButton"_s);
    m_close->setText(u"✕"_s);
    m_close->setToolTip(u"إغلاق"_s);
    m_close->setAutoRaise(true);
    m_close->setStyleSheet(u"QToolButton { color: white; font-size: 16px; }"_s);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(m_close);
    return band;
}

QWidget *InstallmentCheckoutDialog::buildBody(const QStringList &productNames)
{
    // Made without a parent: the scroll area in the constructor takes ownership through
    // setWidget().
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *totalBox = new QFrame(body);
    totalBox->setObjectName(u"totalBox"_s);
    totalBox->setStyleSheet(u"#totalBox { background: #E3F2FD; border-radius: 8px; }"_s);
    auto *totalRow = new QHBoxLayout(totalBox);
    totalRow->addWidget(caption(u"إجمالي المبلغ"_s, totalBox));
    totalRow->addStretch();
    m_totalValue = caption(number_text::wholeGrouped(m_total) + kCurrency, totalBox);
    totalRow->addWidget(m_totalValue);
    column->addWidget(totalBox);

    column->addWidget(caption(u"المقدم (الدفعة الأولى)"_s, body));
    auto *fieldRow = new QHBoxLayout;
    m_downPayment = new QLineEdit(body);
    m_downPayment->setObjectName(u"downPaymentField"_s);
    m_downPayment->setPlaceholderText(u"أدخل مبلغ المقدم"_s);
    m_downPayment->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    fieldRow->addWidget(m_downPayment, 1);
    fieldRow->addWidget(new QLabel(u"د.ع"_s, body));
    column->addLayout(fieldRow);
    auto *chips = new QHBoxLayout;
    for (const int percent : kShortcutPercents) {
        auto *chip = new QPushButton(QString::number(percent) + u'%', body);
        // A push button in a dialog is auto-default unless told otherwise, so Enter in the amount
        // field could press this chip and overwrite the amount typed.
        chip->setAutoDefault(false);
        chip->setStyleSheet(u"QPushButton { border: 1px solid #90CAF9; border-radius: 12px; padding: 4px 12px; }"_s);
        connect(chip, &QPushButton::clicked, this, [this, percent] {
            // On a total of 250000 the 30 % chip writes 250000 * 30 / 100.0 = 75000. The amount
            // lives only in the field, so the cashier can go on editing it.
            m_downPayment->setText(whole(m_total * percent / 100.0));
            refresh();
        });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch();
    column->addLayout(chips);

    column->addWidget(caption(u"عدد الأقساط"_s, body));
    m_installments = new QComboBox(body);
    // Each entry carries its number as item data. The handlers below read that and not the index,
    // which is one lower.
    for (int n = 1; n <= kMaxInstallmentsOffered; ++n)
        m_installments->addItem(QString::number(n) + u" قسط"_s, n);
    // Entry n sits at index n - 1, so the starting count of 3 selects index 2. The handler is
    // connected further down, so this does not run refresh() before the summary lines exist.
    m_installments->setCurrentIndex(m_installmentCount - 1);
    column->addWidget(m_installments);

    column->addWidget(caption(u"يوم استحقاق القسط"_s, body));
    m_day = new QComboBox(body);
    // Ending at 28 gives every month the chosen day, February included.
    for (int day = 1; day <= kMaxDayOfMonth; ++day)
        m_day->addItem(u"اليوم "_s + QString::number(day) + u" من كل شهر"_s, day);
    m_day->setCurrentIndex(m_dayOfMonth - 1);
    column->addWidget(m_day);

    column->addWidget(caption(u"ملاحظات (اختياري)"_s, body));
    m_notes = new QPlainTextEdit(body);
    m_notes->setPlaceholderText(u"أي ملاحظات إضافية..."_s);
    // Tab moves on to the next field instead of typing a tab into the notes.
    m_notes->setTabChangesFocus(true);
    const int lineHeight = m_notes->fontMetrics().lineSpacing();
    // Room for two lines of text plus 16 pixels around them, measured from the font so that a
    // larger font still fits: a line spacing of 18 gives 52.
    m_notes->setFixedHeight(lineHeight * 2 + 16);
    column->addWidget(m_notes);

    auto *summary = new QFrame(body);
    summary->setObjectName(u"summaryBox"_s);
    summary->setStyleSheet(u"#summaryBox { background: #E8F5E9; border: 1px solid #A5D6A7; border-radius: 8px; }"_s);
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->addWidget(caption(u"خلاصة خطة التقسيط للزبون:"_s, summary));
    // refresh() fills these lines by index, so their number and order must match what it writes.
    for (int i = 0; i < 4; ++i) {
        auto *line = new QLabel(summary);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        summaryColumn->addWidget(line);
        m_summary.append(line);
    }
    column->addWidget(summary);

    if (!productNames.isEmpty()) {
        m_products = new QWidget(body);
        auto *section = new QVBoxLayout(m_products);
        section->setContentsMargins(0, 0, 0, 0);
        auto *toggle = new QToolButton(m_products);
        toggle->setText(u"المنتجات ("_s + QString::number(productNames.size()) + u')');
        toggle->setCheckable(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The section starts folded. In a right-to-left layout the closed arrow points left, the
        // way the text runs.
        toggle->setArrowType(Qt::LeftArrow);
        auto *list = new QWidget(m_products);
        auto *rows = new QVBoxLayout(list);
        for (const QString &product : productNames) {
            auto *row = new QLabel(u"• "_s + product, list);
            row->setTextFormat(Qt::PlainText);
            rows->addWidget(row);
        }
        list->setVisible(false);
        connect(toggle, &QToolButton::toggled, list, [toggle, list](bool open) {
            list->setVisible(open);
            toggle->setArrowType(open ? Qt::DownArrow : Qt::LeftArrow);
        });
        section->addWidget(toggle);
        section->addWidget(list);
        column->addWidget(m_products);
    }
    column->addStretch();

    // These connections come last because refresh() needs the summary lines. It also needs the
    // confirm button, which buildFooter() makes only after this method, so nothing may change the
    // fields until the constructor has built the footer.
    connect(m_downPayment, &QLineEdit::textChanged, this, [this] { refresh(); });
    // A drop-down left without a value keeps the last choice.
    connect(m_installments, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_installmentCount = m_installments->itemData(index).toInt();
        refresh();
    });
    connect(m_day, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_dayOfMonth = m_day->itemData(index).toInt();
        refresh();
    });
    return body;
}

QWidget *InstallmentCheckoutDialog::buildFooter()
{
    auto *footer = new QFrame(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 10, 16, 14);
    m_back = new QPushButton(u"ارجع"_s, footer);
    m_back->setObjectName(u"backButton"_s);
    m_back->setAutoDefault(false);
    m_confirmButton = new QPushButton(u"✓ تأكيد التقسيط"_s, footer);
    m_confirmButton->setObjectName(u"confirmButton"_s);
    // As with the chips, Enter in a field must not press the button; here it would confirm the
    // plan.
    m_confirmButton->setAutoDefault(false);
    m_confirmButton->setStyleSheet(
        u"QPushButton { background: #2E7D32; color: white; border-radius: 8px; padding: 8px 16px; }"
        "QPushButton:disabled { background: #A5D6A7; }"_s);
    // Centred in the row: a row of fixed-height buttons is as tall as the lowest of them.
    row->addWidget(m_back, 1, Qt::AlignVCenter);
    // Stretch 2 against 1 gives the confirm button twice the back button's share of the row.
    row->addWidget(m_confirmButton, 2, Qt::AlignVCenter);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    // The click goes through _confirm() and not straight to accept(), so the result is filled
    // before the dialog closes.
    connect(m_confirmButton, &QPushButton::clicked, this, [this] { _confirm(); });
    return footer;
}

void InstallmentCheckoutDialog::applySize()
{
    // The room is the window the dialog opens over (on a phone that is the screen): on a desktop
    // a narrow window must not get a dialog as wide as the whole screen.
    const QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    // Without a host window the free area of the screen counts, and without a screen a fixed size,
    // so there is always something to measure against.
    const QSize available = host ? host->size() : (screen ? screen->availableSize() : QSize(1280, 800));
    const bool narrow = UnifiedResponsive::isMobile(parentWidget() ? parentWidget() : this);
    const int margin = narrow ? 16 : 40;
    // A window 1280 wide that is not mobile leaves 1280 - 80 = 1200, which is then cut to 500. A
    // mobile one 360 wide leaves 360 - 32 = 328.
    int width = available.width() - 2 * margin;
    if (!narrow)
        width = std::min(width, 500);
    setMaximumWidth(width);
    setMaximumHeight(int(available.height() * 0.85));
    // The maximum is 85 % of the height, but the dialog opens no taller than 760. A window 800
    // high gives 680 for both; one 1000 high opens at 760 and can be stretched to 850.
    resize(width, std::min(int(available.height() * 0.85), 760));
}

// Parses the field anew on each call, so the summary, the check and the result work from the same
// text. Text the parser refuses and a number that is not finite both count as 0, which is why
// _isValid() has to look at the raw text as well.
double InstallmentCheckoutDialog::_downPayment() const
{
    const std::optional<double> read = jsonToNullableDouble(m_downPayment->text().trimmed());
    return read && std::isfinite(*read) ? *read : 0;
}

// Not held at 0: with a total of 100000 and 120000 typed the summary shows -20000, while
// _isValid() keeps the confirm button off.
double InstallmentCheckoutDialog::_remainingAmount() const
{
    return m_total - _downPayment();
}

// A total of 100000 with 20000 down over 3 installments gives 80000 / 3 = 26666.67 or so. The
// fraction stays in the result; only the summary writes it without decimals. A count below 1 gives
// 0 instead of a division by zero.
double InstallmentCheckoutDialog::_installmentAmount() const
{
    const int count = chosenInstallments();
    if (count < 1)
        return 0;
    return (m_total - _downPayment()) / count;
}

int InstallmentCheckoutDialog::chosenInstallments() const
{
    return m_installmentCount;
}

int InstallmentCheckoutDialog::chosenDay() const
{
    return m_dayOfMonth;
}

bool InstallmentCheckoutDialog::_isValid() const
{
    QString text = m_downPayment->text().trimmed();
    // The price check gets "0" for a blank field, in line with _downPayment(), which reads a blank
    // as 0.
    if (text.isEmpty())
        text = u"0"_s;
    if (!InputValidationService::validatePrice(text).isValid)
        return false;
    const double down = _downPayment();
    if (down < 0)
        return false;
    // Written as a negation so that a total that is not a number fails too, since a comparison
    // with NaN is false. A down payment equal to the total is refused because nothing would be
    // left to pay off, and so a total of 0 cannot be confirmed.
    if (!(down < m_total))
        return false;
    const int count = chosenInstallments();
    return count >= 1 && count <= kMaxInstallments;
}

void InstallmentCheckoutDialog::_confirm()
{
    // The disabled button already blocks invalid terms, but this method is public and can be
    // called without it.
    if (!_isValid())
        return;
    InstallmentConfig config;
    config.downPayment = _downPayment();
    config.numberOfInstallments = chosenInstallments();
    config.dayOfMonth = chosenDay();
    config.installmentAmount = _installmentAmount();
    const QString notes = m_notes->toPlainText();
    if (!notes.isEmpty())
        config.notes = notes;
    // Must come before accept(), which emits finished: the waiting show() reads the result once
    // that signal arrives.
    m_result = config;
    accept();
}

QStringList InstallmentCheckoutDialog::summaryLines() const
{
    QStringList lines;
    for (const QLabel *line : m_summary)
        lines.append(line->text());
    return lines;
}

QString InstallmentCheckoutDialog::totalText() const
{
    return m_totalValue->text();
}

// Needs the body and the footer built, as it writes to the summary lines by index and to the
// confirm button.
void InstallmentCheckoutDialog::refresh()
{
    m_summary[0]->setText(u"• الدفعة الأولى (مقدم الآن): "_s + whole(_downPayment()) + kCurrency);
    m_summary[1]->setText(u"• الباقي كدين (متبقي للتقسيط): "_s + whole(_remainingAmount()) + kCurrency);
    m_summary[2]->setText(u"• يدفع الزبون كل شهر: "_s + whole(_installmentAmount()) + kCurrency);
    m_summary[3]->setText(u"• عدد الأقساط: "_s + QString::number(chosenInstallments()) + u" أشهر (يوم "_s
                          + QString::number(chosenDay()) + u" من كل شهر)"_s);
    m_confirmButton->setEnabled(_isValid());
}

// setStyleSheet() replaces the sheet from buildHeader(), so the background and the white label
// colour are repeated here with the corners. The single arg() fills both %1 marks.
void InstallmentCheckoutDialog::showEvent(QShowEvent *event)
{
    KitDialog::showEvent(event);
    // The band fills the top of the frame's card: its corners follow the card's (the theme's) radius.
    if (auto *band = findChild<QFrame *>(u"installmentHeader"_s))
        band->setStyleSheet(u"#installmentHeader { background: #1565C0; border-top-left-radius: %1px;"
                            " border-top-right-radius: %1px; } #installmentHeader QLabel { color: white; }"_s
                                .arg(cornerRadius()));
}

void InstallmentCheckoutDialog::keyPressEvent(QKeyEvent *event)
{
    // Only the dialog's own buttons end it: a stray Escape must not lose the terms typed.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event keeps it from travelling on to a parent widget, and returning skips
        // the base class, where QDialog answers Escape with reject().
        event->accept();
        return;
    }
    KitDialog::keyPressEvent(event);
}

QCoro::Task<std::optional<InstallmentConfig>> InstallmentCheckoutDialog::show(QWidget *context, Client client,
                                                                              QStringList productNames,
                                                                              double totalAmount)
{
    // The pointer turns null if the dialog is deleted while the coroutine waits, for example
    // together with its parent window. The answer is then empty, the same as backing out.
    QPointer<InstallmentCheckoutDialog> dialog =
        new InstallmentCheckoutDialog(client, std::move(productNames), totalAmount, context);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<InstallmentConfig> result;
    if (dialog) {
        result = dialog->chosenConfig();
        // The answer has been copied out by now. deleteLater() waits for the event loop, so dialog
        // code still on the stack can return first.
        dialog->deleteLater();
    }
    co_return result;
}

} // namespace norvale
