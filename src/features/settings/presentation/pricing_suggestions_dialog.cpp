/*
 * Offers new prices for a list of products after a change of the exchange rate and writes the
 * chosen ones. Suggestions, selection flags and rows are three lists sharing one index, so they
 * must keep the same length and order. The flags hold the truth about the selection: clicks change
 * them, and refreshCounts copies them to the widgets. Applying hands a copy of the chosen
 * suggestions to a detached coroutine that can outlive the dialog. The function at the end opens
 * the dialog and turns its closing code into the caller's answer.
 */
#include "features/settings/presentation/pricing_suggestions_dialog.h"

#include "core/base/async.h"
#include "features/products/data/product_repository.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_toast.h"
#include "shared/widgets/loading_spinner.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPricingSuggestions, "norvale.settings.pricing_suggestions")

namespace norvale {

namespace {

const QString kRed = u"#C62828"_s;
const QString kGreen = u"#2E7D32"_s;
const QString kBlue = u"#1565C0"_s;

QString dinars(double amount)
{
    return number_text::wholeGrouped(amount) + u" د.ع"_s;
}

// Without a style the label gets no style sheet of its own and keeps the look it inherits.
QLabel *label(const QString &text, QWidget *parent, const QString &style = {})
{
    auto *l = new QLabel(text, parent);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

} // namespace

// The keys are those looked up in a suggestion's current and suggested prices; the second part is
// the text shown. The order here is the order of the lines in each row. The list is built once, so
// the returned reference stays valid.
const QList<std::pair<QString, QString>> &PricingSuggestionsDialog::tiers()
{
    static const QList<std::pair<QString, QString>> list{
        {u"retail"_s, u"التجزئة"_s}, {u"wholesale"_s, u"الجملة"_s}, {u"vip"_s, u"مميز"_s}};
    return list;
}

// The plus is added for a rise only. A fall brings the minus of its own number, and a change of
// zero has no sign.
QString PricingSuggestionsDialog::changeText(double change, bool rise)
{
    return (rise ? u"+"_s : QString()) + number_text::fixed(change, 1) + u'%';
}

PricingSuggestionsDialog::PricingSuggestionsDialog(QString shopId, QList<PricingSuggestion> suggestions, double newRate,
                                                   double oldRate, std::shared_ptr<ProductRepository> products,
                                                   QWidget *parent)
    : KitDialog(parent), m_shopId(std::move(shopId)), m_suggestions(std::move(suggestions)),
      m_products(std::move(products))
{
    setObjectName(u"pricingSuggestionsDialog"_s);
    setModal(true);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(kTitle);
    // Sized from the member, because the parameter has already been moved from. Everything starts
    // selected, in line with the ticks set on the rows and on the select-all box below.
    m_selected = QList<bool>(m_suggestions.size(), true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 14);
    column->setSpacing(10);

    // Header.
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(u"currency_exchange"_s, QColor(kBlue), 28).pixmap(28, 28));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    auto *title = label(kTitle, this);
    title->setProperty("kitRole", u"dialogTitle"_s);
    titles->addWidget(title);
    titles->addWidget(label(u"بسبب تغيّر سعر صرف الدولار"_s, this, u"color: #616161;"_s));
    head->addLayout(titles, 1);
    m_headerClose = new QToolButton(this);
    m_headerClose->setObjectName(u"pricingSuggestionsClose"_s);
    m_headerClose->setIcon(MaterialIcons::icon(u"close"_s, QColor(0xFF424242u), 22));
    m_headerClose->setToolTip(u"إغلاق"_s);
    m_headerClose->setAutoRaise(true);
    head->addWidget(m_headerClose, 0, Qt::AlignTop);
    column->addLayout(head);

