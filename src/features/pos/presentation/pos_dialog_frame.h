#pragma once

#include <QString>

class QDialog;
class QFrame;
class QVBoxLayout;

namespace norvale {

// The content column that the selling screen's small dialogs share inside the kit's dialog frame.
// The caller puts `card` (or a key wrapper around it) into `outer` and fills `column`.
struct PosDialogFrame {
    QVBoxLayout *outer = nullptr;
    QFrame *card = nullptr;
    QVBoxLayout *column = nullptr;
};

PosDialogFrame buildPosDialogFrame(QDialog *dialog, const QString &objectName, const QString &title);

} // namespace norvale
