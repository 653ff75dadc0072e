#pragma once

#include "core/base/clock.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace norvale {

// The quick periods of the report screens, in the order of their chips.
enum class ReportQuickRange { today, yesterday, thisWeek, thisMonth, custom };

// A report period: whole Iraq days, from the first instant of its first day to the last instant
// (23:59:59.999 Iraq time) of its last, whatever the machine's zone.
struct ReportDateRange {
    // The cap of a report period: its start is at most this many days before its end's day.
    static constexpr int kCapDays = 365;

    QDateTime start;
    QDateTime end;
    ReportQuickRange preset = ReportQuickRange::today;

    // The period of a quick range on the Iraq date `todayInIraq`. The week begins on Saturday;
    // `custom` answers today's bounds, which the screen's picker replaces.
    static ReportDateRange forPreset(ReportQuickRange preset, QDate todayInIraq);
    // The same for the clock's Iraq date now.
    static ReportDateRange forPreset(ReportQuickRange preset, const Clock &clock = Clock::system());
    // A range picked by hand (first to last day, both included): preset `custom`.
    static ReportDateRange forDays(QDate first, QDate last);
    // `start`, moved up to the start of the Iraq day kCapDays days before the Iraq day of `end`
    // when it lies earlier.
    static QDateTime cappedStart(const QDateTime &start, const QDateTime &end);

    // The Iraq dates of the first and the last day.
    QDate firstDay() const;
    QDate lastDay() const;

    friend bool operator==(const ReportDateRange &, const ReportDateRange &) = default;
};

// The chips' labels, in their order ("اليوم" … "هذا الشهر"), and the custom chip's.
QString reportQuickRangeLabel(ReportQuickRange range);
const QList<ReportQuickRange> &reportQuickRangeChipOrder();

} // namespace norvale
