#include "platform/scroll.h"

#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace platform {

void scrollWhenCramped(QWidget* page) {
    QLayout* contents = page->layout();
    if (!contents) return;
    auto* inner = new QWidget;
    inner->setObjectName(page->objectName() + QStringLiteral("Contents"));
    // Takes the layout from the page, with the widgets it arranges.
    inner->setLayout(contents);
    auto* area = new QScrollArea;
    area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(inner);
    // The page's own background shows through.
    area->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
}

}  // namespace platform
