#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class AboutPage;
}

namespace practice {

/// The About page (MlSkinTabSheet6): a note from the maker and the
/// donation picture.
class AboutPage : public QWidget {
    Q_OBJECT

public:
    explicit AboutPage(QWidget* parent = nullptr);
    ~AboutPage() override;

private:
    std::unique_ptr<Ui::AboutPage> ui;
};

}  // namespace practice
