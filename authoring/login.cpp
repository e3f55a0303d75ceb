#include "authoring/login.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

#include "authoring/banklist.h"
#include "authoring/logic/banks.h"
#include "basics/text.h"
#include "platform/app.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/inputbox.h"
#include "platform/link.h"
#include "platform/pictures.h"
#include "platform/programfolder.h"
#include "platform/server.h"
#include "store/datamodule.h"
#include "ui_login.h"

Tfrmqedlogin::Tfrmqedlogin(store::DataModule& dataModule, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tfrmqedlogin>()), m_dataModule(dataModule) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // On a server a line below the buttons names it.
    setFixedSize(546, dataModule.isServer() ? 390 : 365);
    platform::showEngine(this, m_dataModule, ui->engineLabel);
    // Centred on the desktop, not on the editor that is not shown yet.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    ui->MlSkinImageButton1->setPixmap(platform::banner(QSize(529, 233), QStringLiteral("博闻题库")));
    // Typing a new subject must not be completed into an existing one.
    ui->cbb1->setCompleter(nullptr);
    ui->cbb1->setInsertPolicy(QComboBox::NoInsert);
    // Keys reach the combo box (the line edit's focus proxy) when typed, and
    // the line edit when sent to it directly: watch both.
    ui->cbb1->installEventFilter(this);
    ui->cbb1->lineEdit()->installEventFilter(this);
    platform::onLinkClick(ui->MlSkinLabel2, this, &Tfrmqedlogin::MlSkinLabel2Click);

    platform::onSignal(ui->MlSkinButton1, &QPushButton::clicked, this, &Tfrmqedlogin::MlSkinButton1Click);
    platform::onSignal(ui->btnRenameBank, &QPushButton::clicked, this, &Tfrmqedlogin::btnRenameBankClick);
    platform::onSignal(ui->btnDeleteBank, &QPushButton::clicked, this, &Tfrmqedlogin::btnDeleteBankClick);
    platform::guarded(this, [this] { FormCreate(); });
}

Tfrmqedlogin::~Tfrmqedlogin() = default;

void Tfrmqedlogin::FormCreate() {
    // An unusable database was already reported at start; the picker then
    // opens empty so that it can still be closed.
    if (!m_dataModule.isOpen()) return;
    authoring::fillBankList(ui->cbb1, m_dataModule.catalogue());
}

bool Tfrmqedlogin::listfind(const QString& name) const { return authoring::listfind(ui->cbb1, name); }

void Tfrmqedlogin::cbb1KeyPress(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) ui->MlSkinButton1->click();
}

void Tfrmqedlogin::MlSkinButton1Click() {
    const QString name = ui->cbb1->currentText();
    if (name.isEmpty()) {
        platform::inform(this, QStringLiteral("请选择题库..."), platform::Icon::Information);
        return;
    }
    store::Catalogue catalogue = m_dataModule.catalogue();
    // A name that differs from a bank only in letter case (or in its Unicode
    // form) names that very table: open it under its stored name.
    if (const auto existing = catalogue.find(name)) {
        m_bank = *existing;
        accept();
        return;
    }
    // Refuse a name that cannot be a bank before offering to create it.
    if (const auto problem = catalogue.newBankProblem(name)) {
        platform::inform(this, *problem, platform::Icon::Information);
        return;
    }
    const auto answer = platform::messageBox(this, name + QStringLiteral("的题库不存在,是否创建?"),
                                             platform::Icon::Question, platform::Buttons::YesNo);
    if (answer != platform::Answer::Yes) return;
    m_bank = catalogue.create(name);
    accept();
}

void Tfrmqedlogin::MlSkinLabel2Click() { authoring::addBankThroughPrompt(this, ui->cbb1, m_dataModule.catalogue()); }

std::optional<QString> Tfrmqedlogin::listedBank() {
    const QString name = ui->cbb1->currentText();
    if (name.isEmpty()) {
        platform::inform(this, QStringLiteral("请选择题库..."), platform::Icon::Information);
        return std::nullopt;
    }
    const auto stored = m_dataModule.catalogue().find(name);
    if (!stored) platform::inform(this, QStringLiteral("题库“%1”不存在!").arg(name), platform::Icon::Information);
    return stored;
}

void Tfrmqedlogin::relist(const QString& name) {
    ui->cbb1->clear();
    authoring::fillBankList(ui->cbb1, m_dataModule.catalogue());
    const int at = ui->cbb1->findText(name);
    if (at >= 0) ui->cbb1->setCurrentIndex(at);
}

void Tfrmqedlogin::btnRenameBankClick() {
    const auto bank = listedBank();
    if (!bank) return;
    QString answer = *bank;
    if (!platform::inputbox(QStringLiteral("题库改名"), QStringLiteral("请输入题库“%1”的新名称:").arg(*bank), answer))
        return;
    const QString name = basics::trim(answer);
    if (name.isEmpty() || name == *bank) return;
    if (const auto problem = m_dataModule.catalogue().newBankProblem(name)) {
        platform::inform(this, *problem, platform::Icon::Information);
        return;
    }
    if (!platform::askYesNo(this, QStringLiteral("确定把题库“%1”改名为“%2”吗?\n它的图片文件夹和成绩记录随之改名"
                                                 "(改名前会自动备份数据库)。")
                                      .arg(*bank, name)))
        return;
    const QString stored = authoring::renameBank(m_dataModule.db(), platform::dataFolder(), *bank, name);
    relist(stored);
}

void Tfrmqedlogin::btnDeleteBankClick() {
    const auto bank = listedBank();
    if (!bank) return;
    const int count = m_dataModule.bank(*bank).count();
    if (!platform::askYesNo(this, QStringLiteral("确定删除题库“%1”吗?\n其中的 %2 道题和它的图片文件夹都将删除"
                                                 "(删除前会自动备份,可以在出题窗口的“数据库检查”中恢复)。")
                                      .arg(*bank)
                                      .arg(count)))
        return;
    const QStringList problems = authoring::deleteBank(m_dataModule.db(), platform::dataFolder(), *bank);
    relist();
    QString text = QStringLiteral("题库“%1”已删除。").arg(*bank);
    if (!problems.isEmpty()) text += QLatin1Char('\n') + problems.join(QLatin1Char('\n'));
    platform::inform(this, text, problems.isEmpty() ? platform::Icon::Success : platform::Icon::Error);
}

bool Tfrmqedlogin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == ui->cbb1 || watched == ui->cbb1->lineEdit())) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        cbb1KeyPress(key);
        // Enter is taken here so that it acts once: neither the focused
        // button nor the combo box (which would add the text as an item)
        // sees it again.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QDialog::eventFilter(watched, event);
}
