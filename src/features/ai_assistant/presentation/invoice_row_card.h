#pragma once

#include "features/ai_assistant/application/invoice_review_rows.h"
#include "features/ai_assistant/presentation/invoice_review_pickers.h"

#include <QByteArray>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <array>
#include <functional>
#include <utility>

class QCheckBox;
class QVBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QResizeEvent;

namespace norvale {

class Clock;
class ImagePicker;
class WarrantyMonthsDropdown;

// What a card adds to a new product's line beyond its fields: the shop's switches for the
// auto-parts, expiry and serial panels, the clock its expiry picker counts "today" by (null: the
// system clock) and the picture picker behind its photo buttons (null: they pick nothing).
struct RowCardFeatures {
    bool autoParts = false;
    bool expiry = false;
    bool serial = false;
    Clock *clock = nullptr;
    ImagePicker *picker = nullptr;
};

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
            RowCardFeatures features = {}, QWidget *parent = nullptr);

    static inline const QString kProposed = QStringLiteral("تطابق مقترح — تأكد منه");
    static inline const QString kLink = QStringLiteral("ربط بالمنتج الموجود");
    static inline const QString kUnlink = QStringLiteral("فكّ الربط (أضِفه كجديد)");
    static inline const QString kQuantityHint = QStringLiteral("الكمية لازم تكون رقم صحيح");
    static inline const QString kConversion = QStringLiteral("وحدتان للمنتج — يُشترى بوحدة ويُباع بوحدة ثانية");
    static inline const QString kVariants = QStringLiteral("هذا المنتج له ألوان/مقاسات (متغيّرات)");
    static inline const QString kNoExpiry = QStringLiteral("اختر التاريخ");

    // Brings the status area and the quantity hint in line with the row.
    void refresh();
    // The cost's currency symbol, "$" or "د.ع", as the invoice's currency changes.
    void setCurrencyLabel(const QString &label);
    // The conversion is shown: switched on, on a row saved as a new product.
    bool conversionShown() const;
    // One sale unit's retail price from the cost and the factor, unless the owner typed one.
    void _syncConvRetail();
    // Replaces the variant lines by every size with every colour (or each alone) typed in the
    // generator; two empty lists leave the lines as they are.
    void _generateVariantMatrix();
    // The date picker over the expiry: the row's date, or a calendar month after Iraq's today.
    void _pickExpiry();
    // One photo from the picker, held as _compressImage makes it; nothing chosen, or a failing
    // picker, changes nothing. `camera`: the camera button (the gallery where no camera is).
    QCoro::Task<void> _pickRowImage(bool camera);

Q_SIGNALS:
    void changed();
    // The owner asks to link the row to a product of his choice.
    void linkRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildConversionPanel();
    QWidget *buildVariantPanel();
    QWidget *buildAutoPartsPanel();
    QWidget *buildExpiryPanel();
    QWidget *buildSerialPanel();
    QWidget *buildAdvanced();
    QWidget *chipEditor(const QString &label, QStringList invoice_review::Row::*list, const QString &hint,
                        const QString &name);
    void layOutPresets();
    void refreshConversion();
    void refreshPanels();
    // Where each part below the status area goes, in order.
    enum class Slot { convToggle, conversion, variantToggle, variants, autoParts, expiry, serial, advancedToggle, advanced, count };
    void placePanel(Slot slot, QWidget *panel);
    void rebuildVariantLines();
    void refreshVariantSum();
    void refreshChips();
    void refreshExpiry();
    void refreshImage();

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
    QLabel *m_retailLocked = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_qtyHint = nullptr;
    QPushButton *m_linkButton = nullptr;
    QPushButton *m_unlinkButton = nullptr;
    QPushButton *m_pickButton = nullptr;
    QPushButton *m_changeButton = nullptr;
    QWidget *m_fields = nullptr;

    RowCardFeatures m_features;
    QVBoxLayout *m_panels = nullptr;
    std::array<QWidget *, size_t(Slot::count)> m_slots{};
    QCheckBox *m_variantToggle = nullptr;
    QWidget *m_variantPanel = nullptr;
    QLineEdit *m_variantLabel = nullptr;
    QCheckBox *m_matrixToggle = nullptr;
    QWidget *m_matrixPart = nullptr;
    QLineEdit *m_sizes = nullptr;
    QLineEdit *m_colours = nullptr;
    QWidget *m_variantLines = nullptr;
    QVBoxLayout *m_variantLinesLayout = nullptr;
    QLabel *m_variantSum = nullptr;
    QWidget *m_autoParts = nullptr;
    // Each chip editor's list and the box its chips are drawn in.
    QList<std::pair<QStringList invoice_review::Row::*, QWidget *>> m_chipAreas;
    QWidget *m_expiryPanel = nullptr;
    QPushButton *m_expiryBox = nullptr;
    QPushButton *m_expiryClear = nullptr;
    QWidget *m_serialPanel = nullptr;
    QCheckBox *m_trackSerial = nullptr;
    QWidget *m_warrantyPart = nullptr;
    WarrantyMonthsDropdown *m_warranty = nullptr;
    QPushButton *m_advancedToggle = nullptr;
    QWidget *m_advanced = nullptr;
    QLabel *m_imagePreview = nullptr;
    QLabel *m_imageText = nullptr;
    QPushButton *m_imageRemove = nullptr;
};

} // namespace norvale
