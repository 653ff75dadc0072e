#pragma once

#include <Qt>

namespace norvale {

// What a field's on-screen keyboard offers; on the desktop it becomes input method hints.
enum class KeyboardType { text, number, decimal, email, phone, multiline };

// What the keyboard's action key does in a field.
enum class TextInputAction { none, next, done, search, send };

Qt::InputMethodHints inputHintsFor(KeyboardType type);

} // namespace norvale
