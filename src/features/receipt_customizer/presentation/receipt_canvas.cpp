/*
 * Builds one page of a receipt as a tree of Qt widgets at a given page width. The constructor
 * stores the data, loads the font, settles the store address and calls build, which stacks the
 * blocks from header to footer. What the page says comes mostly from ReceiptTextRules; the code
 * here chooses fonts, colours and arrangement, and often branches on isRoll to stack things that
 * stand side by side on a wider page. The helpers text, oneLine and amountRow make the labels and
 * rows that the blocks share. The widgets are made once from the members, so those must be final
 * before build runs.
 */
#include "features/receipt_customizer/presentation/receipt_canvas.h"

#include "core/config/public_store_settings.h"
#include "features/receipt_customizer/presentation/receipt_canvas_style.h"
#include "features/receipt_customizer/presentation/receipt_logo.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/chip_flow_layout.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/printed_page_parts.h"
#include "shared/widgets/qr_code_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

using namespace receipt_style;
using Rules = ReceiptTextRules;

// The switch has no default, so a compiler can warn about a tone added without a colour; such a
// tone would be drawn in the plain ink.
QString receipt_style::colourOf(ReceiptTone tone)
{
    switch (tone) {
    case ReceiptTone::red:
        return u"#C62828"_s;
    case ReceiptTone::green:
        return u"#2E7D32"_s;
    case ReceiptTone::amber:
        return u"#B26A00"_s;
    case ReceiptTone::plain:
        break;
    }
    return kInk;
}

// Splits the formatted amount so that only the number itself is marked left to right, then joins
// the parts again. "− 1,500 د.ع" is taken apart into the deduction sign, "1,500" and the currency
// suffix. The hyphen of a negative amount such as "-1,500 د.ع" is a different character from the
// deduction's minus, so it stays inside the number.
QString receipt_style::moneyText(const QString &formatted)
{
    QString number = formatted;
    QString suffix;
    QString deduction;
    if (number.endsWith(Rules::kCurrencySuffix)) {
        number.chop(Rules::kCurrencySuffix.size());
        suffix = Rules::kCurrencySuffix;
    }
    // A deduction's minus leads the amount in the reading order, on its right.
    if (number.startsWith(Rules::kDeduction)) {
        number.remove(0, Rules::kDeduction.size());
        deduction = Rules::kDeduction;
    }
    return deduction + PrintedPageParts::leftToRight(number) + suffix;
}

namespace {

// Qt takes whole pixel sizes above zero, hence the rounding and the floor of 1. Halves round up
// here: 11.5 becomes 12, and 8.5 at a scale of 0.75 is 6.375 and becomes 6.
QFont cairo(double pixelSize, int weight)
{
    QFont font(AppFonts::cairoFamily());
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The style is bound to the object name, because a rule without a selector would also reach the
// children and give the labels inside the same border and background. Both texts go in through one
// arg call, so a percent marker inside the style is not replaced by mistake.
QFrame *box(QWidget *parent, const QString &name, const QString &style)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(u"#%1 { %2 }"_s.arg(name, style));
    return frame;
}

} // namespace

ReceiptCanvas::ReceiptCanvas(Sale sale, Shop shop, std::optional<Client> client, std::optional<QString> employeeName,
                             QList<CartItem> items, int pageNumber, int pageCount, double pageWidth,
                             ReceiptCanvasExtras extras, QWidget *parent)
    : QWidget(parent),
      m_sale(std::move(sale)),
      m_shop(std::move(shop)),
      m_client(std::move(client)),
      m_employeeName(std::move(employeeName)),
      m_items(std::move(items)),
      m_pageNumber(pageNumber),
      m_pageCount(std::max(1, pageCount)),
      m_pageWidth(pageWidth),
      m_extras(std::move(extras))
{
    // The font has to be loaded before build, which creates the labels that use it.
    AppFonts::loadCairo();
    // An address handed in by the caller wins; the configured one only fills an empty value. This
    // too must come before build, since the footer reads it through storeLink.
    if (m_extras.storeBaseAddress.isEmpty())
        m_extras.storeBaseAddress = PublicStoreSettings{}.baseAddress();
    setObjectName(u"receiptCanvas"_s);
    build();
}

QString ReceiptCanvas::storeLink() const
{
    return Rules::_shopQrTarget(m_shop, m_extras.storeBaseAddress);
}

