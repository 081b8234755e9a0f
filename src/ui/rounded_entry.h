// RoundedEntry: a borderless one-line field inside a rounded outline that lights up with focus.
#pragma once

#include <QFrame>
#include <QString>
#include <optional>

class QLineEdit;

namespace vexmoor::ui {

struct RoundedEntryOptions {
    QString show;              // mask character; empty: the text shows as typed
    std::optional<int> width;  // in characters (x 9 pixels, at least 140); none: 24
    int height = 34;
    int radius = 6;
};

class RoundedEntry : public QFrame {
    Q_OBJECT

  public:
    explicit RoundedEntry(QWidget* parent, const RoundedEntryOptions& options = {});

    // Where the user types; callers read and write the text here and may connect to its signals.
    QLineEdit* entry() const { return entry_; }

    bool focused() const { return focused_; }
    QColor shell_bg() const { return shell_bg_; }
    int radius() const { return radius_; }
    int requested_width() const { return requested_width_; }
    int requested_height() const { return requested_height_; }

    // Muted text while a hint shows, normal text otherwise.
    void set_placeholder_style(bool active);
    void redraw();
    // Gives keyboard focus to the inner entry, not to the frame.
    void focus_set();

    static int width_for_characters(std::optional<int> characters);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // The outline follows these; further handlers may connect alongside.
    void focus_entered();
    void focus_left();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void set_focused(bool focused);
    void place_entry();

    QLineEdit* entry_ = nullptr;
    QColor shell_bg_;
    int radius_;
    int requested_width_;
    int requested_height_;
    bool focused_ = false;
};

}  // namespace vexmoor::ui
