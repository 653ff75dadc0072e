#pragma once

#include <QWidget>

class QLabel;

namespace norvale {

// The line a report shows under its chips when its figures came from this machine alone: the
// cloud could not be asked, so sales or orders of other machines may be missing.
class ReportDataNotice : public QWidget {
    Q_OBJECT
public:
    static inline const QString kText = QStringLiteral(
        "الأرقام من هذا الجهاز فقط — ما قدرنا نتأكد من السحابة، فممكن تنقص مبيعات أو طلبات من أجهزة ثانية");

    explicit ReportDataNotice(QWidget *parent = nullptr);

    QString text() const;

private:
    QLabel *m_text;
};

} // namespace norvale