// Shrinks the text on rolls with less than 200 pixels of content, down to three quarters at 150
// and below. At 180 the scale is 0.9, so a 10-pixel text is set at 9. Wider pages are not scaled.
double ReceiptCanvas::fontScale() const
{
    return isRoll() ? std::clamp(contentWidth() / 200.0, 0.75, 1.0) : 1.0;
}

// The paddings must match the margins set in build, because the rows of the meta block are fixed
// to widths derived from this one. A roll page of 212 pixels leaves 212 - 12 = 200.
int ReceiptCanvas::contentWidth() const
{
    const int padding = isRoll() ? 6 : 14;
    return int(std::lround(m_pageWidth)) - 2 * padding;
}

// Applies the font scale, so callers pass unscaled sizes. The plain text format prints a name
// holding angle brackets as typed instead of reading it as markup. A caller that sets its own
// style sheet afterwards replaces this one whole and must repeat the colour.
QLabel *ReceiptCanvas::styled(QLabel *label, double pixelSize, int weight, const QString &colour,
                              const QString &name) const
{
    label->setTextFormat(Qt::PlainText);
    label->setFont(cairo(pixelSize * fontScale(), weight));
    label->setStyleSheet(u"color:%1; background:transparent;"_s.arg(colour));
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QLabel *ReceiptCanvas::text(const QString &value, double pixelSize, int weight, const QString &colour,
                            QWidget *parent, const QString &name)
{
    return styled(new QLabel(value, parent), pixelSize, weight, colour, name);
}

QLabel *ReceiptCanvas::oneLine(const QString &value, double pixelSize, int weight, const QString &colour,
                               QWidget *parent, const QString &name)
{
    QLabel *label = styled(new ElidedLabel(value, parent), pixelSize, weight, colour, name);
    // The label's own width hint is ignored, so a long value takes the width it is given instead
    // of pushing the layout wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Lays out a label and its amount, shared by blocks that list amounts. The untouched texts are
// also kept as properties, since the visible amount has been through moneyText.
QWidget *ReceiptCanvas::amountRow(const ReceiptAmountRow &row, QWidget *parent, const QString &name, double pixelSize)
{
    auto *line = new QFrame(parent);
    line->setObjectName(name);
    line->setProperty("label", row.label);
    line->setProperty("amount", row.amount);
    if (row.shaded)
        line->setStyleSheet(u"#%1 { background:%2; border-radius:6px; }"_s.arg(name, kStripe));
    // On the narrowest roll the amount goes under its label.
    QBoxLayout *cells = isNarrow() ? static_cast<QBoxLayout *>(new QVBoxLayout(line)) : new QHBoxLayout(line);
    cells->setContentsMargins(6, 2, 6, 2);
    cells->setSpacing(isNarrow() ? 0 : 6);
    const int weight = row.bold ? 800 : 600;
    QLabel *caption = text(row.label, pixelSize, weight, row.bold ? kInk : kGrey, line, u"rowLabel"_s);
    caption->setWordWrap(isRoll());
    // The caption takes the spare width and the amount only what it needs, so on a roll it is the
    // caption that wraps.
    cells->addWidget(caption, 1);
    QLabel *amount = text(moneyText(row.amount), pixelSize, row.bold ? 800 : 700, colourOf(row.tone), line,
                          u"rowAmount"_s);
    // Without AlignAbsolute Qt would mirror the left alignment on this right-to-left page and put
    // the amount on the right.
    amount->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    cells->addWidget(amount, 0);
    return line;
}

void ReceiptCanvas::build()
{
    // The page paints its own white background instead of taking the window colour of the
    // application's palette.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // The children inherit this direction, so in horizontal layouts the first item added stands on
    // the right.
    setLayoutDirection(Qt::RightToLeft);
    setFixedWidth(int(std::lround(m_pageWidth)));

    auto *column = new QVBoxLayout(this);
    const int padding = isRoll() ? 6 : 14;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    // The height follows the width (wrapping names, chips and pills): the capture asks the layout
    // for its height at the page's width, so no minimum computed for a narrower one may stretch it.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->addWidget(_buildHeader());
    column->addSpacing(10);
    column->addWidget(_buildMetaBlock());
    // The card dereferences the client, so it may only be built behind this test, which must be
    // false when there is no client.
    if (Rules::showsClientCard(m_sale, m_client)) {
        column->addSpacing(8);
        column->addWidget(_buildClientBalanceCard());
    }
    column->addSpacing(10);
    column->addWidget(_buildItemsTable());
    if (m_pageCount > 1) {
        column->addSpacing(6);
        column->addWidget(_buildPageInfo(), 0, Qt::AlignHCenter);
    }
    column->addSpacing(10);
    column->addWidget(_buildPaymentAndTotals());
    column->addSpacing(6);
    column->addWidget(_buildThanksRow());
    column->addSpacing(10);
    column->addWidget(_buildFooter());

    // A wrapping label guesses a minimum width of its own, wider than a roll's: laid out with it,
    // its block would be measured for a wider page than the one it is drawn on. It wraps to
    // whatever width it gets.
    for (QLabel *label : findChildren<QLabel *>()) {
        // This runs last because findChildren sees only labels already in the tree. The value is 1
        // and not 0, since Qt's layouts take 0 as no minimum set and would fall back to the
        // label's own hint.
        if (label->wordWrap())
            label->setMinimumWidth(1);
    }
}

// Draws the coloured band with the shop's name, the identifying lines, the logo and the chips. On
// a roll these are centred under each other; on a wider page the texts stand beside the logo.
QWidget *ReceiptCanvas::_buildHeader()
{
    QFrame *band = box(this, u"receiptHeader"_s,
                       u"border-radius:14px; background:qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);"_s
                           .arg(kBlue, kDarkBlue));
    const bool roll = isRoll();
    const int margin = roll ? 8 : 14;
    auto *column = new QVBoxLayout(band);
    column->setContentsMargins(margin, 12, margin, 12);
    column->setSpacing(8);

    // The labels get the band as their parent directly, so this layout can be filled before it is
    // placed in either arrangement below.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString name = m_shop.name;
    if (roll) {
        // A narrow roll wraps the name rather than cutting it: it is what the customer reads first.
        QLabel *shopName = text(name, 16, 800, u"white"_s, band, u"headerShopName"_s);
        shopName->setWordWrap(true);
        shopName->setAlignment(Qt::AlignHCenter);
        texts->addWidget(shopName);
    } else {
        texts->addWidget(oneLine(name, 22, 800, u"white"_s, band, u"headerShopName"_s));
    }
    // Adds one line under the name: wrapped and centred on a roll, kept to a single line on a
    // wider page.
    const auto addLine = [&](const QString &value, const QString &objectName, int weight) {
        QLabel *line = roll ? text(value, 11, weight, kLightBlue, band, objectName)
                            : oneLine(value, 12, weight, kLightBlue, band, objectName);
        if (roll) {
            line->setWordWrap(true);
            line->setAlignment(Qt::AlignHCenter);
        }
        texts->addWidget(line);
    };
    if (m_shop.address && !m_shop.address->isEmpty())
        addLine(*m_shop.address, u"headerAddress"_s, 500);
    // The number is marked left to right on its own, so that the Arabic caption before it keeps
    // its direction.
    addLine(u"رقم الإيصال: "_s + PrintedPageParts::leftToRight(m_sale.invoiceNumber()), u"headerInvoice"_s, 700);
    if (const QString legal = _legalIds(); !legal.isEmpty())
        addLine(legal, u"headerLegal"_s, 500);
    if (m_pageCount > 1)
        addLine(Rules::pageText(m_pageNumber, m_pageCount), u"headerPage"_s, 700);

    if (roll) {
        column->addWidget(_buildLogo(band), 0, Qt::AlignHCenter);
        column->addLayout(texts);
    } else {
        auto *top = new QHBoxLayout;
        top->setSpacing(12);
        // Added first, the texts stand on the right and take the spare width; the logo keeps its
        // size at the left edge.
        top->addLayout(texts, 1);
        top->addWidget(_buildLogo(band), 0, Qt::AlignTop);
        column->addLayout(top);
    }
    column->addWidget(_headerChips(band));
    return band;
}

QWidget *ReceiptCanvas::_headerChips(QWidget *parent)
{
    auto *strip = new QWidget(parent);
    strip->setObjectName(u"headerChips"_s);
    // The chips differ in length with the sale, so they flow onto further lines when the band is
    // too narrow for one.
    auto *flow = new ChipFlowLayout(strip, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    const ReceiptBadge status = Rules::paymentStatus(m_sale);
    flow->addWidget(PrintedPageParts::_statusChip(status.text, colourOf(status.tone), u"white"_s, strip));
    flow->addWidget(_chip(Rules::_paymentMethodsLabel(m_sale.paymentMethods), strip));
    flow->addWidget(_chip(Rules::saleTypeChip(m_sale), strip));
    flow->addWidget(_chip(PrintedPageParts::leftToRight(Rules::headerDate(m_sale)), strip));
    flow->addWidget(_chip(Rules::currencyChip(m_sale), strip));
    return strip;
}

QLabel *ReceiptCanvas::_chip(const QString &value, QWidget *parent)
{
    QLabel *chip = text(value, isRoll() ? 8.5 : 9.5, 700, u"white"_s, parent, u"headerChip"_s);
    // Replaces the sheet set by text, so the white is repeated. An alpha of 40 out of 255 is about
    // 16% white, which lets the band's gradient show through.
    chip->setStyleSheet(u"color:white; background:rgba(255,255,255,40); border-radius:9px; padding:1px %1px;"_s.arg(
        isRoll() ? 6 : 9));
    return chip;
}

QString ReceiptCanvas::_legalIds() const
{
    return Rules::_legalIds(m_shop);
}

// Chooses between three tiles: the shop's initial when no logo address is set, the picture when it
// is loaded and drawable, and an icon otherwise. The size is fixed in all three cases, so the
// header's layout does not depend on the outcome, which is recorded in the "logo" property.
QWidget *ReceiptCanvas::_buildLogo(QWidget *parent)
{
    const int side = isRoll() ? 44 : 56;
    auto *tile = new QLabel(parent);
    tile->setObjectName(u"receiptLogo"_s);
    tile->setFixedSize(side, side);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(u"background:white; border-radius:12px;"_s);
    const QString url = m_shop.logoUrl.value_or(QString());
    if (url.isEmpty()) {
        tile->setText(Rules::logoInitial(m_shop.name));
        // The font is made directly, without the font scale, because the tile does not shrink with
        // the page: the letter is half the side, 22 or 28 pixels.
        tile->setFont(cairo(side / 2.0, 900));
        tile->setStyleSheet(u"background:%1; border-radius:12px; color:%2;"_s.arg(kLightBlue, kBlue));
        tile->setProperty("logo", u"initial"_s);
        return tile;
    }
    if (ReceiptLogo::isDrawable(url) && !m_extras.logo.isNull()) {
        // Kept at four times the tile, the largest capture ratio, so the picture never blurs.
        const int inner = side - 8;
        // On a roll inner is 44 - 8 = 36, so the picture is fitted into 144 by 144 pixels. The
        // ratio set next makes it draw at no more than 36 by 36; without it the picture would
        // overflow the tile.
        QImage logo = m_extras.logo.scaled(QSize(inner, inner) * 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        logo.setDevicePixelRatio(4);
        tile->setPixmap(QPixmap::fromImage(logo));
        tile->setProperty("logo", u"image"_s);
        return tile;
    }
    // Not loaded, not loadable (any address but https) or not a picture: the shop front.
    tile->setText(MaterialIcons::glyph(u"storefront"_s));
    tile->setFont(AppFonts::iconFont(side * 0.57));
    tile->setStyleSheet(u"background:white; border-radius:12px; color:%1;"_s.arg(kBlue));
    tile->setProperty("logo", u"icon"_s);
    return tile;
}

QWidget *ReceiptCanvas::_buildMetaBlock()
{
    auto *block = new QWidget(this);
    block->setObjectName(u"metaBlock"_s);
    const bool roll = isRoll();
    // Left to right means from the leading edge: the first column stands on the right.
    auto *columns = new QBoxLayout(roll ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, block);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(roll ? 0 : 16);
    // Two equal columns share what is left after the gap of 16, the same value as the spacing
    // above: 500 pixels of content give (500 - 16) / 2 = 242 each.
    const int width = roll ? contentWidth() : (contentWidth() - 16) / 2;
    auto *right = new QVBoxLayout;
    auto *left = new QVBoxLayout;
    right->setSpacing(0);
    left->setSpacing(0);
    _metaRow(right, u"رقم الفاتورة"_s, m_sale.invoiceNumber(), true, u"metaInvoice"_s, width);
    _metaRow(right, u"التاريخ والوقت"_s, Rules::metaDate(m_sale), true, u"metaDate"_s, width);
    _metaRow(right, u"طريقة الدفع"_s, Rules::_paymentMethodsLabel(m_sale.paymentMethods), false, u"metaPayment"_s,
             width);
    _metaRow(left, u"العميل"_s, Rules::customerText(m_sale, m_client), false, u"metaClient"_s, width);
    // Without a cashier's name the row is left out rather than shown empty.
    if (m_employeeName && !m_employeeName->isEmpty())
        _metaRow(left, u"الكاشير"_s, *m_employeeName, false, u"metaCashier"_s, width);
    _metaRow(left, u"نوع البيع"_s, Rules::saleTypeMeta(m_sale), false, u"metaSaleType"_s, width);
    // The columns can hold different numbers of rows; the stretch at the end keeps the rows of the
    // shorter one at the top instead of spreading them.
    right->addStretch(1);
    left->addStretch(1);
    columns->addLayout(right, 1);
    columns->addLayout(left, 1);
    return block;
}

// Adds one caption and value with a hairline below. The leftToRight flag is for values such as
// numbers and dates, whose parts would otherwise be reordered in right-to-left text. The
// properties hold the plain value, without that marking.
void ReceiptCanvas::_metaRow(QVBoxLayout *column, const QString &caption, const QString &value, bool leftToRight,
                             const QString &name, int width)
{
    QFrame *line = box(this, name, u"border-bottom:1px solid %1;"_s.arg(kHairline));
    line->setProperty("caption", caption);
    line->setProperty("value", value);
    // The value's label asks for no width of its own, so the row's width decides how much of it
    // shows.
    line->setFixedWidth(width);
    const bool roll = isRoll();
    // On a roll the value goes under its caption: side by side, neither would fit.
    QBoxLayout *cells = roll ? static_cast<QBoxLayout *>(new QVBoxLayout(line)) : new QHBoxLayout(line);
    cells->setContentsMargins(0, 3, 0, 3);
    cells->setSpacing(roll ? 0 : 8);
    QLabel *label = text(caption, 10.5, 500, kGrey, line, u"metaCaption"_s);
    cells->addWidget(label, 0);
    QLabel *shown = oneLine(leftToRight ? PrintedPageParts::leftToRight(value) : value, 11.5, 700, kInk, line,
                            u"metaValue"_s);
    // Leading follows the layout direction, so the value starts on the right even when its text
    // runs left to right, unlike the amounts in amountRow.
    shown->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    cells->addWidget(shown, 1);
    column->addWidget(line);
}

QWidget *ReceiptCanvas::_buildClientBalanceCard()
{
    QFrame *card = box(this, u"clientCard"_s,
                       u"background:#F7F9FC; border:1px solid %1; border-radius:12px;"_s.arg(kHairline));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(2);
    column->addWidget(text(u"رصيد العميل"_s, 13, 800, kDarkBlue, card, u"clientCardTitle"_s));
    const QList<ReceiptAmountRow> rows = Rules::balanceRows(m_sale, *m_client);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The last row is the balance after the sale, set off by a line. It is found by its
        // position from the end, because the row for a payment on the old debt is present only
        // sometimes.
        if (i == rows.size() - 1) {
            auto *divider = new QFrame(card);
            divider->setFixedHeight(1);
            divider->setStyleSheet(u"background:%1;"_s.arg(kHairline));
            column->addWidget(divider);
        }
        column->addWidget(_balanceRow(rows.at(i), card));
    }
    return card;
}

QWidget *ReceiptCanvas::_balanceRow(const ReceiptAmountRow &row, QWidget *parent)
{
    return amountRow(row, parent, u"balanceRow"_s, row.bold ? 12.5 : 11.5);
}

QWidget *ReceiptCanvas::_buildPageInfo()
{
    QLabel *pill = text(Rules::pageText(m_pageNumber, m_pageCount), 10, 700, kGrey, this, u"pageInfo"_s);
    // This sheet replaces the one from text, so it names the colour again.
    pill->setStyleSheet(u"color:%1; background:#F1F3F5; border-radius:9px; padding:1px 10px;"_s.arg(kGrey));
    return pill;
}

QWidget *ReceiptCanvas::_buildThanksRow()
{
    auto *strip = new QFrame(this);
    strip->setObjectName(u"thanksRow"_s);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *bar = new QFrame(strip);
    bar->setFixedWidth(4);
    bar->setStyleSheet(u"background:%1;"_s.arg(kBlue));
    // Added first, the bar stands at the right edge and stretches to the height of the text,
    // however many lines that wraps to.
    row->addWidget(bar);
    QLabel *thanks = text(u"شكراً لزيارتكم — نتطلّع لخدمتكم مرة أخرى"_s, isRoll() ? 11 : 12.5, 700, kDarkBlue, strip,
                          u"thanksText"_s);
    thanks->setWordWrap(true);
    thanks->setStyleSheet(u"color:%1; background:%2; padding:6px 10px;"_s.arg(kDarkBlue, kLightBlue));
    row->addWidget(thanks, 1);
    return strip;
}

// Gathers the shop's contact details into pills, up to one line per group, with the QR code beside
// them or, on a roll, below them.
QWidget *ReceiptCanvas::_buildFooter()
{
    QFrame *panel = box(this, u"receiptFooter"_s,
                        u"background:white; border:1px solid %1; border-radius:12px;"_s.arg(kHairline));
    const bool roll = isRoll();
    QBoxLayout *outer = roll ? static_cast<QBoxLayout *>(new QVBoxLayout(panel)) : new QHBoxLayout(panel);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(8);
    const Shop &shop = m_shop;
    // Worked out once, so the printed website and the QR code lead to the same place.
    const QString target = storeLink();
    const auto present = [](const std::optional<QString> &value) { return value && !value->isEmpty(); };

    // Group 0 holds the address, group 1 the phone numbers and group 2 the online contacts. Only
    // details that are set get a pill.
    QList<QList<QLabel *>> groups(3);
    // Returns the pill so that a caller can give it an object name of its own.
    const auto pill = [&](int group, const QString &value, bool bold = true) {
        QLabel *p = PrintedPageParts::_footerPill(value, bold, panel);
        // A roll gives each pill its own wrapping line; a pill cut at the edge would hide a phone digit.
        p->setWordWrap(roll);
        groups[group].append(p);
        return p;
    };
    if (present(shop.address))
        pill(0, u"العنوان: "_s + *shop.address);
    if (present(shop.phone1))
        pill(1, u"هاتف: "_s + PrintedPageParts::leftToRight(*shop.phone1));
    if (present(shop.phone2))
        pill(1, u"هاتف ٢: "_s + PrintedPageParts::leftToRight(*shop.phone2));
    if (present(shop.whatsapp))
        pill(1, u"واتساب: "_s + PrintedPageParts::leftToRight(*shop.whatsapp));
    if (present(shop.email))
        pill(2, u"بريد: "_s + PrintedPageParts::leftToRight(*shop.email));
    // This pill does not depend on a shop field, so the last group is never empty. It shows the
    // link without its scheme, while the QR code below takes the full link.
    pill(2, u"الموقع: "_s + PrintedPageParts::leftToRight(Rules::_displayUrl(target)))->setObjectName(u"footerWebsite"_s);
    if (present(shop.facebook) || present(shop.instagram)) {
        QStringList social;
        if (present(shop.facebook))
            social.append(u"FB: "_s + *shop.facebook);
        if (present(shop.instagram))
            social.append(u"IG: "_s + *shop.instagram);
        // One pill holds both accounts, as in "FB: a · IG: b"; with a single account there is no
        // dot.
        pill(2, u"تواصل: "_s + social.join(u" · "_s), false)->setObjectName(u"footerSocial"_s);
    }

    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    for (const QList<QLabel *> &group : groups) {
        // An empty group gets no widget, since even an empty line would add its spacing.
        if (group.isEmpty())
            continue;
        auto *line = new QWidget(panel);
        line->setObjectName(u"footerLine"_s);
        if (roll) {
            auto *stack = new QVBoxLayout(line);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(3);
            for (QLabel *p : group)
                stack->addWidget(p);
        } else {
            auto *flow = new ChipFlowLayout(line, 4, 4);
            flow->setContentsMargins(0, 0, 0, 0);
            for (QLabel *p : group)
                flow->addWidget(p);
        }
        lines->addWidget(line);
    }
    // Keeps the lines together at the top when the QR code is taller than they are.
    lines->addStretch(1);
    outer->addLayout(lines, 1);
    auto *qr = new QrCodeView(target, 96, 4, panel);
    qr->setObjectName(u"receiptQr"_s);
    outer->addWidget(qr, 0, roll ? Qt::AlignHCenter : Qt::AlignVCenter);
    return panel;
}

} // namespace norvale
