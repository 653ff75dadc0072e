/*
 * Draws the messages of an assistant chat as Qt widgets: a painted bubble, optional cards for
 * proposed actions or a parsed invoice, full pages for an invoice's picture or PDF, and an
 * animated typing row. MessageBubble takes a message, reveals its text tick by tick if asked, and
 * builds the cards once; later versions come in through setMessage and are passed on to the action
 * cards. Button clicks go to the chat controller, and the outcome shows once a message with a new
 * status is set. MessageViewMemory keeps ticks and laid-out text by message id, so a rebuilt view
 * can pick them up again.
 */
#include "features/ai_assistant/presentation/chat_message_views.h"

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/images/bounded_download.h"
#include "core/images_ui/network_image_cache.h"
#include "core/images_ui/zoomable_picture_view.h"
#include "core/routing/navigator.h"
#include "features/ai_assistant/application/agent_chat_controller.h"
#include "features/ai_assistant/application/similar_product_names.h"
#include "features/ai_assistant/domain/amount_format.h"
#include "features/expenses/domain/expense_category.h"
#include "features/products/application/base_products.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/arabic_text_utils.h"
#include "shared/widgets/frame_ticker.h"
#include "shared/widgets/loading_spinner.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDate>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPdfView>
#include <QStackedLayout>
#include <QTextLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcChatViews, "norvale.ai_assistant.chat_views")

namespace norvale {

namespace {

// Stands for a value that is missing or not known, so that it reads differently from a real zero.
const QString kDash = u"—"_s;
// The cap is 20,971,520 bytes, passed to boundedGet when InvoicePdfPage fetches its file.
constexpr qint64 kMaxPdfBytes = 20 * 1024 * 1024;
// The leading space belongs to the suffix, so it can be joined straight to a formatted number.
const QString kIqd = u" د.ع"_s;
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kBlue(0x19, 0x76, 0xD2);

const ColorScheme &schemeOf(const QWidget *widget)
{
    // A view not yet placed in a window takes the application's palette, which the theme sets.
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    // Lightness runs from 0 to 255, so the split is at the middle: a #121212 window has lightness
    // 18 and counts as dark, a white one has 255 and counts as light.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    return ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
}

// Turns an argument of any kind into display text. Callers drop a row whose text is empty, so an
// invalid or null value disappears instead of showing a bare label.
QString textOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // The shortest form that reads back as the same double avoids digits of binary noise: 0.1
        // gives "0.1".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    return value.toString();
}

// An argument as text when it is text; another kind is no text.
std::optional<QString> textArg(const QVariantMap &args, const QString &key)
{
    const QVariant v = args.value(key);
    // A missing key gives an invalid QVariant, which fails this test too, so absent and wrongly
    // typed arguments look the same to callers.
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

// An argument as a finite number when it is a number; another kind is none.
std::optional<double> numberArg(const QVariantMap &args, const QString &key)
{
    const QVariant v = args.value(key);
    // Tests the stored type instead of asking QVariant to convert: the text "1500" and the boolean
    // true could both be converted, yet here they count as no number.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const double d = v.toDouble();
        // NaN and infinity count as absent, so wholeArg never casts them to an integer and no card
        // prints them.
        if (std::isfinite(d))
            return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Drops the fraction towards zero: 12.9 gives 12 and -2.7 gives -2. Absent or non-numeric
// arguments stay absent and do not become 0.
std::optional<qint64> wholeArg(const QVariantMap &args, const QString &key)
{
    const std::optional<double> d = numberArg(args, key);
    if (!d)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(*d));
}

// A tier outside the three known ones is shown as it came, so the user still sees what was asked
// for.
QString tierLabel(const QString &tier)
{
    if (tier == u"retail"_s)
        return u"المفرد"_s;
    if (tier == u"wholesale"_s)
        return u"الجملة"_s;
    if (tier == u"vip"_s)
        return u"VIP"_s;
    return tier;
}

// The result is used as a key into pricesIqd as well as for the label, hence the lower case and
// trimming: " VIP " becomes "vip". A missing, blank or non-text tier means retail.
QString tierOf(const QVariantMap &args)
{
    const QString tier = textArg(args, u"tier"_s).value_or(QString()).toLower().trimmed();
    return tier.isEmpty() ? u"retail"_s : tier;
}

// Falls back from the asked tier to retail, then to 0. A product with only retail 1000 gives 1000
// for "vip" as well, so the old price on a card can be the retail one.
double oldPrice(const Product &product, const QString &tier)
{
    if (product.pricesIqd.contains(tier))
        return product.pricesIqd.value(tier);
    return product.pricesIqd.value(u"retail"_s, 0);
}

// The separate cost field wins when it is set, even if it holds 0; otherwise the "cost" entry of
// the price map is used, and 0 when that is missing too.
double currentCost(const Product &product)
{
    if (product.costPriceInPrimaryCurrency)
        return *product.costPriceInPrimaryCurrency;
    return product.pricesIqd.value(u"cost"_s, 0);
}

QString amountOrDash(std::optional<double> amount)
{
    return amount ? _fmtPrice(*amount) + kIqd : kDash;
}

// The null test has to come first, as the trimming dereferences the optional. Text of spaces alone
// counts as missing.
QString textOrDash(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty() ? text->trimmed() : kDash;
}

QString productName(const QVariantMap &args)
{
    return textArg(args, u"product"_s).value_or(QString()).trimmed();
}

// Accepts two spellings, ISO first and then yyyy/MM/dd. Text that fits neither gives no date, and
// the stock card then leaves out its expiry row.
std::optional<QDate> expiryOf(const QVariantMap &args)
{
    const QString text = textArg(args, u"expiryDate"_s).value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The first ten characters hold the date part, so a timestamp such as 2031-04-09T00:00:00 is
    // read as its day.
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(text, u"yyyy/MM/dd"_s);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// Month and day are padded to two digits in base 10: year 2031, month 4, day 9 gives 2031/04/09.
QString ymd(const QDate &date)
{
    return u"%1/%2/%3"_s.arg(date.year()).arg(date.month(), 2, 10, QChar(u'0')).arg(date.day(), 2, 10, QChar(u'0'));
}

// Gives an empty list when no product source is set, so the previews still build and treat each
// product as not found.
QList<Product> catalogue(const ChatViewServices &services)
{
    return services.products ? services.products->state().listOrEmpty() : QList<Product>();
}

// Returns a template that still holds a %1 for the object name. The three-argument arg fills its
// places in one pass, so the literal "%1" put in first survives for the caller's own arg call. The
// id selector keeps the border off child labels, which are QFrames too.
QString cardStyle(const ColorScheme &c)
{
    return u"QFrame#%1 { background:%2; border:1px solid %3; border-radius:14px; }"_s.arg(u"%1"_s, c.surface.name(),
                                                                                           c.outline.name());
}

// Gives only the text label; the cards put the glyph beside it as a label of its own.
QLabel *header(const QString &icon, const QString &text, QWidget *parent)
{
    (void)icon;
    auto *label = new QLabel(text, parent);
    label->setObjectName(u"cardTitle"_s);
    label->setStyleSheet(u"font-weight:bold; font-size:15px; border:none; background:transparent;"_s);
    return label;
}

// The fill is the text colour at 12% opacity, so one colour argument sets both.
QLabel *banner(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(u"cardBanner"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"QLabel { color:%1; background:%2; border:none; border-radius:10px; padding:8px; font-weight:bold; }"_s
                             .arg(color.name(), cssColor(withOpacity(color, 0.12))));
    return label;
}

// The disabled look is the same colour at 35% opacity. It matters for InvoiceReviewCard, whose add
// button is disabled while nothing is ticked.
QPushButton *filledButton(const QString &text, const QColor &color, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(u"QPushButton { background:%1; color:white; border:none; border-radius:10px; padding:8px 14px; font-weight:bold; }"
                     "QPushButton:disabled { background:%2; }"_s
                         .arg(color.name(), cssColor(withOpacity(color, 0.35))));
    return b;
}

QPushButton *outlinedButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    // The text colour is read from the parent's palette now and written into the style sheet as a
    // fixed value.
    b->setStyleSheet(u"QPushButton { background:transparent; color:%1; border:1px solid #9E9E9E; border-radius:10px;"
                     " padding:8px 14px; }"_s.arg(schemeOf(parent).onSurface.name()));
    return b;
}

// Tries three hosts in turn: the callback in services, the navigator around the widget that asked,
// then a window of the page's own. The page arrives without a parent, so whichever branch runs has
// to settle who owns it.
void push(const ChatViewServices &services, QWidget *page, QWidget *from)
{
    if (services.push) {
        services.push(page, from);
        return;
    }
    if (Navigator *navigator = Navigator::enclosing(from)) {
        navigator->push(page);
        return;
    }
    // No stack to go on: a window of its own, so the page is still seen.
    page->setParent(nullptr);
    // A page without a parent has no owner to delete it, so closing its window must do so. leave()
    // relies on this when it calls close().
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->resize(from ? from->window()->size() : QSize(800, 600));
    page->show();
}

// The way back that matches push(). It pops only if the page is on top of its navigator, since pop
// removes the top page and could otherwise take away a different one; in other cases the page is
// closed.
void leave(QWidget *page)
{
    if (Navigator *navigator = Navigator::enclosing(page); navigator && navigator->topPage() == page) {
        navigator->pop();
        return;
    }
    page->close();
}

bool isPdfAddress(const QString &url)
{
    // Looks at the path alone, so a query does not hide the extension: "bill.PDF?v=2" has the path
    // "bill.PDF" and counts as a PDF, whatever the case of its letters.
    return QUrl(url.trimmed()).path().endsWith(u".pdf"_s, Qt::CaseInsensitive);
}

} // namespace

QString _fmtPrice(double amount)
{
    return fmtPrice(amount);
}

// Both sides of a name comparison must go through this key, so that Arabic spelling variants,
// letter case and outer spaces do not keep equal names apart.
QString _matchKey(const QString &name)
{
    return normalizeArabicText(name).toLower().trimmed();
}

// An argument without an entry is labelled with its own key, so a new tool's arguments still show
// up.
QString _argLabel(const QString &key)
{
    static const QHash<QString, QString> labels{
        {u"name"_s, u"الاسم"_s},        {u"priceRetail"_s, u"سعر البيع"_s}, {u"priceCost"_s, u"سعر الكلفة"_s},
        {u"stock"_s, u"الكمية"_s},      {u"category"_s, u"التصنيف"_s},      {u"unit"_s, u"الوحدة"_s},
        {u"phone"_s, u"الهاتف"_s},      {u"clientType"_s, u"النوع"_s},      {u"amount"_s, u"المبلغ"_s},
        {u"description"_s, u"الوصف"_s}, {u"product"_s, u"المنتج"_s},       {u"tier"_s, u"نوع السعر"_s},
        {u"price"_s, u"السعر الجديد"_s}, {u"initialDebt"_s, u"دين سابق"_s}, {u"debtNote"_s, u"تفاصيل الدين"_s},
    };
    return labels.value(key, key);
}

// Returns each product whose key equals the name's key, not just the first. Callers need the
// count: one match identifies the product, none or several make them show a dash or a warning.
// Similar names are not matched here; stockBody asks similarProductNames for those.
QList<Product> _matchingProducts(const QString &name, const QList<Product> &products)
{
    QList<Product> found;
    const QString key = _matchKey(name);
    for (const Product &p : products) {
        if (_matchKey(p.name) == key)
            found.append(p);
    }
    return found;
}

// Condenses one action into a single line for a row of InvoiceReviewCard. Known tools get a fixed
// order of fields with dashes for what is missing; other tools list their arguments as they come.
// The products are used only by the two update tools, to show the old value before the new one.
QString _actionPreviewLine(const PendingAction &action, const QList<Product> &products)
{
    const QVariantMap &a = action.args;
    const auto sep = u" · "_s;
    if (action.tool == u"addProduct"_s) {
        const std::optional<qint64> stock = wholeArg(a, u"stock"_s);
        return u"كلفة "_s + amountOrDash(numberArg(a, u"priceCost"_s)) + sep + u"بيع "_s +
               amountOrDash(numberArg(a, u"priceRetail"_s)) + sep + u"×"_s +
               (stock ? QString::number(*stock) : kDash);
    }
    if (action.tool == u"addClient"_s) {
        return textOrDash(textArg(a, u"name"_s)) + sep + textOrDash(textArg(a, u"phone"_s)) + sep + u"دين سابق "_s +
               amountOrDash(numberArg(a, u"initialDebt"_s));
    }
    if (action.tool == u"addExpense"_s) {
        const std::optional<QString> category = textArg(a, u"category"_s);
        // The name goes through the expense category and back to a label, so the line shows the
        // category's own wording and not the raw argument.
        const QString label = category && !category->trimmed().isEmpty()
                                  ? expenseCategoryLabel(expenseCategoryFromName(category->trimmed()))
                                  : kDash;
        return u"المبلغ "_s + amountOrDash(numberArg(a, u"amount"_s)) + sep + label;
    }
    if (action.tool == u"updatePrice"_s) {
        const QString name = productName(a);
        const QString tier = tierOf(a);
        const QList<Product> found = _matchingProducts(name, products);
        const std::optional<double> price = numberArg(a, u"price"_s);
        // The old price needs exactly one match; with two products of the same name there is no
        // telling whose price to show.
        const QString old = found.size() == 1 ? _fmtPrice(oldPrice(found.first(), tier)) : kDash;
        return (name.isEmpty() ? kDash : name) + sep + u"سعر "_s + tierLabel(tier) + sep + old + u" ← "_s +
               (price ? _fmtPrice(*price) : kDash) + kIqd;
    }
    if (action.tool == u"updateStock"_s) {
        const QString name = productName(a);
        const QList<Product> found = _matchingProducts(name, products);
        const std::optional<qint64> newCount = wholeArg(a, u"newCount"_s);
        const std::optional<qint64> delta = wholeArg(a, u"delta"_s);
        QString from = kDash;
        // Without a single match an absolute newCount can still be shown, but a delta has no stock
        // to start from and leaves the dash.
        QString to = newCount ? QString::number(*newCount) : kDash;
        if (found.size() == 1) {
            const qint64 stock = found.first().stock;
            from = QString::number(stock);
            // newCount wins over delta when both are given. With a stock of 12 and a delta of 5
            // the line reads 12 ← 17; with neither argument it reads 12 ← 12.
            to = QString::number(newCount ? *newCount : stock + delta.value_or(0));
        }
        return (name.isEmpty() ? kDash : name) + sep + from + u" ← "_s + to;
    }
    QStringList parts;
    // QVariantMap is ordered by key, so the parts come in the order of the argument names, not in
    // the order they were given.
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const QString v = textOf(it.value());
        if (!v.isEmpty())
            parts.append(_argLabel(it.key()) + u": "_s + v);
    }
    return parts.isEmpty() ? kDash : parts.join(sep);
}

