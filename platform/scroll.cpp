#include "platform/scroll.h"

#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace platform {

namespace {

// Holds a page's contents. A scroll area gives a widget whose layout wraps
// words the height that layout would like, not the least it can take, so
// the page would scroll on screens that hold it well; this one asks for no
// height by width, and gets the room there is down to its least size.
class Contents : public QWidget {
public:
    bool hasHeightForWidth() const override { return false; }
};

}  // namespace

void scrollWhenCramped(QWidget* page) {
    QLayout* contents = page->layout();
    if (!contents) return;
    auto* holder = new Contents;
    holder->setObjectName(page->objectName() + QStringLiteral("Contents"));
    // Takes the layout from the page, with the widgets it arranges.
    holder->setLayout(contents);
    auto* scrolled = new QWidget;
    auto* column = new QVBoxLayout(scrolled);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder);
    auto* area = new QScrollArea;
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(scrolled);
    // The page's own background shows through.
    area->viewport()->setAutoFillBackground(false);
    scrolled->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
}

}  // namespace platform
