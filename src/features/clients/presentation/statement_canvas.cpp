/*
 * Builds one page of a client's account statement as a tree of widgets at a fixed page width. The
 * constructor stores the page data and lays everything out once, so a different page needs a new
 * canvas. The first page opens with the shop header, the client card and the summary cards, later
 * pages with a slim band, and both kinds end with the transactions table and the footer. The
 * builders read the shared page data and return a widget that their caller places in a layout,
 * which also makes it a child of the right panel. Figures such as the totals and the balances
 * arrive ready in the page data and are only formatted here.
 */
#include "features/clients/presentation/statement_canvas.h"

#include "shared/theme/app_fonts.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/printed_page_parts.h"
#include "shared/widgets/qr_code_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// The colours are kept as text because they are inserted into style sheets with arg().
const QString kBlue = u"#1565C0"_s;
const QString kDarkBlue = u"#0D47A1"_s;
const QString kLightBlue = u"#E3F2FD"_s;
const QString kRed = u"#C62828"_s;
const QString kGreen = u"#2E7D32"_s;
const QString kAmber = u"#FFB300"_s;
const QString kGrey = u"#757575"_s;

// A missing text and one made only of blanks both come back empty, so callers need a single
// isEmpty() test.
QString trimmed(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// Nothing is trimmed here, so a text of blanks alone still counts as present and gets its row or
// pill.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The instant is moved to Iraq time before the day is taken: 22:30 UTC already belongs to the next
// day there. The C locale keeps the digits Western whatever the system language is.
QString dateText(const QDateTime &instant)
{
    return QLocale::c().toString(ShopDateUtils::toIraqTime(instant), u"yyyy/MM/dd"_s);
}

QString money(double value)
{
    return StatementCanvas::_num(value) + u" د.ع"_s;
}

QLabel *label(const QString &text, const QString &style, QWidget *parent, const QString &name = QString())
{
    return PrintedPageParts::label(text, style, parent, name);
}

// An address is taken only as an http or https address with a host.
bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

} // namespace

StatementCanvas::StatementCanvas(StatementPage page, QWidget *parent) : QWidget(parent), m_page(std::move(page))
{
    setObjectName(u"statementCanvas"_s);
    build();
}

// There is no default branch, which lets the compiler point out a client type added later. Until
// it gets its own label, such a type is printed with the one for normal.
QString StatementCanvas::typeLabel(ClientType type)
{
    switch (type) {
    case ClientType::wholesale:
        return u"جملة"_s;
    case ClientType::vip:
        return u"مميز"_s;
    case ClientType::normal:
        break;
    }
    return u"عادي"_s;
}

// Joins the Iraq-time day and the last four characters of the client's id in capitals: "ab12cd34"
// gives "CD34", a shorter "x7" gives "X7", and a client without an id gives "NEW". The reference
// is not unique, since two statements for one client on the same day share it.
QString StatementCanvas::_statementRef(const Client &client, const QDateTime &generatedAt)
{
    const QString id = client.id.value_or(QString());
    const QString tail = !client.id ? u"NEW"_s : (id.size() < 4 ? id : id.right(4)).toUpper();
    return u"STMT-"_s + QLocale::c().toString(ShopDateUtils::toIraqTime(generatedAt), u"yyyyMMdd"_s) + u'-' + tail;
}

// Tries the slug, then the shop's own website, then the shop's id, and ends with the bare store
// address, so there is a target even for a shop that filled in nothing. A website that is not a
// web address is passed over and the id is tried next.
QString StatementCanvas::_shopQrTarget(const StatementShop &shop, const QString &storeBaseAddress)
{
    if (const QString slug = trimmed(shop.websiteSlug); !slug.isEmpty())
        return storeBaseAddress + u"/shop/"_s + slug;
    // Only a web address goes into the code: any other text would send a scanning customer to
    // whatever the text happens to name.
    if (const QString website = trimmed(shop.website); !website.isEmpty() && isWebAddress(website))
        return website;
    if (const QString id = trimmed(shop.id); !id.isEmpty())
        return storeBaseAddress + u"/shop/"_s + id;
    return storeBaseAddress;
}

// Drops the scheme for print only; the code in the footer keeps the full target. A target with
// neither prefix comes back unchanged.
QString StatementCanvas::_displayUrl(const QString &target)
{
    for (const QString &scheme : {u"https://"_s, u"http://"_s}) {
        if (target.startsWith(scheme))
            return target.mid(scheme.size());
    }
    return target;
}

