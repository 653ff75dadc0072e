#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QVBoxLayout;

namespace norvale {

class ChipsInput;
class TextController;

// The form's "كتالوج قطع الغيار" card: the part number, its alternate numbers and the vehicles it
// fits. The owner holds the lists and gets every change as a new list; the section keeps only the
// texts being typed into its two inputs, which last while the section is shown.
class ProductFormAutoParts : public QWidget {
    Q_OBJECT
public:
    ProductFormAutoParts(TextController *partNumber, QStringList alternateNumbers, QStringList fitment,
                         std::function<void(QStringList)> onAlternatesChanged,
                         std::function<void(QStringList)> onFitmentChanged, QWidget *parent = nullptr);
    ~ProductFormAutoParts() override;

    // The owner's new lists, after it stored a reported change.
    void setLists(QStringList alternateNumbers, QStringList fitment);

    void _addAlternate();
    void _removeAlternate(const QString &value);
    void _addFitment();
    void _removeFitment(const QString &value);

    QLineEdit *partNumberField() const { return m_partNumber; }
    ChipsInput *alternates() const { return m_alternateChips; }
    ChipsInput *fitmentInput() const { return m_fitmentChips; }

private:
    void rebuildChips();
    static void add(TextController &input, const QStringList &list, const std::function<void(QStringList)> &report);
    static void remove(const QString &value, const QStringList &list, const std::function<void(QStringList)> &report);

    QStringList m_alternates;
    QStringList m_fitment;
    std::function<void(QStringList)> m_onAlternates;
    std::function<void(QStringList)> m_onFitment;
    TextController *m_alternateInput;
    TextController *m_fitmentInputText;
    QLineEdit *m_partNumber;
    QVBoxLayout *m_chipsColumn;
    ChipsInput *m_alternateChips = nullptr;
    ChipsInput *m_fitmentChips = nullptr;
};

} // namespace norvale
