#pragma once

#include "features/settings/domain/optional_features.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace norvale {

class ShopController;
class TavoControlPanel;

// The shop's optional features, switched on and off one by one. Each switch starts from the
// shop as the controller last published it, and the switches of one screen are saved one after
// another, so two quick switches both land and neither undoes the other. A switch being saved
// shows a spinner and can't be moved again until its save returns.
class FeatureGateScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("الميزات");
    static inline const QString kNote = QStringLiteral("الميزات الأساسية مفعّلة دائماً. فعّل ما تحتاجه من الميزات الاختيارية أدناه.");
    static inline const QString kNoShop = QStringLiteral("لم يتم العثور على بيانات المتجر");
    static inline const QString kSaveFailed = QStringLiteral("⚠️ ما كدرت أحفظ التغيير: ");

    struct Services {
        QPointer<ShopController> shop;
        // The shop information editor, opened as a new page by the template and type cards.
        std::function<QWidget *(QWidget *parent)> shopEditor;
    };

    explicit FeatureGateScreen(Services services, QWidget *parent = nullptr);

    // "{on} من {visible} مفعّلة" for the shop's kind and map.
    static QString countText(const QMap<QString, bool> &features, bool isJewelry, bool isAutoSpare);
    // The message after a switch turned on and saved.
    static QString switchedOnMessage(const OptionalFeatureTile &tile);

    TavoControlPanel *header() const { return m_header; }
    // The switch of a feature shown now; null when it is not offered.
    QCheckBox *switchFor(const QString &id) const { return m_switches.value(id); }
    QStringList shownSwitchIds() const { return m_switches.keys(); }
    bool isSaving(const QString &id) const { return m_saving.contains(id); }
    QWidget *templateCard() const { return m_templateCard; }
    QWidget *businessTypeCard() const { return m_typeCard; }

    // A switch moved to `on`: queued behind the changes still being saved; nothing while this
    // feature's own change runs.
    void toggle(const QString &id, bool on);

private:
    void rebuild();
    QWidget *buildTile(const OptionalFeatureTile &tile, const QMap<QString, bool> &features);
    QWidget *buildCard(const QString &emoji, const QString &caption, const QString &line);
    void openEditor();
    static QCoro::Task<void> drain(QPointer<FeatureGateScreen> self);

    Services m_services;
    TavoControlPanel *m_header;
    QScrollArea *m_scroll;
    QMap<QString, QCheckBox *> m_switches;
    QWidget *m_templateCard = nullptr;
    QWidget *m_typeCard = nullptr;
    QSet<QString> m_saving;
    QList<std::pair<QString, bool>> m_pending;
    bool m_draining = false;
};

} // namespace norvale
