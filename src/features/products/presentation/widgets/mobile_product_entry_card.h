/*
 * Declares the narrow-window card for one product row, together with the two structs through which
 * its owner talks to it. Inputs carries the row's values in, at construction and again through
 * setInputs; Reactions carries the user's changes out as callbacks. The card never writes a change
 * into its own inputs, so the owner has to store it and send new inputs to complete the round. The
 * accessors expose the child widgets that the constructor builds.
 */
#pragma once

#include <QFrame>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QValidator;
class QVBoxLayout;

namespace norvale {

class TextController;

// One row of the bulk table on a narrow window. It shows the values it is given and hands every
// change back; its owner writes the change into the row. The texts typed stay the card's own
// across the owner's redraws: only the frame, the header, the drop-downs' choices, the stock
// field's state and the variants button follow new inputs.
class MobileProductEntryCard : public QFrame {
    Q_OBJECT
public:
    // A full snapshot, not a set of changes: setInputs replaces the old one as a whole, so the
    // owner fills in every field each time. An empty optional means the row has no such value.
    struct Inputs {
        // Position counted from 0; it sets the object name and, plus one, the number shown to the
        // user.
        int index = 0;
        QString name;
        std::optional<QString> category;
        std::optional<QString> brand;
        std::optional<double> costPrice;
        std::optional<double> retailPrice;
        std::optional<double> wholesalePrice;
        std::optional<double> vipPrice;
        std::optional<int> stock;
        std::optional<QString> barcode;
        // Decides on its own whether the tag is shown, the stock field is disabled and the
        // variants button offers editing; variantCount only supplies the number in the texts.
        bool hasVariants = false;
        int variantCount = 0;
        bool isSelected = false;
        QStringList categories;
        QStringList brands;
        // Blocks edits, removal and the variants button, but neither taps on the card nor
        // unfolding the advanced part.
        bool readOnly = false;
    };
    // Each callback is optional and is tested before the call. They run directly inside the
    // widgets' signals, so an owner that drops the card in onRemove should delete it with
    // deleteLater.
    struct Reactions {
        std::function<void(QString)> onNameChanged;
        std::function<void(std::optional<QString>)> onCategoryChanged;
        std::function<void(std::optional<QString>)> onBrandChanged;
        std::function<void(std::optional<QString>)> onBarcodeChanged;
        std::function<void(std::optional<double>)> onCostChanged;
        std::function<void(std::optional<double>)> onRetailChanged;
        std::function<void(std::optional<double>)> onWholesaleChanged;
        std::function<void(std::optional<double>)> onVipChanged;
        // Receives the text read as a whole number, while the money callbacks above receive reals.
        std::function<void(std::optional<int>)> onStockChanged;
        std::function<void()> onRemove;
        std::function<void()> onTap;
        std::function<void()> onVariantsTap;
    };

    // Text of the first entry in both drop-downs; choosing it is reported as nullopt, never as
    // this string.
    static inline const QString kNoChoice = QStringLiteral("-- غير محدد --");
    static inline const QString kShowAdvanced = QStringLiteral("عرض الحقول المتقدمة");
    static inline const QString kHideAdvanced = QStringLiteral("إخفاء الحقول المتقدمة");

    MobileProductEntryCard(Inputs inputs, Reactions reactions, QWidget *parent = nullptr);
    ~MobileProductEntryCard() override;

    // The owner's redraw.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    // A real as the text holders write it: at least one decimal (1500 is "1500.0").
    static QString realText(const std::optional<double> &value);

    bool isAdvanced() const { return m_advanced; }
    void setAdvanced(bool advanced);

    // The constructor creates all of these widgets, so none is null afterwards. They remain the
    // card's children and must not be deleted by the caller.
    QLabel *indexBadge() const { return m_badge; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *variantTag() const { return m_variantTag; }
    QToolButton *removeButton() const { return m_remove; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *costField() const { return m_cost; }
    QLineEdit *retailField() const { return m_retail; }
    QLineEdit *stockField() const { return m_stock; }
    QLineEdit *barcodeField() const { return m_barcode; }
    QLineEdit *wholesaleField() const { return m_wholesale; }
    QLineEdit *vipField() const { return m_vip; }
    QComboBox *categoryBox() const { return m_category; }
    QComboBox *brandBox() const { return m_brand; }
    QPushButton *advancedToggle() const { return m_toggle; }
    QPushButton *variantsButton() const { return m_variants; }
    QWidget *advancedPart() const { return m_advancedPart; }

protected:
    // Reports a left press through onTap, after the base class has handled the event.
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLineEdit *_buildTextField(QVBoxLayout *into, const QString &label, const QString &hint, TextController *holder,
                               std::function<void(const QString &)> onChange, bool enabled = true,
                               QValidator *filter = nullptr, bool numericKeyboard = false, bool required = false);
    QComboBox *_buildDropdown(QVBoxLayout *into, const QString &label, const QStringList &names,
                              const std::optional<QString> &current, std::function<void(std::optional<QString>)> onChanged);
    // Replaces all entries and selects the current name without emitting signals; used for the
    // first fill and again by setInputs.
    void fillDropdown(QComboBox *box, const QStringList &names, const std::optional<QString> &current);
    // Applies m_inputs to everything except the texts and the drop-downs' entries. Needs all child
    // widgets to exist.
    void refreshFrame();

    // What the owner last sent. Typing or picking does not alter it, so it can differ from what
    // the fields show until the next setInputs.
    Inputs m_inputs;
    Reactions m_reactions;
    bool m_advanced = false;
    // Hold the texts of the seven fields. They are filled from the inputs once, in the
    // constructor, and setInputs does not write to them.
    TextController *m_nameController;
    TextController *m_costController;
    TextController *m_retailController;
    TextController *m_stockController;
    TextController *m_barcodeController;
    TextController *m_wholesaleController;
    TextController *m_vipController;
    QLabel *m_badge = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_variantTag = nullptr;
    QToolButton *m_remove = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_cost = nullptr;
    QLineEdit *m_retail = nullptr;
    QLineEdit *m_stock = nullptr;
    QLineEdit *m_barcode = nullptr;
    QLineEdit *m_wholesale = nullptr;
    QLineEdit *m_vip = nullptr;
    QComboBox *m_category = nullptr;
    QComboBox *m_brand = nullptr;
    QPushButton *m_toggle = nullptr;
    QPushButton *m_variants = nullptr;
    QWidget *m_advancedPart = nullptr;
};

} // namespace norvale