    // The rate's change: a rise is red, anything else green.
    const double change = oldRate > 0 ? (newRate - oldRate) / oldRate * 100 : 0;
    // From 1400 to 1500 the change is 100 / 1400 * 100, about 7.1, which is a rise. An old rate of
    // zero or less can't be divided by and counts as no change.
    const bool rise = change > 0;
    const QString tone = rise ? kRed : kGreen;
    m_rateCard = new QFrame(this);
    m_rateCard->setObjectName(u"pricingRateCard"_s);
    m_rateCard->setStyleSheet(u"QFrame#pricingRateCard { background: %1; border: 1px solid %2; border-radius: 10px; }"_s
                                  .arg(rise ? u"#FFEBEE"_s : u"#E8F5E9"_s, tone));
    auto *card = new QHBoxLayout(m_rateCard);
    auto *trend = new QLabel(m_rateCard);
    trend->setPixmap(MaterialIcons::icon(rise ? u"trending_up"_s : u"trending_down"_s, QColor(tone), 26).pixmap(26, 26));
    card->addWidget(trend);
    auto *cardText = new QVBoxLayout;
    cardText->addWidget(label(u"تغيّر سعر الصرف"_s, m_rateCard, u"color: #212121; font-weight: bold;"_s));
    cardText->addWidget(label(u"من %1 إلى %2 دينار"_s.arg(number_text::wholeGrouped(oldRate),
                                                          number_text::wholeGrouped(newRate)),
                              m_rateCard, u"color: #212121;"_s));
    card->addLayout(cardText, 1);
    m_rateChange = label(changeText(change, rise), m_rateCard, u"color: %1; font-weight: bold;"_s.arg(tone));
    m_rateChange->setObjectName(u"pricingRateChange"_s);
    // Sign, digits and per cent read left to right inside the right-to-left text.
    m_rateChange->setLayoutDirection(Qt::LeftToRight);
    card->addWidget(m_rateChange);
    column->addWidget(m_rateCard);

    // Select all.
    auto *all = new QHBoxLayout;
    m_selectAll = new QCheckBox(u"تحديد الكل (%1 منتج)"_s.arg(m_suggestions.size()), this);
    m_selectAll->setObjectName(u"pricingSelectAll"_s);
    m_selectAll->setChecked(true);
    all->addWidget(m_selectAll, 1);
    m_selectedCount = label(QString(), this, u"color: %1;"_s.arg(kBlue));
    m_selectedCount->setObjectName(u"pricingSelectedCount"_s);
    all->addWidget(m_selectedCount);
    column->addLayout(all);

    // The rows.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // Rows are built in the order of the suggestions, which is what makes a row's index valid for
    // m_suggestions and m_selected too.
    for (const PricingSuggestion &suggestion : std::as_const(m_suggestions))
        rows->addWidget(buildRow(suggestion, list));
    rows->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    // Actions.
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(u"إلغاء"_s, this);
    m_cancel->setObjectName(u"pricingCancel"_s);
    m_cancel->setProperty("kitVariant", u"textGrey"_s);
    // In a dialog, auto-default buttons can be pressed by Enter. With it off here and on the apply
    // button, Enter in a check box neither cancels nor writes prices.
    m_cancel->setAutoDefault(false);
    m_spinner = new LoadingSpinner(this);
    m_spinner->setDiameter(18);
    m_spinner->setStrokeWidth(2);
    m_spinner->hide();
    // Made without a text: refreshCounts, called at the end of the constructor, fills in the text,
    // icon and enabled state.
    m_apply = new QPushButton(this);
    m_apply->setObjectName(u"pricingApply"_s);
    m_apply->setAutoDefault(false);
    actions->addWidget(m_cancel);
    actions->addWidget(m_spinner);
    actions->addWidget(m_apply);
    column->addLayout(actions);

    // Unlike cancel, this one also closes while prices are being written. The writing goes on
    // without the dialog, and runApply then ends without a message.
    connect(m_headerClose, &QToolButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_applying)
            done(QDialog::Rejected);
    });
    connect(m_apply, &QPushButton::clicked, this, &PricingSuggestionsDialog::apply);
    // It has to be clicked and not toggled. Unticking one of three rows makes setSelected untick
    // this box from code; toggled would fire on that and clear the other two rows as well.
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool checked) { setAllSelected(checked); });
    refreshCounts();
}

