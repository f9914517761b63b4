// A label that reports clicks. A click is a press and a release of the primary mouse button
// both within the label; a press released outside it, or a release without a press on it, is
// no click.
#pragma once

#include <QLabel>

class QMouseEvent;

namespace ui {

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    // Sent once for each click.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace ui
