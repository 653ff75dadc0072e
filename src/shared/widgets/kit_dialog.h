#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QToolButton;

namespace norvale {

// The one frame every dialog and sheet of the application opens in: a frameless window with a
// transparent background on which a rounded card is painted in the theme's surface colour, so no
// square (or, without a compositor, black) corners show around it. The title row shows the
// window title with a close button; Escape closes as in any dialog.
//
// A centred dialog sits in the middle of the window it opens over and moves back there whenever
// that window or the dialog itself changes size. A bottom sheet is anchored to the bottom of the
// window and only its top corners are rounded.
//
// Subclasses lay out their content on the dialog as usual (`new QVBoxLayout(this)`): the frame
// keeps the title row clear through the dialog's contents margins. A dialog whose content already
// carries its heading (a label in the kit's title role, kitRole "dialogTitle", or one that reads
// the window title, often after an icon or beside a close button of its own) keeps it, and the
// frame shows no second one.
class KitDialog : public QDialog {
    Q_OBJECT
    // Set from the theme's style sheet (the dialog radius of the current theme).
    Q_PROPERTY(int cornerRadius READ cornerRadius WRITE setCornerRadius)
public:
    enum class Placement { centred, bottomSheet };

    explicit KitDialog(QWidget *parent = nullptr, Placement placement = Placement::centred);
    KitDialog(const QString &title, QWidget *parent, Placement placement = Placement::centred);

    Placement placement() const { return m_placement; }
    int cornerRadius() const { return m_radius; }
    void setCornerRadius(int radius);

    // The frame's title row (hidden while the window title is empty or the content has its own
    // heading) and its close button.
    QWidget *titleBar() const { return m_titleBar; }
    QLabel *titleLabel() const { return m_title; }
    QToolButton *closeButton() const { return m_close; }
    // A dialog that must run to its end (a progress notice) hides the close button.
    void setClosable(bool closable);

    // The visible heading of the dialog: the frame's title, or the content's own heading.
    QLabel *visibleTitle() const;

    // The window the dialog opens over, or none for a dialog without a parent.
    QWidget *hostWindow() const;

protected:
    // Puts the dialog where its placement says; called on show and whenever the host window or
    // the dialog changes size.
    virtual void place();

    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateTitleRow();
    void fitWrappedContent();
    QLabel *contentHeading() const;
    void watchHost();

    Placement m_placement;
    int m_radius = 16;
    bool m_closable = true;
    bool m_placing = false;
    QWidget *m_titleBar;
    QLabel *m_title;
    QToolButton *m_close;
    QPointer<QWidget> m_host;
};

} // namespace norvale
