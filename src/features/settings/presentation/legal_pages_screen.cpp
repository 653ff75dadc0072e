/*
 * Shows two short legal texts in one page, with a tab bar in the header choosing between two
 * stacked bodies. The tab index and the stack index must mean the same document: 0 is privacy and
 * 1 is terms. The tab bar leads and the stack follows its signal. Each body is built once, in the
 * constructor, together with the web address its button opens, so a later change of the services
 * would not reach it.
 */
#include "features/settings/presentation/legal_pages_screen.h"

#include "core/base/clock.h"
#include "core/gates/legal_summaries.h"
#include "core/routing/navigator.h"
#include "core/shell/url_opener.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"
#include "shared/utils/shop_date_utils.h"
#include "shared/widgets/tavo_control_panel.h"

#include <QDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcLegalPages, "norvale.settings.legalpages")

namespace norvale {

// The back button and the tab bar are made first because the header panel takes both as arguments.
// The services are stored in the initializer list, before webAddress and the bodies read them.
LegalPagesScreen::LegalPagesScreen(LegalPage initial, Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(u"legalPagesScreen"_s);
    setLayoutDirection(Qt::RightToLeft);
    const ColorScheme &scheme = ColorScheme::light();
    // A QWidget subclass doesn't paint a style sheet background by itself; this attribute makes it
    // do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#legalPagesScreen { background:%1; }"_s.arg(scheme.pageBackground.name()));

    m_back = new QToolButton;
    m_back->setObjectName(u"legalPagesBack"_s);
    // The page's own way back; the navigator adds no second button over it.
    m_back->setProperty("navigatorBack", true);
    m_back->setToolTip(u"رجوع"_s);
    m_back->setAccessibleName(u"رجوع"_s);
    m_back->setAutoRaise(true);
    m_back->setIcon(MaterialIcons::icon(MaterialIcons::directional(u"arrow_back"_s, Qt::RightToLeft), Qt::white, 24));
    m_back->setIconSize({24, 24});
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(u"QToolButton { border:none; background:transparent; }"_s);
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::enclosing(this)) {
            // Pops only while this page is on top, so a late click, such as a second one after the
            // page has left the top, doesn't remove some other page.
            if (navigator->topPage() == this)
                navigator->pop();
            // Returns even when nothing was popped: within a navigator the surrounding window must
            // not be closed by this button.
            return;
        }
        // Shown above the acceptance screen, outside the pages, it closes its window instead.
        if (auto *dialog = qobject_cast<QDialog *>(window()))
            dialog->reject();
    });

    m_tabs = new QTabBar;
    m_tabs->setObjectName(u"legalPagesTabs"_s);
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->addTab(u"سياسة الخصوصية"_s);
    m_tabs->addTab(u"شروط الاستخدام"_s);
    // White on the bar's blue; the selected tab is marked by its underline.
    m_tabs->setStyleSheet(u"QTabBar::tab { color:white; background:transparent; padding:10px 16px; font-size:14px;"
                          " font-weight:600; border:none; border-bottom:3px solid transparent; }"
                          " QTabBar::tab:selected { border-bottom:3px solid white; }"_s);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TavoControlPanel({u"الخصوصية والشروط"_s, {}, u"policy"_s, {}, m_back,
                                            scheme.primaryFilled, m_tabs},
                                           this));

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(u"legalPagesBodies"_s);
    // The bodies are added in the order of the tabs above. Swapping one pair without the other
    // would show a text under the wrong title.
    m_pages->addWidget(_LegalBody(u"سياسة الخصوصية"_s, LegalSummaries::privacy(m_services.supportEmail),
                                  webAddress(LegalPage::privacy)));
    m_pages->addWidget(_LegalBody(u"شروط الاستخدام"_s, LegalSummaries::terms(m_services.supportEmail),
                                  webAddress(LegalPage::terms)));
    column->addWidget(m_pages, 1);
    // Links one way, from tabs to stack. Changing the stack alone would leave the wrong tab
    // marked, so go through showPage or the tab bar.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    showPage(initial);
}

LegalPage LegalPagesScreen::currentPage() const
{
    // Anything but index 1 reads as privacy, including the -1 of a bar without a current tab.
    return m_tabs->currentIndex() == 1 ? LegalPage::terms : LegalPage::privacy;
}

void LegalPagesScreen::showPage(LegalPage page)
{
    m_tabs->setCurrentIndex(page == LegalPage::terms ? 1 : 0);
    // The tab bar emits currentChanged only when its index really changes. Setting the stack here
    // as well keeps the two in step when the asked tab is already current, as with privacy on the
    // first call.
    m_pages->setCurrentIndex(m_tabs->currentIndex());
}

