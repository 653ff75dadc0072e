/*
 * Builds a searchable list of help sections as Qt widgets and keeps it in step with the search
 * text and the shop's feature flags. The constructor sets up the search field and an empty list,
 * then calls rebuild, which drops the old tiles, filters the guide data and builds new tiles.
 * Typing reaches rebuild through a timer, while the clear action and shop changes call it
 * directly. Opening or closing a section changes its tile in place. The set of open section ids
 * survives a rebuild, but the widget maps are refilled, so pointers taken from them must not be
 * kept across one.
 */
#include "features/ai_guide/presentation/guide_tab.h"

#include "features/ai_guide/presentation/guide_card_widget.h"
#include "shared/features/access_sources.h"
#include "shared/theme/color_scheme.h"
#include "shared/theme/material_icons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaType>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace norvale {

namespace {

// Judges by the widget's own window colour, not by a setting. Lightness runs from 0 to 255, so a
// background of 40 gives the dark scheme and one of 128 gives the light one.
const ColorScheme &schemeOf(const QWidget *widget)
{
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    return ColorScheme::forMode(dark ? ThemeMode::dark : ThemeMode::light);
}

// An entry without a key passes for any shop; a key missing from the map counts as off.
bool holds(const QMap<QString, bool> &features, const std::optional<QString> &key)
{
    return !key || features.value(*key, false);
}

// Expects q to be lower-cased already, since just the card's own text is lowered here. It is a
// plain substring test, so a match may begin in the middle of a word.
bool cardMatches(const GuideCard &card, const QString &q)
{
    if (card.question.toLower().contains(q) || card.answer.toLower().contains(q))
        return true;
    for (const QString &step : card.steps) {
        if (step.toLower().contains(q))
            return true;
    }
    return false;
}

} // namespace

// The initialisers read m_services because the parameter has been moved from by then. This relies
// on m_services being declared before m_clock and m_shop.
GuideTab::GuideTab(Services services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)),
      m_clock(m_services.clock ? *m_services.clock : Clock::system()), m_shop(m_services.shop)
{
    setObjectName(u"guideTab"_s);
    const ColorScheme &c = schemeOf(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"guideScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(u"guideContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);

    m_search = new QLineEdit(content);
    m_search->setObjectName(u"guideSearch"_s);
    m_search->setPlaceholderText(kSearchHint);
    m_search->setMinimumHeight(44);
    m_search->setStyleSheet(u"QLineEdit { background:%1; color:%2; border:1px solid %3; border-radius:22px;"
                            " padding:0 14px; font-size:14px; }"_s.arg(c.surface.name(), c.onSurface.name(),
                                                                       c.outline.name()));
    m_search->addAction(MaterialIcons::icon(u"search"_s, c.secondaryText, 20), QLineEdit::TrailingPosition);
    m_clear = m_search->addAction(MaterialIcons::icon(u"close"_s, c.secondaryText, 20), QLineEdit::LeadingPosition);
    m_clear->setObjectName(u"guideSearchClear"_s);
    m_clear->setToolTip(u"مسح البحث"_s);
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, [this] {
        // Clearing takes effect at once, so a search still waiting is dropped first; it would
        // otherwise rebuild the list a second time.
        _debounce.cancel();
        {
            // Keeps textChanged quiet while the field is emptied, or the handler below would start
            // a new timer for a rebuild that is done here already.
            const QSignalBlocker quiet(m_search);
            m_search->clear();
        }
        _query.clear();
        rebuild();
    });
    // A change restarts the wait. With keys at 0 and 100 ms the first timer is cancelled and one
    // rebuild runs at 400 ms, with the text the field holds at that moment.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        _debounce.cancel();
        _debounce = m_clock.callAfter(kDebounce, this, [this] {
            _query = m_search->text();
            rebuild();
        });
    });
    column->addWidget(m_search);
    column->addSpacing(12);

    m_list = new QWidget(content);
    m_list->setObjectName(u"guideList"_s);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    column->addWidget(m_list);
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Without a shop source features() returns no flags, and the list holds just the entries that
    // need no feature.
    if (m_shop)
        connect(m_shop, &CurrentShopSource::shopStateChanged, this, &GuideTab::rebuild);
    // Has to follow the setup above, because rebuild uses m_clear and m_listLayout. The
    // listChanged sent from here comes before a caller can connect to it.
    rebuild();
}

GuideTab::~GuideTab()
{
    // The waiting callback works on this tab's members, so it is stopped before they are
    // destroyed.
    _debounce.cancel();
}

// Expects six digits, with or without the "#": "E6F1FB" becomes "FFE6F1FB", whose first byte is
// full alpha. Text that does not parse as hexadecimal, or is too long for 32 bits, gives white.
QColor GuideTab::_hexToColor(const QString &hex)
{
    QString digits = hex;
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    bool ok = false;
    const uint argb = QString(u"FF"_s + digits).toUInt(&ok, 16);
    return QColor::fromRgba(ok ? argb : 0xFFFFFFFFu);
}

