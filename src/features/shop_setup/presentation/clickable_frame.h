#pragma once

#include <QFrame>

#include <functional>

class QMouseEvent;

namespace norvale {

// A tile that runs its action when clicked inside it (a business type, the logo).
class ClickableFrame final : public QFrame {
public:
    ClickableFrame(std::function<void()> action, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_action;
};

} // namespace norvale