void StatementCanvas::build()
{
    // A plain widget does not paint its own background by default, so without this and the white
    // palette entry the page would take the colour of whatever lies behind it.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // Child widgets inherit the direction, so the first item added to a horizontal row stands at
    // the right. Numbers and dates need their own left-to-right marks further down.
    setLayoutDirection(Qt::RightToLeft);
    // Rounded to the nearest pixel: 559.6 becomes 560, where a plain cast would give 559.
    setFixedWidth(int(std::lround(m_page.pageWidth)));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    column->addWidget(m_page.isFirstPage ? _buildHeroHeader() : _buildContinuationHeader());
    // The client card and the summary belong to the whole statement and are not repeated on later
    // pages.
    if (m_page.isFirstPage) {
        column->addWidget(_buildClientInfoCard());
        column->addWidget(_buildSummarySection());
    }
    column->addWidget(_buildTransactionsTable());
    column->addWidget(_buildFooter());
}

QWidget *StatementCanvas::_buildHeroHeader()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(u"heroHeader"_s);
    // The rule names the panel's id so that the gradient stays on the panel and is not painted
    // again behind each label in it.
    panel->setStyleSheet(u"#heroHeader { border-radius:14px; background:qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                         "stop:0 #1565C0, stop:1 #0D47A1); }"_s);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The label is created empty because the name is cut to 420 pixels with the label's own font
    // metrics. The tooltip keeps the full name.
    auto *name = label(QString(), u"color:white; font-size:22px; font-weight:800;"_s, panel, u"heroShopName"_s);
    name->setText(name->fontMetrics().elidedText(m_page.shop.name, Qt::ElideRight, 420));
    name->setToolTip(m_page.shop.name);
    texts->addWidget(name);
    if (!m_page.shop.address.isEmpty())
        texts->addWidget(label(m_page.shop.address, u"color:#E3F2FD; font-size:12px;"_s, panel, u"heroAddress"_s));
    texts->addWidget(label(u"كشف الحساب: "_s + _statementRef(m_page.client, m_page.generatedAt),
                           u"color:white; font-size:12px; font-weight:600;"_s, panel, u"statementRef"_s));
    texts->addWidget(label(u"صدر بتاريخ: "_s + dateText(m_page.generatedAt), u"color:#E3F2FD; font-size:12px;"_s, panel,
                           u"heroIssued"_s));
    top->addLayout(texts, 1);
    top->addWidget(_buildLogo(), 0, Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(_headerChips());
    return panel;
}

QWidget *StatementCanvas::_headerChips()
{
    auto *strip = new QWidget(this);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(_statusChip());
    row->addWidget(_chip(u"نوع: "_s + typeLabel(m_page.client.clientType), u"white"_s, u"rgba(255,255,255,40)"_s));
    row->addWidget(_chip(u"صدر: "_s + dateText(m_page.generatedAt), u"white"_s, u"rgba(255,255,255,40)"_s));
    row->addStretch(1);
    return strip;
}

// A positive balance is what the client owes and a negative one is the client's credit: 25000
// gives the amber chip, -5000 the green one. Only exactly 0 counts as closed.
QWidget *StatementCanvas::_statusChip()
{
    const double balance = m_page.currentBalance;
    QString text = u"مغلق"_s;
    QString foreground = kGreen;
    QString background = u"white"_s;
    if (balance > 0) {
        text = u"مدين"_s;
        foreground = u"#3E2723"_s;
        background = kAmber;
    } else if (balance < 0) {
        text = u"دائن"_s;
        foreground = u"white"_s;
        background = kGreen;
    }
    return PrintedPageParts::_statusChip(text, foreground, background, this);
}

QWidget *StatementCanvas::_chip(const QString &text, const QString &foreground, const QString &background)
{
    // Both colours go into one arg() call, which fills %1 and %2 in a single pass.
    auto *chip = label(text,
                       u"color:%1; background:%2; border-radius:10px; padding:2px 10px; font-size:11px; font-weight:700;"_s
                           .arg(foreground, background),
                       this);
    return chip;
}

// Picks one of three tiles: the fetched image, a shop-front icon when there is a logo address but
// no image, or the shop's initial when there is no address. The "logo" property records which one
// was taken. An image without an address is not used.
QWidget *StatementCanvas::_buildLogo()
{
    auto *tile = new QLabel(this);
    tile->setObjectName(u"shopLogo"_s);
    tile->setFixedSize(56, 56);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(u"background:white; border-radius:12px;"_s);
    const QString url = m_page.shop.logoUrl.value_or(QString());
    if (!url.isEmpty()) {
        if (!m_page.shopLogo.isNull()) {
            // Kept at three times the tile so the capture ratio never blurs it.
            QImage logo = m_page.shopLogo.scaled(QSize(48, 48) * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // With a ratio of 3 the enlarged pixels are drawn at their intended size: a 300 by 150
            // logo is scaled to 144 by 72 and takes up 48 by 24 on the tile.
            logo.setDevicePixelRatio(3);
            tile->setPixmap(QPixmap::fromImage(logo));
            tile->setProperty("logo", u"image"_s);
        } else {
            // A logo that could not be fetched (or an address that is not https) shows the shop front.
            tile->setText(MaterialIcons::glyph(u"storefront"_s));
            tile->setFont(AppFonts::iconFont(32));
            tile->setStyleSheet(u"background:white; border-radius:12px; color:%1;"_s.arg(kBlue));
            tile->setProperty("logo", u"icon"_s);
        }
        return tile;
    }
    // Trimmed first so that a leading blank is not taken for the initial. A name with nothing in
    // it falls back to a fixed letter.
    const QString name = m_page.shop.name.trimmed();
    tile->setText(name.isEmpty() ? u"م"_s : name.left(1));
    tile->setStyleSheet(u"background:%1; border-radius:12px; color:%2; font-family:'Cairo'; font-size:28px; "
                        "font-weight:900;"_s.arg(kLightBlue, kBlue));
    tile->setProperty("logo", u"initial"_s);
    return tile;
}

QWidget *StatementCanvas::_buildContinuationHeader()
{
    auto *band = new QFrame(this);
    band->setObjectName(u"continuationHeader"_s);
    band->setStyleSheet(u"#continuationHeader { background:%1; border-radius:10px; }"_s.arg(kLightBlue));
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(12, 8, 12, 8);
    auto *counter = label(u"صفحة "_s + QString::number(m_page.pageNumber) + u" / "_s + QString::number(m_page.totalPages),
                          u"color:%1; font-size:12px;"_s.arg(kDarkBlue), band, u"pageCounter"_s);
    counter->setLayoutDirection(Qt::LeftToRight);
    // U+202A opens a left-to-right run and U+202C closes it. Without them the right-to-left page
    // could swap the numbers around the slash, and page 2 of 5 would read as 5 / 2.
    counter->setText(u"\u202A"_s + counter->text() + u"\u202C"_s);
    row->addWidget(counter);
    row->addStretch(1);
    row->addWidget(label(m_page.shop.name + u" · كشف حساب العميل (تابع)"_s,
                         u"color:%1; font-size:13px; font-weight:700;"_s.arg(kDarkBlue), band, u"continuationTitle"_s));
    return band;
}

// The name is printed in every case, while phone, email and address get a row only when present,
// so a missing one leaves no empty line. The name and phone share one column, the email and
// address the other.
QWidget *StatementCanvas::_buildClientInfoCard()
{
    auto *card = new QFrame(this);
    card->setObjectName(u"clientCard"_s);
    card->setStyleSheet(u"#clientCard { background:#F7F9FC; border:1px solid #E0E6EF; border-radius:12px; }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    auto *title = new QHBoxLayout;
    title->addWidget(label(u"معلومات العميل"_s, u"color:%1; font-size:14px; font-weight:800;"_s.arg(kDarkBlue), card));
    title->addStretch(1);
    title->addWidget(_chip(u"نوع: "_s + typeLabel(m_page.client.clientType), kDarkBlue, kLightBlue));
    column->addLayout(title);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(16);
    auto *first = new QVBoxLayout;
    auto *second = new QVBoxLayout;
    _infoRow(first, u"الاسم"_s, m_page.client.name, false, u"infoName"_s);
    if (present(m_page.client.phoneNumber))
        _infoRow(first, u"الهاتف"_s, *m_page.client.phoneNumber, true, u"infoPhone"_s);
    if (present(m_page.client.email))
        _infoRow(second, u"البريد"_s, *m_page.client.email, true, u"infoEmail"_s);
    if (present(m_page.client.address))
        _infoRow(second, u"العنوان"_s, *m_page.client.address, false, u"infoAddress"_s);
    // The stretch takes up the spare height, so the rows stay at the top when one column has fewer
    // of them than the other.
    first->addStretch(1);
    second->addStretch(1);
    columns->addLayout(first, 1);
    columns->addLayout(second, 1);
    column->addLayout(columns);
    return card;
}

void StatementCanvas::_infoRow(QVBoxLayout *column, const QString &caption, const QString &value, bool leftToRight,
                               const QString &name)
{
    auto *line = new QFrame(this);
    line->setObjectName(name);
    // The name serves as both the object name and the id in the selector, so it has to be a plain
    // identifier. Using it as the selector keeps the underline off the labels inside the row.
    line->setStyleSheet(u"#%1 { border-bottom:1px solid #E0E6EF; }"_s.arg(name));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 3, 0, 3);
    row->addWidget(label(caption, u"color:%1; font-size:11px;"_s.arg(kGrey), line));
    row->addStretch(1);
    auto *text = label(QString(), u"color:#212121; font-size:12px; font-weight:700;"_s, line, name + u"Value"_s);
    // The value is cut before the direction marks go around it; the other way round, the cut could
    // remove the closing mark. 190 pixels is the limit for one value.
    text->setText(text->fontMetrics().elidedText(value, Qt::ElideRight, 190));
    if (leftToRight)
        text->setText(u"\u202A"_s + text->text() + u"\u202C"_s);
    row->addWidget(text);
    column->addWidget(line);
}

QWidget *StatementCanvas::_buildSummarySection()
{
    auto *section = new QWidget(this);
    auto *row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The order in this list is the order on paper from the right, so the balance card comes first
    // for the reader.
    const QList<QWidget *> cards = {_balanceCard(),
                                    _summaryCard(u"إجمالي المدفوعات"_s, m_page.totalPayments, kGreen, u"paymentsCard"_s),
                                    _summaryCard(u"إجمالي المبيعات"_s, m_page.totalSales, kRed, u"salesCard"_s)};
    for (QWidget *card : cards) {
        // One height for all three, since the balance card has a caption line that the other two
        // lack.
        card->setFixedHeight(86);
        row->addWidget(card, 1);
    }
    return section;
}

// The amount is taken as given and not added up from the rows, because a page may hold only part
// of the statement's transactions.
QWidget *StatementCanvas::_summaryCard(const QString &title, double amount, const QString &colour, const QString &name)
{
    auto *card = new QFrame(this);
    card->setObjectName(name);
    card->setStyleSheet(u"#%1 { background:white; border:1px solid #E0E6EF; border-radius:12px; }"_s.arg(name));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 8);
    column->addWidget(label(title, u"color:%1; font-size:11px;"_s.arg(kGrey), card));
    column->addWidget(label(money(amount), u"color:%1; font-size:16px; font-weight:800;"_s.arg(colour), card,
                            name + u"Amount"_s));
    column->addStretch(1);
    return card;
}

QWidget *StatementCanvas::_balanceCard()
{
    auto *card = new QFrame(this);
    card->setObjectName(u"balanceCard"_s);
    card->setStyleSheet(u"#balanceCard { border-radius:12px; background:qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                        "stop:0 #1565C0, stop:1 #0D47A1); }"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(0);
    const double balance = m_page.currentBalance;
    column->addWidget(label(u"الرصيد الحالي"_s, u"color:#E3F2FD; font-size:11px;"_s, card));
    // The figure is printed without its sign and the caption below tells the direction: -5000
    // shows as 5000 with the caption for money due to the client.
    column->addWidget(label(money(std::abs(balance)), u"color:white; font-size:16px; font-weight:800;"_s, card,
                            u"balanceAmount"_s));
    const QString caption = balance > 0 ? u"مستحق على العميل"_s
                            : balance < 0 ? u"مستحق للعميل"_s
                                          : u"حساب متوازن"_s;
    column->addWidget(label(caption, u"color:#E3F2FD; font-size:11px;"_s, card, u"balanceCaption"_s));
    return card;
}

// The rows sit in a frame under a header line, and a page without transactions still prints that
// header with a count of 0. The header and _txnRow are separate layouts that line up only because
// they share widths (90, 70, free, 90, 90), side margins of 6 and a spacing of 4; a change to one
// has to be made in the other.
QWidget *StatementCanvas::_buildTransactionsTable()
{
    auto *section = new QWidget(this);
    section->setObjectName(u"transactionsTable"_s);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *title = new QHBoxLayout;
    title->addWidget(label(u"سجل المعاملات"_s, u"color:%1; font-size:14px; font-weight:800;"_s.arg(kDarkBlue), section));
    title->addStretch(1);
    // Counts the rows of this page, not those of the whole statement.
    title->addWidget(label(QString::number(m_page.transactions.size()) + u" حركة"_s,
                           u"color:%1; font-size:11px;"_s.arg(kGrey), section, u"rowCount"_s));
    column->addLayout(title);

    auto *table = new QFrame(section);
    table->setObjectName(u"txnTable"_s);
    table->setStyleSheet(u"#txnTable { border-top:2px solid %1; border-bottom:2px solid %1; }"_s.arg(kBlue));
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto *header = new QFrame(table);
    header->setObjectName(u"txnHeader"_s);
    header->setStyleSheet(u"#txnHeader { background:%1; }"_s.arg(kLightBlue));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(6, 5, 6, 5);
    headerRow->setSpacing(4);
    headerRow->addWidget(_hCell(u"التاريخ"_s, 90, Qt::AlignCenter));
    headerRow->addWidget(_hCell(u"النوع"_s, 70, Qt::AlignCenter));
    // The description has no fixed width. The stretch of 1 gives it whatever the four fixed
    // columns leave.
    headerRow->addWidget(_hCell(u"الوصف"_s, -1, Qt::AlignRight | Qt::AlignVCenter), 1);
    headerRow->addWidget(_hCell(u"المبلغ"_s, 90, Qt::AlignLeft | Qt::AlignVCenter));
    headerRow->addWidget(_hCell(u"الرصيد"_s, 90, Qt::AlignLeft | Qt::AlignVCenter));
    rows->addWidget(header);
    for (int i = 0; i < m_page.transactions.size(); ++i)
        rows->addWidget(_txnRow(m_page.transactions.at(i), i));
    column->addWidget(table);
    return section;
}

// A width of 0 or less leaves the cell free to grow with its layout.
QLabel *StatementCanvas::_hCell(const QString &text, int width, Qt::Alignment alignment)
{
    auto *cell = label(text, u"color:%1; font-size:11px; font-weight:800;"_s.arg(kDarkBlue), this);
    cell->setAlignment(alignment);
    if (width > 0)
        cell->setFixedWidth(width);
    return cell;
}

// The index counts from 0 on each page, so the banding starts afresh: the first row is plain and
// the second is shaded.
QWidget *StatementCanvas::_txnRow(const ClientTransaction &row, int index)
{
    auto *line = new QFrame(this);
    line->setObjectName(u"txnRow"_s);
    // Every second line on a very light band.
    if (index % 2 == 1)
        line->setStyleSheet(u"#txnRow { background:#F5F6F8; }"_s);
    auto *cells = new QHBoxLayout(line);
    cells->setContentsMargins(6, 4, 6, 4);
    cells->setSpacing(4);

    // These starting values are for a row that is neither a sale, a payment nor unread. It is
    // printed as an earlier balance, in grey and without a sign.
    QString kind = u"رصيد سابق"_s;
    QString colour = kGrey;
    QString sign;
    if (row.type == ClientTransaction::kSale) {
        kind = u"مبيعات"_s;
        colour = kRed;
        sign = u"+"_s;
    } else if (row.type == ClientTransaction::kPayment) {
        kind = u"دفعة"_s;
        colour = kGreen;
        sign = u"\u2212"_s;
    } else if (row.type == ClientTransaction::kUnread) {
        kind = u"غير مقروء"_s;
    }
    const bool unread = row.type == ClientTransaction::kUnread;
    // The marks hold the year, month and day in their left-to-right order around the slashes.
    auto *date = label(u"\u202A"_s + dateText(row.date) + u"\u202C"_s, u"color:#424242; font-size:11px;"_s, line,
                       u"txnDate"_s);
    date->setAlignment(Qt::AlignCenter);
    date->setFixedWidth(90);
    cells->addWidget(date);

    // The pill is only as wide as its text, so a box of fixed width holds the column in place
    // around it.
    auto *pillBox = new QWidget(line);
    pillBox->setFixedWidth(70);
    auto *pillRow = new QHBoxLayout(pillBox);
    pillRow->setContentsMargins(0, 0, 0, 0);
    auto *pill = label(kind, u"color:%1; border:1px solid %1; border-radius:8px; padding:0 6px; font-size:10px; "
                             "font-weight:700;"_s.arg(colour),
                       pillBox, u"txnKind"_s);
    pillRow->addWidget(pill, 0, Qt::AlignCenter);
    cells->addWidget(pillBox);

    auto *description = label(row.description, u"color:#212121; font-size:11px;"_s, line, u"txnDescription"_s);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // At most two lines, the rest cut.
    const QFontMetrics metrics(description->font());
    // Two lines and 2 pixels to spare; a line spacing of 15 gives 32.
    description->setMaximumHeight(metrics.lineSpacing() * 2 + 2);
    cells->addWidget(description, 1);

    // An unread part has no figure to print: a dash, never a 0.
    const QString amountText =
        unread ? u"—"_s : (sign.isEmpty() ? QString() : sign + u' ') + _num(std::abs(row.amount));
    // The sign comes from the kind of row and not from the stored amount, so a payment stored as
    // 5000 or as -5000 prints the same. The marks keep that sign in front of the number.
    auto *amount = label(u"\u202A"_s + amountText + u"\u202C"_s,
                         u"color:%1; font-size:11px; font-weight:800;"_s.arg(colour), line, u"txnAmount"_s);
    amount->setAlignment(Qt::AlignCenter);
    amount->setFixedWidth(90);
    cells->addWidget(amount);
    // The balance goes to the formatter with its own sign, unlike the amount, because no pill or
    // colour here would tell a credit from a debt.
    auto *balance = label(unread ? u"—"_s : u"\u202A"_s + _num(row.balance) + u"\u202C"_s,
                          u"color:#212121; font-size:11px; font-weight:800;"_s, line, u"txnBalance"_s);
    balance->setAlignment(Qt::AlignCenter);
    balance->setFixedWidth(90);
    cells->addWidget(balance);
    return line;
}

QWidget *StatementCanvas::_buildFooter()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(u"statementFooter"_s);
    panel->setStyleSheet(u"#statementFooter { background:white; border:1px solid #E0E6EF; border-radius:12px; }"_s);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(10, 8, 10, 8);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    const StatementShop &shop = m_page.shop;
    // Worked out once and used for both the printed address and the code, so the two cannot
    // differ.
    const QString target = _shopQrTarget(shop, m_page.storeBaseAddress);

    // One group to a line: the address, then the phone numbers, then the online contacts. The last
    // group is never empty because the website pill is always added.
    QList<QList<QLabel *>> groups(3);
    if (!shop.address.isEmpty())
        groups[0].append(_footerPill(u"العنوان: "_s + shop.address));
    if (!shop.phone.isEmpty())
        groups[1].append(_footerPill(u"هاتف: "_s + shop.phone));
    if (present(shop.phone2))
        groups[1].append(_footerPill(u"هاتف ٢: "_s + *shop.phone2));
    if (present(shop.whatsapp))
        groups[1].append(_footerPill(u"واتساب: "_s + *shop.whatsapp));
    if (present(shop.email))
        groups[2].append(_footerPill(u"بريد: "_s + *shop.email));
    QLabel *site = _footerPill(u"الموقع: "_s + _displayUrl(target));
    site->setObjectName(u"footerWebsite"_s);
    groups[2].append(site);
    if (present(shop.facebook) || present(shop.instagram)) {
        // Both accounts share one pill, and join() puts the dot between them only when there are
        // two.
        QStringList social;
        if (present(shop.facebook))
            social.append(u"FB: "_s + *shop.facebook);
        if (present(shop.instagram))
            social.append(u"IG: "_s + *shop.instagram);
        groups[2].append(_footerPill(u"تواصل: "_s + social.join(u" · "_s), false));
    }
    for (const QList<QLabel *> &group : groups) {
        // A shop without an address or phone numbers gets no blank line in that place.
        if (group.isEmpty())
            continue;
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        for (QLabel *pill : group)
            line->addWidget(pill);
        line->addStretch(1);
        lines->addLayout(line);
    }
    lines->addStretch(1);
    row->addLayout(lines, 1);
    auto *qr = new QrCodeView(target, 96, 4, panel);
    qr->setObjectName(u"statementQr"_s);
    row->addWidget(qr, 0, Qt::AlignVCenter);
    return panel;
}

// The pill starts as a child of the canvas and moves to the footer panel when its line is added to
// the layout there.
QLabel *StatementCanvas::_footerPill(const QString &text, bool bold)
{
    return PrintedPageParts::_footerPill(text, bold, this);
}

} // namespace norvale
