#pragma once

#include "features/inventory/domain/serial_number.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;
class QVBoxLayout;
class QWidget;

namespace norvale {

class ProviderContainer;

// The page the serial reports share: the coloured bar with the title (room on the reading side
// for the navigator's back button), the loading, error and list pages, and on the list page the
// screen's filter rows over a scrolled column of cards, with the empty view below the cards. It
// reads the shop's serials for the screen: only the latest read shows, and a failed one shows
// the error page, whose retry is the screen's.
class SerialReportFrame {
public:
    enum class Content { loading, error, list };

    // The shop's serials; throws when they can't be read (no shop included).
    using Load = std::function<QCoro::Task<QList<SerialNumber>>()>;
    using Log = const QLoggingCategory &(*)();

    struct Look {
        // The screen's object name and its list's.
        QString screenName;
        QString listName;
        QColor barColour;
        QString title;
        QString errorText;
        // The large grey icon of the empty view.
        QString emptyIcon;
    };

    // The serials of the container's current shop.
    static Load currentShopSerials(ProviderContainer &container);

    // Lays the page out on `screen`, showing the loading page.
    SerialReportFrame(QWidget *screen, const Look &look, Load load, Log log, std::function<void()> retry);
    ~SerialReportFrame();
    SerialReportFrame(const SerialReportFrame &) = delete;
    SerialReportFrame &operator=(const SerialReportFrame &) = delete;

    Content content() const { return m_content; }
    void setContent(Content content);

    // Shows the loading page and reads the serials: the list page shows once they are read, and
    // the error page when they could not be. None when the read failed, when the screen has gone
    // or when a newer read began meanwhile; the caller then touches nothing.
    QCoro::Task<std::optional<QList<SerialNumber>>> read();

    QWidget *errorPage() const { return m_errorPage; }
    QWidget *listPage() const { return m_listPage; }
    // The list page's rows above the cards, for the screen's chips and search.
    QVBoxLayout *filters() const { return m_filters; }
    // The cards' parent; cards go in with addCard, in their order.
    QWidget *cardsHolder() const;
    void addCard(QWidget *card);
    void clearCards();
    // The empty view, and its column below the icon for the screen's texts.
    QWidget *emptyView() const { return m_empty; }
    QVBoxLayout *emptyColumn() const { return m_emptyColumn; }

private:
    Load m_load;
    Log m_log;
    Content m_content = Content::loading;
    int m_readNumber = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QStackedLayout *m_body;
    QWidget *m_spinner;
    QWidget *m_errorPage;
    QWidget *m_listPage;
    QVBoxLayout *m_filters;
    QVBoxLayout *m_cards;
    QWidget *m_empty;
    QVBoxLayout *m_emptyColumn;
};

} // namespace norvale