// ---------------------------------------------------------------------------------------------
// The single-action card.

AgentActionCard::AgentActionCard(const ChatViewServices &services, AgentMessage message, QWidget *parent)
    : QFrame(parent), m_services(services), m_message(std::move(message))
{
    setObjectName(u"agentActionCard"_s);
    // The object name must be set before this line, because it fills the selector that cardStyle
    // left open.
    setStyleSheet(cardStyle(schemeOf(parent)).arg(objectName()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->addWidget(MaterialIcons::label(u"bolt"_s, QColor(0xFF, 0xA0, 0x00), 20, this));
    // A message may come with no actions; the card then has an empty title and an empty body.
    const QString title = m_message.actions.isEmpty() ? QString() : m_message.actions.first().arabicTitle();
    top->addWidget(header(u"bolt"_s, title, this), 1);
    column->addLayout(top);
    auto *body = new QWidget(this);
    body->setStyleSheet(u"background:transparent;"_s);
    // The rows get a widget of their own, so buildBody can empty this layout without touching the
    // title or the footer. New rows take that widget as parent through m_body->parentWidget().
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(4);
    column->addWidget(body);
    m_footer = new QWidget(this);
    m_footer->setStyleSheet(u"background:transparent;"_s);
    m_footerLayout = new QVBoxLayout(m_footer);
    m_footerLayout->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_footer);
    buildBody();
    buildFooter();
    // A preview follows the catalogue: a product added or renamed meanwhile changes what it says.
    if (m_services.products)
        connect(m_services.products.get(), &BaseProducts::changed, this, [this] { buildBody(); });
}

// The footer is rebuilt because it depends on the message's status. The body depends on the
// arguments and the catalogue, and is built again when the catalogue changes.
void AgentActionCard::setMessage(AgentMessage message)
{
    m_message = std::move(message);
    buildFooter();
}

QStringList AgentActionCard::bodyLines() const
{
    return m_lines;
}

// Empty while the confirm and reject buttons are showing, since the footer holds either the
// buttons or a banner.
QString AgentActionCard::bannerText() const
{
    return m_banner ? m_banner->text() : QString();
}

// Each row is kept twice, as a label on screen and as text in m_lines for bodyLines(). An invalid
// colour means an ordinary row; a valid one also makes the text bold.
void AgentActionCard::addRow(const QString &label, const QString &value, const QColor &color)
{
    const QString line = label + u": "_s + value;
    m_lines.append(line);
    auto *l = new QLabel(line, m_body->parentWidget());
    l->setWordWrap(true);
    // The value comes from the action's arguments. As plain text, any angle brackets in it are
    // shown as typed and not read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(color.isValid() ? u"color:%1; font-weight:bold; border:none;"_s.arg(color.name())
                                     : u"border:none;"_s);
    m_body->addWidget(l);
}

