#pragma once

#include "features/ai_assistant/domain/quota_info.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace norvale {

// One line of the month's assistant allowance: a lightning icon, "رصيد Norvale AI", a thin bar
// filled by the share still available, and remaining/cap. Red from 85 % used, blue below.
class AiQuotaBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWarningFraction = 0.85;

    explicit AiQuotaBar(QuotaInfo quota, QWidget *parent = nullptr);

    void setQuota(QuotaInfo quota);
    const QuotaInfo &quota() const { return m_quota; }
    // The colour of the icon, the bar and the number.
    QColor tone() const;
    QString numberText() const;
    // The bar's filled share in thousandths.
    int filledPermille() const;

private:
    void refresh();

    QuotaInfo m_quota;
    QLabel *m_icon = nullptr;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_number = nullptr;
};

} // namespace norvale
