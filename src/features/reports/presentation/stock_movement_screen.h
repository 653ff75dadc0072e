#pragma once

#include "core/base/clock.h"
#include "core/providers/provider_container.h"
#include "features/inventory/domain/inventory_movement.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QTabWidget;

namespace norvale {

// The shop's stock movements of a period of Iraq days (today at first), with the pieces that came
// in and went out, listed by movement, by product and by type. The stock reports extend it.
class StockMovementScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("📈 تقرير حركة المخزون");
    static inline const QString kFailed = QStringLiteral("صار خطأ — حاول مرة ثانية");
    static inline const QString kNothing = QStringLiteral("ما في حركات مخزون بهالفترة");

    // The movements from the first instant to the last, both included.
    using Load = std::function<QCoro::Task<QList<InventoryMovement>>(QDateTime start, QDateTime end)>;
    // Product id to name, for the lists.
    using Names = std::function<QHash<QString, QString>()>;

    // Over the container's movement repository and the current shop's products.
    explicit StockMovementScreen(ProviderContainer &container, QWidget *parent = nullptr);
    StockMovementScreen(Load load, Names names, const Clock &clock, QWidget *parent = nullptr);

    void setPeriod(QDate first, QDate last);
    QDate firstDay() const { return m_first; }
    QDate lastDay() const { return m_last; }
    enum class Content { loading, failed, empty, lists };
    Content content() const { return m_content; }
    const QList<InventoryMovement> &movements() const { return m_movements; }
    int totalIn() const { return m_in; }
    int totalOut() const { return m_out; }
    QTabWidget *tabs() const { return m_tabs; }
    QListWidget *byMovement() const { return m_byMovement; }
    QListWidget *byProduct() const { return m_byProduct; }
    QListWidget *byType() const { return m_byType; }
    QLabel *totalsLabel() const { return m_totals; }
    QPushButton *periodButton() const { return m_periodButton; }

    static QString typeLabel(InventoryMovementType type);

Q_SIGNALS:
    void loaded();
    void backRequested();

private:
    void reload();
    void show(const QList<InventoryMovement> &movements);
    void choosePeriod();

    Load m_load;
    Names m_names;
    const Clock &m_clock;
    QDate m_first;
    QDate m_last;
    quint64 m_generation = 0;
    Content m_content = Content::loading;
    QList<InventoryMovement> m_movements;
    int m_in = 0;
    int m_out = 0;
    QStackedLayout *m_pages = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_totals = nullptr;
    QPushButton *m_periodButton = nullptr;
    QTabWidget *m_tabs = nullptr;
    QListWidget *m_byMovement = nullptr;
    QListWidget *m_byProduct = nullptr;
    QListWidget *m_byType = nullptr;
};

} // namespace norvale