void AgentActionCard::addWarning(const QString &text)
{
    m_lines.append(text);
    auto *l = new QLabel(text, m_body->parentWidget());
    l->setObjectName(u"cardWarning"_s);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(u"color:%1; border:none;"_s.arg(kRed.name()));
    m_body->addWidget(l);
}

void AgentActionCard::addPreview(const Product &product)
{
    auto *row = new QWidget(m_body->parentWidget());
    row->setObjectName(u"productPreview"_s);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 4);
    QWidget *thumb = nullptr;
    const QString ref = product.imageUrls.isEmpty() ? QString() : product.imageUrls.first();
    // The thumbnail callback may be unset or may return null; both cases fall back to the icon.
    // The fixed size after it gives either one the same 40 by 40 space.
    if (m_services.productThumbnail)
        thumb = m_services.productThumbnail(ref, 40, row);
    if (!thumb)
        thumb = MaterialIcons::label(u"inventory_2"_s, kGrey, 40, row);
    thumb->setFixedSize(40, 40);
    h->addWidget(thumb);
    auto *name = new QLabel(product.name, row);
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(u"font-weight:bold; border:none;"_s);
    h->addWidget(name, 1);
    m_body->addWidget(row);
}

// Clears and refills the rows, so it can run again at each catalogue change. takeAt hands over the
// layout item but not its widget, so the two are released separately, the widget through
// deleteLater once control is back in the event loop.
void AgentActionCard::buildBody()
{
    while (QLayoutItem *item = m_body->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // Must be emptied along with the labels, or bodyLines() would return the rows of earlier
    // builds as well.
    m_lines.clear();
    if (m_message.actions.isEmpty())
        return;
    const QString &tool = m_message.actions.first().tool;
    const QList<Product> products = catalogue(m_services);
    // Only the two update tools need the catalogue, as they compare against an existing product;
    // the rest list their arguments.
    if (tool == u"updatePrice"_s)
        priceBody(products);
    else if (tool == u"updateStock"_s)
        stockBody(products);
    else
        genericBody();
}

// Rows follow the key order of the map. Values with no text are skipped, unlike in the price and
// stock bodies, where a missing product name shows a dash.
void AgentActionCard::genericBody()
{
    const QVariantMap &args = m_message.actions.first().args;
    for (auto it = args.cbegin(); it != args.cend(); ++it) {
        const QString value = textOf(it.value());
        if (value.isEmpty())
            continue;
        addRow(_argLabel(it.key()), value);
    }
}

// The number of matches decides the layout. One match gives a preview and an old ← new row, so a
// retail price of 1000 and an argument of 1250 show both amounts in green. None or several give
// the new price alone and a warning that says which case it is.
void AgentActionCard::priceBody(const QList<Product> &products)
{
    const QVariantMap &args = m_message.actions.first().args;
    const QString name = productName(args);
    const QString tier = tierOf(args);
    const double price = numberArg(args, u"price"_s).value_or(0);
    const QList<Product> found = _matchingProducts(name, products);
    if (found.size() == 1)
        addPreview(found.first());
    addRow(u"المنتج"_s, name.isEmpty() ? kDash : name);
    addRow(u"نوع السعر"_s, u"سعر "_s + tierLabel(tier));
    if (found.size() == 1) {
        addRow(u"السعر"_s, _fmtPrice(oldPrice(found.first(), tier)) + u" ← "_s + _fmtPrice(price) + kIqd, kGreen);
        return;
    }
    addRow(u"السعر الجديد"_s, _fmtPrice(price) + kIqd);
    // Reached only with no match or several, as the single match has returned above.
    if (found.size() >= 2)
        addWarning(u"⚠️ عندك %1 منتجات بنفس الاسم — عدّل السعر من شاشة المنتج."_s.arg(found.size()));
    else
        addWarning(u"⚠️ ما لقيت منتج اسمه \""_s + name + u"\" — تأكد من الاسم."_s);
}

// Works out the target count for a single match and shows either the change or a warning. With a
// stock of 10, a delta of 5 gives 10 ← 15 with cost and expiry rows, while a delta of -3 gives a
// target of 7 and only the warning that reductions belong to the inventory screen.
void AgentActionCard::stockBody(const QList<Product> &products)
{
    const QVariantMap &args = m_message.actions.first().args;
    const QString name = productName(args);
    const std::optional<qint64> delta = wholeArg(args, u"delta"_s);
    const std::optional<qint64> newCount = wholeArg(args, u"newCount"_s);
    const std::optional<double> cost = numberArg(args, u"cost"_s);
    const QList<Product> found = _matchingProducts(name, products);
    if (found.size() == 1)
        addPreview(found.first());
    addRow(u"المنتج"_s, name.isEmpty() ? kDash : name);
    if (found.size() == 1) {
        const Product &product = found.first();
        const qint64 stock = product.stock;
        // An absolute newCount takes precedence; without either argument the target equals the
        // present stock.
        const qint64 target = newCount ? *newCount : stock + delta.value_or(0);
        // Equality takes this branch too, so an unchanged count is shown as a change from 10 to 10
        // and not as a reduction.
        if (target >= stock) {
            addRow(u"المخزون"_s, QString::number(stock) + u" ← "_s + QString::number(target), kGreen);
            // A missing, zero or negative cost counts as not given, and the row then shows the
            // product's current cost with a note that it stays the same.
            if (cost && *cost > 0)
                addRow(u"الكلفة"_s, _fmtPrice(*cost) + kIqd);
            else
                addRow(u"الكلفة"_s, _fmtPrice(currentCost(product)) + u" د.ع (نفس الكلفة الحالية)"_s);
            if (const std::optional<QDate> expiry = expiryOf(args))
                addRow(u"صلاحية الدفعة"_s, ymd(*expiry), kOrange);
        } else {
            addWarning(u"⚠️ تنقيص المخزون يصير من شاشة الجرد (يحتاج صلاحية) — ما يتم من هنا."_s);
        }
        return;
    }
    if (found.size() >= 2) {
        addWarning(u"⚠️ عندك %1 منتجات بنفس الاسم — عدّل من شاشة المنتج."_s.arg(found.size()));
        return;
    }
    // Only asked for when nothing matched. The suggestions go into the warning text alone; the
    // action's arguments stay as they are.
    const QStringList names = similarProductNames(name, products);
    const QString quoted = u"\""_s + name + u"\""_s;
    if (!names.isEmpty())
        addWarning(u"⚠️ ما لقيت منتج اسمه "_s + quoted + u" — هل تقصد: "_s + names.join(u"، "_s) + u"؟"_s);
    else
        addWarning(u"⚠️ ما لقيت منتج اسمه "_s + quoted + u" — تأكد من الاسم."_s);
}

// Replaces the footer with what the status calls for: two buttons while a decision is open, a
// banner afterwards.
void AgentActionCard::buildFooter()
{
    while (QLayoutItem *item = m_footerLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        // The buttons sit in a nested row layout, whose item has no widget of its own. Its inner
        // items must be taken out one by one, or the old buttons would stay as children of the
        // footer after the row is gone.
        if (item->layout()) {
            while (QLayoutItem *inner = item->layout()->takeAt(0)) {
                if (inner->widget())
                    inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    // The old widgets are due for deletion, so the pointers are cleared before the switch sets
    // those that apply. bannerText() and the test at the end depend on null meaning "not there".
    m_confirm = nullptr;
    m_reject = nullptr;
    m_banner = nullptr;
    switch (m_message.status) {
    // A message with the normal status that carries an action is offered for a decision just like
    // a pending one.
    case AgentMessageStatus::normal:
    case AgentMessageStatus::actionPending: {
        auto *row = new QHBoxLayout;
        m_confirm = filledButton(u"نعم، نفّذ"_s, kGreen, m_footer);
        m_confirm->setObjectName(u"confirmAction"_s);
        m_reject = outlinedButton(u"لا"_s, m_footer);
        m_reject->setObjectName(u"rejectAction"_s);
        row->addWidget(m_confirm, 1);
        row->addWidget(m_reject, 1);
        m_footerLayout->addLayout(row);
        // The id is copied into the handlers, so they stay tied to the message this footer was
        // built for. setMessage builds new buttons with the id of the new message.
        const QString id = m_message.id;
        AgentChatController *controller = m_services.controller;
        // The buttons stay live while the actions run: the controller takes one confirmation at a time.
        connect(m_confirm, &QPushButton::clicked, this, [controller, id] {
            // confirmAction returns a task, which startDetached runs without holding up the click.
            // The handler does nothing with a result; the footer changes when setMessage brings a
            // new status.
            if (controller)
                startDetached(controller->confirmAction(id), u"confirm an assistant action"_s);
        });
        connect(m_reject, &QPushButton::clicked, this, [controller, id] {
            if (controller)
                controller->rejectAction(id);
        });
        break;
    }
    case AgentMessageStatus::actionDone:
        m_banner = banner(u"✅ تم التنفيذ"_s, kGreen, m_footer);
        break;
    case AgentMessageStatus::actionRejected:
        m_banner = banner(u"أُلغيت العملية"_s, kGrey, m_footer);
        break;
    case AgentMessageStatus::actionFailed:
        m_banner = banner(u"⚠️ فشل التنفيذ"_s, kRed, m_footer);
        break;
    }
    if (m_banner)
        m_footerLayout->addWidget(m_banner);
}

// ---------------------------------------------------------------------------------------------
// The several-actions card.

InvoiceReviewCard::InvoiceReviewCard(const ChatViewServices &services, AgentMessage message, QWidget *parent)
    : QFrame(parent), m_services(services), m_message(std::move(message))
{
    setObjectName(u"invoiceReviewCard"_s);
    setStyleSheet(cardStyle(schemeOf(parent)).arg(objectName()));
    // Remembered ticks win over the default. A stored empty set is still a stored answer, so a
    // user who unticked each row finds them unticked; only when nothing is stored are the rows
    // ticked, {0, 1, 2} for three actions.
    if (const auto ticked = m_services.memory ? m_services.memory->ticked(m_message.id) : std::nullopt) {
        m_selected = *ticked;
    } else {
        for (int i = 0; i < m_message.actions.size(); ++i)
            m_selected.insert(i);
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    auto *top = new QHBoxLayout;
    top->addWidget(MaterialIcons::label(u"receipt_long"_s, kBlue, 20, this));
    top->addWidget(header(u"receipt_long"_s, u"فاتورة — %1 منتجات"_s.arg(m_message.actions.size()), this), 1);
    column->addLayout(top);
    auto *rows = new QWidget(this);
    rows->setStyleSheet(u"background:transparent;"_s);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rows);
    rebuild();
    if (m_services.products)
        connect(m_services.products.get(), &BaseProducts::changed, this, [this] { rebuild(); });
}

// The whole list is rebuilt, not just the bottom part, because the rows have checkboxes only while
// the message is pending. m_selected holds row indexes and is carried over unchanged.
void InvoiceReviewCard::setMessage(AgentMessage message)
{
    m_message = std::move(message);
    rebuild();
}

QStringList InvoiceReviewCard::detailLines() const
{
    QStringList lines;
    for (const QLabel *l : m_details)
        lines.append(l->text());
    return lines;
}

QString InvoiceReviewCard::bannerText() const
{
    return m_banner ? m_banner->text() : QString();
}

// Rebuilds rows, buttons and banner from m_message, m_selected and the catalogue. The checkboxes
// are thrown away each time, so m_selected, not the widgets, is the record of what is ticked.
void InvoiceReviewCard::rebuild()
{
    // One level of clearing is enough here, as the rows, the button bar and the banner are each
    // added as a widget that owns its contents.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // These lists point at labels and checkboxes due for deletion; detailLines() reads m_details,
    // so they must be emptied before the new rows go in.
    m_ticks.clear();
    m_details.clear();
    m_add = nullptr;
    m_cancel = nullptr;
    m_banner = nullptr;
    QWidget *host = m_rows->parentWidget();
    const bool pending = m_message.status == AgentMessageStatus::actionPending;
    const QList<Product> products = catalogue(m_services);
    for (int i = 0; i < m_message.actions.size(); ++i) {
        const PendingAction &action = m_message.actions.at(i);
        auto *row = new QWidget(host);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        if (pending) {
            auto *tick = new QCheckBox(row);
            tick->setChecked(m_selected.contains(i));
            // Connected after setChecked, so restoring a tick does not run this handler or write
            // to the memory. The row index is captured by value and is the same index that
            // confirmAction later receives.
            connect(tick, &QCheckBox::toggled, this, [this, i](bool on) {
                if (on)
                    m_selected.insert(i);
                else
                    m_selected.remove(i);
                // Saved at each toggle, so the choice outlives this card and is found again by the
                // constructor under the same message id.
                if (m_services.memory)
                    m_services.memory->setTicked(m_message.id, m_selected);
                // The button is created after the rows and exists only while pending. Its count
                // and enabled state have to follow the selection here, as a toggle does not
                // rebuild the card.
                if (m_add) {
                    m_add->setText(u"أضف المحدد (%1)"_s.arg(m_selected.size()));
                    m_add->setEnabled(!m_selected.isEmpty());
                }
            });
            m_ticks.append(tick);
            h->addWidget(tick, 0, Qt::AlignTop);
        }
        auto *texts = new QVBoxLayout;
        auto *label = new QLabel(action.rowLabel(), row);
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(u"font-weight:bold; border:none;"_s);
        texts->addWidget(label);
        auto *detail = new QLabel(_actionPreviewLine(action, products), row);
        detail->setObjectName(u"actionDetail"_s);
        detail->setTextFormat(Qt::PlainText);
        detail->setWordWrap(true);
        detail->setStyleSheet(u"color:%1; border:none;"_s.arg(schemeOf(this).secondaryText.name()));
        texts->addWidget(detail);
        m_details.append(detail);
        h->addLayout(texts, 1);
        m_rows->addWidget(row);
    }
    if (pending) {
        auto *buttons = new QWidget(host);
        auto *h = new QHBoxLayout(buttons);
        h->setContentsMargins(0, 6, 0, 0);
        m_add = filledButton(u"أضف المحدد (%1)"_s.arg(m_selected.size()), kGreen, buttons);
        m_add->setObjectName(u"addSelected"_s);
        m_add->setEnabled(!m_selected.isEmpty());
        m_cancel = outlinedButton(u"إلغاء"_s, buttons);
        m_cancel->setObjectName(u"cancelActions"_s);
        h->addWidget(m_add, 1);
        h->addWidget(m_cancel, 1);
        m_rows->addWidget(buttons);
        const QString id = m_message.id;
        connect(m_add, &QPushButton::clicked, this, [this, id] {
            // Repeats the test behind the disabled button, so an empty selection never reaches
            // confirmAction.
            if (!m_services.controller || m_selected.isEmpty())
                return;
            QList<int> chosen(m_selected.cbegin(), m_selected.cend());
            // QSet has no defined order, so the indexes are sorted to reach the controller in row
            // order: ticks on rows 2 and 0 are sent as 0, 2.
            std::sort(chosen.begin(), chosen.end());
            startDetached(m_services.controller->confirmAction(id, chosen), u"confirm assistant actions"_s);
        });
        connect(m_cancel, &QPushButton::clicked, this, [this, id] {
            if (m_services.controller)
                m_services.controller->rejectAction(id);
        });
        // A pending card ends with its buttons; the banners below are for the finished states, and
        // a status without a case there shows the rows alone.
        return;
    }
    switch (m_message.status) {
    case AgentMessageStatus::actionDone:
        m_banner = banner(u"✅ تمت إضافة المنتجات"_s, kGreen, host);
        break;
    case AgentMessageStatus::actionRejected:
        m_banner = banner(u"أُلغيت العملية"_s, kGrey, host);
        break;
    case AgentMessageStatus::actionFailed:
        m_banner = banner(u"⚠️ فشلت الإضافة"_s, kRed, host);
        break;
    default:
        break;
    }
    if (m_banner)
        m_rows->addWidget(m_banner);
}

// ---------------------------------------------------------------------------------------------
// The invoice card, its chip and the pages they open.

AttachmentChip::AttachmentChip(const ChatViewServices &services, QString url, QWidget *parent)
    : QPushButton(u"الصورة"_s, parent), m_services(services), m_url(std::move(url))
{
    setObjectName(u"attachmentChip"_s);
    setIcon(MaterialIcons::icon(u"attach_file"_s, kBlue, 16));
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(u"QPushButton { color:#1976D2; border:1px solid #90CAF9; border-radius:12px; padding:2px 10px; background:transparent; }"_s);
    connect(this, &QPushButton::clicked, this, [this] { _open(); });
}

// Picks the page by the address's extension, connects its back button and shows it. The page is
// returned as well, so a caller can get at what was opened.
QWidget *AttachmentChip::_open()
{
    QWidget *page = nullptr;
    if (isPdfAddress(m_url)) {
        auto *pdf = new InvoicePdfPage(m_services.images, m_services.isStoreAddress, m_url);
        // The page is its own connection context, so its back button keeps working even if the
        // chip is destroyed while the page is open.
        connect(pdf, &InvoicePdfPage::backRequested, pdf, [pdf] { leave(pdf); });
        page = pdf;
    } else {
        auto *picture = new InvoicePicturePage(m_services.images, m_services.isStoreAddress, m_url);
        connect(picture, &InvoicePicturePage::backRequested, picture, [picture] { leave(picture); });
        page = picture;
    }
    push(m_services, page, this);
    return page;
}

InvoiceEntryCard::InvoiceEntryCard(const ChatViewServices &services, ParsedInvoice invoice,
                                   std::optional<QString> imageUrl, QWidget *parent)
    : QFrame(parent), m_services(services), m_invoice(std::move(invoice)), m_imageUrl(std::move(imageUrl))
{
    setObjectName(u"invoiceEntryCard"_s);
    setStyleSheet(cardStyle(schemeOf(parent)).arg(objectName()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    auto *top = new QHBoxLayout;
    top->addWidget(MaterialIcons::label(u"receipt_long"_s, kBlue, 20, this));
    top->addWidget(header(u"receipt_long"_s, u"فاتورة — %1 منتجات"_s.arg(m_invoice.items.size()), this), 1);
    // Without an address, or with a blank one, there is no chip and m_chip is left unset.
    if (m_imageUrl && !m_imageUrl->trimmed().isEmpty()) {
        m_chip = new AttachmentChip(m_services, *m_imageUrl, this);
        top->addWidget(m_chip);
    }
    column->addLayout(top);
    if (m_invoice.supplierName && !m_invoice.supplierName->trimmed().isEmpty()) {
        m_supplier = new QLabel(u"المورّد: "_s + m_invoice.supplierName->trimmed(), this);
        m_supplier->setObjectName(u"invoiceSupplier"_s);
        m_supplier->setTextFormat(Qt::PlainText);
        m_supplier->setStyleSheet(u"border:none;"_s);
        column->addWidget(m_supplier);
    }
    m_review = filledButton(u"راجع وعدّل الفاتورة"_s, kBlue, this);
    m_review->setObjectName(u"reviewInvoice"_s);
    m_review->setIcon(MaterialIcons::icon(u"edit"_s, Qt::white, 18));
    column->addWidget(m_review);
    connect(m_review, &QPushButton::clicked, this, [this] { openReview(); });
}

// Builds the review page through the callback in services. No callback or a null page gives null
// and nothing is opened. The page is made without a parent because push() settles where it lives.
QWidget *InvoiceEntryCard::openReview()
{
    if (!m_services.invoiceReview)
        return nullptr;
    QWidget *page = m_services.invoiceReview(m_invoice, m_imageUrl, nullptr);
    if (page)
        push(m_services, page, this);
    return page;
}

// Decides whether an address may be fetched, for both the picture and the PDF page. An https
// address with a host passes at once; another scheme, such as http, passes only if the
// isStoreAddress callback is set and accepts it.
bool InvoicePicturePage::mayLoad(const QString &url, const std::function<bool(const QString &)> &isStoreAddress)
{
    // Strict mode makes malformed text an invalid URL instead of having Qt repair it. The pages
    // parse the same way when they load, so what was checked is what is requested.
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    // A relative address has no scheme and stops here. So does one that carries a user name or
    // password, whatever its scheme, before isStoreAddress is asked.
    if (!address.isValid() || address.scheme().isEmpty() || !address.userInfo().isEmpty())
        return false;
    if (address.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 && !address.host().isEmpty())
        return true;
    return isStoreAddress && isStoreAddress(url.trimmed());
}

namespace {
QWidget *darkBar(QWidget *page, const QString &title, const std::function<void()> &back)
{
    auto *bar = new QWidget(page);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    auto *button = new QToolButton(bar);
    button->setObjectName(u"invoicePictureBack"_s);
    button->setProperty("navigatorBack", true);
    button->setToolTip(u"رجوع"_s);
    button->setAutoRaise(true);
    // The pages run right to left, so the arrow is chosen for that direction.
    button->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), Qt::white, 24));
    QObject::connect(button, &QToolButton::clicked, page, back);
    row->addWidget(button);
    auto *label = new QLabel(title, bar);
    label->setStyleSheet(u"color:white; font-size:18px; font-weight:bold;"_s);
    row->addWidget(label, 1);
    return bar;
}

// Shared by both invoice pages, so a refused address and a failed load show the same message.
QLabel *failedLabel(QWidget *parent)
{
    auto *failed = new QLabel(InvoicePicturePage::kFailed, parent);
    failed->setObjectName(u"invoicePictureFailed"_s);
    failed->setAlignment(Qt::AlignCenter);
    failed->setStyleSheet(u"color:white; font-size:16px;"_s);
    return failed;
}
} // namespace

InvoicePicturePage::InvoicePicturePage(std::shared_ptr<NetworkImageCache> images,
                                       std::function<bool(const QString &)> isStoreAddress, QString url,
                                       QWidget *parent)
    : QWidget(parent), m_images(std::move(images)), m_url(url.trimmed())
{
    setObjectName(u"invoicePicturePage"_s);
    setLayoutDirection(Qt::RightToLeft);
    // A plain QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"QWidget#invoicePicturePage { background:#121212; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(darkBar(this, u"صورة الفاتورة"_s, [this] { Q_EMIT backRequested(); }));
    auto *body = new QWidget(this);
    // The order of adding matters: waiting is index 0, the picture 1 and the failure label 2, and
    // showState picks pages by these numbers.
    m_stack = new QStackedLayout(body);
    auto *waiting = new QWidget(body);
    auto *waitingColumn = new QVBoxLayout(waiting);
    auto *spinner = new LoadingSpinner(waiting);
    spinner->setColor(Qt::white);
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    m_picture = new ZoomablePictureView(body);
    m_picture->setObjectName(u"invoicePicture"_s);
    m_stack->addWidget(m_picture);
    m_stack->addWidget(failedLabel(body));
    column->addWidget(body, 1);
    // Checked only after the stack is filled, since both outcomes call showState.
    if (!mayLoad(m_url, isStoreAddress) || !m_images) {
        // Never fetched: an address from a model's reply could point anywhere on the shop's network.
        qCInfo(lcChatViews) << "not loading an invoice copy from outside the file store";
        showState(Shown::failed);
        return;
    }
    showState(Shown::loading);
    startDetached(load(), u"load an invoice picture"_s);
}

// Clears the flag shared with load(), which may still be waiting on the download and must not
// touch the page afterwards.
InvoicePicturePage::~InvoicePicturePage()
{
    *m_alive = false;
}

// Keeps m_shown and the visible page in step; the indexes rely on the order in which the
// constructor fills the stack.
void InvoicePicturePage::showState(Shown what)
{
    m_shown = what;
    m_stack->setCurrentIndex(what == Shown::loading ? 0 : what == Shown::picture ? 1 : 2);
}

// Fetches the picture and shows it, or the failure label if the load throws, gives nothing or
// gives a null image. The page can be closed during the wait, so nothing of it may be used after
// co_await until the flag has been checked.
QCoro::Task<void> InvoicePicturePage::load()
{
    // Both shared pointers are copied into the coroutine's frame before it suspends, so the flag
    // and the cache stay valid even when the page that held them is gone.
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<NetworkImageCache> images = m_images;
    std::optional<QImage> picture;
    try {
        auto loading = images->load(QUrl(m_url, QUrl::StrictMode), std::nullopt);
        picture = co_await std::move(loading);
    } catch (const std::exception &e) {
        qCWarning(lcChatViews) << "invoice picture not loaded:" << e.what();
    }
    // From here on members are used again, so a closed page has to leave first.
    if (!*alive)
        co_return;
    if (!picture || picture->isNull()) {
        showState(Shown::failed);
        co_return;
    }
    m_picture->setPicture(*picture);
    showState(Shown::picture);
}

InvoicePdfPage::InvoicePdfPage(std::shared_ptr<NetworkImageCache> images,
                               std::function<bool(const QString &)> isStoreAddress, QString url, QWidget *parent)
    : QWidget(parent), m_url(url.trimmed())
{
    setObjectName(u"invoicePdfPage"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"QWidget#invoicePdfPage { background:#121212; }"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(darkBar(this, u"صورة الفاتورة"_s, [this] { Q_EMIT backRequested(); }));
    auto *body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    auto *waiting = new QWidget(body);
    auto *waitingColumn = new QVBoxLayout(waiting);
    auto *spinner = new LoadingSpinner(waiting);
    spinner->setColor(Qt::white);
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    // This stack has no picture page: waiting is index 0 and the failure label is 1. The PDF view
    // is added only once a document has loaded.
    m_stack->addWidget(failedLabel(body));
    column->addWidget(body, 1);
    if (!InvoicePicturePage::mayLoad(m_url, isStoreAddress) || !images) {
        m_failed = true;
        m_stack->setCurrentIndex(1);
        return;
    }
    // The cache is not kept as a member; it moves into the coroutine, which holds it for as long
    // as the download runs.
    startDetached(load(std::move(images)), u"load an invoice PDF"_s);
}

// Tells a load() still in progress that the page is gone, through the flag both share.
InvoicePdfPage::~InvoicePdfPage()
{
    *m_alive = false;
}

// Downloads the file, opens it as a PDF and adds a view for it. Each way of failing, an exception,
// an unsuccessful download or data that is no readable PDF, ends on the failure label.
QCoro::Task<void> InvoicePdfPage::load(std::shared_ptr<NetworkImageCache> images)
{
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QByteArray> bytes;
    try {
        // The request is given 30 seconds and kMaxPdfBytes as its bounds.
        auto fetching = boundedGet(images->network(), QNetworkRequest(QUrl(m_url, QUrl::StrictMode)), Clock::system(),
                                   std::chrono::seconds(30), kMaxPdfBytes);
        const BoundedDownload download = co_await std::move(fetching);
        if (download.succeeded())
            bytes = download.body;
        else
            qCWarning(lcChatViews) << "invoice PDF not loaded: status" << download.status << download.error;
    } catch (const std::exception &e) {
        qCWarning(lcChatViews) << "invoice PDF not loaded:" << e.what();
    }
    if (!*alive)
        co_return;
    // Document and buffer are children of the page, because the document reads from the buffer
    // while pages are drawn, so the buffer must last as long as the view does.
    auto *document = new QPdfDocument(this);
    auto *buffer = new QBuffer(this);
    if (bytes)
        buffer->setData(*bytes);
    buffer->open(QIODevice::ReadOnly);
    // Without bytes the left side is true and load is skipped. Otherwise the comma operator runs
    // load first and then tests the status it left behind, so only a document that is ready goes
    // on to the view.
    if (!bytes || (document->load(buffer), document->status() != QPdfDocument::Status::Ready)) {
        m_failed = true;
        m_stack->setCurrentIndex(1);
        co_return;
    }
    auto *view = new QPdfView(m_stack->parentWidget());
    view->setDocument(document);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // Becomes index 2, after waiting and failure, and is selected by widget so that no number has
    // to be kept in step.
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
}

// ---------------------------------------------------------------------------------------------
// What the views remember, and the bubble's shaped text.

struct ShapedBubbleText {
    // Text, width, font and direction are the inputs of the layout and serve as its key:
    // MessageViewMemory::shaped hands the result out again only if all four still match.
    QString text;
    int width = 0;  // the wrapping width the lines were broken at
    QFont font;
    Qt::LayoutDirection direction = Qt::RightToLeft;
    std::unique_ptr<QTextLayout> layout;
    int height = 0;
    int naturalWidth = 0;  // the widest line
};

namespace {

// Breaks the text into lines at the given width and measures it. The returned layout can be drawn
// many times without being broken again.
std::shared_ptr<ShapedBubbleText> shapeText(const QString &text, int width, const QFont &font,
                                            Qt::LayoutDirection direction)
{
    auto shaped = std::make_shared<ShapedBubbleText>();
    shaped->text = text;
    shaped->width = width;
    shaped->font = font;
    shaped->direction = direction;
    // A line break in a message starts a new line, as it did in the text the user typed.
    QString lines = text;
    // The pair must be replaced before the single characters, or "a\r\nb" would get two separators
    // and an empty line between a and b.
    lines.replace(u"\r\n"_s, u"\n"_s).replace(u'\n', QChar::LineSeparator).replace(u'\r', QChar::LineSeparator);
    shaped->layout = std::make_unique<QTextLayout>(lines, font);
    // Absolute alignment keeps the lines at the right edge in both directions; without it, Qt
    // mirrors left and right for right-to-left text. BubbleText::paintEvent counts on that edge.
    QTextOption option(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(direction);
    // A word longer than the line, such as a long number, is broken inside instead of running out
    // of the bubble.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    shaped->layout->setTextOption(option);
    shaped->layout->setCacheEnabled(true);
    qreal y = 0;
    qreal widest = 0;
    shaped->layout->beginLayout();
    for (QTextLine line = shaped->layout->createLine(); line.isValid(); line = shaped->layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    shaped->layout->endLayout();
    shaped->height = int(std::ceil(y));
    // Rounded up so the widest line still fits, and capped at the wrapping width. A short text
    // wrapped at 400 may have a natural width of 60, which lets the bubble shrink around it.
    shaped->naturalWidth = std::min(width, int(std::ceil(widest)));
    return shaped;
}

} // namespace

MessageViewMemory::MessageViewMemory() = default;
MessageViewMemory::~MessageViewMemory() = default;

// No value means nothing was stored for this message, which differs from a stored empty set;
// InvoiceReviewCard ticks its rows only in the first case.
std::optional<QSet<int>> MessageViewMemory::ticked(const QString &messageId) const
{
    const auto it = m_ticked.constFind(messageId);
    if (it == m_ticked.cend())
        return std::nullopt;
    return *it;
}

void MessageViewMemory::setTicked(const QString &messageId, QSet<int> rows)
{
    m_ticked.insert(messageId, std::move(rows));
}

// Returns the kept layout only if it was made from the same inputs, otherwise null. A stale entry
// is left in place, and the caller's keepShaped replaces it.
std::shared_ptr<const ShapedBubbleText> MessageViewMemory::shaped(const QString &messageId, const QString &text,
                                                                  int width, const QFont &font,
                                                                  Qt::LayoutDirection direction) const
{
    const auto it = m_shaped.constFind(messageId);
    if (it == m_shaped.cend())
        return nullptr;
    const ShapedBubbleText &s = **it;
    if (s.width != width || s.direction != direction || s.text != text || !(s.font == font))
        return nullptr;
    return *it;
}

// Stores a layout as the newest and drops the oldest ones beyond kShapedTexts. With room for two,
// keeping a, b, a, c leaves a and c. Lookups do not change the order. A bubble that still holds a
// dropped layout keeps it alive through its shared pointer.
void MessageViewMemory::keepShaped(const QString &messageId, std::shared_ptr<const ShapedBubbleText> shaped)
{
    // An id may stand in the order list only once; a second entry would later evict a layout that
    // had just been renewed.
    if (m_shaped.contains(messageId))
        m_shapedOrder.removeOne(messageId);
    m_shaped.insert(messageId, std::move(shaped));
    m_shapedOrder.append(messageId);
    while (m_shapedOrder.size() > kShapedTexts)
        m_shaped.remove(m_shapedOrder.takeFirst());
}

// Forgets the ticks and layouts of messages outside the given ids. The map and the order list have
// to shrink together, since keepShaped counts by the list.
void MessageViewMemory::keepOnly(const QSet<QString> &ids)
{
    for (auto it = m_ticked.begin(); it != m_ticked.end();)
        it = ids.contains(it.key()) ? std::next(it) : m_ticked.erase(it);
    for (auto it = m_shaped.begin(); it != m_shaped.end();) {
        if (ids.contains(it.key())) {
            ++it;
        } else {
            // Done before the erase, because the key belongs to the entry that is about to go.
            m_shapedOrder.removeOne(it.key());
            it = m_shaped.erase(it);
        }
    }
}

BubbleText::BubbleText(std::shared_ptr<MessageViewMemory> memory, QString messageId, QWidget *parent)
    : QWidget(parent), m_memory(std::move(memory)), m_messageId(std::move(messageId))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the layouts ask heightForWidth, as the height of wrapped text depends on the width it
    // is given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

BubbleText::~BubbleText() = default;

// The whole flag is false while the text is still being revealed. Such partial text is neither
// stored in the memory nor painted through the pixmap, as the next tick replaces it. A change of
// the flag alone therefore also resets the shape.
void BubbleText::setText(const QString &text, bool whole)
{
    if (text == m_text && whole == m_whole)
        return;
    m_text = text;
    m_whole = whole;
    forgetShape();
}

void BubbleText::setWrapWidth(int width)
{
    // Keeps the width at 1 or more, so the lines are never broken at zero or a negative width.
    width = std::max(1, width);
    if (width == m_wrapWidth)
        return;
    m_wrapWidth = width;
    forgetShape();
}

// Colour does not affect where lines break, so only the painted copy is dropped and the layouts
// stay.
void BubbleText::setTextColor(const QColor &color)
{
    m_color = color;
    m_painted = QPixmap();
    update();
}

// Drops both layouts and the pixmap made from them. updateGeometry is needed as well as update,
// because a new shape can change the size hints that the surrounding layout has used.
void BubbleText::forgetShape()
{
    m_atWrap.reset();
    m_narrow.reset();
    m_painted = QPixmap();
    updateGeometry();
    update();
}

// Gives the layout to use at a width, made on first need. With a wrapping width of 400 and a
// widest line of 180, any width from 180 up uses the same layout, while 120 gets a narrower one.
// The reference holds until forgetShape or until another narrow width is asked for.
const ShapedBubbleText &BubbleText::shapedFor(int width) const
{
    if (!m_atWrap) {
        const bool keep = m_whole && m_memory;
        // Looks in the memory first, so a bubble built again for the same message skips the line
        // breaking if width, font and direction are unchanged.
        if (keep)
            m_atWrap = m_memory->shaped(m_messageId, m_text, m_wrapWidth, font(), layoutDirection());
        if (!m_atWrap) {
            m_atWrap = shapeText(m_text, m_wrapWidth, font(), layoutDirection());
            if (keep)
                m_memory->keepShaped(m_messageId, m_atWrap);
        }
    }
    // If the widest line fits, the line breaks stay as they are, and there is no need to shape the
    // text again.
    if (width >= m_atWrap->naturalWidth)
        return *m_atWrap;
    width = std::max(1, width);
    // Only the latest narrow width is kept, and it stays in this widget instead of going to the
    // memory, which holds one layout per message.
    if (!m_narrow || m_narrow->width != width)
        m_narrow = shapeText(m_text, width, font(), layoutDirection());
    return *m_narrow;
}

int BubbleText::heightForWidth(int width) const
{
    return shapedFor(width).height;
}

QSize BubbleText::sizeHint() const
{
    // The largest int is never below the natural width, so this gets the layout at the wrapping
    // width and the hint does not depend on the widget's present size.
    const ShapedBubbleText &s = shapedFor(std::numeric_limits<int>::max());
    return {s.naturalWidth, s.height};
}

QSize BubbleText::minimumSizeHint() const
{
    const ShapedBubbleText &s = shapedFor(std::numeric_limits<int>::max());
    // Lets the text be squeezed to 48 pixels, or to its natural width if that is less, and to the
    // height of one line.
    return {std::min(s.naturalWidth, 48), QFontMetrics(font()).height()};
}

namespace {

// Paints `draw` into `cache` when it does not match the widget's size, then copies the cache:
// a bubble that stays on screen is drawn once, not at every frame of a scroll.
void paintCached(QWidget *widget, QPixmap &cache, const std::function<void(QPainter &)> &draw)
{
    const qreal ratio = widget->devicePixelRatioF();
    // The pixmap is sized in device pixels: a widget of 100 by 40 at a ratio of 1.5 gets 150 by
    // 60, which keeps text sharp on scaled screens.
    const QSize pixels = (QSizeF(widget->size()) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    // An empty QPixmap never has this size, so callers force a redraw by assigning one. The ratio
    // is compared too, for a window moved to another screen.
    if (cache.size() != pixels || cache.devicePixelRatio() != ratio) {
        cache = QPixmap(pixels);
        cache.setDevicePixelRatio(ratio);
        cache.fill(Qt::transparent);
        // This painter ends with the block, before the pixmap is copied; a pixmap should not be
        // drawn from while it is still being painted on.
        QPainter into(&cache);
        draw(into);
    }
    QPainter p(widget);
    p.drawPixmap(0, 0, cache);
}

} // namespace

void BubbleText::paintEvent(QPaintEvent *)
{
    auto draw = [this](QPainter &p) {
        p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
        // The x offset below may be negative: lines broken at 400 in a widget 200 wide are drawn
        // from -200, so their right edge lands at 200.
        const ShapedBubbleText &s = shapedFor(width());
        // The lines sit at the right edge of the width they were broken at; that edge goes to ours.
        s.layout->draw(&p, QPointF(width() - s.width, 0));
    };
    if (!m_whole) {
        // Changing at every tick of its reveal: drawn as it is.
        QPainter p(this);
        draw(p);
        return;
    }
    paintCached(this, m_painted, draw);
}

// The pixmap is freed while the bubble is out of sight and is drawn again at the next paint; the
// layouts stay.
void BubbleText::hideEvent(QHideEvent *event)
{
    m_painted = QPixmap();
    QWidget::hideEvent(event);
}

void BubbleText::changeEvent(QEvent *event)
{
    // Font and direction both change where lines break, so the shape has to go. A palette change
    // affects colours alone and costs only the painted copy.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        forgetShape();
    if (event->type() == QEvent::PaletteChange)
        m_painted = QPixmap();
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The bubble.

BubbleFrame::BubbleFrame(QColor fill, QColor border, QWidget *parent)
    : QWidget(parent), m_fill(std::move(fill)), m_border(std::move(border))
{
}

void BubbleFrame::paintEvent(QPaintEvent *)
{
    paintCached(this, m_painted, [this](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the one-pixel border on pixel centres, so its outer half is
        // not cut off at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(path, m_fill);
        // The user's bubble is made with an invalid border colour and gets the fill alone.
        if (m_border.isValid()) {
            p.setPen(m_border);
            p.drawPath(path);
        }
    });
}

void BubbleFrame::hideEvent(QHideEvent *event)
{
    m_painted = QPixmap();
    QWidget::hideEvent(event);
}

MessageBubble::MessageBubble(const ChatViewServices &services, AgentMessage message, bool animate, QWidget *parent)
    : QWidget(parent), m_services(services), m_message(std::move(message)),
      m_ticker(new FrameTicker([this] { tick(); }, this))
{
    setObjectName(u"messageBubble"_s);
    // Set before the ticker can start, so that the reveal is timed by the given clock from its
    // first tick.
    if (m_services.clock)
        m_ticker->setClock(m_services.clock);
    const bool user = m_message.role == AgentRole::user;
    const ColorScheme &c = schemeOf(parent);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 4, 12, 4);
    m_column->setSpacing(6);
    const QColor background = user ? kBlue : c.surface;
    const QColor ink = user ? QColor(Qt::white) : c.onSurface;
    // Painted, not styled: a long conversation builds a bubble for nearly every frame of a
    // scroll, and a style sheet of its own would be parsed for each.
    m_bubble = new BubbleFrame(background, user ? QColor() : c.outline, this);
    m_bubble->setObjectName(u"bubbleFrame"_s);
    auto *inner = new QVBoxLayout(m_bubble);
    inner->setContentsMargins(14, 10, 14, 10);
    m_text = new BubbleText(m_services.memory, m_message.id, m_bubble);
    m_text->setObjectName(u"bubbleText"_s);
    m_text->setTextColor(ink);
    QFont font = m_text->font();
    font.setPixelSize(14);
    m_text->setFont(font);
    inner->addWidget(m_text);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The user's words at the right edge, the assistant's at the left: the row runs right to left.
    if (user) {
        row->addWidget(m_bubble);
        row->addStretch(1);
    } else {
        row->addStretch(1);
        row->addWidget(m_bubble);
    }
    m_column->addLayout(row);
    const int n = int(m_message.text.size());
    // Only a non-empty message of the assistant is revealed bit by bit; anything else is shown in
    // full at once.
    if (animate && !user && n >= 1) {
        // The step is rounded up so that the reveal takes at most kRevealTicks ticks. If that were
        // 40, a text of 100 characters would get ceil(2.5) = 3 per tick and be complete after 34.
        m_step = std::clamp(int(std::ceil(double(n) / kRevealTicks)), 1, n);
        m_shown = 0;
        m_ticker->start();
    } else {
        m_shown = n;
    }
    m_text->setText(shownText(), m_shown >= n);
    buildExtras();
    // A first estimate from the window, or 800 without a parent; setAvailableWidth can be called
    // again when the real width is known.
    setAvailableWidth(parent && parent->window() ? parent->window()->width() : 800);
}

MessageBubble::~MessageBubble() = default;

QString MessageBubble::shownText() const
{
    return m_message.text.left(m_shown);
}

bool MessageBubble::isRevealing() const
{
    return m_ticker->isRunning();
}

// Shows the next step of text. The minimum stops the last one from running over: at 99 of 100
// characters a step of 3 goes to 100. That call passes true, so the finished text can be stored
// and painted from its pixmap.
void MessageBubble::tick()
{
    const int n = int(m_message.text.size());
    m_shown = std::min(n, m_shown + m_step);
    m_text->setText(shownText(), m_shown >= n);
    if (m_shown >= n)
        m_ticker->stop();
}

// The bubble takes the share kWidthShare of the width, at most kMaxWidth and at least 80. The text
// wraps inside the frame's margins, 14 on each side, so a bubble of 400 wraps its text at 372.
void MessageBubble::setAvailableWidth(int width)
{
    // `width` is the width the page takes itself to have (the window's, or the side panel's).
    const int bubble = std::max(80, std::min(int(width * kWidthShare), kMaxWidth));
    m_bubble->setMaximumWidth(bubble);
    const QMargins margins = m_bubble->layout()->contentsMargins();
    m_text->setWrapWidth(bubble - margins.left() - margins.right());
}

void MessageBubble::setMessage(AgentMessage message)
{
    // Compared before the move below, which replaces the old text.
    const bool textChanged = message.text != m_message.text;
    m_message = std::move(message);
    // A changed text ends any reveal and is shown whole. An update that changes only the status
    // leaves a running reveal alone.
    if (textChanged) {
        m_shown = int(m_message.text.size());
        m_ticker->stop();
        m_text->setText(shownText(), true);
    }
    // The cards were made once by buildExtras; here they are only given the new message, so their
    // buttons or banner follow its status.
    if (m_actionCard)
        m_actionCard->setMessage(m_message);
    if (m_checklist)
        m_checklist->setMessage(m_message);
    const bool retry = m_message.status == AgentMessageStatus::actionFailed && m_message.retryText;
    // Acts only when the button has to appear or disappear, so repeated updates with the same
    // outcome keep the existing button.
    if (retry != (m_retry != nullptr)) {
        delete m_retry;
        m_retry = nullptr;
        if (retry) {
            m_retry = new QPushButton(MaterialIcons::icon(u"refresh"_s, kBlue, 16), u"أعد المحاولة"_s, this);
            m_retry->setObjectName(u"retryButton"_s);
            m_retry->setFlat(true);
            // Index 1 is right below the bubble's row and above any card, the same place
            // buildExtras gives it by adding it first.
            m_column->insertWidget(1, m_retry, 0, Qt::AlignLeft | Qt::AlignAbsolute);
            connect(m_retry, &QPushButton::clicked, this, [this] {
                // Reads the message at the time of the click, so the retry text sent is the one
                // from the latest setMessage.
                if (m_services.controller && m_message.retryText)
                    startDetached(m_services.controller->sendMessage(*m_message.retryText), u"retry a turn"_s);
            });
        }
    }
}

// Adds what belongs under the bubble, from top to bottom: the retry button, the card for the
// actions, the invoice card. Called once, from the constructor.
void MessageBubble::buildExtras()
{
    if (m_message.status == AgentMessageStatus::actionFailed && m_message.retryText) {
        m_retry = new QPushButton(MaterialIcons::icon(u"refresh"_s, kBlue, 16), u"أعد المحاولة"_s, this);
        m_retry->setObjectName(u"retryButton"_s);
        m_retry->setFlat(true);
        m_retry->setCursor(Qt::PointingHandCursor);
        m_column->addWidget(m_retry, 0, Qt::AlignLeft | Qt::AlignAbsolute);
        connect(m_retry, &QPushButton::clicked, this, [this] {
            if (m_services.controller && m_message.retryText)
                startDetached(m_services.controller->sendMessage(*m_message.retryText), u"retry a turn"_s);
        });
    }
    if (m_message.hasActions()) {
        // Several actions get the list with checkboxes, a single one the simple card, so at most
        // one of m_checklist and m_actionCard is set.
        if (m_message.isMultiAction()) {
            m_checklist = new InvoiceReviewCard(m_services, m_message, this);
            m_column->addWidget(m_checklist);
        } else {
            m_actionCard = new AgentActionCard(m_services, m_message, this);
            m_column->addWidget(m_actionCard);
        }
    }
    if (m_message.parsedInvoice) {
        m_invoiceCard = new InvoiceEntryCard(m_services, *m_message.parsedInvoice, m_message.attachmentImageUrl, this);
        m_column->addWidget(m_invoiceCard);
    }
}

// ---------------------------------------------------------------------------------------------
// The typing row.

TypingDots::TypingDots(Clock *clock, QWidget *parent)
    : QWidget(parent), m_ticker(new FrameTicker([this] { update(); }, this))
{
    setObjectName(u"typingDots"_s);
    if (clock)
        m_ticker->setClock(clock);
    // Room for the bubble drawn in paintEvent: 40 high with 6 above and 6 below.
    setFixedHeight(52);
    m_ticker->start();
}

// The position within the cycle, from 0 up to but not including 1. A quarter of the way through
// kCycleMs gives 0.25, and after a full cycle it starts again at 0.
double TypingDots::phase() const
{
    return double(m_ticker->elapsedMs() % kCycleMs) / kCycleMs;
}

// A triangle wave between 0.6 and 1.0, each dot 0.18 of a cycle behind the one before. Dot 0 is
// largest at t = 0.5, dot 1 at 0.68 and dot 2 at 0.86.
double TypingDots::dotScale(int i, double t)
{
    double f = t - 0.18 * i;
    // Wraps the shifted phase back into 0 to 1. For dot 2 at t = 0 the value -0.36 becomes 0.64,
    // which gives a scale of about 0.89.
    f -= std::floor(f);
    return std::clamp(0.6 + 0.4 * (1.0 - std::abs(2.0 * f - 1.0)), 0.6, 1.0);
}

void TypingDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = schemeOf(this);
    const QString label = u"Norvale AI يحلّل"_s;
    QFont font = this->font();
    font.setPixelSize(13);
    p.setFont(font);
    const int textWidth = p.fontMetrics().horizontalAdvance(label);
    // The fixed parts add up to 102 for icon, gaps, dots and padding, so a label 90 wide gives a
    // bubble of 192. These numbers go with the steps of x further down and need changing together.
    const int width = 20 + 22 + textWidth + 8 + 36 + 16;
    // At the left edge, where the assistant's bubbles sit.
    const QRectF box(12, 6, width, 40);
    QPainterPath path;
    path.addRoundedRect(box, 16, 16);
    p.fillPath(path, c.surface);
    p.setPen(c.outline);
    p.drawPath(path);
    const double t = phase();
    // Laid out from the start side: the right edge of the bubble.
    double x = box.right() - 14;
    // Swings from 0.45 at the start of a cycle to 1.0 in the middle and back, so the icon fades
    // but never vanishes.
    const double sparkle = 0.45 + 0.55 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(1.0 - std::abs(2.0 * t - 1.0));
    p.setOpacity(sparkle);
    MaterialIcons::icon(u"auto_awesome"_s, kBlue, 18).paint(&p, QRect(int(x - 18), int(box.center().y() - 9), 18, 18));
    // Put back to full, or the label and the dots would fade along with the icon.
    p.setOpacity(1.0);
    // x is the right edge of what is still to be drawn; each part moves it left by its own width
    // and a gap, here 18 for the icon and 6 of space.
    x -= 18 + 6;
    p.setPen(c.secondaryText);
    p.drawText(QRectF(x - textWidth, box.top(), textWidth, box.height()), Qt::AlignVCenter | Qt::AlignRight, label);
    x -= textWidth + 10;
    for (int i = 0; i < 3; ++i) {
        const double s = dotScale(i, t);
        // The radius runs from 2.4 to 4.0. The centres are 11 apart, more than the largest
        // diameter of 8, so neighbouring dots do not touch.
        const double r = 4.0 * s;
        p.setBrush(kBlue);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(x - 4 - i * 11, box.center().y()), r, r);
    }
}

} // namespace norvale
