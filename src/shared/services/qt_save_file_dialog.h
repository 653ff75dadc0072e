/*
 * Answers the save-path question with Qt's file dialog.
 */
#pragma once

#include "shared/services/save_file_dialog.h"

#include <QPointer>
#include <QWidget>

namespace norvale {

// The system's save-file dialog.
class QtSaveFileDialog final : public SaveFileDialog {
public:
    explicit QtSaveFileDialog(QWidget *parent = nullptr) : m_parent(parent) {}
    std::optional<QString> askSavePath(const QString &title, const QString &proposedPath) override;

private:
    // Becomes null if the widget is destroyed first, and the dialog then opens without a parent.
    QPointer<QWidget> m_parent;
};

} // namespace norvale
