/*
 * Builds the row of figures above the client list and the question asked before a client is
 * deleted. The card makes its three tiles once and keeps pointers to their value labels;
 * setSummary then only replaces the texts, while the labels pick their own font size. The dialog
 * deletes nothing itself: its buttons end it as accepted or rejected, and whoever opened it acts
 * on that result.
 */
#include "features/clients/presentation/client_management_views.h"

#include "shared/theme/material_icons.h"
#include "shared/utils/number_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// A value that never wraps: shrunk until it fits its tile.
class FittedValueLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // A font change from outside, such as one from a style sheet, needs a new fit. The flag
        // keeps out the change that fit causes itself through setFont, which would otherwise enter
        // fit again.
        if (event->type() == QEvent::FontChange && !m_fitting)
            fit();
    }

private:
    // Starts from the largest size each time, so a value can grow again when its tile widens, and
    // goes down one pixel at a time. If a text takes 130 pixels at size 20 in a label 100 wide and
    // scales evenly, 16 still needs 104 and 15 about 98, so 15 is used. At 10 it stops, even if
    // the text is still too wide.
    void fit()
    {
        m_fitting = true;
        QFont f = font();
        f.setPixelSize(kLargest);
        while (f.pixelSize() > 10 && QFontMetrics(f).horizontalAdvance(text()) > width())
            f.setPixelSize(f.pixelSize() - 1);
        setFont(f);
        m_fitting = false;
    }
    static constexpr int kLargest = 20;
    bool m_fitting = false;
};

} // namespace

ClientsSummaryCard::ClientsSummaryCard(QWidget *parent) : QFrame(parent)
{
    // The style sheet selects the card by this name. A rule without the selector would also reach
    // the child labels and separators and give them borders of their own.
    setObjectName(u"clientsSummaryCard"_s);
    setStyleSheet(u"#clientsSummaryCard { background: white; border: 1px solid #E3F2FD; border-radius: 14px; }"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 12, 8, 12);
    const auto separator = [this] {
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setStyleSheet(u"color: #E0E0E0;"_s);
        return line;
    };
    // The builder answers the value label, so its parent widget is the tile that goes into the
    // row. Equal stretch shares the width evenly between the three tiles.
    m_total = _buildSummaryStatTile(u"people"_s, QColor(0x1E, 0x88, 0xE5), u"إجمالي"_s, u"summaryTotal"_s);
    row->addWidget(m_total->parentWidget(), 1);
    row->addWidget(separator());
    m_owing = _buildSummaryStatTile(u"warning"_s, QColor(0xB4, 0x53, 0x09), u"مدينون"_s, u"summaryOwing"_s);
    row->addWidget(m_owing->parentWidget(), 1);
    row->addWidget(separator());
    m_debt = _buildSummaryStatTile(u"account_balance_wallet"_s, QColor(0xE5, 0x39, 0x35), u"إجمالي الديون"_s,
                                   u"summaryDebt"_s);
    row->addWidget(m_debt->parentWidget(), 1);
    // Gives the labels a text from a default summary, so they are not blank before the first real
    // one arrives.
    setSummary({});
}

QLabel *ClientsSummaryCard::_buildSummaryStatTile(const QString &icon, const QColor &color, const QString &label,
                                                  const QString &objectName)
{
    auto *tile = new QWidget(this);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(4);
    auto *glyph = new QLabel(tile);
    glyph->setPixmap(MaterialIcons::icon(icon, color, 24).pixmap(24, 24));
    glyph->setAlignment(Qt::AlignCenter);
    column->addWidget(glyph);
    auto *value = new FittedValueLabel(tile);
    value->setObjectName(objectName);
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignCenter);
    value->setStyleSheet(u"font-weight: bold; color: %1;"_s.arg(color.name()));
    column->addWidget(value);
    auto *caption = new QLabel(label, tile);
    caption->setObjectName(objectName + u"Label"_s);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(u"color: #757575; font-size: 12px;"_s);
    column->addWidget(caption);
    return value;
}

void ClientsSummaryCard::setSummary(const ClientsSummary &summary)
{
    m_total->setText(QString::number(summary.total));
    m_owing->setText(QString::number(summary.owing));
    m_debt->setText(totalDebtText(summary.totalDebt));
}

QString ClientsSummaryCard::totalDebtText(double total)
{
    return number_text::wholeGrouped(total) + u" د.ع"_s;
}

DeleteClientDialog::DeleteClientDialog(const QString &clientName, Style style, QWidget *parent) : KitDialog(parent)
{
    setObjectName(u"deleteClientDialog"_s);
    setWindowTitle(u"🗑️ تأكيد الحذف"_s);
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(u"🗑️ تأكيد الحذف"_s, this);
    title->setObjectName(u"deleteClientTitle"_s);
    title->setStyleSheet(u"font-weight: bold; font-size: 17px;"_s);
    column->addWidget(title);
    auto *text = new QLabel(question(clientName), this);
    text->setObjectName(u"deleteClientQuestion"_s);
    // The name is typed by people, so the question is shown as plain text and anything in it that
    // looks like markup stays literal.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_back = new QPushButton(u"ارجع"_s, this);
    m_back->setObjectName(u"deleteClientBack"_s);
    m_back->setFlat(true);
    m_back->setStyleSheet(u"color: #757575; padding: 8px 14px;"_s);
    m_delete = new QPushButton(u"حذف"_s, this);
    m_delete->setObjectName(u"deleteClientConfirm"_s);
    // The style changes only the look of the delete button; both kinds answer through the same
    // accept and reject.
    if (style == Style::filledButton) {
        m_delete->setIcon(MaterialIcons::icon(u"delete"_s, Qt::white, 18));
        m_delete->setStyleSheet(u"background: #C62828; color: white; border-radius: 8px; padding: 8px 14px;"_s);
    } else {
        m_delete->setFlat(true);
        m_delete->setStyleSheet(u"color: #C62828; padding: 8px 14px;"_s);
    }
    buttons->addWidget(m_back);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
}

QString DeleteClientDialog::question(const QString &clientName)
{
    return u"هل أنت متأكد من حذف الزبون \""_s + clientName + u"\"؟ لا يمكن التراجع عن هذه العملية."_s;
}

} // namespace norvale
