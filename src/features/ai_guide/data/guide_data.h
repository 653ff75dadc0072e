#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvale {

// One how-do-I card of the guide: the question, a short answer, numbered steps and the target
// its button opens.
struct GuideCard {
    QString question;
    QString answer;
    QStringList steps;
    QString targetId;
    // A shop feature key; set: the card shows only while the shop's map holds true for it.
    std::optional<QString> requiredFeature = std::nullopt;
};

struct GuideSection {
    QString id;
    QString title;
    QString emoji;
    // "#" and six hexadecimal digits: the badge's colour.
    QString colorHex;
    QList<GuideCard> cards;
    std::optional<QString> requiredFeature = std::nullopt;
};

// The guide's built-in content; nothing of it is loaded or stored.
class GuideData {
public:
    // Eight sections, 20 cards, 62 steps; a fresh list on every call.
    static QList<GuideSection> sections();
};

} // namespace norvale
