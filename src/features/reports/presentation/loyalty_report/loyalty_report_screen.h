#pragma once

#include "core/providers/provider_container.h"
#include "features/loyalty/domain/loyalty_account.h"
#include "features/loyalty/domain/loyalty_program.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace norvale {

class CurrentShopSource;
class FeatureGate;
class LoyaltyController;

// Who the shop's best customers are: the programme with its members and earning rate, the points
// the members hold in total and on average, and the twenty members with the most points with the
// tier each reaches. Every figure is over all of the shop's accounts, read once per opening.
class LoyaltyReportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تقرير الولاء");
    static inline const QString kErrorText = QStringLiteral("حدث خطأ. يرجى التحقق من اتصالك بالإنترنت.");
    static inline const QString kOffTitle = QStringLiteral("برنامج الولاء غير مفعّل");
    static inline const QString kOffMessage = QStringLiteral("فعّل الميزة من الإعدادات لتتبع نقاط الزبائن");
    static inline const QString kNoProgramTitle = QStringLiteral("ما في برنامج ولاء");
    static inline const QString kNoProgramMessage = QStringLiteral("أنشئ برنامج الولاء من شاشة إدارة الولاء");
    static inline const QString kNoMembersTitle = QStringLiteral("ما في أعضاء بعد");
    static inline const QString kNoMembersMessage = QStringLiteral("سجّل زبائن في البرنامج لرؤية التقرير");
    static inline const QString kMembers = QStringLiteral("أعضاء");
    static inline const QString kRate = QStringLiteral("نقطة / ألف دينار");
    static inline const QString kTotalPoints = QStringLiteral("إجمالي النقاط المتراكمة");
    static inline const QString kAveragePoints = QStringLiteral("متوسط النقاط");
    static constexpr int kRanked = 20;

    LoyaltyReportScreen(ProviderContainer &container, CurrentShopSource *shop, QWidget *parent = nullptr);
    LoyaltyReportScreen(std::shared_ptr<LoyaltyController> controller, CurrentShopSource *shop,
                        QWidget *parent = nullptr);
    ~LoyaltyReportScreen() override;

    // Points as shown: thousands grouped, no decimals.
    static QString pointsText(qint64 points);
    // The rate as stored, with exactly one decimal.
    static QString rateText(double pointsPerDinar);
    // The average rounded to the nearest whole point, halves away from zero; 0 without accounts.
    static qint64 averagePoints(const QList<LoyaltyAccount> &accounts);
    static qint64 totalPoints(const QList<LoyaltyAccount> &accounts);
    // The kRanked accounts with the most current points, highest first.
    static QList<LoyaltyAccount> _topAccounts(const QList<LoyaltyAccount> &accounts);

    enum class Content { loading, error, noProgram, report };
    Content content() const { return m_content; }
    FeatureGate *gate() const { return m_gate; }
    QWidget *errorPage() const { return m_errorPage; }
    // The shown value of a tile or stat card by its caption; empty when it is not shown.
    QString shownValue(const QString &caption) const;
    QLabel *programName() const { return m_programName; }
    bool membersEmptyShown() const;
    // The ranking as shown: {rank, name, tier (empty when none), points}.
    QList<QStringList> shownRanking() const { return m_ranking; }

    // Reads the programme and every account again (the error view's retry).
    void reload();

private:
    QWidget *buildReport(QWidget *parent);
    QWidget *offPage(QWidget *parent);
    void followShop();
    QCoro::Task<void> load(QString shopId);
    void redraw();
    void fillReport(const LoyaltyProgram &program, const QList<LoyaltyAccount> &accounts);
    QWidget *_statCard(const QString &caption, const QString &value, const QString &icon, const QColor &colour);
    QWidget *_infoTile(const QString &caption, const QString &value, QWidget *parent);

    std::shared_ptr<LoyaltyController> m_controller;
    QPointer<CurrentShopSource> m_shop;
    FeatureGate *m_gate = nullptr;
    QString m_loadedShop;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_accountsFailed = false;
    QList<LoyaltyAccount> m_accounts;
    int m_loadNumber = 0;
    Content m_content = Content::loading;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QStackedLayout *m_pages = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_noProgram = nullptr;
    QWidget *m_reportPage = nullptr;
    QVBoxLayout *m_reportColumn = nullptr;
    QLabel *m_programName = nullptr;
    QHash<QString, QLabel *> m_values;
    QWidget *m_membersEmpty = nullptr;
    QList<QStringList> m_ranking;
};

} // namespace norvale
