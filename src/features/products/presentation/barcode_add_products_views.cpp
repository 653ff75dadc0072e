// The barcode entry's views: the empty state, the list of cards and each draft's card with its
// fields.
#include "features/products/presentation/barcode_add_products_screen.h"

#include "features/products/application/parsed_row.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_validator.h"
#include "shared/widgets/kit_message_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QString numberText(const std::optional<double> &value)
{
    return value ? QString::number(*value, 'f', QLocale::FloatingPointShortest) : QString();
}

// Keeps the same distinction for whole numbers: no value is an empty field, 0 is "0".
QString wholeText(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}

// Clearing an optional field takes the value away instead of storing an empty string. Only a truly
// empty text counts as none; a single space is kept as typed.
std::optional<QString> textOrNone(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Builds the page with the scan prompt. The stretch at the top and the one at the bottom share the
// spare height and so keep the icon, texts and button in the middle.
QWidget *BarcodeAddProductsScreen::_buildEmptyState()
{
    auto *page = new QWidget(this);
    page->setObjectName(u"barcodeEmpty"_s);
    auto *column = new QVBoxLayout(page);
    column->addStretch();
    QLabel *icon = MaterialIcons::label(u"qr_code_scanner"_s, QColor(0xFF9E9E9Eu), 96, page);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = new QLabel(u"ابدأ بمسح الباركود"_s, page);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"font-weight:bold;font-size:18px;color:#424242;"_s);
    column->addWidget(title);
    auto *hint = new QLabel(u"امسح باركود المنتجات لإضافتها تلقائياً"_s, page);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(u"color:#616161;"_s);
    column->addWidget(hint);
    auto *scan = new QPushButton(MaterialIcons::icon(u"qr_code_scanner"_s, QColor(Qt::white), 18), kScan, page);
    scan->setObjectName(u"barcodeEmptyScan"_s);
    scan->setStyleSheet(kPrimaryStyle);
    connect(scan, &QPushButton::clicked, this, &BarcodeAddProductsScreen::_scanNewBarcode);
    column->addWidget(scan, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

// Has to run before any card is built: it creates m_listHolder, which _buildProductCard() uses as
// the card's parent, and m_list, the layout inside it. With a null parent a card would be a window
// of its own.
QWidget *BarcodeAddProductsScreen::_buildProductsList()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"barcodeList"_s);
    // Lets the holder follow the width of the visible area, so the cards stretch with the window
    // instead of staying at their preferred size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHolder = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listHolder);
    m_list->setContentsMargins(12, 8, 12, 12);
    m_list->setSpacing(10);
    // Takes up the spare height below the cards. A card has to be inserted ahead of this stretch
    // to stay packed at the top.
    m_list->addStretch();
    scroll->setWidget(m_listHolder);
    return scroll;
}

// Puts a caption over a line edit and returns the box around both, ready to be placed in a row.
// onChange receives the full text after each edit by the user; the initial text is not reported,
// since it came from the draft.
QWidget *BarcodeAddProductsScreen::_buildEditableField(const QString &initial, const QString &label,
                                                      std::function<void(const QString &)> onChange, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *caption = new QLabel(label, box);
    caption->setStyleSheet(u"color:#424242;font-size:12px;"_s);
    column->addWidget(caption);
    auto *edit = new QLineEdit(initial, box);
    // The name is built from the label, so the same field on two cards has the same name. Search
    // from one card, not from the whole screen, to find the right one.
    edit->setObjectName(u"barcodeField_"_s + label);
    edit->setStyleSheet(u"QLineEdit{border:1px solid #BDBDBD;border-radius:6px;padding:4px 6px;background:white;color:#212121;}"_s);
    // textEdited fires for the user's typing and not for setText(), so filling a field from code
    // does not write back to the draft. With the box as context, the connection ends when the box
    // is destroyed.
    connect(edit, &QLineEdit::textEdited, box, [onChange](const QString &text) { onChange(text); });
    column->addWidget(edit);
    return box;
}

