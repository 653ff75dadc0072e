#pragma once

#include "core/base/clock.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class ReportDataNotice;
class ReportQuickRangeChips;

// The frame the analyses of a period share (the returns and the discounts): the coloured bar with
// the period button, the quick-range chips, the skeleton, error and empty pages, and on the report
// page the banner with the period and its counts, the summary tiles and the table of the ten
// products it names most. An analysis adds its own cards and fills the frame from its state.
class AnalysisReportView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<const Clock> clock;
        // The Iraq days first to last.
        std::function<void(QDate first, QDate last)> loadDays;
        std::function<void()> loadThisMonth;
        // The error's retry; loadThisMonth when not given.
        std::function<void()> retry;
    };

    enum class Content { skeleton, error, empty, report };

    // A summary tile: its label after its icon, in its colour.
    struct Tile {
        QString label;
        QString icon;
        QString colour;
    };

    // What tells one analysis from another.
    struct Look {
        // The objects' names start with it ("returns": "returnsBanner", "returnsTile", …).
        QString name;
        // The bar's, the banner's and the products' amounts' colour.
        QString colour;
        QString title;
        QString errorText;
        QString nothingText;
        QString emptyIcon;
        // A button under the empty page's text that loads this month; none when empty.
        QString emptyActionText;
        QString bannerIcon;
        QString summaryHeading;
        QList<Tile> tiles;
        // Tiles in a row above 600 px (two below).
        int wideColumns = 4;
        // The tiles' values in their tiles' colours (else in the text colour).
        bool tileValuesInColour = false;
        QString productsTitle;
        QStringList productsHeaders;
        // The products' amounts' colour, when not the bar's.
        QString productsColour;
        // The products' columns' shares of the table's width; equal when none are given.
        QList<int> productsWidths;
    };

    // A range picked by hand: loaded, and "مخصص" marked.
    void pickDays(QDate first, QDate last);
    void openPicker();

    Content content() const { return m_content; }
    ReportQuickRangeChips *chips() const { return m_chips; }
    QToolButton *rangeButton() const { return m_rangeButton; }
    QLabel *periodLine() const { return m_period; }
    QLabel *countLine() const { return m_counts; }
    // The tiles' values, in their order.
    QStringList tileValues() const;
    int tileColumns() const { return m_columns; }
    // Null unless a report with products is shown.
    QTableWidget *productsTable() const;
    QWidget *errorView() const { return m_error; }
    // The notice of figures read from this machine alone, under the chips; null while hidden.
    ReportDataNotice *dataNotice() const;

protected:
    AnalysisReportView(Look look, Services services, QWidget *parent);

    // A card of the analysis's own, placed after the tiles and before the products, in order.
    void addCard(QWidget *card);
    // One placed above the banner, or after the products, in order.
    void addLeadingCard(QWidget *card);
    void addTrailingCard(QWidget *card);
    // A button of the bar, after the period button.
    void addBarAction(QWidget *action);
    // The error page's message, for an analysis that shows its controller's own text.
    void setErrorText(const QString &text);
    QWidget *reportContent() const { return m_reportContent; }

    // One product row of the table: its name, its amount in dinars, and how many.
    struct ProductRow {
        QString name;
        double amount = 0;
        int count = 0;
    };
    // The report page with its period (Iraq days of the two instants), counts line, tile values
    // and products.
    void showReport(const QDateTime &start, const QDateTime &end, const QString &counts, const QStringList &values,
                    const QList<ProductRow> &products);
    // The page shown; a period given is what the picker opens on.
    void showContent(Content content, const QDateTime &start, const QDateTime &end);
    // Shows or hides the notice of figures read from this machine alone.
    void setDataNotice(bool shown);

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutTiles();
    void sizeProductColumns();

    Look m_look;
    Services m_services;
    QDate m_first;
    QDate m_last;
    ReportQuickRangeChips *m_chips;
    QToolButton *m_rangeButton;
    QWidget *m_noticeHolder;
    ReportDataNotice *m_notice;
    QStackedLayout *m_pages;
    QWidget *m_error;
    QHBoxLayout *m_barRow;
    int m_leadingCards = 0;
    QWidget *m_reportContent;
    QVBoxLayout *m_body;
    QLabel *m_period;
    QLabel *m_counts;
    QGridLayout *m_tiles;
    QList<QWidget *> m_tileCards;
    QList<QLabel *> m_tileValues;
    QWidget *m_productsCard;
    QTableWidget *m_products;
    bool m_hasProducts = false;
    int m_columns = 0;
    Content m_content = Content::skeleton;
};

} // namespace norvale
