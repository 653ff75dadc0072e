/*
 * Shows where the user is in a paged list and asks for other pages. setState() is the one way in:
 * it sets both texts, remembers the page and page count, and decides which buttons work. A click
 * only emits pageRequested; the bar stays as it is until the owner loads that page and calls
 * setState() again.
 */
#include "features/products/presentation/pagination_bar.h"

#include "features/products/application/product_list_rules.h"
#include "shared/theme/material_icons.h"
#include "shared/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

QToolButton *pageButton(const QString &icon, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setIcon(MaterialIcons::icon(icon, QColor(0xFF15'65C0u), 22));
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return b;
}

} // namespace

PaginationBar::PaginationBar(QWidget *parent)
    : QWidget(parent), m_summary(new ElidedLabel(QString(), this)), m_page(new QLabel(this)),
      m_first(pageButton(u"first_page"_s, u"الصفحة الأولى"_s, this)),
      m_previous(pageButton(u"chevron_right"_s, u"السابق"_s, this)),
      m_next(pageButton(u"chevron_left"_s, u"التالي"_s, this)),
      m_last(pageButton(u"last_page"_s, u"الصفحة الأخيرة"_s, this))
{
    setObjectName(u"paginationBar"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    m_summary->setObjectName(u"paginationSummary"_s);
    m_summary->setStyleSheet(u"color: #424242;"_s);
    row->addWidget(m_summary, 1);
    m_page->setObjectName(u"paginationPage"_s);
    m_page->setStyleSheet(u"font-weight: 600; color: #212121;"_s);
    row->addWidget(m_first);
    row->addWidget(m_previous);
    row->addWidget(m_page);
    row->addWidget(m_next);
    row->addWidget(m_last);
    connect(m_first, &QToolButton::clicked, this, [this] { Q_EMIT pageRequested(1); });
    // The page is read at the time of the click, so the target follows the latest setState().
    connect(m_previous, &QToolButton::clicked, this, [this] { Q_EMIT pageRequested(m_current - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { Q_EMIT pageRequested(m_current + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { Q_EMIT pageRequested(m_pages); });
}

// The page is 1-based and is taken as given, not clamped. Of two pages, page 1 enables only next
// and last, and page 2 only first and previous, which keeps the requested pages between 1 and the
// page count.
void PaginationBar::setState(qsizetype count, int page)
{
    m_current = page;
    m_pages = ProductListRules::pageCount(count);
    m_summary->setText(ProductListRules::paginationSummary(count, page));
    m_page->setText(ProductListRules::pageLabel(page, m_pages));
    m_first->setEnabled(page >= 2);
    m_previous->setEnabled(page >= 2);
    // A page past the end leaves next and last disabled while the way back stays open.
    m_next->setEnabled(page < m_pages);
    m_last->setEnabled(page < m_pages);
}

QString PaginationBar::summary() const
{
    return m_summary->text();
}

QString PaginationBar::pageLabel() const
{
    return m_page->text();
}

} // namespace norvale
