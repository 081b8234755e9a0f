// RoundedButton: a push button painted as a rounded shape that acts on mouse press.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

namespace vexmoor::ui {

struct RoundedButtonOptions {
    // "default", "accent", or "login": accent while enabled, "disabled" grey with white text
    // and still a hand cursor while disabled.
    QString variant = QStringLiteral("default");
    std::optional<int> width;  // in characters (x 9 pixels, at least 120); none: 16
    int height = 42;
    int radius = 6;
    QString state = QStringLiteral("normal");  // only "disabled" disables
};

// Changes for configure(); fields left empty stay as they are.
struct RoundedButtonChange {
    std::optional<QString> text = std::nullopt;
    std::optional<std::function<void()>> command = std::nullopt;
    std::optional<QString> state = std::nullopt;
    std::optional<int> width = std::nullopt;  // characters
    std::optional<int> height = std::nullopt;
};

struct ButtonColors {
    QColor fill;
    QColor outline;
    QColor caption;

    bool operator==(const ButtonColors&) const = default;
};

class RoundedButton : public QAbstractButton {
    Q_OBJECT

  public:
    using Command = std::function<void()>;

    RoundedButton(QWidget* parent, const QString& text, Command command = {},
                  const RoundedButtonOptions& options = {});

    // Merges the changes and always redraws, also when nothing changed.
    void configure(const RoundedButtonChange& change = {});

    // Runs the command unless the button is disabled. Mouse press, Enter and Return while the
    // button has focus, and the accessibility press action come here.
    void invoke();

    QString button_text() const { return text(); }
    QString variant() const { return variant_; }
    QString button_state() const { return state_; }
    bool is_disabled() const { return state_ == QLatin1String("disabled"); }
    int radius() const { return radius_; }
    ButtonColors colors() const { return colors_for(variant_, state_); }

    static ButtonColors colors_for(const QString& variant, const QString& state);
    static int width_for_characters(std::optional<int> characters);

    void redraw();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // After the command ran (or when there is none): the button was invoked while enabled.
    void invoked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void apply_state(const QString& state);

    Command command_;
    QString variant_;
    QString state_;
    int radius_;
    int requested_width_;
    int requested_height_;
};

}  // namespace vexmoor::ui
