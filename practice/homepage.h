#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class HomePage;
}

namespace practice {

/// The home page (MlSkinTabSheet1): three quotes, and the built-in manual
/// in a panel that the button "操作手册" opens.
class HomePage : public QWidget {
    Q_OBJECT

public:
    explicit HomePage(QWidget* parent = nullptr);
    ~HomePage() override;

    void MlSkinToolButton1Click();  ///< "操作手册": shows the manual panel
    void MlSkinImageButton4Click(); ///< the panel's close picture: hides it

private:
    std::unique_ptr<Ui::HomePage> ui;
};

}  // namespace practice
