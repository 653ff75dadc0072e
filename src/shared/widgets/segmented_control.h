#pragma once

#include <QVariant>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

namespace norvale {

// A row of joined segments of which exactly one is chosen (once any is): a compact choice among a
// few options, such as a report's period. Each segment carries a value beside its label.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget *parent = nullptr);

    // Adds a segment at the end and answers its index; the first one added is chosen.
    int addSegment(const QString &label, const QVariant &value = {});
    int count() const;
    QAbstractButton *segment(int index) const;
    QVariant valueAt(int index) const;

    // -1 before any segment is added.
    int currentIndex() const { return m_current; }
    QVariant currentValue() const { return valueAt(m_current); }
    // Changing the choice from code emits currentIndexChanged as a click does; the same index or
    // one out of range changes nothing.
    void setCurrentIndex(int index);
    // Chooses the first segment carrying the value; answers whether one did.
    bool setCurrentValue(const QVariant &value);

Q_SIGNALS:
    void currentIndexChanged(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void choose(int index);
    void restyle();

    QHBoxLayout *m_layout;
    QButtonGroup *m_group;
    QList<QVariant> m_values;
    int m_current = -1;
};

} // namespace norvale
