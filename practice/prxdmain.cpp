#include "practice/prxdmain.h"

#include "ui_prxdmain.h"

#include "practice/logic/selection.h"
#include "practice/prxdlogin.h"
#include "platform/pictures.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/programfolder.h"
#include "platform/sound.h"
#include "store/datamodule.h"

#if __has_include("practice/testpage.h")
#include "practice/testpage.h"
#define PRXD_HAS_TEST_PAGE 1
#endif
#if __has_include("practice/rankingpage.h")
#include "practice/rankingpage.h"
#define PRXD_HAS_RANKING_PAGE 1
#endif

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTimer>

#include <stdexcept>

namespace {

const QString kTitle = QStringLiteral("博闻题库--答题端 V2.0");

// The built-in manual, line by line.
const char* const kManual[] = {
    "",
    " 1.设置。",
    "   首先设置练习和测试的一些参数。",
    "   可设置一次练习或测试的题量，答题模式(",
    "顺序、随机、章节、指定)，测试时间。",
    " 2.练习。",
    "   练习按设置的题量、模式在题库中抽取题",
    "目，题目类型可能有单选题、多选题、判断题。",
    "   答题后按确定键即可知道对错，也可以查",
    "看题目分析，知道正确答案。",
    " 3.模拟测试。",
    "   模拟测试按设置的题量和时间在题库中随",
    "机抽取题目，测试中不能查看答案，时间到自动结",
    "束测试，也可手动交卷。",
    "   测试成绩按正确率占总测试题量的百分比",
    "，分别评为满分、优秀、良好、中等、及格、不及",
    "格。",
    "   测试中左边有个题目列表，有*号的为未做",
    "，没有*号已做，可随时点击列表返回相应的题目。",
    "   测试结束列表中会显示每道题的对错。",
    " 4.成绩列表。",
    "   可查看历次测试的成绩(默认只显示前10名)。",
    "    ",
    "   本软件提供出题端，可以自己添加题库，可",
    "以EXCEL导入导出，并支持图片，图片尺寸以",
    "400*260同比例缩放，大小1M以下为佳，否则容易变",
    "形或加载慢。",
    "   数据库中只保存图片路径，格式(八年级科学\\题",
    "目编码.jpg)，图片存放在软件所在文件夹下的题库",
    "同名文件夹下(如软件所在文件夹为D:\\博闻,题",
    "库为八年级科学,图片文件夹即为D:\\博闻\\八年",
    "级科学)。",
    "   如果没有图片，这个图片文件夹可以不存在",
    "。如果需要题库导出给别人，有图片的不要忘了带",
    "上图片文件夹。",
};

const char kAbout[] =
    "写给使用者的话\n"
    "\n"
    "这个小程序是为了让学生在课后能方便地做选择题练习而做的。"
    "凡是适合出单选题、多选题、判断题的学科，都可以用出题端整理成一个题库，"
    "再用答题端按顺序、随机、章节或指定范围练习，做限时的模拟测试，查看成绩排行。\n"
    "\n"
    "本软件免费使用，没有任何功能限制，请勿用于销售。\n"
    "\n"
    "如果它对你的学习有所帮助，欢迎随意捐赠，谢谢！";

}  // namespace

Tfrmprxmain::Tfrmprxmain(store::DataModule& dataModule, QWidget* parent, Bare)
    : QWidget(parent),
      idstr(m_state.idstr),
      name(m_state.name),
      n(m_state.n),
      ui(std::make_unique<Ui::Tfrmprxmain>()),
      m_dm(dataModule) {
    setUpWindow();
}

Tfrmprxmain::Tfrmprxmain(store::DataModule& dataModule, QWidget* parent) : Tfrmprxmain(dataModule, parent, Bare{}) {
    FormCreate();
}

Tfrmprxmain::Tfrmprxmain(store::DataModule& dataModule, const QString& bank, const QString& student,
                         QWidget* parent)
    : Tfrmprxmain(dataModule, parent, Bare{}) {
    idstr = bank;
    name = student;
    if (!setUpBank()) throw std::runtime_error("题库不存在");
    m_loggedIn = true;
}

Tfrmprxmain::~Tfrmprxmain() = default;

QString Tfrmprxmain::settingsPath() { return platform::dataFolder() + QStringLiteral("/config.ini"); }

