#pragma once

#include <functional>

class QObject;

namespace norvale {

class CrashLog;

// The toolkit's error hook: an exception that escapes an event handler is written to the
// console and recorded by the crash log (with the receiver's class as the screen) instead of
// ending the shop's day. Answers what `deliver` answered, or false when it threw.
bool deliverGuarded(const std::function<bool()> &deliver, const QObject *receiver, CrashLog *crashLog);

} // namespace norvale
