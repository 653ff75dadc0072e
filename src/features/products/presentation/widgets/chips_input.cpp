/*
 * Shows a labelled text field with an add button and, below it, one removable chip for each given
 * value. The widget keeps no list of its own: the add button, Enter and a chip's remove button
 * only call the callbacks passed in, and the chips are built once from the values the constructor
 * receives. Each chip stores its value as a property, which the two lookup methods read.
 */
#include "features/products/presentation/widgets/chips_input.h"

#include "shared/theme/material_icons.h"
#include "shared/widgets/chip_flow_layout.h"
#include "shared/widgets/text_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

ChipsInput::ChipsInput(Inputs inputs, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *label = new QLabel(inputs.label, this);
    label->setStyleSheet(u"font-weight:600; font-size:14px; color:#212121;"_s);
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setObjectName(inputs.inputKey);
    m_field->setPlaceholderText(inputs.hint);
    m_field->setAccessibleName(inputs.label);
    m_field->setStyleSheet(u"QLineEdit { border:1px solid #BDBDBD; border-radius:6px; padding:5px 8px; font-size:14px; }"_s);
    // Binding is optional; without a controller the field simply holds its own text.
    if (inputs.input)
        bindTextField(m_field, inputs.input);
    row->addWidget(m_field, 1);
    m_add = new QPushButton(u"+"_s, this);
    m_add->setObjectName(inputs.addKey);
    m_add->setToolTip(u"إضافة"_s);
    // Keeps Enter inside a dialog from pressing this button on top of the returnPressed handler
    // below, which would add twice.
    m_add->setAutoDefault(false);
    m_add->setFixedSize(36, 32);
    m_add->setStyleSheet(u"QPushButton { background:#1976D2; color:white; border:none; border-radius:6px; padding:0;"
                         " min-width:36px; max-width:36px; min-height:32px; max-height:32px;"
                         " font-weight:bold; font-size:18px; }"_s);
    row->addWidget(m_add);
    column->addLayout(row);
    // The callback is copied into the handler because inputs is gone once the constructor returns.
    // An empty one is skipped, since calling an empty std::function throws.
    connect(m_add, &QPushButton::clicked, this, [add = inputs.onAdd] {
        if (add)
            add();
    });
    connect(m_field, &QLineEdit::returnPressed, this, [add = inputs.onAdd] {
        if (add)
            add();
    });

    // With no values there is no chip area and no extra gap under the field; chipTexts and
    // removeButton check for that.
    if (inputs.values.isEmpty())
        return;
    m_chips = new QWidget(this);
    auto *flow = new ChipFlowLayout(m_chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &value : inputs.values) {
        auto *chip = new QFrame(m_chips);
        chip->setObjectName(u"valueChip"_s);
        chip->setProperty("value", value);
        chip->setStyleSheet(u"QFrame#valueChip { background:#ECEFF1; border:1px solid #CFD8DC; border-radius:14px; }"
                            " QLabel { background:transparent; border:none; }"_s);
        auto *chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(10, 2, 4, 2);
        chipRow->setSpacing(4);
        auto *text = new QLabel(value, chip);
        text->setObjectName(u"chipText"_s);
        text->setLayoutDirection(inputs.chipDirection);
        // Values are shown literally, so one that contains tags is not rendered as rich text.
        text->setTextFormat(Qt::PlainText);
        // A part number reads left to right even inside the Arabic form.
        text->setText((inputs.chipDirection == Qt::LeftToRight ? QChar(0x2066) : QChar(0x2067)) + value +
                      QChar(0x2069));
        // The label's text now carries invisible direction marks, so the bare value is kept here
        // for reading back.
        text->setProperty("value", value);
        text->setStyleSheet(u"font-size:13px; color:#263238;"_s);
        chipRow->addWidget(text);
        auto *remove = new QPushButton(chip);
        remove->setObjectName(u"removeChip"_s);
        remove->setProperty("value", value);
        remove->setToolTip(u"حذف"_s);
        remove->setAutoDefault(false);
        remove->setFixedSize(20, 20);
        remove->setIcon(MaterialIcons::icon(u"cancel"_s, QColor(0x60, 0x7D, 0x8B), 16));
        remove->setStyleSheet(
            u"QPushButton { background:transparent; border:none; padding:0; min-width:20px; max-width:20px;"
            " min-height:20px; max-height:20px; }"_s);
        // Only reports the value; the chip stays on screen until the owner acts on the call.
        connect(remove, &QPushButton::clicked, this, [remove = inputs.onRemove, value] {
            if (remove)
                remove(value);
        });
        chipRow->addWidget(remove);
        flow->addWidget(chip);
    }
    column->addWidget(m_chips);
}

// Returns the values in their bare form, without the direction marks of the labels, or an empty
// list when there are no chips.
QStringList ChipsInput::chipTexts() const
{
    QStringList texts;
    if (!m_chips)
        return texts;
    for (QLabel *label : m_chips->findChildren<QLabel *>(u"chipText"_s))
        texts.append(label->property("value").toString());
    return texts;
}

// Finds the button by exact value. If a value occurs twice the first match is returned, and an
// unknown value gives null.
QPushButton *ChipsInput::removeButton(const QString &value) const
{
    if (!m_chips)
        return nullptr;
    for (QPushButton *button : m_chips->findChildren<QPushButton *>(u"removeChip"_s)) {
        if (button->property("value").toString() == value)
            return button;
    }
    return nullptr;
}

} // namespace norvale
