#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace norvale {

class TextController;

// The product form's optional unit block: a tile, closed at first, with the purchase unit, the
// sale unit and how many sale units one purchase unit holds. Its subtitle and summary follow the
// three holders, also when another part of the form changes them.
class UnitConversionSection : public QWidget {
    Q_OBJECT
public:
    UnitConversionSection(TextController *purchaseUnit, TextController *saleUnit, TextController *factor,
                          QWidget *parent = nullptr);

    // The sixteen units offered in both unit fields, in order.
    static const QStringList &units();
    // The subtitle and the summary for the holders' texts (the summary is empty without a
    // conversion).
    static QString subtitleFor(const QString &purchaseUnit, const QString &saleUnit, const QString &factor);
    static QString summaryFor(const QString &purchaseUnit, const QString &saleUnit, const QString &factor);
    static std::optional<double> factorOf(const QString &text);

    bool _hasConversion() const;
    void _rebuild();
    QLineEdit *_unitDropdown(TextController *controller, const QString &hint, const QString &label,
                             const QString &help);

    QToolButton *header() const { return m_header; }
    QLabel *subtitle() const { return m_subtitle; }
    // Null until the tile is first opened; the summary's text is empty without a conversion.
    QLabel *summary() const { return m_summary; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QLineEdit *purchaseUnitField() const { return m_purchaseField; }
    QLineEdit *saleUnitField() const { return m_saleField; }
    QLineEdit *factorField() const { return m_factorField; }

private:
    void buildContent();

    QPointer<TextController> m_purchaseUnit;
    QPointer<TextController> m_saleUnit;
    QPointer<TextController> m_factor;
    QToolButton *m_header;
    QLabel *m_subtitle;
    QWidget *m_content = nullptr;
    QWidget *m_summaryBox = nullptr;
    QLabel *m_summary = nullptr;
    QLineEdit *m_purchaseField = nullptr;
    QLineEdit *m_saleField = nullptr;
    QLineEdit *m_factorField = nullptr;
    QVBoxLayout *m_column;
    bool m_expanded = false;
};

} // namespace norvale
