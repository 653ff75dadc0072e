#pragma once

#include "features/reports/presentation/hub/report_catalogue.h"

#include <QColor>
#include <QFrame>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace norvale {

// A row the hub's people press: laid out by its own layout (a push button would keep the height
// of its own text), pressed with the mouse, Enter or Space.
class ReportPressable : public QFrame {
    Q_OBJECT
public:
    explicit ReportPressable(QWidget *parent = nullptr);
    void click();

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_pressed = false;
};

// One report of a hub section: a tinted disc with the report's icon, its title in its colour,
// the grey explanation under it and a forward arrow.
class ReportRow : public ReportPressable {
    Q_OBJECT
public:
    explicit ReportRow(const ReportDefinition &report, QWidget *parent = nullptr);
    const QString &key() const { return m_key; }

private:
    QString m_key;
};

// The chevron of a section header, drawn at a turn of `angle` degrees.
class ReportChevron : public QWidget {
    Q_OBJECT
public:
    explicit ReportChevron(const QColor &color, QWidget *parent = nullptr);
    qreal angle() const { return m_angle; }
    void setAngle(qreal degrees);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    qreal m_angle = 0;
};

// A card of the hub: a header with an icon, a bold title in the accent colour and a grey line,
// then its content. A collapsible card flips open and shut from its header: the chevron turns
// half a turn in 200 ms, the content fades in or out in 300 ms, and the header is tinted with the
// accent while open.
class ReportSection : public QFrame {
    Q_OBJECT
public:
    static constexpr int kChevronMs = 200;
    static constexpr int kFadeMs = 300;

    ReportSection(const QString &icon, const QString &title, const QString &subtitle, const QColor &accent,
                  bool collapsible, bool expanded, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    ReportPressable *header() const { return m_header; }
    QWidget *content() const { return m_content; }
    QVBoxLayout *contentLayout() const { return m_contentLayout; }
    ReportChevron *chevron() const { return m_chevron; }
    QLabel *subtitleLabel() const { return m_subtitle; }

Q_SIGNALS:
    void toggled(bool expanded);

private:
    void flip();
    void tintHeader();

    QColor m_accent;
    bool m_collapsible;
    bool m_expanded;
    ReportPressable *m_header = nullptr;
    QLabel *m_subtitle = nullptr;
    ReportChevron *m_chevron = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    QVariantAnimation *m_turn = nullptr;
    QVariantAnimation *m_fading = nullptr;
};

} // namespace norvale
