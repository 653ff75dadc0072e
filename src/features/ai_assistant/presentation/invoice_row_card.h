#pragma once

#include "features/ai_assistant/application/invoice_review_rows.h"
#include "features/ai_assistant/presentation/invoice_review_pickers.h"

#include <QByteArray>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QResizeEvent;

namespace norvale {

// A row's photo as it is uploaded: no wider than 800 pixels, the height in proportion, as JPEG
// of quality 72. Bytes that do not decode, or fail to encode, come back unchanged.
QByteArray _compressImage(const QByteArray &bytes);

// One invoice line under review: the tick, the name, quantity, unit, cost and retail price, and
// where the line goes: a new product, stock for a linked product, or a proposed link the owner
// confirms with "ربط بالمنتج الموجود". Typing changes the row and reports through `changed`.
class RowCard final : public QWidget {
    Q_OBJECT
public:
    // A conversion preset: the purchase unit, the sale unit and how many of one fit in the other.
    struct Preset {
        QString label;
        QString unit;
        QString saleUnit;
        double factor;
    };
    static const QList<Preset> &presets();

    // `toPrimary` turns a cost in the invoice's currency into the shop's primary currency, the
    // currency of every retail price; none: the amounts are already the same currency.
    RowCard(invoice_review::Row &row, QString currencyLabel, std::function<double(double)> toPrimary = {},
            QWidget *parent = nullptr);

    static inline const QString kProposed = QStringLiteral("تطابق مقترح — تأكد منه");
    static inline const QString kLink = QStringLiteral("ربط بالمنتج الموجود");
    static inline const QString kUnlink = QStringLiteral("فكّ الربط (أضِفه كجديد)");
    static inline const QString kQuantityHint = QStringLiteral("الكمية لازم تكون رقم صحيح");
    static inline const QString kConversion = QStringLiteral("وحدتان للمنتج — يُشترى بوحدة ويُباع بوحدة ثانية");

    // Brings the status area and the quantity hint in line with the row.
    void refresh();
    // The cost's currency symbol, "$" or "د.ع", as the invoice's currency changes.
    void setCurrencyLabel(const QString &label);
    // The conversion is shown: switched on, on a row saved as a new product.
    bool conversionShown() const;
    // One sale unit's retail price from the cost and the factor, unless the owner typed one.
    void _syncConvRetail();

Q_SIGNALS:
    void changed();
    // The owner asks to link the row to a product of his choice.
    void linkRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildConversionPanel();
    void layOutPresets();
    void refreshConversion();

    invoice_review::Row &m_row;
    QString m_currencyLabel;
    std::function<double(double)> m_toPrimary;
    QLabel *m_qtyCaption = nullptr;
    QLabel *m_unitCaption = nullptr;
    QLabel *m_retailCaption = nullptr;
    QLabel *m_costCaption = nullptr;
    QCheckBox *m_convToggle = nullptr;
    QWidget *m_convPanel = nullptr;
    QLabel *m_convBadge = nullptr;
    UnitPicker *m_saleUnit = nullptr;
    QLineEdit *m_factor = nullptr;
    QLabel *m_factorCaption = nullptr;
    QLabel *m_convExplain = nullptr;
    QGridLayout *m_presetGrid = nullptr;
    QList<QPushButton *> m_presetChips;
    int m_presetColumns = 0;
    QCheckBox *m_selected = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_qty = nullptr;
    UnitPicker *m_unit = nullptr;
    QLineEdit *m_cost = nullptr;
    QLineEdit *m_retail = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_qtyHint = nullptr;
    QPushButton *m_linkButton = nullptr;
    QPushButton *m_unlinkButton = nullptr;
    QPushButton *m_pickButton = nullptr;
    QPushButton *m_changeButton = nullptr;
    QWidget *m_fields = nullptr;
};

} // namespace norvale
