#pragma once

#include <QString>

#include <optional>

namespace norvale {

// Asks the person where to save a file. Behind an interface so exports run headless in tests.
class SaveFileDialog {
public:
    virtual ~SaveFileDialog() = default;
    // The chosen path, or nothing when the person cancels. `proposedPath` names the folder and
    // the file name offered; any file type may be chosen.
    virtual std::optional<QString> askSavePath(const QString &title, const QString &proposedPath) = 0;
};

} // namespace norvale
