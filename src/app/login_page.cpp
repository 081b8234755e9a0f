// The login page and show_login_page.
#include "app/login_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/backup_app.h"
#include "app/bindings.h"
#include "app/qt_text.h"
#include "core/constants.h"
#include "core/text_rules.h"
#include "engine/storage_client.h"
#include "ui/assets.h"
#include "ui/card_frame.h"
#include "ui/rounded_button.h"
#include "ui/rounded_drawing.h"
#include "ui/rounded_entry.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/value_label.h"

namespace vexmoor {

// The card is 42 pixels narrower than the page, within its two limits: a page 400 wide asks for
// 358. The lower limit also holds on a very narrow page, where the card may be wider than the
// page.
int login_card_width(int page_width) {
    return std::min(LOGIN_CARD_MAX_WIDTH, std::max(LOGIN_CARD_MIN_WIDTH, page_width - 42));
}

// Puts the card's middle at 43 percent of the page height, a little above the centre: at 430 on a
// page 1000 high. On a low page the result would be negative, and 0 keeps the top of the card in
// view.
int login_card_top(int page_height) {
    return std::max(0, static_cast<int>(page_height * 0.43) - LOGIN_CARD_HEIGHT / 2);
}

namespace {

QLabel* make_label(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAccessibleName(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// Made without a parent; show_login_page adds it to the window's pages, which take it over. The
// widgets are built first, then filled from the window's variables and only then connected, so
// filling them cannot start a sign-in.
LoginPage::LoginPage(BackupApp& app, const QPixmap& fallback) : QWidget(nullptr), app_(app) {
    setObjectName("login_page");
    setAccessibleName("Sign in");
    ui::set_widget_background(this, ui::qcolor(ui::COLORS.app_bg));
    background_.set_source(ui::load_asset_image(QString::fromLatin1(ui::BACKGROUND_ASSET)));
    background_.set_fallback(fallback);

    card = new ui::CardFrame(this, {}, 0, ui::CARD_RADIUS, ui::qcolor(ui::COLORS.app_bg));
    card->setObjectName("login_card");
    // The height is fixed because layout_login_page places the card's contents at fixed heights.
    card->setFixedHeight(LOGIN_CARD_HEIGHT);

    form_ = new QWidget(card);
    ui::set_widget_background(form_, ui::qcolor(ui::COLORS.surface));
    form_->setObjectName("login_form");
    auto* form = new QVBoxLayout(form_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    const QImage logo = ui::load_asset_image(QString::fromLatin1(ui::LOGO_ASSET), 118, 118);
    // When the image cannot be loaded, the label and the gap below it are both left out, and the
    // title moves up.
    if (!logo.isNull()) {
        auto* logo_label = new QLabel(form_);
        logo_label->setObjectName("login_logo");
        logo_label->setAccessibleName("Vexmoor logo");
        logo_label->setPixmap(QPixmap::fromImage(logo));
        logo_label->setAlignment(Qt::AlignCenter);
        form->addWidget(logo_label);
        form->addSpacing(10);
    }
    auto* title = make_label("V.E.X.M.O.O.R Drive", "login_title", form_);
    title->setAlignment(Qt::AlignCenter);
    ui::set_style_name(title, ui::style_names::TITLE);
    form->addWidget(title);
    form->addSpacing(3);
    auto* subtitle = make_label("Sign in to your drive", "login_subtitle", form_);
    subtitle->setAlignment(Qt::AlignCenter);
    ui::set_style_name(subtitle, ui::style_names::MUTED);
    subtitle->setFont(ui::make_font({12, false}));
    form->addWidget(subtitle);
    form->addSpacing(20);

    form->addWidget(make_label("User", "login_user_label", form_));
    form->addSpacing(8);
    ui::RoundedEntryOptions field_options;
    field_options.height = 52;
    user_field = new ui::RoundedEntry(form_, field_options);
    user_field->setObjectName("login_user_field");
    user_entry = user_field->entry();
    user_entry->setObjectName("login_user_entry");
    user_entry->setAccessibleName("User");
    user_entry->setFont(ui::make_font({11, false}));
    form->addWidget(user_field);
    form->addSpacing(14);

    form->addWidget(make_label("Password", "login_password_label", form_));
    form->addSpacing(8);
    // Set only after the user field was built from the same options, so the mask applies to the
    // password alone.
    field_options.show = QStringLiteral("*");
    password_field = new ui::RoundedEntry(form_, field_options);
    password_field->setObjectName("login_password_field");
    password_entry = password_field->entry();
    password_entry->setObjectName("login_password_entry");
    password_entry->setAccessibleName("Password");
    password_entry->setFont(ui::make_font({11, false}));
    form->addWidget(password_field);
    form->addSpacing(10);

    auto* remember_row = new QHBoxLayout;
    remember_row->setSpacing(6);
    remember_check = new QCheckBox(form_);
    remember_check->setObjectName("login_remember_check");
    remember_check->setAccessibleName("Save info on this PC");
    remember_row->addWidget(remember_check);
    auto* remember_label = make_label("Save info on this PC", "login_remember_label", form_);
    ui::set_style_name(remember_label, ui::style_names::MUTED);
    remember_label->setBuddy(remember_check);
    remember_row->addWidget(remember_label, 1);
    form->addLayout(remember_row);
    form->addSpacing(8);

    error_label = new ui::ValueLabel("Sign-in error", form_, ui::ValueLabel::Announce::alert);
    error_label->setObjectName("login_error_label");
    error_label->setAlignment(Qt::AlignCenter);
    error_label->setWordWrap(true);
    error_label->setFont(ui::make_font({8, false}));
    error_label->setStyleSheet(
        QStringLiteral("color: %1;").arg(ui::qcolor(ui::LOGIN_ERROR_COLOR).name()));
    form->addWidget(error_label);
    form->addSpacing(4);
    // Takes the spare height, so the fields stay together at the top however long the error text
    // grows.
    form->addStretch(1);

    ui::RoundedButtonOptions button_options;
    button_options.variant = QStringLiteral("login");
    button_options.height = 46;
    // A child of the card, outside the form's layout, like the version label below;
    // layout_login_page gives both their places.
    login_button = new ui::RoundedButton(
        card, "LOGIN", [this] { click_login(); }, button_options);
    login_button->setObjectName("login_button");

    version_label_ = make_label(qt_text(std::string("Version ") + build_settings::VERSION),
                                "login_version_label", card);
    version_label_->setAlignment(Qt::AlignCenter);
    version_label_->setFont(ui::make_font(ui::UI_SMALL_FONT));
    version_label_->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                      .arg(ui::qcolor(ui::COLORS.footer).name()));

    // The page's own copies; the window's variables change only in finish_login.
    const UiVariables& vars = app.variables();
    user_entry->setText(qt_text(trim_text(app.entry_value(*vars.username))));
    password_entry->setText(qt_text(app.entry_value(*vars.password)));
    remember_check->setChecked(vars.remember_login->get());

    connect(user_entry, &QLineEdit::returnPressed, this, [this] { attempt_login(); });
    connect(password_entry, &QLineEdit::returnPressed, this, [this] { attempt_login(); });

    setTabOrder(user_entry, password_entry);
    setTabOrder(password_entry, remember_check);
    setTabOrder(remember_check, login_button);

    // The page is not in the window yet while this constructor runs, so the focus is set a little
    // later. With this as context the timer does nothing if the page has gone. A remembered
    // username sends the focus straight to the password.
    QTimer::singleShot(50, this, [this] {
        QLineEdit* target = user_entry->text().isEmpty() ? user_entry : password_entry;
        target->setFocus(Qt::OtherFocusReason);
    });
}

void LoginPage::set_login_button(bool enabled, const QString& label) {
    set_button(login_button, enabled, label);
    // The disabled button shows at once, before the request goes out.
    login_button->repaint();
}

void LoginPage::click_login() {
    if (login_button->is_disabled()) {
        return;
    }
    attempt_login();
}

// Checks the fields, then starts the request and returns at once; the outcome arrives in
// on_login_answer. Each refusal before the request leaves signing_in_ false and the button
// enabled, so the user can try again.
void LoginPage::attempt_login() {
    if (signing_in_) {
        return;  // one request at a time; Enter while it runs does nothing
    }
    // A username of blanks alone counts as empty after trimming. The password is not trimmed, so
    // one made of blanks is sent.
    const std::string user = trim_text(std_text(user_entry->text()));
    const std::string password = std_text(password_entry->text());
    if (user.empty()) {
        error_label->set_value("Enter your Vexmoor Storage username.");
        user_entry->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (password.empty()) {
        error_label->set_value("Enter your Vexmoor Storage password.");
        password_entry->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Set before the worker starts and cleared only in on_login_answer, so a second Enter in
    // between finds it true.
    signing_in_ = true;
    set_login_button(false, "LOGGING IN...");
    error_label->clear_value();

    // The request and its retries run on a worker; the answer comes back on the window's thread
    // and finds this page only if it still exists.
    const Environment& env = app_.seams().environment;
    // The worker gets copies and touches neither the page nor its fields. It has no false result:
    // login returning normally means success, and a failure arrives as an outcome that is not ok,
    // with its text.
    app_.track_sign_in(app_.run_in_background<bool>(
        this,
        [url = env.storage_url, ca_file = env.ca_file, user, password] {
            StorageClientOptions options;
            options.ca_file = ca_file;
            StorageClient client(url, {}, std::move(options));
            client.login(user, password);
            return true;
        },
        [this, user, password](BackgroundOutcome<bool> outcome) {
            on_login_answer(outcome.ok(), outcome.failure, user, password);
        }));
}

// Gets the username and password that were sent, not what the fields hold now, since they can be
// edited while the request runs.
void LoginPage::on_login_answer(bool ok, const std::string& error, const std::string& user,
                                const std::string& password) {
    signing_in_ = false;
    if (app_.exiting()) {
        return;  // the program is leaving: an answer now signs nobody in
    }
    if (!ok) {
        set_login_button(true, "LOGIN");
        // The text is shortened with a limit of 120 to suit the small label; an empty one is
        // replaced, so a failure never leaves the label blank.
        const std::string text = compact_error_text(error, 120);
        error_label->set_value(qt_text(text.empty() ? "Login failed." : text));
        password_entry->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The check box is read now, so a change made during the request still counts. The button is
    // left disabled, as finish_login takes over from here.
    app_.finish_login(user, password, remember_check->isChecked());
}

// Covers Enter while the focus is outside the two fields, such as on the check box. If a field
// passes on the same key, the signing_in_ test keeps it from sending a second request.
void LoginPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        attempt_login();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LoginPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout_login_page();
}

// Places the card and its contents by hand on each resize. Only widths and the card's position
// follow the page; the heights inside the card are fixed, so the form's 460, the button's 512 and
// the label's 578 have to be changed together with LOGIN_CARD_HEIGHT.
void LoginPage::layout_login_page() {
    // At least 1 by 1, so the background is not asked for an empty size.
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    background_.resize(QSize(w, h));
    const int cw = login_card_width(w);
    card->setFixedWidth(cw);
    card->resize(cw, LOGIN_CARD_HEIGHT);
    form_->setGeometry(LOGIN_PADDING, LOGIN_PADDING, cw - 2 * LOGIN_PADDING, 460);
    login_button->setGeometry(LOGIN_PADDING, 512, cw - 2 * LOGIN_PADDING, 46);
    const int version_height = version_label_->sizeHint().height();
    // Centred on height 578 whatever the font: a label 16 high starts at 570.
    version_label_->setGeometry(0, 578 - version_height / 2, cw, version_height);
    // A card 400 wide on a page 1000 wide starts at 500 - 200 = 300.
    card->move(w / 2 - cw / 2, login_card_top(h));
}

void LoginPage::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    // Painted first, so that the page has its plain colour wherever the background leaves it
    // uncovered.
    painter.fillRect(rect(), ui::qcolor(ui::COLORS.app_bg));
    background_.paint(painter);
}

LoginPage* BackupApp::login_page() const {
    return login_page_;
}

// Without force a page that exists is brought back with whatever was typed in it. With force the
// session is dropped and a new page is built, filled again from the window's variables.
void BackupApp::show_login_page(bool force) {
    // Tested before anything changes, so a refusal leaves the session and the current page as they
    // were.
    if (worker_alive()) {
        dialogs_.information(this, "Stop the running backup before signing in as another user.");
        return;
    }
    if (login_page_) {
        if (!force) {
            pages_->setCurrentWidget(login_page_);
            login_page_->raise();
            return;
        }
        // The member is cleared first, so login_page() does not hand out a page on its way out.
        // deleteLater lets a handler of the old page that led here finish before the page goes; an
        // answer to its running request then finds no page and is dropped.
        LoginPage* old = login_page_;
        login_page_ = nullptr;
        pages_->removeWidget(old);
        old->deleteLater();
    }
    if (force) {
        session_authenticated_ = false;
    }
    auto* page = new LoginPage(*this, background_image_);
    login_page_ = page;
    pages_->addWidget(page);
    pages_->setCurrentWidget(page);
    // Hidden, not removed: the bar and its menus come back as they were.
    menuBar()->hide();
}

}  // namespace vexmoor
