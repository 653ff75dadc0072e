#pragma once

#include "core/base/clock.h"
#include "core/base/timestamp.h"
#include "features/reports/domain/report_date_range.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class ReportQuickRangeChips;
class StatementPeriodCard;

// The frame of a statement of a period: the app bar, the range chips and the period card over the
// body, which is the skeleton while the statement computes, the error view with its retry when it
// failed, the empty card before one is computed, or the statement's own card. A statement view
// says how its controller's state reads, how a period is set and computed, and builds its card.
class StatementPeriodView : public QWidget {
    Q_OBJECT
public:
    enum class Content { skeleton, error, empty, statement };

    // Computes the statement of the state's period.
    void reload();
    // A range picked on the calendar, first to last day.
    void pickRange(QDate first, QDate last);
    void openPicker();

    Content content() const { return m_content; }
    ReportQuickRangeChips *chips() const { return m_chips; }
    StatementPeriodCard *periodCard() const { return m_period; }
    QWidget *errorPage() const { return m_errorPage; }

protected:
    // What tells one statement's frame from another's.
    struct Frame {
        QString objectName;
        QString barTitle;
        // The period card's chips, in the order `choosePeriod` numbers them.
        QStringList periodChips;
        // The empty card's message.
        QString emptyMessage;
    };
    // The part of a controller's state the frame shows.
    struct Shown {
        bool isLoading = false;
        std::optional<QString> errorMessage;
        Timestamp startDate;
        Timestamp endDate;
        bool hasData = false;
    };

    StatementPeriodView(Frame frame, std::shared_ptr<const Clock> clock, QWidget *parent);

    virtual Shown shown() const = 0;
    // Sets the controller's period, without computing.
    virtual void setRange(Timestamp start, Timestamp end) = 0;
    // Computes the statement of the period.
    virtual void generate(Timestamp start, Timestamp end) = 0;
    // Sets the controller's period of the period card's chip `index`.
    virtual void choosePeriod(int index) = 0;
    // The card of the computed statement, a child of `parent`.
    virtual QWidget *buildStatement(QWidget *parent) = 0;

    // Shows the controller's state; called by the view on each change.
    void redraw();

private:
    Frame m_frame;
    std::shared_ptr<const Clock> m_clock;
    ReportQuickRange m_preset = ReportQuickRange::thisMonth;
    Content m_content = Content::empty;
    QStackedLayout *m_pages;
    QWidget *m_skeleton;
    QWidget *m_errorPage;
    QVBoxLayout *m_errorColumn;
    QWidget *m_contentPage;
    ReportQuickRangeChips *m_chips;
    StatementPeriodCard *m_period;
    QVBoxLayout *m_body;
    QPointer<QWidget> m_bodyWidget;
};

} // namespace norvale
