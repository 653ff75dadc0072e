/*
 * Shows one customer's report figures in a dialog: a header with the name and phone, a scrolling
 * column of cards and a close button. The constructor first turns the row into text in m_cards and
 * then builds the widgets from those cards, so headings() and rowsOf() give the text behind what
 * is displayed. Nothing is recomputed afterwards; a changed row needs a new dialog.
 */
#include "features/reports/presentation/customer_report/customer_details_dialog.h"

#include "shared/utils/number_text.h"
#include "shared/utils/phone_utils.h"
#include "shared/utils/shop_date_utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace norvale {

// Writes a figure with at most three decimals and a grouped whole part. The sign is taken off
// before grouping and put back at the end. Example: -1234.5 is fixed to "-1234.500", trimmed to
// "-1234.5", then split into "1234", which is grouped, and ".5", which is appended unchanged.
QString CustomerDetailsDialog::decimal(double value)
{
    // Infinity and NaN have no digits to trim or group, so they leave before those steps.
    if (!std::isfinite(value))
        return number_text::fixed(value, 3);
    QString text = number_text::fixed(value, 3);
    // Zeros are cut only behind a decimal point. Without this test a text such as "1500" would
    // shrink to "15".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    const bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);
    const qsizetype dot = text.indexOf(u'.');
    const QString whole = dot < 0 ? text : text.left(dot);
    const QString rest = dot < 0 ? QString() : text.mid(dot);
    QString out = number_text::groupThousands(whole) + rest;
    // A tiny negative such as -0.0001 rounds to "-0.000" and is trimmed to "0", which must not
    // carry a minus.
    if (negative && out != u"0")
        out.prepend(u'-');
    return out;
}

