#include "practice/prxdlogin.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "basics/text.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/pictures.h"
#include "platform/server.h"
#include "practice/logic/login.h"
#include "store/datamodule.h"
#include "ui_prxdlogin.h"

Tfrmprxlogin::Tfrmprxlogin(store::DataModule& dataModule, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tfrmprxlogin>()), m_dataModule(dataModule) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(692, 316);
    setWindowIcon(QIcon(platform::successIcon(16)));
    ui->MlSkinImageButton1->setPixmap(platform::banner(QSize(409, 289), QStringLiteral("博闻题库")));
    for (QComboBox* list : {ui->cbb1, ui->cbb2}) {
        list->setCompleter(nullptr);
        list->installEventFilter(this);
        list->lineEdit()->installEventFilter(this);
    }
    ui->cbb2->setFocus();
    platform::showEngine(this, m_dataModule, ui->engineLabel);

    platform::onSignal(ui->MlSkinButton1, &QPushButton::clicked, this, &Tfrmprxlogin::MlSkinButton1Click);
    FormCreate();
}

Tfrmprxlogin::~Tfrmprxlogin() = default;

void Tfrmprxlogin::FormCreate() {
    // An unusable database was reported when the program started; the login
    // still opens so that it can be closed.
    if (!m_dataModule.isOpen()) return;
    // The two lists fail independently: without a `list` table the banks are
    // still offered.
    platform::guarded(this, [this] {
        ui->cbb1->addItems(m_dataModule.catalogue().banks());
        if (ui->cbb1->count() > 0) ui->cbb1->setCurrentIndex(0);
    });
    platform::guarded(this, [this] {
        // A name the teacher bound to the login is the only one offered.
        m_bound = practice::boundStudent(m_dataModule).value_or(QString());
        if (!m_bound.isEmpty()) {
            ui->cbb2->addItem(m_bound);
            ui->cbb2->setCurrentIndex(0);
            ui->cbb2->setEnabled(false);
            ui->cbb1->setFocus();
            return;
        }
        ui->cbb2->addItems(m_dataModule.results().names());
        if (ui->cbb2->count() > 0) ui->cbb2->setCurrentIndex(0);
    });
}

void Tfrmprxlogin::preset(const QString& bank, const QString& student) {
    ui->cbb1->setEditText(bank);
    if (m_bound.isEmpty()) ui->cbb2->setEditText(student);
}

void Tfrmprxlogin::cbb1KeyPress(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) ui->MlSkinButton1->click();
}

void Tfrmprxlogin::MlSkinButton1Click() {
    if (ui->cbb1->currentText().isEmpty()) {
        platform::inform(this, QStringLiteral("请选择题库!"), platform::Icon::Success);
        return;
    }
    // A name of blanks only would be stored as an empty name with the result.
    if (basics::trim(ui->cbb2->currentText()).isEmpty()) {
        platform::inform(this, QStringLiteral("请输入学员姓名!"), platform::Icon::Success);
        return;
    }
    m_bank = ui->cbb1->currentText();
    m_name = m_bound.isEmpty() ? ui->cbb2->currentText() : m_bound;
    accept();
}

bool Tfrmprxlogin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Swallowed so that the list does not act on Enter a second time.
            cbb1KeyPress(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