void Tfrmprxmain::setUpWindow() {
    ui->setupUi(this);
    setWindowTitle(kTitle);

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(1000);

    ui->MlSkinImageButton2->setPixmap(platform::markPixmap(true));
    ui->MlSkinImageButton3->setPixmap(platform::markPixmap(false));
    for (QLabel* mark : {ui->MlSkinImageButton2, ui->MlSkinImageButton3}) {
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->hide();
    }
    ui->mlskngrpbx4->installEventFilter(this);
    // The number sits in the gap of "第     题", centred on it.
    const QFontMetrics caption(ui->MlSkinLabel12->font());
    const int gapCentre = caption.horizontalAdvance(QStringLiteral("第")) +
                          caption.horizontalAdvance(QStringLiteral("     ")) / 2;
    const int numberWidth = QFontMetrics(ui->MlSkinLabel13->font()).horizontalAdvance(QStringLiteral("9999"));
    ui->MlSkinLabel13->setGeometry(gapCentre - numberWidth / 2, 0, numberWidth, ui->MlSkinLabel12->minimumHeight());
    ui->MlSkinImageButton1->setIcon(QIcon(platform::closePixmap()));
    ui->MlSkinImageButton4->setIcon(QIcon(platform::closePixmap()));
    ui->MlSkinPanel2->hide();
    ui->MlSkinPanel3->hide();

    QStringList manual;
    for (const char* line : kManual) manual << QString::fromUtf8(line);
    ui->MlSkinMemo6->setPlainText(manual.join(QLatin1Char('\n')));
    ui->MlSkinMemo1->setPlainText(QString::fromUtf8(kAbout));
    ui->img1->setPixmap(platform::donationPicture(QSize(220, 220)));

#ifdef PRXD_HAS_TEST_PAGE
    m_testPage = new practice::TestPage(m_state, m_dm, ui->MlSkinTabSheet3);
    ui->testPageLayout->addWidget(m_testPage);
    connect(m_testPage, &practice::TestPage::progressText, ui->MlSkinLabel18, &QLabel::setText);
#endif
#ifdef PRXD_HAS_RANKING_PAGE
    m_rankingPage = new practice::RankingPage(m_state, m_dm, ui->MlSkinTabSheet4);
    ui->rankingPageLayout->addWidget(m_rankingPage);
#endif

    using platform::onSignal;
    onSignal(ui->mlskncbtn1, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn1Click);
    onSignal(ui->mlskncbtn2, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn2Click);
    onSignal(ui->mlskncbtn3, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn3Click);
    onSignal(ui->mlskncbtn4, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn4Click);
    onSignal(ui->mlskncbtn5, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn5Click);
    onSignal(ui->mlskncbtn6, &QPushButton::clicked, this, &Tfrmprxmain::mlskncbtn6Click);
    onSignal(ui->MlSkinToolButton1, &QToolButton::clicked, this, &Tfrmprxmain::MlSkinToolButton1Click);
    onSignal(ui->MlSkinImageButton4, &QToolButton::clicked, this, &Tfrmprxmain::MlSkinImageButton4Click);
    onSignal(ui->MlSkinButton1, &QPushButton::clicked, this, &Tfrmprxmain::MlSkinButton1Click);
    onSignal(ui->MlSkinCheckBox1, &QCheckBox::clicked, this, &Tfrmprxmain::MlSkinCheckBox1Click);
    onSignal(ui->MlSkinCheckBox2, &QCheckBox::clicked, this, &Tfrmprxmain::MlSkinCheckBox2Click);
    onSignal(ui->MlSkinCheckBox3, &QCheckBox::clicked, this, &Tfrmprxmain::MlSkinCheckBox3Click);
    onSignal(ui->MlSkinCheckBox4, &QCheckBox::clicked, this, &Tfrmprxmain::MlSkinCheckBox4Click);
    onSignal(ui->MlSkinButton4, &QPushButton::clicked, this, &Tfrmprxmain::MlSkinButton4Click);
    onSignal(ui->MlSkinButton2, &QPushButton::clicked, this, &Tfrmprxmain::MlSkinButton2Click);
    onSignal(ui->MlSkinButton3, &QPushButton::clicked, this, &Tfrmprxmain::MlSkinButton3Click);
    onSignal(ui->MlSkinImageButton1, &QToolButton::clicked, this, &Tfrmprxmain::MlSkinImageButton1Click);
    onSignal(tmr1, &QTimer::timeout, this, &Tfrmprxmain::tmr1Timer);
    connect(ui->MlSkinPageControl1, &QStackedWidget::currentChanged, this,
            [this](int index) { platform::guarded(this, [&] { pageChanged(index); }); });

    // Keys typed anywhere on the practice page answer the question.
    ui->MlSkinTabSheet2->installEventFilter(this);
    for (QWidget* child : ui->MlSkinTabSheet2->findChildren<QWidget*>()) child->installEventFilter(this);

    ui->MlSkinPageControl1->setCurrentIndex(0);
}