// Works in two passes, features first and query second, so a search cannot bring up a card whose
// feature is off.
QList<GuideSection> GuideTab::filterSections(const QMap<QString, bool> &features, const QString &query)
{
    QList<GuideSection> allowed;
    for (const GuideSection &section : GuideData::sections()) {
        if (!holds(features, section.requiredFeature))
            continue;
        // Copies the section for its id, title and colours, then refills the cards with the
        // allowed ones. The guide data itself stays as it was.
        GuideSection kept = section;
        kept.cards.clear();
        for (const GuideCard &card : section.cards) {
            if (holds(features, card.requiredFeature))
                kept.cards.append(card);
        }
        // A section left without cards is dropped, so the search pass below meets no empty
        // section.
        if (!kept.cards.isEmpty())
            allowed.append(kept);
    }
    if (query.isEmpty())
        return allowed;
    const QString q = query.toLower();
    QList<GuideSection> found;
    for (const GuideSection &section : std::as_const(allowed)) {
        QList<GuideCard> matching;
        for (const GuideCard &card : section.cards) {
            if (cardMatches(card, q))
                matching.append(card);
        }
        // With a section of three cards, a query found in the title alone keeps all three; one
        // found in the title and in one card keeps that one card.
        if (matching.isEmpty() && !section.title.toLower().contains(q))
            continue;
        GuideSection kept = section;
        if (!matching.isEmpty())
            kept.cards = matching;
        found.append(kept);
    }
    return found;
}

QList<GuideSection> GuideTab::_filteredSections(const QMap<QString, bool> &features) const
{
    return filterSections(features, _query);
}

// Reads the flags afresh at each rebuild. With no shop the map stays empty, which turns off
// whatever needs a feature.
QMap<QString, bool> GuideTab::features() const
{
    QMap<QString, bool> flags;
    const ShopState state = m_shop ? m_shop->shopState() : ShopState::none();
    if (!state.shop)
        return flags;
    for (auto it = state.shop->shopFeatures.constBegin(); it != state.shop->shopFeatures.constEnd(); ++it) {
        // Only a stored true switches a feature on.
        flags.insert(it.key(), it.value().typeId() == QMetaType::Bool && it.value().toBool());
    }
    return flags;
}

// Replaces the whole list. The old widgets go first, then the maps that point to them, and the
// signal comes last so that listeners see the new state through the accessors.
void GuideTab::rebuild()
{
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Taking an item out of the layout neither hides nor deletes its widget. It is hidden
            // now, and deleted later because this call may come from a signal of a widget inside
            // the tile.
            w->hide();
            w->deleteLater();
        }
        // Frees just the layout's item, which the caller of takeAt owns.
        delete item;
    }
    m_headers.clear();
    m_subtitles.clear();
    m_sectionBodies.clear();
    m_cards.clear();
    m_noResults = nullptr;
    // Follows the query in effect, not the field's text, so the clear action appears once a typed
    // search has been applied.
    m_clear->setVisible(!_query.isEmpty());

    const QList<GuideSection> sections = _filteredSections(features());
    // Also reached with an empty query when the features allow no section.
    if (sections.isEmpty()) {
        const ColorScheme &c = schemeOf(this);
        auto *empty = new QWidget(m_list);
        empty->setObjectName(u"guideNoResults"_s);
        auto *column = new QVBoxLayout(empty);
        column->setContentsMargins(0, 40, 0, 40);
        auto *glass = new QLabel(u"🔍"_s, empty);
        glass->setAlignment(Qt::AlignCenter);
        glass->setStyleSheet(u"font-size:48px;"_s);
        column->addWidget(glass);
        m_noResults = new QLabel(u"ما لقينا نتائج لـ \""_s + _query + u"\""_s, empty);
        m_noResults->setObjectName(u"guideNoResultsText"_s);
        m_noResults->setAlignment(Qt::AlignCenter);
        m_noResults->setWordWrap(true);
        m_noResults->setStyleSheet(u"color:%1; font-size:15px;"_s.arg(c.secondaryText.name()));
        column->addWidget(m_noResults);
        m_listLayout->addWidget(empty);
    }
    for (const GuideSection &section : sections)
        m_listLayout->addWidget(_buildSection(section, m_list));
    Q_EMIT listChanged();
}

