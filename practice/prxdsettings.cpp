// The settings page of the main window and the settings file config.ini.
#include "practice/prxdmain.h"

#include "ui_prxdmain.h"

#include "practice/logic/selection.h"
#include "platform/dialogs.h"
#include "platform/ini.h"
#include "store/datamodule.h"

#include <QDir>

namespace {

// confload() and writeSettings() must use the same sections and keys. `num` occurs in both
// sections, for the practice and for the test, so only the section tells them apart.
const QString kPractice = QStringLiteral("practice");
const QString kExam = QStringLiteral("exam");
const QString kDefaultChapter = QStringLiteral("默认");

}  // namespace

// Gives 1 to 4, or 0 when no mode is checked. The same numbers are stored as `order` and cast to
// practice::Mode when a practice starts, so they can't be renumbered in one place alone.
int Tfrmprxmain::checkedMode() const {
    int mode = 0;
    if (ui->mlsknrdbx1->isChecked()) mode = 1;
    if (ui->mlsknrdbx2->isChecked()) mode = 2;
    if (ui->mlsknrdbx3->isChecked()) mode = 3;
    if (ui->mlsknrdbx4->isChecked()) mode = 4;
    return mode;
}

// Fills the settings controls from the file. Without a file it checks mode 2 and the default
// chapter, then writes a new file in which the other fields keep the text they have on the form.
void Tfrmprxmain::confload() {
    const QString path = settingsPath();
    const platform::IniFile ini(path);
    if (!ini.existed()) {
        ui->mlsknrdbx2->setChecked(true);
        ui->MlSkinComboBox1->setEditText(kDefaultChapter);
        writeSettings(2);
        return;
    }
    // An unreadable file is reported but doesn't end the loading: the reads below go on, each with
    // its own fallback, such as mode 2, 30 questions and 45 for the time.
    if (!ini.readError().isEmpty()) {
        platform::inform(this,
                         QStringLiteral("设置文件 ") + QDir::toNativeSeparators(path) +
                             QStringLiteral(" 无法读取:") + ini.readError() +
                             QStringLiteral("。\n本次使用默认设置。"),
                         platform::Icon::Error);
    }
    switch (ini.readInteger(kPractice, QStringLiteral("order"), 2)) {
    case 1: ui->mlsknrdbx1->setChecked(true); break;
    case 2: ui->mlsknrdbx2->setChecked(true); break;
    case 3: ui->mlsknrdbx3->setChecked(true); break;
    case 4: ui->mlsknrdbx4->setChecked(true); break;
    default: break;  // no mode until the student picks one
    }
    // The numbers are loaded and saved as plain text, so whatever was typed comes back unchanged
    // and has to be checked where it is used.
    ui->MlSkinEdit2->setText(ini.readString(kPractice, QStringLiteral("num"), QStringLiteral("30")));
    ui->MlSkinComboBox1->setEditText(ini.readString(kPractice, QStringLiteral("Chapter"), kDefaultChapter));
    ui->MlSkinEdit1->setText(ini.readString(kPractice, QStringLiteral("assign"), QString()));
    ui->MlSkinEdit4->setText(ini.readString(kExam, QStringLiteral("time"), QStringLiteral("45")));
    ui->MlSkinEdit5->setText(ini.readString(kExam, QStringLiteral("num"), QStringLiteral("30")));
}

// Writes the controls as they stand, with the mode given by the caller. Returns false after a
// failed save, which has been reported here already, so callers need no message of their own.
bool Tfrmprxmain::writeSettings(int mode) {
    platform::IniFile ini(settingsPath());
    ini.writeInteger(kPractice, QStringLiteral("order"), mode);
    ini.writeString(kPractice, QStringLiteral("num"), ui->MlSkinEdit2->text());
    ini.writeString(kPractice, QStringLiteral("Chapter"), ui->MlSkinComboBox1->currentText());
    ini.writeString(kPractice, QStringLiteral("assign"), ui->MlSkinEdit1->text());
    ini.writeString(kExam, QStringLiteral("time"), ui->MlSkinEdit4->text());
    ini.writeString(kExam, QStringLiteral("num"), ui->MlSkinEdit5->text());
    if (ini.save()) return true;
    // The service keeps the old file on any failure and says why.
    platform::inform(this,
                     QStringLiteral("设置无法保存到 ") + QDir::toNativeSeparators(ini.path()) +
                         QStringLiteral(":") + ini.errorString() +
                         QStringLiteral("。\n本次运行仍按页面上的设置练习和测试。"),
                     platform::Icon::Error);
    return false;
}

void Tfrmprxmain::mlskncbtn5Click() {
    ui->MlSkinPageControl1->setCurrentIndex(4);
    // Read before the list is cleared, so a bank that fails to answer leaves the old entries in
    // place.
    const QStringList chapters = m_dm.bank(idstr).chapters();
    ui->MlSkinComboBox1->clear();
    ui->MlSkinComboBox1->addItem(kDefaultChapter);
    ui->MlSkinComboBox1->addItems(chapters);
    // Each opening of the page selects "默认" again, whatever chapter was set before.
    ui->MlSkinComboBox1->setCurrentIndex(0);
}

void Tfrmprxmain::MlSkinButton1Click() {
    // Only an `order` outside 1..4 in the file leaves every mode unchecked;
    // the random mode is the program's default then.
    // The page then shows what the file holds.
    if (checkedMode() == 0) ui->mlsknrdbx2->setChecked(true);
    // Asked again after the default was set, so `mode` is 1 to 4 here and never 0.
    const int mode = checkedMode();
    // Confirm only what was written: a failed save has said so itself.
    if (!writeSettings(mode)) return;
    // The tip goes to the left of the button: 100 wide and starting 150 before it, it leaves a gap
    // of 50.
    const QPoint topLeft = ui->MlSkinButton1->mapToGlobal(QPoint(-150, 0));
    platform::showTip(this, QRect(topLeft, QSize(100, ui->MlSkinButton1->height())),
                      QStringLiteral("保存完成!"), 3000);
}