QString LegalPagesScreen::webAddress(LegalPage page) const
{
    QString site = m_services.siteAddress;
    while (site.endsWith(u'/'))
        site.chop(1);
    return site + (page == LegalPage::privacy ? u"/legal/privacy"_s : u"/legal/terms"_s);
}

// Builds one document's scrolling page: title, text, web button, visible address and date. The
// caller owns the returned widget, which has no parent until the stack takes it.
QWidget *LegalPagesScreen::_LegalBody(const QString &title, const QString &body, const QString &address)
{
    const ColorScheme &scheme = ColorScheme::light();
    // The document is recognised by the end of its address, so this test has to follow the paths
    // made in webAddress. It decides the prefix of the object names, which keeps the widgets of
    // the two bodies apart.
    const bool privacy = address.endsWith(u"/privacy"_s);
    const QString prefix = privacy ? u"legalPrivacy"_s : u"legalTerms"_s;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(prefix + u"Body"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(prefix + u"Content"_s);
    content->setAttribute(Qt::WA_StyledBackground);
    // The selector uses the object name set two lines above. It limits the background to this
    // widget, so the labels and the button inside keep their own styles.
    content->setStyleSheet(u"#%1 { background:%2; }"_s.arg(content->objectName(), scheme.pageBackground.name()));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);

    auto *heading = new QLabel(title, content);
    heading->setObjectName(prefix + u"Title"_s);
    heading->setStyleSheet(u"color:%1; font-size:22px; font-weight:700;"_s.arg(scheme.onSurface.name()));
    column->addWidget(heading);

    // Rich text only for the line height; the support address comes from a setting, so the whole
    // text is escaped.
    auto *text = new QLabel(content);
    text->setObjectName(prefix + u"Text"_s);
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Escaping must come before the line breaks are put in; the other way round, the inserted br
    // tags would be escaped too and appear as text. Trimming first avoids empty lines at both
    // ends.
    text->setText(u"<div style=\"line-height:160%;\">"_s + body.trimmed().toHtmlEscaped().replace(u'\n', u"<br>"_s)
                  + u"</div>"_s);
    text->setAccessibleName(title);
    text->setStyleSheet(u"color:%1; font-size:14px;"_s.arg(scheme.onSurface.name()));
    column->addWidget(text);

    auto *open = new QPushButton(u"قراءة النص الكامل على الويب"_s, content);
    open->setObjectName(prefix + u"OpenWeb"_s);
    open->setIcon(MaterialIcons::icon(u"open_in_new"_s, scheme.primaryFilled, 18));
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(u"QPushButton { color:%1; background:%2; border:1.5px solid %1; border-radius:12px;"
                        " padding:10px 20px; font-size:14px; font-weight:600; }"_s
                            .arg(scheme.primaryFilled.name(), scheme.surface.name()));
    // The address is captured by copy, since the parameter is a reference that ends with this call
    // while the button lives on.
    connect(open, &QPushButton::clicked, this, [this, address] { _open(address); });
    column->addWidget(open);

    auto *link = new QLabel(address, content);
    link->setObjectName(prefix + u"Address"_s);
    link->setAlignment(Qt::AlignCenter);
    // An address reads left to right whatever the page's direction.
    link->setLayoutDirection(Qt::LeftToRight);
    link->setStyleSheet(u"color:%1; font-size:12px;"_s.arg(scheme.secondaryText.name()));
    column->addWidget(link);
    // Takes up the spare height, so with a short text the date still sits at the bottom of the
    // page.
    column->addStretch(1);

    // The texts' own date, kept beside them.
    auto *footer = new QLabel(u"آخر تحديث: "_s + LegalSummaries::lastUpdatedText(), content);
    footer->setObjectName(prefix + u"Updated"_s);
    footer->setAlignment(Qt::AlignCenter);
    footer->setStyleSheet(u"color:%1; font-size:12px;"_s.arg(scheme.secondaryText.name()));
    column->addWidget(footer);

    // Set once the layout is in place, as QScrollArea requires for the content to show. The scroll
    // area owns the content from here.
    scroll->setWidget(content);
    return scroll;
}

void LegalPagesScreen::_open(const QString &address)
{
    // The opener is optional. Without it the click does nothing but log, and the address printed
    // under the button can still be read.
    if (!m_services.opener) {
        qCDebug(lcLegalPages) << "no browser to open" << address;
        return;
    }
    // A failure is for the log only: the short text stays on the page.
    const LinkOpenResult result = openSafeExternalLink(*m_services.opener, address);
    if (result != LinkOpenResult::opened)
        qCDebug(lcLegalPages) << "the full text did not open:" << address << int(result);
}

} // namespace norvale
