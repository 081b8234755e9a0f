// The full-window login page: a card with the two fields, the remember box, the error line and
// the LOGIN button, in front of the main page. Signs in on a worker thread.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <string>

#include "ui/rounded_drawing.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;

namespace vexmoor {

namespace ui {
class RoundedButton;
class RoundedEntry;
class ValueLabel;
}  // namespace ui

class BackupApp;

inline constexpr int LOGIN_CARD_HEIGHT = 620;
inline constexpr int LOGIN_CARD_MAX_WIDTH = 525;
inline constexpr int LOGIN_CARD_MIN_WIDTH = 330;
inline constexpr int LOGIN_PADDING = 28;

// min(525, max(330, page width - 42)).
int login_card_width(int page_width);

// The card's centre sits at 0.43 of the page height, but never so high that the card's top (and
// the logo with it) leaves the page: a 620-high card on a 629-high window would lose 40 pixels.
int login_card_top(int page_height);

class LoginPage : public QWidget {
    Q_OBJECT

  public:
    // `fallback` is drawn while the background picture cannot be read.
    LoginPage(BackupApp& app, const QPixmap& fallback);

    void attempt_login();
    void click_login();
    void set_login_button(bool enabled, const QString& label);
    [[nodiscard]] bool signing_in() const { return signing_in_; }

    QLineEdit* user_entry = nullptr;
    QLineEdit* password_entry = nullptr;
    QCheckBox* remember_check = nullptr;
    ui::ValueLabel* error_label = nullptr;
    ui::RoundedButton* login_button = nullptr;
    ui::RoundedEntry* user_field = nullptr;
    ui::RoundedEntry* password_field = nullptr;
    QFrame* card = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void layout_login_page();
    void on_login_answer(bool ok, const std::string& error, const std::string& user,
                         const std::string& password);

    BackupApp& app_;
    QWidget* form_ = nullptr;
    QLabel* version_label_ = nullptr;
    ui::BackgroundPicture background_;
    bool signing_in_ = false;
};

}  // namespace vexmoor
