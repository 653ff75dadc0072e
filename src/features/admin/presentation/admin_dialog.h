#pragma once

#include "shared/widgets/kit_dialog.h"

namespace norvale {

// The frame of the administrator's dialogs: the kit's rounded card, painted in the dashboard's
// own dark surface whatever the shop theme.
class AdminDialog : public KitDialog {
    Q_OBJECT
public:
    explicit AdminDialog(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace norvale