// Builds one tile, header above body, and enters its widgets in the maps under the section's id.
// The id must be new to the list, since a second insert would replace the first.
QWidget *GuideTab::_buildSection(const GuideSection &section, QWidget *parent)
{
    const ColorScheme &c = schemeOf(this);
    auto *tile = new QFrame(parent);
    tile->setObjectName(u"guideSection_"_s + section.id);
    // The selector names this one tile, so the border does not spread to the child widgets. The id
    // becomes part of the selector and has to be valid there: a space or a dot in it would break
    // the match.
    tile->setStyleSheet(u"#guideSection_%1 { background:%2; border:1px solid %3; border-radius:14px; }"_s.arg(
        section.id, c.surface.name(), c.outline.name()));
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(0);

    auto *header = new QPushButton(tile);
    header->setObjectName(u"guideSectionHeader"_s);
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setMinimumHeight(56);
    header->setStyleSheet(u"QPushButton { background:transparent; border:none; padding:0; min-height:56px; }"_s);
    auto *row = new QHBoxLayout(header);
    // A QPushButton sizes itself by its own text, which is empty here. The layout therefore puts
    // no constraint on it, and the next line fixes the height.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    header->setFixedHeight(60);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    auto *badge = new QLabel(section.emoji, header);
    badge->setObjectName(u"guideSectionBadge"_s);
    badge->setFixedSize(38, 38);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"background:%1; border-radius:10px; font-size:20px;"_s.arg(_hexToColor(section.colorHex).name()));
    // The labels let the mouse through, so a click on them reaches the header button.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new QLabel(section.title, header);
    title->setObjectName(u"guideSectionTitle"_s);
    title->setStyleSheet(u"color:%1; font-size:15px; font-weight:bold; background:transparent;"_s.arg(c.onSurface.name()));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    // Counts the cards left after filtering: a section of five with two matches says 2.
    auto *subtitle = new QLabel(QString::number(section.cards.size()) + u" مواضيع"_s, header);
    subtitle->setObjectName(u"guideSectionSubtitle"_s);
    subtitle->setStyleSheet(u"color:%1; font-size:12px; background:transparent;"_s.arg(c.secondaryText.name()));
    subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // The open state comes from m_expanded, so a section that a search hid returns as the user
    // left it.
    const bool expanded = m_expanded.contains(section.id);
    auto *arrow = MaterialIcons::label(expanded ? u"expand_less"_s : u"expand_more"_s, c.secondaryText, 22, header);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow);
    column->addWidget(header);

    auto *body = new QWidget(tile);
    body->setObjectName(u"guideSectionBody"_s);
    auto *cards = new QVBoxLayout(body);
    cards->setContentsMargins(0, 4, 0, 6);
    cards->setSpacing(8);
    QList<GuideCardWidget *> widgets;
    for (const GuideCard &card : section.cards) {
        // Asked while the tile is built, so a changed answer shows at the next rebuild. Without a
        // mayOpen callback the card gets an empty function.
        const bool button = m_services.mayOpen ? m_services.mayOpen(card.targetId) : false;
        auto *widget = new GuideCardWidget(card, button ? m_services.onNavigate : std::function<void(const QString &)>(),
                                           body);
        cards->addWidget(widget);
        widgets.append(widget);
    }
    // The cards are built even when the section is closed; opening it just shows the body.
    body->setVisible(expanded);
    column->addWidget(body);
    // The handler keeps its own copy of the id, because the section belongs to a list that ends
    // with rebuild.
    const QString id = section.id;
    connect(header, &QPushButton::clicked, this, [this, id] { toggleSection(id); });
    m_headers.insert(id, header);
    m_subtitles.insert(id, subtitle);
    m_sectionBodies.insert(id, body);
    m_cards.insert(id, widgets);
    return tile;
}

// Flips the stored state first, then brings the body and arrow into line if the section is on
// screen. No rebuild runs and listChanged is not sent.
void GuideTab::toggleSection(const QString &sectionId)
{
    const bool open = !m_expanded.contains(sectionId);
    if (open)
        m_expanded.insert(sectionId);
    else
        m_expanded.remove(sectionId);
    if (QWidget *body = m_sectionBodies.value(sectionId))
        body->setVisible(open);
    if (QWidget *header = m_headers.value(sectionId)) {
        const ColorScheme &c = schemeOf(this);
        // Finds the arrow as the last label directly under the header. A label created there after
        // the arrow in _buildSection would get the icon instead.
        const auto labels = header->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        if (!labels.isEmpty())
            labels.last()->setPixmap(
                MaterialIcons::icon(open ? u"expand_less"_s : u"expand_more"_s, c.secondaryText, 22).pixmap(22, 22));
    }
}

// Walks the layout because m_headers is sorted by id and does not know the display order. The id
// is what follows the prefix in the tile's object name: "guideSection_sales" gives "sales".
QStringList GuideTab::shownSectionIds() const
{
    return m_headers.isEmpty() ? QStringList() : [this] {
        QStringList ids;
        for (int i = 0; i < m_listLayout->count(); ++i) {
            const QWidget *w = m_listLayout->itemAt(i)->widget();
            if (w && w->objectName().startsWith(u"guideSection_"_s))
                ids.append(w->objectName().mid(QStringLiteral("guideSection_").size()));
        }
        return ids;
    }();
}

QWidget *GuideTab::sectionHeader(const QString &sectionId) const
{
    return m_headers.value(sectionId);
}

QLabel *GuideTab::sectionSubtitle(const QString &sectionId) const
{
    return m_subtitles.value(sectionId);
}

// A closed section returns its cards too; an id that is not listed gives an empty list.
QList<GuideCardWidget *> GuideTab::cardsOf(const QString &sectionId) const
{
    return m_cards.value(sectionId);
}

} // namespace norvale
