#pragma once

#include "core/base/timestamp.h"

#include <QFrame>

#include <optional>

class QLabel;

namespace norvale {

class LoadingSpinner;

// The line above a computed report that says where its figures come from: the cached copy
// (orange), a refresh on its way, or when they were computed (light blue). A result computed
// less than five whole seconds ago says nothing.
class ReportFreshnessBanner : public QFrame {
    Q_OBJECT
public:
    static inline const QString kCached = QStringLiteral("نسخة مؤقتة من التخزين المحلي");
    static inline const QString kCachedRefreshing = QStringLiteral("نسخة مؤقتة — يتم التحديث من السحابة…");
    static inline const QString kRefreshing = QStringLiteral("جاري التحديث من السحابة…");
    static inline const QString kUpdatedAt = QStringLiteral("آخر تحديث: ");
    static inline const QString kLimit = QStringLiteral(
        "تنبيه: عدد السجلات يتجاوز الحد الأقصى (10,000 لكل مجموعة). قد تكون الأرقام المعروضة غير شاملة — قلّص نطاق "
        "التاريخ أو أغلق فترات قديمة.");

    // The banner's text, none when nothing is shown. "آخر تحديث: " carries `fetchedAt` on Iraq's
    // clock as "d/M/yyyy H:mm", in Western digits.
    static std::optional<QString> text(bool servedFromCache, bool isLoading, std::optional<Timestamp> fetchedAt,
                                       Timestamp now);

    explicit ReportFreshnessBanner(QWidget *parent = nullptr);
    // Shows or hides the banner by the rules of `text`.
    void update(bool servedFromCache, bool isLoading, std::optional<Timestamp> fetchedAt, Timestamp now);
    QString shownText() const;

    // The warning band under it when a query reached its document limit.
    static QLabel *limitBanner(QWidget *parent);

private:
    QLabel *m_icon;
    QLabel *m_text;
    LoadingSpinner *m_spinner;
};

} // namespace norvale
