#pragma once

#include "core/shell/broadcast_notice.h"

#include <QVariantMap>
#include <QWidget>

class QLabel;
class QPushButton;

namespace norvale {

class ElidedLabel;

// The notice of a platform broadcast, laid over the screen that shows it: a dark slate card with
// a megaphone in the broadcast's accent colour, the title on one line, the text (no text area
// when it is empty) and one button "حسنًا" in the accent colour. The button, a click beside the
// card and Escape close it.
class BroadcastNoticeDialog : public QWidget {
    Q_OBJECT
public:
    static inline const QString kOkText = QStringLiteral("حسنًا");
    static constexpr int kCardWidth = 440;
    static constexpr int kMinCardWidth = 260;

    BroadcastNoticeDialog(const BroadcastNotice &notice, QWidget *over);

    // Shows the notice of a broadcast's data over `context`; null when there is no context.
    static BroadcastNoticeDialog *showOver(QWidget *context, const QVariantMap &data);

    const BroadcastNotice &notice() const { return m_notice; }
    QString shownTitle() const;
    bool hasBodyArea() const;
    QPushButton *okButton() const { return m_ok; }
    QWidget *card() const { return m_card; }

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fitTo(const QRect &area);

    BroadcastNotice m_notice;
    QWidget *m_card = nullptr;
    ElidedLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace norvale