// Takes the plain editable field and turns its line edit into a numeric one. The callback still
// gets raw text; turning it into a number is left to the caller, which uses readReal() or
// readWhole().
QWidget *BarcodeAddProductsScreen::_buildNumberField(const QString &initial, const QString &label,
                                                    std::function<void(const QString &)> onChange, QWidget *parent,
                                                    bool isInt, const QString &suffix)
{
    QWidget *box = _buildEditableField(initial, label, std::move(onChange), parent);
    // Relies on _buildEditableField() placing exactly one line edit in the box. If a second one
    // were added there, this search could pick the wrong one.
    auto *edit = box->findChild<QLineEdit *>();
    // Arabic-Indic and Persian digits typed on an Arabic keyboard become digits, not nothing.
    edit->setValidator(new ArabicDigitValidator(edit));
    // The hints only choose the on-screen keyboard and reject nothing by themselves. The validator
    // above is the same for whole and fractional fields, so isInt has no other effect than this.
    edit->setInputMethodHints(isInt ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
    if (!suffix.isEmpty()) {
        auto *unit = new QLabel(suffix, box);
        unit->setStyleSheet(u"color:#616161;font-size:11px;"_s);
        // The box has a vertical layout, so the unit lands under the line edit, not beside it.
        box->layout()->addWidget(unit);
    }
    return box;
}

// Builds one card from the draft's present values and wires each input back to the draft. The
// entry reference is used only while building. The callbacks capture the key instead, because a
// reference into m_entries could dangle once the list changes.
QWidget *BarcodeAddProductsScreen::_buildProductCard(const Entry &entry, int index)
{
    const ScannedProductDraft &d = entry.draft;
    // Decides the card's border colour, its icon and whether the badge at the bottom appears.
    const bool global = d.source == ScannedProductDraft::kGlobal;
    const quint64 key = entry.key;
    auto *card = new QFrame(m_listHolder);
    card->setObjectName(u"barcodeCard"_s);
    // The rule is tied to the object name because a style sheet also reaches child widgets. QLabel
    // is itself a QFrame, so a rule on QFrame would draw this border around every label in the
    // card.
    card->setStyleSheet(u"#barcodeCard{background:white;border-radius:10px;border:2px solid %1;}"_s.arg(
        global ? u"#43A047"_s : u"#BDBDBD"_s));
    auto *column = new QVBoxLayout(card);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    QLabel *tile = MaterialIcons::label(global ? u"public"_s : u"edit"_s,
                                        global ? QColor(0xFF2E7D32u) : QColor(0xFF616161u), 22, card);
    head->addWidget(tile);
    auto *code = new QLabel(u"باركود: "_s + d.barcode, card);
    code->setObjectName(u"barcodeCardCode"_s);
    code->setStyleSheet(u"font-weight:bold;color:#212121;"_s);
    head->addWidget(code, 1);
    auto *remove = new QToolButton(card);
    remove->setObjectName(u"barcodeCardRemove"_s);
    remove->setIcon(MaterialIcons::icon(u"delete"_s, QColor(0xFFC62828u), 20));
    remove->setToolTip(u"حذف"_s);
    remove->setAutoRaise(true);
    // Looks the position up at the moment of the click. With keys 1, 2 and 3, the card of key 3
    // was built at index 2, but once key 1 is gone its draft stands at index 1. The return follows
    // at once because the loop must not go on over a list that has just changed.
    connect(remove, &QToolButton::clicked, this, [this, key] {
        for (int i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].key == key) {
                _removeProduct(i);
                return;
            }
        }
    });
    head->addWidget(remove);
    column->addLayout(head);

    // Every field writes into its own draft, found by its key: a card never writes into the
    // draft that took its place after a removal.
    auto *problem = new QLabel(card);
    problem->setObjectName(u"barcodeCardNameProblem"_s);
    problem->setStyleSheet(u"color:#C62828;font-size:12px;"_s);
    // Holds the label by plain pointer. That works because the label and the name field whose
    // callback uses it are both children of the same card and go away with it.
    const auto showProblem = [problem](const ScannedProductDraft &draft) {
        const auto message = draft.nameProblem();
        problem->setText(message.value_or(QString()));
        problem->setVisible(message.has_value());
    };

    auto *first = new QHBoxLayout;
    first->addWidget(_buildEditableField(d.name, u"اسم المنتج *"_s,
                                         [this, key, showProblem](const QString &text) {
                                             if (Entry *e = entryByKey(key)) {
                                                 // The name is stored as typed, even when empty, and
                                                 // the message is then worked out from the updated
                                                 // draft. Assign first, or the message would describe
                                                 // the previous text.
                                                 e->draft.name = text;
                                                 showProblem(e->draft);
                                             }
                                         },
                                         card),
                     1);
    first->addWidget(_buildEditableField(d.category.value_or(QString()), u"الفئة"_s,
                                         [this, key](const QString &text) {
                                             if (Entry *e = entryByKey(key))
                                                 e->draft.category = textOrNone(text);
                                         },
                                         card),
                     1);
    first->addWidget(_buildEditableField(d.brand.value_or(QString()), u"العلامة التجارية"_s,
                                         [this, key](const QString &text) {
                                             if (Entry *e = entryByKey(key))
                                                 e->draft.brand = textOrNone(text);
                                         },
                                         card),
                     1);
    column->addLayout(first);
    column->addWidget(problem);
    // Run once while building, so a draft whose name already has a problem shows it straight away
    // and not only after the first keystroke.
    showProblem(d);

    auto *second = new QHBoxLayout;
    auto *currencyBox = new QWidget(card);
    auto *currencyColumn = new QVBoxLayout(currencyBox);
    currencyColumn->setContentsMargins(0, 0, 0, 0);
    currencyColumn->setSpacing(2);
    auto *currencyCaption = new QLabel(u"العملة"_s, currencyBox);
    currencyCaption->setStyleSheet(u"color:#424242;font-size:12px;"_s);
    currencyColumn->addWidget(currencyCaption);
    auto *currency = new QComboBox(currencyBox);
    currency->setObjectName(u"barcodeCardCurrency"_s);
    currency->addItems({u"IQD"_s, u"USD"_s});
    // Set before the signal is connected below, so showing the draft's currency does not count as
    // a choice by the user.
    currency->setCurrentText(d.currency);
    currency->setFocusPolicy(Qt::StrongFocus);
    connect(currency, &QComboBox::currentTextChanged, this, [this, key](const QString &chosen) {
        if (Entry *e = entryByKey(key))
            e->draft.currency = chosen;
    });
    currencyColumn->addWidget(currency);
    second->addWidget(currencyBox, 1);
    // Takes a pointer to one of the draft's money members and returns a setter for it, so the four
    // money inputs can share the same code for reading text.
    const auto real = [](std::optional<double> ScannedProductDraft::*field) {
        return [field](ScannedProductDraft &draft, const QString &text) {
            draft.*field = ProductImport::readReal(text);
        };
    };
    // Adds one money input to the second row, using the member pointer both to read the initial
    // text and to write edits. Given &ScannedProductDraft::cost, it shows d.cost and later stores
    // into the cost of the entry found by key. Its own by-reference captures are fine because it
    // is called only inside this method; the callback that outlives the method copies the key and
    // the setter.
    const auto moneyField = [&](std::optional<double> ScannedProductDraft::*field, const QString &label, int stretch,
                                const QString &suffix) {
        auto setter = real(field);
        second->addWidget(_buildNumberField(numberText(d.*field), label,
                                            [this, key, setter](const QString &text) {
                                                if (Entry *e = entryByKey(key))
                                                    setter(e->draft, text);
                                            },
                                            card, false, suffix),
                          stretch);
    };
    // The stretch of 2 gives the cost twice the share of each price. It has no unit label, as the
    // currency box stands in the same row, while the three prices carry a fixed IQD label. The
    // label is display only and converts nothing.
    moneyField(&ScannedProductDraft::cost, u"التكلفة *"_s, 2, QString());
    moneyField(&ScannedProductDraft::retailPrice, u"البيع *"_s, 1, u"IQD"_s);
    moneyField(&ScannedProductDraft::wholesalePrice, u"الجملة"_s, 1, u"IQD"_s);
    moneyField(&ScannedProductDraft::vipPrice, u"VIP"_s, 1, u"IQD"_s);
    column->addLayout(second);

    auto *third = new QHBoxLayout;
    // The true argument asks for the digits-only keyboard. readWhole() decides what the typed text
    // is worth, and its result replaces the stock on each edit.
    third->addWidget(_buildNumberField(wholeText(d.stock), u"المخزون *"_s,
                                       [this, key](const QString &text) {
                                           if (Entry *e = entryByKey(key))
                                               e->draft.stock = ProductImport::readWhole(text);
                                       },
                                       card, true),
                     1);
    third->addWidget(_buildEditableField(d.location.value_or(QString()), u"الموقع"_s,
                                         [this, key](const QString &text) {
                                             if (Entry *e = entryByKey(key))
                                                 e->draft.location = textOrNone(text);
                                         },
                                         card),
                     1);
    third->addWidget(_buildNumberField(wholeText(d.reorderLevel), u"حد إعادة الطلب"_s,
                                       [this, key](const QString &text) {
                                           if (Entry *e = entryByKey(key))
                                               e->draft.reorderLevel = ProductImport::readWhole(text);
                                       },
                                       card, true),
                     1);
    column->addLayout(third);

    if (global) {
        auto *badge = new QLabel(u"✓ "_s + kGlobalBadge, card);
        badge->setObjectName(u"barcodeCardGlobalBadge"_s);
        badge->setStyleSheet(u"background:#E8F5E9;color:#1B5E20;border-radius:6px;padding:4px 8px;"_s);
        column->addWidget(badge, 0, Qt::AlignLeading);
    }
    // The position at the time the card was built. The callbacks above do not use it, as it goes
    // out of date when an earlier draft is removed.
    card->setProperty("draftIndex", index);
    return card;
}

} // namespace norvale