QWidget *PricingSuggestionsDialog::buildRow(const PricingSuggestion &suggestion, QWidget *parent)
{
    // The row's place in m_rows once it is appended at the end, so nothing may be appended to
    // m_rows in between. The click handler below keeps this number, which means rows can't be
    // removed or reordered later.
    const int index = static_cast<int>(m_rows.size());
    Row row;
    row.frame = new QFrame(parent);
    row.frame->setObjectName(u"pricingRow"_s);
    auto *column = new QVBoxLayout(row.frame);
    column->setContentsMargins(10, 8, 10, 8);
    auto *top = new QHBoxLayout;
    row.check = new QCheckBox(row.frame);
    row.check->setChecked(true);
    top->addWidget(row.check);
    auto *names = new QVBoxLayout;
    auto *name = label(suggestion.productName, row.frame, u"color: #212121; font-weight: bold;"_s);
    name->setWordWrap(true);
    names->addWidget(name);
    names->addWidget(label(u"التكلفة الجديدة: %1 دينار"_s.arg(number_text::wholeGrouped(suggestion.newCost)),
                           row.frame, u"color: #424242;"_s));
    top->addLayout(names, 1);
    row.expand = new QToolButton(row.frame);
    row.expand->setCheckable(true);
    row.expand->setAutoRaise(true);
    row.expand->setIcon(MaterialIcons::icon(u"expand_more"_s, QColor(0xFF424242u), 22));
    row.expand->setToolTip(u"مقارنة الأسعار"_s);
    top->addWidget(row.expand);
    column->addLayout(top);

    row.details = new QWidget(row.frame);
    auto *details = new QVBoxLayout(row.details);
    details->setContentsMargins(28, 4, 0, 0);
    details->addWidget(label(u"مقارنة الأسعار:"_s, row.details, u"color: #212121; font-weight: bold;"_s));
    for (const auto &[tier, tierLabel] : tiers()) {
        auto *line = new QHBoxLayout;
        line->addWidget(label(tierLabel, row.details, u"color: #424242;"_s));
        // A tier the product has no price for is shown as zero.
        const double current = suggestion.currentPrices.value(tier, 0);
        auto *before = label(dinars(current), row.details, u"color: #616161;"_s);
        QFont struck = before->font();
        struck.setStrikeOut(true);
        before->setFont(struck);
        line->addWidget(before);
        line->addWidget(label(u"←"_s, row.details, u"color: #616161;"_s));
        QLabel *after = nullptr;
        QLabel *chip = nullptr;
        // Looks for the entry itself rather than for a value, so a missing tier is told apart from
        // one with a suggested price of zero. With 10000 now and 11500 suggested, the change is 15
        // per cent and the line is red.
        if (const auto found = suggestion.suggestedPrices.constFind(tier); found != suggestion.suggestedPrices.cend()) {
            const double suggested = *found;
            const double change = current > 0 ? (suggested - current) / current * 100 : 0;
            const bool up = suggested > current;
            const QString tone = up ? kRed : kGreen;
            after = label(dinars(suggested), row.details, u"color: %1; font-weight: bold;"_s.arg(tone));
            chip = label(changeText(change, up), row.details,
                         u"color: %1; border: 1px solid %1; border-radius: 8px; padding: 1px 6px;"_s.arg(tone));
        } else {
            // A tier without a margin keeps its price: applying leaves it as it is.
            after = label(dinars(current), row.details, u"color: #424242;"_s);
            chip = label(kUnchanged, row.details,
                         u"color: #424242; border: 1px solid #9E9E9E; border-radius: 8px; padding: 1px 6px;"_s);
        }
        chip->setLayoutDirection(Qt::LeftToRight);
        line->addWidget(after);
        line->addWidget(chip);
        line->addStretch();
        details->addLayout(line);
        // One entry for each tier in each of the three lists, whether or not it has a suggestion,
        // so their indexes match tiers().
        row.current.append(before);
        row.suggested.append(after);
        row.chips.append(chip);
    }
    // Hidden to agree with the expand button, which starts unchecked. From then on its toggled
    // signal alone drives the visibility.
    row.details->hide();
    column->addWidget(row.details);

    connect(row.check, &QCheckBox::clicked, this, [this, index](bool checked) { setSelected(index, checked); });
    connect(row.expand, &QToolButton::toggled, row.details, &QWidget::setVisible);
    m_rows.append(row);
    return row.frame;
}

