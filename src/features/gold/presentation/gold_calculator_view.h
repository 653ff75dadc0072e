#pragma once

#include <QFrame>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

// "حاسبة سعر القطعة": the price of a piece from its karat and weight. The price per gram is the
// board's field of the chosen karat as it stands, unsaved edits included.
class GoldCalculatorView : public QFrame {
    Q_OBJECT
public:
    // `priceText` gives the text of the board's field of a karat.
    explicit GoldCalculatorView(std::function<QString(int karat)> priceText, QWidget *parent = nullptr);

    int selectedKarat() const { return m_karat; }
    void selectKarat(int karat);
    QPushButton *karatChip(int karat) const;
    QLineEdit *weightField() const { return m_weight; }
    QLabel *pricePerGramLabel() const { return m_perGram; }
    QLabel *weightLabel() const { return m_weightShown; }
    QLabel *totalLabel() const { return m_total; }

    // Draws the result again (the board's fields changed).
    void refresh();

private:
    std::function<QString(int)> m_priceText;
    int m_karat = 21;
    QButtonGroup *m_chips = nullptr;
    QLineEdit *m_weight = nullptr;
    QLabel *m_perGram = nullptr;
    QLabel *m_weightShown = nullptr;
    QLabel *m_total = nullptr;
};

} // namespace norvale
