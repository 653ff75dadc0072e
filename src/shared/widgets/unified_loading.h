#pragma once

#include <QWidget>

namespace norvale {

class LoadingSpinner;

// The page a screen shows while its data loads: a centred blue spinner (stroke 3) in a square of
// UnifiedIconSizes::xl.
class UnifiedLoading : public QWidget {
    Q_OBJECT
public:
    explicit UnifiedLoading(QWidget *parent = nullptr);
    LoadingSpinner *spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    LoadingSpinner *m_spinner;
};

} // namespace norvale
