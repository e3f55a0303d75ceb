/*
 * Makes a label clickable through an event filter: makeLink() installs a LinkFilter, which runs
 * the action through guarded(), so an exception from it does not escape into Qt's event delivery.
 */
#include "platform/link.h"

#include <QMouseEvent>

namespace platform {

namespace {

// Watches one label; owned by it.
class LinkFilter : public QObject {
public:
    LinkFilter(QLabel* label, std::function<void()> action)
        : QObject(label), m_label(label), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_label && event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The label still gets the release when the pointer was dragged off it, so the
            // position check lets a user back out of a click.
            if (mouse->button() == Qt::LeftButton && m_label->isEnabled() &&
                m_label->rect().contains(mouse->position().toPoint())) {
                guarded(m_label->window(), m_action);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel* m_label;
    std::function<void()> m_action;
};

}  // namespace

void makeLink(QLabel* label, std::function<void()> action) {
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(new LinkFilter(label, std::move(action)));
}

}  // namespace platform