void Tfrmprxmain::FormCreate() {
    QString lastBank, lastName;
    for (bool again = false;; again = true) {
        Tfrmprxlogin login(m_dm);
        // Asked again: the student corrects the bank instead of typing both anew.
        if (again) login.preset(lastBank, lastName);
        login.exec();
        if (login.bank().isEmpty()) return;  // closed without a bank: the program ends
        idstr = login.bank();
        name = login.studentName();
        bool ready = false;
        platform::guarded(this, [&] { ready = setUpBank(); });
        if (ready) {
            m_loggedIn = true;
            return;
        }
        // A bank that cannot be read leaves no state to practise on: ask again.
        lastBank = idstr;
        lastName = name;
        idstr.clear();
        name.clear();
    }
}

bool Tfrmprxmain::setUpBank() {
    // The typed name may differ from the bank in letter case; SQLite would
    // read that table anyway, so the run (and its results) take the name
    // under which the bank is stored.
    const std::optional<store::Bank> bank = m_dm.catalogue().open(idstr);
    if (!bank) {
        platform::inform(this, QStringLiteral("题库“") + idstr + QStringLiteral("”不存在,请重新选择!"),
                         platform::Icon::Error);
        return false;
    }
    idstr = bank->name();
    store::BankIndex index = bank->index();
    m_state.total = index.total;
    ui->MlSkinLabel10->setText(QStringLiteral("当前题库总题量: ") + QString::number(m_state.total));
    confload();
    m_state.ids = std::move(index.ids);
    m_state.rowids = std::move(index.rowids);
    m_state.picked.clear();
    m_state.optorder.clear();
    m_state.testans.clear();
    ui->MlSkinLabel11->setText(QStringLiteral("学员姓名: ") + name);
    m_state.cur = 0;
    m_state.optpos = 0;
    m_state.wrongnum = 0;
    m_state.rightnum = 0;
    return true;
}

void Tfrmprxmain::pageChanged(int index) {
    const int previous = m_page;
    m_page = index;
    if (previous == 1 && index != 1) MlSkinTabSheet2Hide();
#ifdef PRXD_HAS_TEST_PAGE
    if (previous == 2 && index != 2) m_testPage->MlSkinTabSheet3Hide();
#endif
}

void Tfrmprxmain::mlskncbtn1Click() { ui->MlSkinPageControl1->setCurrentIndex(0); }

void Tfrmprxmain::mlskncbtn3Click() {
#ifdef PRXD_HAS_TEST_PAGE
    m_testPage->startTest(ui->MlSkinEdit5->text(), ui->MlSkinEdit4->text(),
                          [this] { ui->MlSkinPageControl1->setCurrentIndex(2); });
#else
    ui->MlSkinPageControl1->setCurrentIndex(2);
#endif
}

void Tfrmprxmain::mlskncbtn4Click() {
    ui->MlSkinPageControl1->setCurrentIndex(3);
#ifdef PRXD_HAS_RANKING_PAGE
    m_rankingPage->showAllStudents();
#endif
}

void Tfrmprxmain::mlskncbtn6Click() { ui->MlSkinPageControl1->setCurrentIndex(5); }

void Tfrmprxmain::MlSkinToolButton1Click() { ui->MlSkinPanel3->show(); }

void Tfrmprxmain::MlSkinImageButton4Click() { ui->MlSkinPanel3->hide(); }

bool Tfrmprxmain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->mlskngrpbx4 && event->type() == QEvent::Resize) {
        placeMarks();
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (modifiers == Qt::NoModifier && !key->isAutoRepeat()) {
            bool used = false;
            platform::guarded(this, [&] { used = practiceKey(key->key()); });
            if (used) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrmprxmain::closeEvent(QCloseEvent* event) {
    tmr1->stop();
    platform::stopSound();
    QWidget::closeEvent(event);
}
