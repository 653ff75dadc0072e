/*
 * Edits the spare-part data of a product: a part number bound straight to its controller, and two
 * chip lists that make a round trip. An add or remove builds a changed copy of the list and hands
 * it to the owner's callback; the lists kept here stay as they were until the owner answers with
 * setLists, which builds the chip inputs anew. The typed texts live in controllers owned by the
 * section, so they survive each rebuild.
 */
#include "features/products/presentation/widgets/product_form_auto_parts.h"

#include "features/products/presentation/widgets/chips_input.h"
#include "features/products/presentation/widgets/product_form_card.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/text_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

// The two input controllers are children of the section; partNumber comes from the caller and may
// be null, which leaves the field unbound.
ProductFormAutoParts::ProductFormAutoParts(TextController *partNumber, QStringList alternateNumbers,
                                           QStringList fitment, std::function<void(QStringList)> onAlternatesChanged,
                                           std::function<void(QStringList)> onFitmentChanged, QWidget *parent)
    : QWidget(parent), m_alternates(std::move(alternateNumbers)), m_fitment(std::move(fitment)),
      m_onAlternates(std::move(onAlternatesChanged)), m_onFitment(std::move(onFitmentChanged)),
      m_alternateInput(new TextController(this)), m_fitmentInputText(new TextController(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ProductFormCard(u"كتالوج قطع الغيار"_s, u"directions_car"_s, this);
    outer->addWidget(card);
    QVBoxLayout *body = card->body();

    auto *label = new QLabel(u"رقم القطعة (Part Number)"_s, card);
    label->setStyleSheet(u"color:#424242; font-size:13px;"_s);
    body->addWidget(label);
    auto *frame = new QFrame(card);
    frame->setObjectName(u"partNumberBox"_s);
    // The rule names the frame's object, since a bare QFrame rule would also put the border on the
    // labels inside, QLabel being a QFrame.
    frame->setStyleSheet(u"QFrame#partNumberBox { background:white; border:1px solid #BDBDBD; border-radius:8px; }"_s);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 2, 8, 2);
    row->addWidget(MaterialIcons::label(u"tag"_s, QColor(0x75, 0x75, 0x75), 20, frame));
    m_partNumber = new QLineEdit(frame);
    m_partNumber->setObjectName(u"autoparts_part_number"_s);
    m_partNumber->setFrame(false);
    m_partNumber->setPlaceholderText(u"90919-01253"_s);
    m_partNumber->setAccessibleName(label->text());
    // Part numbers are Latin codes: written left to right inside the Arabic form.
    m_partNumber->setLayoutDirection(Qt::LeftToRight);
    m_partNumber->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_partNumber->setStyleSheet(u"background:transparent; border:none; font-size:14px; padding:6px 0;"_s);
    if (partNumber)
        bindTextField(m_partNumber, partNumber);
    row->addWidget(m_partNumber, 1);
    body->addWidget(frame);

    // A layout of its own keeps the chips' place in the card, as rebuildChips only appends to it.
    m_chipsColumn = new QVBoxLayout;
    m_chipsColumn->setSpacing(12);
    body->addLayout(m_chipsColumn);
    rebuildChips();
}

ProductFormAutoParts::~ProductFormAutoParts() = default;

void ProductFormAutoParts::setLists(QStringList alternateNumbers, QStringList fitment)
{
    m_alternates = std::move(alternateNumbers);
    m_fitment = std::move(fitment);
    rebuildChips();
}

void ProductFormAutoParts::rebuildChips()
{
    // Both are null on the first call, from the constructor.
    for (ChipsInput *old : {m_alternateChips, m_fitmentChips}) {
        if (old) {
            // Hidden at once so that old and new chips don't show together. Deletion waits for the
            // event loop, because this can run inside the old widget's own callback: its add
            // action calls the owner, which may call setLists before returning.
            old->hide();
            old->deleteLater();
        }
    }
    ChipsInput::Inputs alternates;
    alternates.label = u"الأرقام البديلة (OEM / Cross-reference)"_s;
    alternates.hint = u"أضف رقمًا بديلًا ثم +"_s;
    alternates.inputKey = u"autoparts_alt_input"_s;
    alternates.addKey = u"autoparts_alt_add"_s;
    alternates.input = m_alternateInput;
    alternates.values = m_alternates;
    alternates.onAdd = [this] { _addAlternate(); };
    alternates.onRemove = [this](const QString &value) { _removeAlternate(value); };
    alternates.chipDirection = Qt::LeftToRight;
    m_alternateChips = new ChipsInput(std::move(alternates), this);
    m_chipsColumn->addWidget(m_alternateChips);

    ChipsInput::Inputs fitment;
    fitment.label = u"التوافق (Fitment)"_s;
    fitment.hint = u"تويوتا كامري 2015-2018"_s;
    fitment.inputKey = u"autoparts_fit_input"_s;
    fitment.addKey = u"autoparts_fit_add"_s;
    fitment.input = m_fitmentInputText;
    fitment.values = m_fitment;
    fitment.onAdd = [this] { _addFitment(); };
    fitment.onRemove = [this](const QString &value) { _removeFitment(value); };
    // Fitment texts are Arabic phrases, unlike the codes above.
    fitment.chipDirection = Qt::RightToLeft;
    m_fitmentChips = new ChipsInput(std::move(fitment), this);
    m_chipsColumn->addWidget(m_fitmentChips);
}

void ProductFormAutoParts::add(TextController &input, const QStringList &list,
                               const std::function<void(QStringList)> &report)
{
    // Only the ends are trimmed: " 90919-01253 " is taken as "90919-01253".
    const QString text = input.text().trimmed();
    // Exact comparison: "ab-1" and "AB-1" are two numbers. A listed value stays typed, to correct.
    if (text.isEmpty() || list.contains(text))
        return;
    // A copy, complete before report runs, as the owner may call setLists from it and replace the
    // very list that `list` refers to.
    QStringList next = list;
    next.append(text);
    if (report)
        report(next);
    // Cleared last, and only for an accepted value.
    input.clear();
}

// Drops every equal copy, so A, B, A without A gives B, and reports the result even when nothing
// matched.
void ProductFormAutoParts::remove(const QString &value, const QStringList &list,
                                  const std::function<void(QStringList)> &report)
{
    QStringList next = list;
    next.removeAll(value);
    if (report)
        report(next);
}

void ProductFormAutoParts::_addAlternate()
{
    add(*m_alternateInput, m_alternates, m_onAlternates);
}

void ProductFormAutoParts::_removeAlternate(const QString &value)
{
    remove(value, m_alternates, m_onAlternates);
}

void ProductFormAutoParts::_addFitment()
{
    add(*m_fitmentInputText, m_fitment, m_onFitment);
}

void ProductFormAutoParts::_removeFitment(const QString &value)
{
    remove(value, m_fitment, m_onFitment);
}

} // namespace norvale
