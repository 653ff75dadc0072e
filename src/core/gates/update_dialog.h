#pragma once

#include "shared/widgets/kit_dialog.h"


class QLabel;
class QPushButton;

namespace norvale {

// The dark dialog that offers a newer version: its number, the release notes in a framed box,
// "لاحقاً" to close it and "تحميل الآن" to download. It is modal and does not close on a click
// outside it.
class UpdateDialog : public KitDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("تحديث جديد متوفر!");
    static inline const QString kQuestion = QStringLiteral("هل تود التحميل الآن؟");
    static inline const QString kLaterLabel = QStringLiteral("لاحقاً");
    static inline const QString kDownloadLabel = QStringLiteral("تحميل الآن");

    UpdateDialog(const QString &version, const QString &releaseNotes, QWidget *parent = nullptr);

    static QString versionLine(const QString &version);

    QLabel *titleLabel() const { return m_title; }
    QLabel *versionLabel() const { return m_version; }
    QLabel *notesLabel() const { return m_notes; }
    QPushButton *laterButton() const { return m_later; }
    QPushButton *downloadButton() const { return m_download; }

Q_SIGNALS:
    // "تحميل الآن": emitted after the dialog has closed.
    void downloadRequested();

private:
    QLabel *m_title;
    QLabel *m_version;
    QLabel *m_notes;
    QPushButton *m_later;
    QPushButton *m_download;
};

} // namespace norvale