CustomerDetailsDialog::CustomerDetailsDialog(const CustomerReportModel &row, QWidget *parent) : KitDialog(parent)
{
    setObjectName(u"customerDetailsDialog"_s);
    setLayoutDirection(Qt::RightToLeft);
    const Client &c = row.client;
    m_initial = c.name.isEmpty() ? u"?"_s : c.name.left(1);
    // A number that has no canonical form is shown as it was entered. With no number m_phone stays
    // empty, and the header leaves its line out.
    if (c.phoneNumber && !c.phoneNumber->isEmpty()) {
        const std::optional<QString> canonical = PhoneUtils::canonical(c.phoneNumber);
        m_phone = canonical && !canonical->isEmpty() ? PhoneUtils::display(*canonical) : *c.phoneNumber;
    }
    // The value is already in percent and is not multiplied: 12.34 gives "12.3%".
    const auto percent = [](double v) -> QString { return QString::number(v, 'f', 1) + u"%"_s; };
    // The first purchase is moved to Iraq time before its day is written. At 22:30 UTC it is
    // already 01:30 of the next day there, so skipping the conversion could show the day before.
    m_cards.append({u"ملخص المبيعات"_s,
                    {{u"عدد الفواتير"_s, QString::number(row.salesCount)},
                     {u"متوسط قيمة الفاتورة (د.ع)"_s, decimal(row.averagePurchaseValueInPrimaryCurrency)},
                     {u"إجمالي المبيعات (د.ع)"_s, decimal(row.totalSalesInPrimaryCurrency)},
                     {u"أول عملية شراء"_s,
                      row.firstPurchaseDate
                          ? ShopDateUtils::toIraqTime(row.firstPurchaseDate->toDateTime()).toString(u"yyyy-MM-dd"_s)
                          : u"غير متوفر"_s},
                     {u"عمر العميل (بالأيام)"_s, QString::number(row.daysSinceFirstPurchase)},
                     {u"نسبة الدفع في الوقت"_s, percent(row.percentPaidOnTime)}}});
    m_cards.append({u"تحليل الربحية"_s,
                    {{u"التكلفة"_s, decimal(row.totalCostInPrimaryCurrency)},
                     {u"الربح"_s, decimal(row.profitInPrimaryCurrency)},
                     {u"نسبة الربح"_s, percent(row.profitMarginPercentage)},
                     {u"القيمة المستقبلية للعميل"_s, decimal(row.customerLifetimeValueInPrimaryCurrency)}}});
    // Without monthly sales there is no third card, and headings() returns two entries.
    if (!row.monthlySalesInPrimaryCurrency.isEmpty()) {
        Card months{u"الاتجاهات الشهرية"_s, {}};
        for (auto it = row.monthlySalesInPrimaryCurrency.cbegin(); it != row.monthlySalesInPrimaryCurrency.cend(); ++it)
        {
            // A card row holds one label and one value, so the amount and the invoice count share
            // a string, as in "250|3". A month missing from the counts gets 0.
            const QString cells =
                decimal(it.value()) + u"|"_s + QString::number(row.monthlySalesCount.value(it.key(), 0));
            months.rows.append({it.key(), cells});
        }
        m_cards.append(months);
    }

    auto *outer = new QVBoxLayout(this);
    auto *header = new QFrame(this);
    header->setObjectName(u"customerDetailsHeader"_s);
    header->setStyleSheet(u"#customerDetailsHeader { background: #1565C0; border-radius: 10px; } QLabel { color: white; }"_s);
    auto *headerRow = new QHBoxLayout(header);
    auto *badge = new QLabel(m_initial, header);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"background: rgba(255,255,255,0.25); border-radius: 20px; font-size: 18px; font-weight: bold;"_s);
    headerRow->addWidget(badge);
    auto *names = new QVBoxLayout();
    auto *name = new QLabel(c.name, header);
    name->setStyleSheet(u"font-size: 17px; font-weight: bold;"_s);
    names->addWidget(name);
    if (!m_phone.isEmpty())
        names->addWidget(new QLabel(m_phone, header));
    headerRow->addLayout(names, 1);
    auto *closeTop = new QPushButton(u"✕"_s, header);
    closeTop->setToolTip(u"إغلاق"_s);
    closeTop->setFlat(true);
    connect(closeTop, &QPushButton::clicked, this, &QDialog::accept);
    headerRow->addWidget(closeTop);
    outer->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    for (const Card &card : std::as_const(m_cards)) {
        auto *frame = new QFrame(content);
        frame->setObjectName(u"customerDetailsCard"_s);
        frame->setStyleSheet(u"#customerDetailsCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"_s);
        auto *grid = new QGridLayout(frame);
        auto *heading = new QLabel(card.heading, frame);
        heading->setStyleSheet(u"font-size: 15px; font-weight: bold; color: #1565C0;"_s);
        grid->addWidget(heading, 0, 0);
        // The heading doubles as the card's key, here and for the months below. Changing either
        // text where the cards are filled means changing it here too, or the badge and the month
        // columns disappear.
        if (card.heading == u"ملخص المبيعات") {
            auto *count = new QLabel(QString::number(row.salesCount) + u" فواتير"_s, frame);
            count->setStyleSheet(u"background: #E3F2FD; color: #0D47A1; border-radius: 8px; padding: 2px 8px;"_s);
            grid->addWidget(count, 0, 1, Qt::AlignLeft);
        }
        // Row 0 holds the heading. The figures start at row 1, or at row 2 in the monthly card,
        // whose column titles take row 1.
        int r = 1;
        const bool months = card.heading == u"الاتجاهات الشهرية";
        if (months) {
            const QStringList heads{u"الشهر"_s, u"المبيعات"_s, u"عدد الفواتير"_s};
            for (int i = 0; i < heads.size(); ++i) {
                auto *h = new QLabel(heads[i], frame);
                h->setStyleSheet(u"font-weight: bold; color: #616161;"_s);
                grid->addWidget(h, r, i);
            }
            ++r;
        }
        for (const auto &[label, value] : card.rows) {
            auto *l = new QLabel(label, frame);
            l->setStyleSheet(u"color: #616161;"_s);
            grid->addWidget(l, r, 0);
            // For a month, "250|3" is split into "250" in column 1 and "3" in column 2, under
            // their titles; other values stay whole in column 1.
            const QStringList values = months ? value.split(u'|') : QStringList{value};
            for (int i = 0; i < values.size(); ++i) {
                auto *v = new QLabel(values[i], frame);
                v->setStyleSheet(u"color: #212121; font-weight: bold;"_s);
                grid->addWidget(v, r, i + 1);
            }
            ++r;
        }
        column->addWidget(frame);
    }
    // The stretch takes the spare height, so few cards keep their own size at the top.
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    m_closeButton = new QPushButton(u"إغلاق"_s, this);
    m_closeButton->setObjectName(u"customerDetailsClose"_s);
    // Both close buttons accept, so the dialog's result does not tell which one was used.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(m_closeButton, 0, Qt::AlignLeft);

    // The size follows the parent's window, or 900 by 700 without a parent, which gives 720 by
    // 595. A window 1000 wide gives 800, while one of 1200 uses the smaller share and gives 720.
    // The result never falls below 320 by 300.
    const QWidget *host = parent ? parent->window() : nullptr;
    const int width = host ? host->width() : 900;
    const int height = host ? host->height() : 700;
    resize(std::max(320, width >= 1200 ? width * 6 / 10 : width * 8 / 10), std::max(300, height * 85 / 100));
}

QStringList CustomerDetailsDialog::headings() const
{
    QStringList out;
    for (const Card &c : m_cards)
        out.append(c.heading);
    return out;
}

// Returns the stored text, so the monthly rows come with amount and count still joined by the bar.
// An unknown heading gives an empty list.
QList<std::pair<QString, QString>> CustomerDetailsDialog::rowsOf(const QString &heading) const
{
    for (const Card &c : m_cards)
        if (c.heading == heading)
            return c.rows;
    return {};
}

} // namespace norvale
