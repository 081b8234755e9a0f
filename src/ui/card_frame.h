// CardFrame: a titled container drawn as a rounded card; callers put their controls in body().
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace vexmoor::ui {

class CardFrame : public QFrame {
    Q_OBJECT

  public:
    // An invalid outer_bg means the palette's "surface". The corners outside the rounded shape
    // show outer_bg, so pass the colour of whatever the card stands on.
    explicit CardFrame(QWidget* parent, const QString& title = {}, int padding = 12,
                       int radius = 10, const QColor& outer_bg = {});

    QWidget* body() const { return body_; }
    QWidget* content() const { return content_; }
    QLabel* title_label() const { return title_label_; }  // null without a title

    QColor outer_bg() const { return outer_bg_; }
    int radius() const { return radius_; }
    int inset() const { return inset_; }
    int inner_padding() const { return inner_padding_; }
    int title_gap() const { return title_gap_; }

    // Repaints the card shape at the current size.
    void redraw();

    static int inset_for(int radius);
    static int inner_padding_for(int padding, int radius);
    static int title_gap_for(int padding, int radius);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor outer_bg_;
    int radius_;
    int inset_;
    int inner_padding_;
    int title_gap_;
    QWidget* content_ = nullptr;
    QWidget* body_ = nullptr;
    QLabel* title_label_ = nullptr;
};

}  // namespace vexmoor::ui
