/*
 * Builds a collapsible card from a clickable header and a body that holds the summary and a button
 * for the full text. The constructor creates the whole tree once; after that a header click goes
 * through setExpanded, which only shows or hides the body and swaps the arrow. The open button's
 * click is passed on as openRequested, which carries no argument, so the receiver must know which
 * card it connected to.
 */
#include "core/gates/legal_document_card.h"

#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/icon_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

LegalDocumentCard::LegalDocumentCard(const QString &title, const QString &summary, QWidget *parent)
    : QFrame(parent), m_titleText(title), m_summaryText(summary)
{
    const QColor primary = ColorScheme::light().primary;
    setObjectName(u"legalDocumentCard"_s);
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_StyledBackground);
    // The selector names the card's object name, which keeps the border and the rounded corners
    // off the child labels, themselves QFrames. Renaming the object without changing this string
    // loses the style.
    setStyleSheet(u"#legalDocumentCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QToolButton(this);
    m_header->setObjectName(u"legalDocumentHeader"_s);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setAutoRaise(true);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setMinimumHeight(52);
    m_header->setAccessibleName(title);
    m_header->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(16, 8, 16, 8);
    headerRow->setSpacing(12);
    headerRow->addWidget(new IconLabel(u"description"_s, 24, primary, m_header));
    m_headerTitle = new QLabel(title, m_header);
    m_headerTitle->setStyleSheet(u"font-size: 15px; font-weight: 600; color: #212121;"_s);
    // The title covers most of the header, so its mouse events must fall through for a click there
    // to toggle the card.
    m_headerTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(m_headerTitle, 1);
    m_arrow = new IconLabel(u"expand_more"_s, 24, QColor(0x75, 0x75, 0x75), m_header);
    m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    headerRow->addWidget(m_arrow);
    column->addWidget(m_header);

    m_body = new QWidget(this);
    auto *bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(16, 0, 16, 16);
    bodyColumn->setSpacing(12);
    m_summary = new QLabel(summaryHtml(summary), m_body);
    m_summary->setObjectName(u"legalDocumentSummary"_s);
    m_summary->setTextFormat(Qt::RichText);
    m_summary->setWordWrap(true);
    m_summary->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setStyleSheet(u"color: #424242; font-size: 13px;"_s);
    bodyColumn->addWidget(m_summary);
    m_open = new QPushButton(MaterialIcons::icon(u"open_in_new"_s, primary, 18), kOpenFullTextLabel, m_body);
    m_open->setObjectName(u"legalDocumentOpen"_s);
    m_open->setCursor(Qt::PointingHandCursor);
    m_open->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                          " border-radius: 10px; font-size: 14px; padding: 8px 16px; }"_s.arg(primary.name()));
    bodyColumn->addWidget(m_open, 0, Qt::AlignLeading);
    column->addWidget(m_body);
    // Set by hand to agree with m_expanded starting false and the arrow starting as expand_more,
    // since the constructor does not call setExpanded.
    m_body->setVisible(false);

    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    connect(m_open, &QPushButton::clicked, this, &LegalDocumentCard::openRequested);
}

void LegalDocumentCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_body->setVisible(expanded);
    m_arrow->setIconName(expanded ? u"expand_less"_s : u"expand_more"_s);
}

// Drops at most one final line break, so a text that ends with one leaves no blank line at the
// bottom, while empty lines inside it survive. Each line is escaped before the joining, otherwise
// the <br> tags would be escaped too. For example "a", an empty line and "<b>" with a closing
// break become a<br><br>&lt;b&gt; inside the div.
QString LegalDocumentCard::summaryHtml(const QString &summary)
{
    QString body = summary;
    if (body.endsWith(u'\n'))
        body.chop(1);
    QStringList lines = body.split(u'\n');
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    return u"<div style=\"line-height: 22px;\">"_s + lines.join(u"<br>"_s) + u"</div>"_s;
}

} // namespace norvale
