#pragma once

#include "core/storage/box_store.h"

#include <QObject>

#include <memory>

namespace norvale {

// Tells its listener that a box changed: one `changed` per write or deletion, without the key or
// value. Never fails its listener: when the box can't be watched it emits `finished` and nothing
// else. Destroying the watch ends it.
class BoxWatch : public QObject {
    Q_OBJECT
public:
    explicit BoxWatch(QString boxName, QObject *parent = nullptr);
    ~BoxWatch() override;

    const QString &boxName() const { return m_boxName; }
    bool isActive() const { return m_box != nullptr && !m_finished; }
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void changed();
    // The key a change wrote or deleted; emitted just before changed().
    void entryChanged(const QString &key);
    void finished();

private:
    friend class LocalStorageService;
    void attach(std::shared_ptr<Box> box);
    void finish();

    QString m_boxName;
    std::shared_ptr<Box> m_box;
    QMetaObject::Connection m_connection;
    bool m_finished = false;
};

} // namespace norvale
