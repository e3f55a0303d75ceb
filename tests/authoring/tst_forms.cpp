// Every control that the program's logic names exists on its form.

#include <QMenu>
#include <QTest>

#include "authoring/datamodule.h"
#include "authoring/login.h"
#include "authoring/qedmain.h"
#include "tests/common/fixture.h"

// Constructs the two authoring forms over a fixture program folder and looks up their child
// objects by object name, so a control that is renamed or dropped fails with its name in the
// message. The forms are not shown and nothing on them is clicked. The editor is also checked for
// the titleButton property on nine of its buttons and for the exact order of the items in pm1.
// Each slot builds its own folder, so the two share no state.
class TestForms : public QObject {
    Q_OBJECT

private:
    // The search covers all descendants and accepts any class, so widgets, menus and actions can
    // go in one list. QVERIFY2 returns from this helper at the first missing name, and later names
    // are then not looked up.
    static void expectControls(const QObject& form, const QStringList& names) {
        for (const QString& name : names) QVERIFY2(form.findChild<QObject*>(name), qPrintable(name));
    }

private slots:
    void pickerControls() {
        fixture::ProgramFolder folder;
        TDataModule12 dataModule(folder.path());
        Tfrmqedlogin picker(dataModule);
        expectControls(picker, {"MlSkinImageButton1", "MlSkinLabel1", "cbb1", "MlSkinButton1", "MlSkinLabel2"});
    }

    void editorControls() {
        fixture::ProgramFolder folder;
        fixture::addBank(*folder.db, QStringLiteral("数学"), 1);
        TDataModule12 dataModule(folder.path());
        Tfrmqedmain editor(dataModule, QStringLiteral("数学"));
        expectControls(editor, {"titleArea",
                                "mlskncbtn1",
                                "mlskncbtn2",
                                "mlskncbtn3",
                                "mlskncbtn4",
                                "mlskncbtn5",
                                "MlSkinListBox1",
                                "MlSkinLabel2",
                                "MlSkinLabel3",
                                "MlSkinMemo1",
                                "MlSkinEdit1",
                                "MlSkinEdit2",
                                "MlSkinEdit3",
                                "MlSkinEdit4",
                                "MlSkinEdit5",
                                "MlSkinComboBox1",
                                "MlSkinComboBox2",
                                "MlSkinMemo2",
                                "img1",
                                "MlSkinLabel13",
                                "btn1",
                                "pm1",
                                "N1",
                                "N2",
                                "N3",
                                "btnTextImport",
                                "btnPrintPaper",
                                "btnClassStats",
                                "btnResults"});
        for (const QString& name :
             {QStringLiteral("mlskncbtn1"), QStringLiteral("mlskncbtn2"), QStringLiteral("mlskncbtn3"),
              QStringLiteral("mlskncbtn4"), QStringLiteral("mlskncbtn5"), QStringLiteral("btnTextImport"),
              QStringLiteral("btnPrintPaper"), QStringLiteral("btnClassStats"), QStringLiteral("btnResults")}) {
            const QObject* button = editor.findChild<QObject*>(name);
            // An unset property reads as an invalid QVariant, whose toBool() is false, so a button
            // without the marker fails like one marked false.
            QVERIFY2(button->property("titleButton").toBool(), qPrintable(name));
        }
        auto* menu = editor.findChild<QMenu*>(QStringLiteral("pm1"));
        QStringList items;
        // Separators become "-", which lets the comparison fix their position as well as the order
        // of the texts.
        for (const QAction* action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(items, (QStringList{"剪切", "复制", "粘贴", "删除", "-", "插入图片"}));
    }
};

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
