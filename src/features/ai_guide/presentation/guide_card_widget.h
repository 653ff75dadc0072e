#pragma once

#include "features/ai_guide/data/guide_data.h"

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace norvale {

// One card of the guide: the question with a chevron that turns a quarter turn while open, and
// when open the answer, the numbered steps and "خذني لهذه الصفحة". Without `onNavigate` the card
// keeps its text and steps and has no button.
class GuideCardWidget : public QFrame {
    Q_OBJECT
public:
    static inline const QString kNavigateText = QStringLiteral("خذني لهذه الصفحة");
    static constexpr int kTurnMs = 200;

    GuideCardWidget(GuideCard card, std::function<void(const QString &targetId)> onNavigate, QWidget *parent = nullptr);

    const GuideCard &card() const { return m_card; }
    bool isExpanded() const { return _expanded; }
    // The header row: a click, Space or Enter on it opens or closes the card.
    QWidget *header() const { return m_header; }
    // Null when the card has no button.
    QPushButton *navButton() const { return m_nav; }
    QWidget *body() const { return m_body; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggle();
    QWidget *_buildHeader();
    QWidget *_buildBody();
    QWidget *_buildStep(int number, const QString &text, QWidget *parent);
    QPushButton *_buildNavButton(QWidget *parent);

    GuideCard m_card;
    std::function<void(const QString &)> m_onNavigate;
    bool _expanded = false;
    QWidget *m_header = nullptr;
    QLabel *m_chevron = nullptr;
    QVariantAnimation *m_turn = nullptr;
    QWidget *m_body = nullptr;
    QPushButton *m_nav = nullptr;
};

} // namespace norvale
