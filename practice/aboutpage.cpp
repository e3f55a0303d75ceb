/*
 * Fills a fixed page once, in its constructor: the note's %1 gives way to the question type names
 * joined with "、", and the picture is requested at 220 by 220.
 */
#include "practice/aboutpage.h"

#include "platform/pictures.h"
#include "store/questiontype.h"
#include "ui_aboutpage.h"

namespace practice {

namespace {

// %1: the types a bank holds.
const char kAbout[] =
    "写给使用者的话\n"
    "\n"
    "这个小程序是为了让学生在课后能方便地做选择题练习而做的。"
    "凡是适合出%1的学科，都可以用出题端整理成一个题库，"
    "再用答题端按顺序、随机、章节或指定范围练习，做限时的模拟测试，查看成绩排行。\n"
    "\n"
    "本软件免费使用，没有任何功能限制，请勿用于销售。\n"
    "\n"
    "如果它对你的学习有所帮助，欢迎随意捐赠，谢谢！";

}  // namespace

AboutPage::AboutPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::AboutPage>()) {
    ui->setupUi(this);
    ui->MlSkinMemo1->setPlainText(QString::fromUtf8(kAbout).arg(store::questionTypeNames().join(QStringLiteral("、"))));
    ui->img1->setPixmap(platform::donationPicture(QSize(220, 220)));
}

// Stays in this file because deleting the unique_ptr's target needs the complete Ui::AboutPage,
// which the header only forward-declares.
AboutPage::~AboutPage() = default;

}  // namespace practice