int PricingSuggestionsDialog::selectedCount() const
{
    return static_cast<int>(std::count(m_selected.cbegin(), m_selected.cend(), true));
}

// The index must be that of an existing row; it is not checked here. The select-all box is ticked
// exactly when the count equals the number of rows, so ticking the last open row ticks it too.
void PricingSuggestionsDialog::setSelected(int index, bool selected)
{
    m_selected[index] = selected;
    m_selectAll->setChecked(selectedCount() == m_selected.size());
    refreshCounts();
}

void PricingSuggestionsDialog::setAllSelected(bool selected)
{
    for (qsizetype i = 0; i < m_selected.size(); ++i)
        m_selected[i] = selected;
    m_selectAll->setChecked(selected);
    refreshCounts();
}

// Copies the flags and their count to the widgets; call it after each change of m_selected or
// m_applying. Setting the row boxes here starts no further round, because their handlers listen to
// clicked.
void PricingSuggestionsDialog::refreshCounts()
{
    const int count = selectedCount();
    m_selectedCount->setText(u"%1 منتج محدد"_s.arg(count));
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_rows[i].check->setChecked(m_selected[i]);
        m_rows[i].frame->setStyleSheet(
            m_selected[i] ? u"QFrame#pricingRow { background: #E3F2FD; border: 1px solid %1; border-radius: 10px; }"_s.arg(kBlue)
                          : u"QFrame#pricingRow { background: #FFFFFF; border: 1px solid #E0E0E0; border-radius: 10px; }"_s);
    }
    // While prices are being written the button keeps the text that setApplying gave it, even if
    // the user changes the selection meanwhile.
    if (!m_applying) {
        m_apply->setText(u"تطبيق المحدد (%1)"_s.arg(count));
        m_apply->setIcon(MaterialIcons::icon(u"check"_s, Qt::white, 20));
    }
    // Off while a run is going on and when nothing is selected, the same two cases that apply
    // refuses.
    m_apply->setEnabled(!m_applying && count > 0);
}

void PricingSuggestionsDialog::setApplying(bool applying)
{
    // Stored first, because refreshCounts at the end reads it. When a run ends, that call also
    // puts back the button's normal text and icon.
    m_applying = applying;
    m_cancel->setEnabled(!applying);
    m_spinner->setVisible(applying);
    if (applying) {
        m_apply->setText(u"تطبيق..."_s);
        m_apply->setIcon(QIcon());
    }
    refreshCounts();
}

void PricingSuggestionsDialog::apply()
{
    if (m_applying || selectedCount() == 0)
        return;
    // A copy of the choice as it is now: ticks changed during the run don't affect it. With flags
    // true, false, true, the first and third suggestions are taken.
    QList<PricingSuggestion> picked;
    for (qsizetype i = 0; i < m_suggestions.size(); ++i) {
        if (m_selected[i])
            picked.append(m_suggestions[i]);
    }
    setApplying(true);
    // The host window is passed along so that the closing message has a place to appear after the
    // dialog is gone.
    startDetached(runApply(this, m_shopId, picked, m_products, hostWindow()), u"pricing suggestions apply"_s);
}

