/*
 * Shows a page of products as a scrolling column of cards whose fields can be typed in.
 * setProducts() throws the old cards away and builds one per product; each field reports what the
 * user types, with the listed product and the field's name, to the callback given at construction.
 * The cards keep no edits of their own, so typed text survives a rebuild only when the caller
 * passes it back in the shown copies. Cards are found again by their position on the page.
 */
#include "features/products/presentation/editable_product_cards.h"

#include "core/images_ui/smart_image_widget.h"
#include "features/products/application/product_cell_texts.h"
#include "features/products/application/product_list_rules.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_digit_validator.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Cuts the fraction off towards zero and writes plain digits without grouping: 1500.9 becomes
// "1500".
QString integerText(double value)
{
    return QString::number(qint64(std::trunc(value)));
}

} // namespace

// The callback is called without a test, so it must hold a function.
EditableProductCards::EditableProductCards(CardPictures pictures, OnChange onChange, QWidget *parent)
    : QScrollArea(parent), m_pictures(pictures), m_onChange(std::move(onChange)), m_canvas(new QWidget(this))
{
    setObjectName(u"editableProductCards"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWidget(m_canvas);
    auto *column = new QVBoxLayout(m_canvas);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    // The stretch stays the last item of the column; setProducts() inserts the cards in front of
    // it, which keeps a short page at the top.
    column->addStretch();
}

// Rebuilds the whole page. The old cards are deleted at once, fields included, so this must not
// run from inside the change callback, while a field is still emitting its signal.
void EditableProductCards::setProducts(const QList<Product> &listed, const QList<Product> &shown)
{
    qDeleteAll(m_cards);
    m_cards.clear();
    // Deleted widgets leave their layout by themselves, so only the stretch remains and inserting
    // at i puts the cards in page order above it.
    auto *column = static_cast<QVBoxLayout *>(m_canvas->layout());
    for (int i = 0; i < listed.size(); ++i) {
        // The two lists are matched by position. Where shown is shorter than listed, the listed
        // product is shown as it is.
        QWidget *card = buildCard(listed.at(i), i < shown.size() ? shown.at(i) : listed.at(i), m_canvas);
        card->setProperty("cardPosition", i);
        column->insertWidget(i, card);
        m_cards.append(card);
    }
}

QLineEdit *EditableProductCards::field(int position, const QString &name) const
{
    if (position < 0 || position >= m_cards.size())
        return nullptr;
    // An unknown name also gives null. For "vip" the search is for "editableField_vip", the name
    // that addField sets.
    return m_cards.at(position)->findChild<QLineEdit *>(u"editableField_"_s + name);
}

// Field values come from the shown copy, while the callback gets the listed product, so the
// receiver can tell which original an edit belongs to.
QWidget *EditableProductCards::buildCard(const Product &listed, const Product &shown, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"editableProductCard"_s);
    card->setStyleSheet(u"QFrame#editableProductCard { background: palette(base); border: 1px solid #E0E0E0;"
                        " border-radius: 12px; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);

    // The grid is captured by reference, so a field lands in whichever grid the variable points to
    // at the time of the call.
    auto addField = [&](const QString &name, const QString &labelText, const QString &value, int row, int col,
                        bool number, const QString &suffix = QString()) {
        auto *box = new QWidget(card);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto *caption = new QLabel(labelText, box);
        caption->setProperty("kitRole", u"fieldLabel"_s);
        v->addWidget(caption);
        auto *h = new QHBoxLayout;
        auto *edit = new QLineEdit(value, box);
        edit->setObjectName(u"editableField_"_s + name);
        if (number) {
            // Arabic-Indic and Persian digits become the digits the price reader takes.
            edit->setValidator(new ArabicDigitValidator(edit));
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        }
        h->addWidget(edit, 1);
        if (!suffix.isEmpty()) {
            auto *s = new QLabel(suffix, box);
            s->setProperty("kitRole", u"fieldSuffix"_s);
            h->addWidget(s);
        }
        v->addLayout(h);
        // textEdited fires only for the user's typing, not for setText(), so filling a field from
        // code reports no change. The product is captured by value because the references passed
        // to buildCard() need not live as long as the card.
        connect(edit, &QLineEdit::textEdited, this,
                [this, listed, name](const QString &text) { m_onChange(listed, name, text); });
        grid->addWidget(box, row, col);
    };

    const double retail = shown.retailPriceIqd();
    // A missing tier shows the retail price: with retail 5000 and no "vip" entry the field reads
    // 5000. An entry of 0 counts as present and reads 0. The filled-in price is not reported as a
    // change unless the user types.
    auto tier = [&](const QString &key) {
        return shown.pricesIqd.contains(key) ? shown.pricesIqd.value(key) : retail;
    };
    auto *head = new QHBoxLayout;
    QWidget *picture = nullptr;
    const QString reference = shown.imageUrls.isEmpty() ? QString() : shown.imageUrls.first();
    // The picture needs a first image and all three services; otherwise a grey box of the same 60
    // by 60 size keeps the cards aligned.
    if (!reference.isEmpty() && m_pictures.images && m_pictures.fileStore && m_pictures.networkImages) {
        SmartImageOptions options;
        options.width = 60;
        options.height = 60;
        options.cornerRadius = 8;
        picture = new SmartImageWidget(*m_pictures.images, *m_pictures.fileStore, *m_pictures.networkImages, reference,
                                       options, card);
    } else {
        auto *box = new QLabel(card);
        box->setFixedSize(60, 60);
        box->setAlignment(Qt::AlignCenter);
        box->setStyleSheet(u"background: #EEEEEE; border-radius: 8px;"_s);
        box->setPixmap(MaterialIcons::icon(u"inventory_2"_s, QColor(0xFF9E'9E9Eu), 30).pixmap(30, 30));
        picture = box;
    }
    head->addWidget(picture, 0, Qt::AlignTop);
    auto *nameGrid = new QGridLayout;
    head->addLayout(nameGrid, 1);
    column->addLayout(head);
    column->addLayout(grid);
    {
        // The name sits beside the picture.
        QGridLayout *saved = grid;
        // Points addField at the grid beside the picture for this one field; it has to be put back
        // before the others are added.
        grid = nameGrid;
        addField(u"name"_s, u"اسم المنتج *"_s, shown.name, 0, 0, false);
        grid = saved;
    }
    // A product without a category shows an empty field, the same as one whose category is an
    // empty text. Brand and location work alike.
    addField(u"category"_s, u"الفئة"_s, shown.category.value_or(QString()), 0, 0, false);
    addField(u"brand"_s, u"العلامة"_s, shown.brand.value_or(QString()), 0, 1, false);
    addField(u"retail"_s, u"التجزئة *"_s, integerText(retail), 1, 0, true, u"د.ع"_s);
    addField(u"vip"_s, u"مميز"_s, integerText(tier(u"vip"_s)), 1, 1, true, u"د.ع"_s);
    addField(u"wholesale"_s, u"الجملة"_s, integerText(tier(u"wholesale"_s)), 2, 0, true, u"د.ع"_s);
    addField(u"location"_s, u"الموقع"_s, shown.location.value_or(QString()), 2, 1, false);
    addField(u"threshold"_s, u"حد التنبيه"_s, QString::number(ProductListRules::lowStockThreshold(shown)), 3, 0, true);

    auto *stock = new QHBoxLayout;
    auto *lock = new QLabel(card);
    lock->setPixmap(MaterialIcons::icon(u"lock"_s, QColor(0xFF75'7575u), 16).pixmap(16, 16));
    stock->addWidget(lock);
    // Taken from the listed product, not the pending copy, since stock has no field here. QLabel
    // recognises the tags and sets the number in bold.
    auto *stockText = new QLabel(u"المخزون: <b>"_s + QString::number(listed.stock) + u"</b>"_s, card);
    stockText->setObjectName(u"editableStock"_s);
    stockText->setStyleSheet(u"color: #616161;"_s);
    stock->addWidget(stockText);
    auto *hint = new QLabel(u"(للتعديل: استخدم شاشة الجرد)"_s, card);
    hint->setStyleSheet(u"color: #616161; font-size: 11px; font-style: italic;"_s);
    stock->addWidget(hint);
    stock->addStretch();
    column->addLayout(stock);
    return card;
}

} // namespace norvale
