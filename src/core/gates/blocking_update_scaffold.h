#pragma once

#include "core/shell/force_update_service.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace norvale {

class GateButton;

// The page that stands in for the whole application when the running version is below the
// minimum the cloud publishes. There is no way past it: the user installs the new version and
// starts it again. Its only action is "تحديث الآن", enabled only when the status names a download
// page.
class BlockingUpdateScaffold : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("يتطلب تحديث التطبيق");
    static inline const QString kUpdateLabel = QStringLiteral("تحديث الآن");

    BlockingUpdateScaffold(const ForceUpdateStatus &status, std::function<void()> onUpdate, QWidget *parent = nullptr);

    static QString versionsText(const ForceUpdateStatus &status);

    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *versionsLabel() const { return m_versions; }
    GateButton *updateButton() const { return m_update; }

protected:
    // Back navigation (Backspace, Escape, the mouse's back button) must not lead anywhere.
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_message;
    QLabel *m_versions;
    GateButton *m_update;
};

} // namespace norvale
