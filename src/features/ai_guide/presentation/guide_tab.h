#pragma once

#include "core/base/clock.h"
#include "features/ai_guide/data/guide_data.h"

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class GuideCardWidget;

// The guide's searchable list: the search field, then one collapsible tile per section the shop's
// features allow, each holding its cards; the no-results view when nothing matches. A typed
// search takes effect 300 ms after the last key.
class GuideTab : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSearchHint = QStringLiteral("ابحث عن أي موضوع...");
    static constexpr std::chrono::milliseconds kDebounce{300};

    struct Services {
        CurrentShopSource *shop = nullptr;
        Clock *clock = nullptr;  // null: the system clock
        // Opens a card's target.
        std::function<void(const QString &targetId)> onNavigate;
        // Whether a card's button is shown: the user may open its target now.
        std::function<bool(const QString &targetId)> mayOpen;
    };

    explicit GuideTab(Services services, QWidget *parent = nullptr);
    ~GuideTab() override;

    // The sections the features allow (feature key to flag; a key counts only when it holds true)
    // narrowed by the query: lower-cased, untrimmed; a section kept by its title keeps all its
    // cards unless some card matches too.
    static QList<GuideSection> filterSections(const QMap<QString, bool> &features, const QString &query);
    QList<GuideSection> _filteredSections(const QMap<QString, bool> &features) const;
    // "#E6F1FB" -> an opaque colour.
    static QColor _hexToColor(const QString &hex);

    QString query() const { return _query; }
    QLineEdit *searchField() const { return m_search; }
    QAction *clearAction() const { return m_clear; }
    // The sections shown now, in order.
    QStringList shownSectionIds() const;
    // The section tile's header button (tap to open or close); null when not shown.
    QWidget *sectionHeader(const QString &sectionId) const;
    QLabel *sectionSubtitle(const QString &sectionId) const;
    bool isSectionExpanded(const QString &sectionId) const { return m_expanded.contains(sectionId); }
    // The cards of a shown section, in order.
    QList<GuideCardWidget *> cardsOf(const QString &sectionId) const;
    // The no-results view's text; null while there are results.
    QLabel *noResultsText() const { return m_noResults; }

Q_SIGNALS:
    // The list was laid out anew (a search took effect, the shop changed).
    void listChanged();

private:
    QMap<QString, bool> features() const;
    void rebuild();
    QWidget *_buildSection(const GuideSection &section, QWidget *parent);
    void toggleSection(const QString &sectionId);

    Services m_services;
    Clock &m_clock;
    QPointer<CurrentShopSource> m_shop;
    QString _query;
    TimerHandle _debounce;
    QLineEdit *m_search = nullptr;
    QAction *m_clear = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QLabel *m_noResults = nullptr;
    QSet<QString> m_expanded;
    QMap<QString, QWidget *> m_headers;
    QMap<QString, QLabel *> m_subtitles;
    QMap<QString, QWidget *> m_sectionBodies;
    QMap<QString, QList<GuideCardWidget *>> m_cards;
};

} // namespace norvale
