#pragma once

#include "core/presentation/main_screen.h"

#include <QFrame>

namespace norvale {

// The drawer's frame: a panel on the reading side with the shop's navigation entries inside.
// The entries come from the settings and dashboard screens; until they exist the frame offers
// the way home.
class MainDrawer : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 304;

    MainDrawer(const std::function<QWidget *(QWidget *, NavigateCallback)> &content, NavigateCallback onNavigate,
               QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
};

} // namespace norvale