// Everything comes in by value, and the dialog as a guarded pointer, because the coroutine can go
// on after the dialog is destroyed. The loop therefore uses none of the dialog's members; self is
// first looked at when the writing is over.
QCoro::Task<void> PricingSuggestionsDialog::runApply(QPointer<PricingSuggestionsDialog> self, QString shopId,
                                                     QList<PricingSuggestion> picked,
                                                     std::shared_ptr<ProductRepository> products, QPointer<QWidget> host)
{
    // Counts the products updated, not those picked: with five picked and one gone, the message
    // says 4.
    int written = 0;
    bool failed = false;
    try {
        for (const PricingSuggestion &suggestion : std::as_const(picked)) {
            // Read again just before writing, so the update starts from the product as stored now
            // and not from what it was when the suggestions were made.
            std::optional<Product> product = co_await products->getProduct(shopId, suggestion.productId);
            if (!product || product->isDeleted) {
                qCInfo(lcPricingSuggestions) << "product" << suggestion.productId << "is gone: skipped";
                continue;
            }
            // The suggested tiers over the prices the product has: "cost" and every tier without a
            // margin stay.
            for (auto it = suggestion.suggestedPrices.cbegin(); it != suggestion.suggestedPrices.cend(); ++it)
                product->pricesIqd.insert(it.key(), it.value());
            // Awaited before the next product is read, so the products are written one at a time
            // in the order of the list.
            co_await products->updateProduct(shopId, *product);
            ++written;
        }
    } catch (const std::exception &e) {
        qCWarning(lcPricingSuggestions) << "prices not applied:" << e.what();
        // An exception ends the loop, so the products after it are not tried. Those already
        // updated are not undone. The prices are absolute amounts and not increments, so applying
        // again puts in the same values and doesn't raise them twice.
        failed = true;
    }
    // Closed by its close button meanwhile: nothing more to say.
    if (!self || !self->isVisible())
        co_return;
    if (failed) {
        // The dialog stays open with its selection and its buttons back, so the user can try
        // again.
        self->setApplying(false);
        if (host)
            AppToast::of(host)->show(kFailed, ToastKind::error);
        co_return;
    }
    self->setApplying(false);
    // Emits finished, on which the waiting caller resumes and schedules the dialog's deletion.
    // What follows uses only the host window and the count.
    self->done(QDialog::Accepted);
    if (host)
        AppToast::of(host)->show(u"✅ انتطبّق %1 تغيير سعر"_s.arg(written), ToastKind::success);
}

void PricingSuggestionsDialog::place()
{
    if (const QWidget *host = hostWindow()) {
        // Nine tenths of the host's width and eight tenths of its height: a host of 1000 by 800
        // gives 900 by 640. Multiplying before dividing matters, as 9 / 10 alone is 0 in whole
        // numbers.
        const QSize wanted(host->width() * 9 / 10, host->height() * 8 / 10);
        if (size() != wanted)
            resize(wanted);
    }
    // Called after the resize, so the base class works with the final size.
    KitDialog::place();
}

// Gives true when the prices were applied, false when the dialog was closed in another way, and no
// value when there is no widget to show it over.
QCoro::Task<std::optional<bool>> showPricingSuggestionsDialog(QWidget *context, QString shopId,
                                                              QList<PricingSuggestion> suggestions, double newRate,
                                                              double oldRate, std::shared_ptr<ProductRepository> products)
{
    if (!context)
        co_return std::nullopt;
    // Guarded because the dialog is a child of the context and can be destroyed together with it
    // during the wait.
    QPointer<PricingSuggestionsDialog> dialog = new PricingSuggestionsDialog(
        std::move(shopId), std::move(suggestions), newRate, oldRate, std::move(products), context);
    // Returns at once, unlike exec, so no nested event loop runs; the wait is the co_await on
    // finished, which carries the code given to done.
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    // Deleted later and not at once, because the wait ends on a signal of the dialog itself, whose
    // code may still be running.
    if (dialog)
        dialog->deleteLater();
    co_return code == QDialog::Accepted;
}

} // namespace norvale
