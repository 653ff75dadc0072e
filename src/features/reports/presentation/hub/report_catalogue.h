#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace norvale {

// One report of the hub: its stable key, the two lines of its row, its icon (a Material icon
// name) and its accent colour.
struct ReportDefinition {
    QString key;
    QString title;
    QString subtitle;
    QString icon;
    QColor color;
};

// One theme group of the additional section, with its reports' keys in display order.
struct CategoryGroup {
    QString emoji;
    QString title;
    QStringList keys;
};

// A group as the hub shows it: the group's header and the reports of the list it placed.
struct PlacedGroup {
    QString emoji;
    QString title;
    QList<ReportDefinition> reports;
};

// The hub's table of the shop's reports and the lists it makes from it.
class ReportCatalogue {
public:
    static inline const QString kOthersEmoji = QStringLiteral("•");
    static inline const QString kOthersTitle = QStringLiteral("تقارير أخرى");

    // All 32 reports, in the hub's order.
    static const QList<ReportDefinition> &all();
    static const ReportDefinition *find(const QString &key);
    static const QList<CategoryGroup> &groups();

    static QList<ReportDefinition> quickReports();
    // The ungated additional reports, then each gated one whose feature the map holds exactly
    // true (a text "true", a 1 or a false leaves it out).
    static QList<ReportDefinition> additionalReports(const QVariantMap &shopFeatures);
    static QList<ReportDefinition> accountingReports();

    // The groups in order, each with the reports of `additional` among its keys (a group that
    // finds none is left out), then "تقارير أخرى" with what no group placed, in list order.
    static QList<PlacedGroup> placeInGroups(const QList<ReportDefinition> &additional);
};

} // namespace norvale
