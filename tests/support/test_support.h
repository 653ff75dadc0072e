#pragma once

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace norvale::test {

// Runs the event loop until `condition` holds or `timeout` passes; true when it held. The default
// is generous because password hashing and store commits crawl on a loaded machine; a wait that
// succeeds returns as soon as its condition holds.
bool processEventsUntil(const std::function<bool()> &condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Runs pending events (queued calls, zero timers) a few rounds.
void drainEvents();

// A temporary folder that is removed with the test; fails the test when it can't be made.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace norvale::test
