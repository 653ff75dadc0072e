#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;

namespace norvale {

class TextController;

// The form's "المتجر الإلكتروني" card: the description customers read and whether the product
// shows in the online store.
class ProductFormOnlineStoreSection : public QWidget {
    Q_OBJECT
public:
    ProductFormOnlineStoreSection(TextController *description, bool showInOnlineStore,
                                  std::function<void(bool)> onShowChanged, QWidget *parent = nullptr);

    QPlainTextEdit *descriptionField() const { return m_description; }
    QCheckBox *showSwitch() const { return m_switch; }
    QLabel *switchTitle() const { return m_title; }
    QLabel *switchSubtitle() const { return m_subtitle; }

private:
    QPlainTextEdit *m_description;
    QCheckBox *m_switch;
    QLabel *m_title;
    QLabel *m_subtitle;
};

} // namespace norvale
