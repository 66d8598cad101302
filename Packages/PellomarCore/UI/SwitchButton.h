#pragma once
#include <QAbstractButton>

// A switch-style toggle: a rounded track, teal while on, with a knob, and an
// optional label before it. Toggled by a click or by Space, Return or Enter
// while it has focus; lastToggleByKey() says which, so that what opens at the
// switch can be placed by the focus or by the pointer.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { small, regular };

    explicit SwitchButton(Size size = Size::regular, QWidget* parent = nullptr);

    bool lastToggleByKey() const { return byKey_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QSize trackSize() const;
    Size size_;
    bool byKey_ = false;
};
