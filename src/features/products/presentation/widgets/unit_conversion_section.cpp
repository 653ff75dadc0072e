/*
 * Draws the collapsible unit block and derives its two texts from three text holders that it
 * references but does not own. The header button's toggled signal leads to setExpanded, which
 * builds the fields at the first opening and afterwards only shows or hides them. The unit fields
 * write into their holders, a holder's textChanged runs _rebuild, and _rebuild reads the holders
 * again, not the fields, so it also works while the tile has never been opened. A factor counts as
 * a conversion only above 1, a test shared by the subtitle, the summary and _hasConversion.
 */
#include "features/products/presentation/widgets/unit_conversion_section.h"

#include "features/products/presentation/widgets/product_form_card.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/utils/character_filter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/text_controller.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

const QColor kTeal(0x00, 0x96, 0x88);

// A unit left blank or holding only spaces is replaced by a generic name, so the sentences never
// show a gap.
QString shownUnit(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// Stacks title, framed field and help text, and takes over an edit that was created without a
// parent. The returned box is owned by parent.
QWidget *labelled(QWidget *parent, const QString &label, QLineEdit *edit, const QString &icon, const QString &help)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto *title = new QLabel(label, box);
    title->setStyleSheet(u"color:#424242; font-size:13px;"_s);
    column->addWidget(title);
    auto *frame = new QFrame(box);
    // The style sheet selects by this name so that the border stays on the frame and is not
    // repeated on the icon and the edit inside it.
    frame->setObjectName(u"unitFieldBox"_s);
    frame->setStyleSheet(u"QFrame#unitFieldBox { background:#F5F5F5; border:1px solid #E0E0E0; border-radius:8px; }"_s);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 2, 8, 2);
    row->addWidget(MaterialIcons::label(icon, kTeal, 20, frame));
    edit->setParent(frame);
    edit->setFrame(false);
    // The title above is a separate label with no buddy link, so the edit needs the name itself
    // for screen readers.
    edit->setAccessibleName(label);
    edit->setStyleSheet(u"background:transparent; border:none; font-size:14px; padding:6px 0;"_s);
    row->addWidget(edit, 1);
    column->addWidget(frame);
    auto *helpLabel = new QLabel(help, box);
    helpLabel->setStyleSheet(u"color:#616161; font-size:12px;"_s);
    helpLabel->setWordWrap(true);
    column->addWidget(helpLabel);
    return box;
}

} // namespace

const QStringList &UnitConversionSection::units()
{
    static const QStringList list{u"حبة"_s, u"قطعة"_s, u"شريط"_s, u"علبة"_s,  u"كرتون"_s,  u"رزمة"_s,
                                  u"كغ"_s,  u"غ"_s,    u"لتر"_s,  u"مل"_s,   u"قارورة"_s, u"أمبولة"_s,
                                  u"دزينة"_s, u"جروس"_s, u"متر"_s, u"رول"_s};
    return list;
}

// Gives nullopt for empty or unreadable text. Zero and negative numbers do come back, so callers
// must test for more than 1 themselves.
std::optional<double> UnitConversionSection::factorOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString UnitConversionSection::subtitleFor(const QString &purchaseUnit, const QString &saleUnit, const QString &factor)
{
    const std::optional<double> f = factorOf(factor);
    // A factor of 1 or less converts nothing, so the subtitle shows an example in its place.
    if (!f || *f <= 1)
        return u"مثال: كرتون ← حبة (معامل 24)"_s;
    // The three values go into one arg call: chained calls would also replace a "%2" that the user
    // typed into a unit name.
    return u"1 %1 = %2 %3"_s.arg(shownUnit(purchaseUnit, u"وحدة الشراء"_s), number_text::shortest(*f),
                                 shownUnit(saleUnit, u"وحدة البيع"_s));
}

QString UnitConversionSection::summaryFor(const QString &purchaseUnit, const QString &saleUnit, const QString &factor)
{
    const std::optional<double> f = factorOf(factor);
    if (!f || *f <= 1)
        return {};
    const QString p = shownUnit(purchaseUnit, u"وحدة الشراء"_s);
    const QString s = shownUnit(saleUnit, u"وحدة البيع"_s);
    // A whole factor is written without decimals: 24.0 equals its floor and gives "24", while 2.5
    // goes to shortest.
    const QString written = *f == std::floor(*f) ? number_text::fixed(*f, 0) : number_text::shortest(*f);
    // With كرتون, حبة and 24 this reads "1 كرتون = 24 حبة", then says that the price of one حبة is
    // the price of one كرتون divided by 24.
    return u"1 %1 = %2 %3  •  سعر %3 = سعر %1 ÷ %2"_s.arg(p, written, s);
}

