#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

namespace norvale {

// The cards a list made, kept by their record's id while the list shows others, so that a search
// that narrows or widens the list shows them again: making a styled card costs far more than
// showing one. The cards belong to the page they were made in; the pool deletes only those it
// lets go of.
class CardPool {
public:
    explicit CardPool(qsizetype limit) : m_limit(limit) {}

    // A card for `id` that is not shown now, made by `make` when the pool has none.
    template <typename Make>
    QWidget *take(const QString &id, Make &&make)
    {
        // Two records of one id (never expected) each get their own card.
        QString key = id;
        while (m_cards.value(key) && !m_cards.value(key)->isHidden())
            key += u'\x1f';
        QWidget *&card = m_cards[key];
        if (!card)
            card = make();
        return card;
    }

    // Past the limit, the cards not shown are let go.
    void trim()
    {
        if (m_cards.size() <= m_limit)
            return;
        for (auto it = m_cards.begin(); it != m_cards.end();) {
            if ((*it)->isHidden()) {
                delete *it;
                it = m_cards.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Every card let go: what they show is out of date.
    void clear()
    {
        for (QWidget *card : std::as_const(m_cards))
            delete card;
        m_cards.clear();
    }

private:
    qsizetype m_limit;
    QHash<QString, QWidget *> m_cards;
};

} // namespace norvale