UnitConversionSection::UnitConversionSection(TextController *purchaseUnit, TextController *saleUnit,
                                             TextController *factor, QWidget *parent)
    : QWidget(parent), m_purchaseUnit(purchaseUnit), m_saleUnit(saleUnit), m_factor(factor)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    auto *head = new QWidget(this);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    auto *circle = MaterialIcons::label(u"swap_horiz"_s, kTeal, 22, head);
    circle->setFixedSize(36, 36);
    circle->setAlignment(Qt::AlignCenter);
    // Appended to the sheet the icon label already has, since setting a new one would discard it.
    // A radius of 18 is half of the 36-pixel side, which makes the square a circle.
    circle->setStyleSheet(circle->styleSheet() + u" background:#E0F2F1; border-radius:18px;"_s);
    headRow->addWidget(circle);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_header = new QToolButton(head);
    m_header->setObjectName(u"unitConversionHeader"_s);
    m_header->setText(u"تحويل الوحدات (اختياري)"_s);
    m_header->setAutoRaise(true);
    m_header->setCheckable(true);
    m_header->setStyleSheet(u"QToolButton { color:#00796B; font-weight:bold; font-size:14px; border:none; }"_s);
    texts->addWidget(m_header, 0, Qt::AlignLeading);
    m_subtitle = new QLabel(head);
    m_subtitle->setObjectName(u"unitConversionSubtitle"_s);
    texts->addWidget(m_subtitle);
    headRow->addLayout(texts, 1);
    m_column->addWidget(head);
    connect(m_header, &QToolButton::toggled, this, &UnitConversionSection::setExpanded);

    // A holder may be null; its text then counts as empty throughout.
    for (TextController *holder : {purchaseUnit, saleUnit, factor}) {
        if (holder)
            connect(holder, &TextController::textChanged, this, &UnitConversionSection::_rebuild);
    }
    // Fills the subtitle for the texts the holders already have; the summary does not exist yet
    // and is skipped.
    _rebuild();
}

bool UnitConversionSection::_hasConversion() const
{
    const std::optional<double> f = factorOf(m_factor ? m_factor->text() : QString());
    return f && *f > 1;
}

void UnitConversionSection::_rebuild()
{
    const QString p = m_purchaseUnit ? m_purchaseUnit->text() : QString();
    const QString s = m_saleUnit ? m_saleUnit->text() : QString();
    const QString f = m_factor ? m_factor->text() : QString();
    m_subtitle->setText(subtitleFor(p, s, f));
    m_subtitle->setStyleSheet(_hasConversion() ? u"color:#00796B; font-size:12px;"_s : u"color:#616161; font-size:12px;"_s);
    // The summary is created with the content, so until the first opening only the subtitle is
    // updated.
    if (m_summary) {
        m_summary->setText(summaryFor(p, s, f));
        m_summaryBox->setVisible(_hasConversion());
    }
}

void UnitConversionSection::setExpanded(bool expanded)
{
    // setChecked below emits toggled, which calls this method again. By then m_expanded has the
    // new value, so the nested call ends here.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // Needed when code opens the tile; after a click the button already has the right state.
    if (m_header->isChecked() != expanded)
        m_header->setChecked(expanded);
    if (expanded && !m_content)
        buildContent();
    if (m_content)
        m_content->setVisible(expanded);
}

QLineEdit *UnitConversionSection::_unitDropdown(TextController *controller, const QString &hint, const QString &,
                                                const QString &)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(hint);
    // Taken once, when the tile opens; from then on the field writes into the holder.
    if (controller)
        edit->setText(controller->text());
    auto *completer = new QCompleter(units(), edit);
    // The typed part may stand anywhere in a unit's name. The completer only suggests, so a unit
    // outside the list is accepted too.
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    edit->setCompleter(completer);
    QPointer<TextController> holder(controller);
    // Connected after the first setText, so filling the field does not write back into the holder.
    // The QPointer copy turns null if the holder is destroyed before the field.
    connect(edit, &QLineEdit::textChanged, this, [holder](const QString &text) {
        if (holder)
            holder->setText(text);
    });
    connect(edit, &QLineEdit::returnPressed, edit, [edit] { focusNextField(edit); });
    return edit;
}

// Must run only once, which setExpanded ensures by testing m_content: a second run would add a
// second set of fields to the column.
void UnitConversionSection::buildContent()
{
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_purchaseField = _unitDropdown(m_purchaseUnit, u"مثال: كرتون"_s, u"وحدة الشراء"_s, {});
    column->addWidget(labelled(m_content, u"وحدة الشراء"_s, m_purchaseField, u"straighten"_s,
                               u"الوحدة التي تشتري بها من المورد"_s));
    m_saleField = _unitDropdown(m_saleUnit, u"مثال: حبة"_s, u"وحدة البيع"_s, {});
    column->addWidget(labelled(m_content, u"وحدة البيع"_s, m_saleField, u"straighten"_s,
                               u"الوحدة التي تبيع بها للزبون"_s));
    m_factorField = new QLineEdit;
    m_factorField->setPlaceholderText(u"مثال: 24"_s);
    // The hint only chooses the on-screen keyboard; the validator is what limits the input.
    m_factorField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_factorField->setValidator(
        new ArabicDigitValidator(m_factorField, new CharacterFilter(u"0-9."_s, m_factorField)));
    if (m_factor)
        bindTextField(m_factorField, m_factor);
    column->addWidget(labelled(m_content, u"معامل التحويل"_s, m_factorField, u"calculate"_s,
                               u"عدد وحدات البيع داخل وحدة الشراء الواحدة"_s));
    m_summaryBox = productFormNotice(QString(), kTeal, u"info"_s, m_content);
    // Found by object name, so this depends on the name productFormNotice gives its text label.
    m_summary = m_summaryBox->findChild<QLabel *>(u"noticeText"_s);
    column->addWidget(m_summaryBox);
    m_column->addWidget(m_content);
    // Earlier calls had no summary to fill, so the new one gets its text and visibility here.
    _rebuild();
}

} // namespace norvale
