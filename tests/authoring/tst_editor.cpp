// The question editor's state without its window: authoring::Editor on real
// temporary banks, driven as the window forwards the teacher's actions.

#include <QTest>
#include <memory>

#include "authoring/logic/editor.h"
#include "store/datamodule.h"
#include "store/questiontype.h"
#include "tests/common/fixture.h"

using authoring::EditState;
using store::Column;

namespace {

// Every test works on this one bank, which the fixture fills with three questions numbered 1 to 3.
const QString kBank = QStringLiteral("物理");

// Holds a temporary program folder together with an editor already opened on the bank. Checks that
// go through `folder` read the database apart from the editor, so they see what was really written
// and not what the editor holds in memory.
struct Folder {
    Folder() {
        // The bank has to be there before `open` is called, so the fixture fills it before the
        // data module and the editor are made.
        fixture::addBank(*folder.db, kBank, 3);
        dataModule = std::make_unique<store::DataModule>(folder.path());
        editor = std::make_unique<authoring::Editor>(*dataModule, folder.path());
        editor->open(kBank);
    }
    // Gives an empty optional when the bank has no question of that number, which is how the tests
    // tell a deleted or refused question from a stored one.
    std::optional<store::Question> stored(const QString& id) const { return folder.bank(kBank).read(id); }
    // A new question typed in: the fields as the window forwards them.
    void typeNew(const QString& stem, const QString& type) {
        // `startNew` has to come first: the two edits then go to the fresh question and not to
        // whatever was on screen before.
        editor->startNew();
        editor->edit(Column::Type, type);
        editor->edit(Column::Stem, stem);
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // editor goes before the data module it was built on, and the temporary folder goes last.
    fixture::ProgramFolder folder;
    std::unique_ptr<store::DataModule> dataModule;
    std::unique_ptr<authoring::Editor> editor;
};

}  // namespace

// Each test builds a `Folder` of its own, so no test sees another's changes and they can run in
// any order or alone.
class TestEditor : public QObject {
    Q_OBJECT

private slots:
    void opensTheBankWithNothingOnScreen() {
        Folder f;
        authoring::Editor& e = *f.editor;
        QCOMPARE(e.bankName(), kBank);
        QCOMPARE(e.ids().total(), 3);
        QCOMPARE(e.state(), EditState::Start);
        QVERIFY(e.shownId().isEmpty());
        // Even with nothing shown the question carries a chapter. A new question started from here
        // takes it over, as newQuestionTakesTheNextNumberAndJoinsTheList checks.
        QCOMPARE(e.question().chapter, QStringLiteral("默认"));
        QCOMPARE(e.countText(), QStringLiteral("共 3 题"));
    }

    void showsModifiesAndSavesWithoutAWindow() {
        Folder f;
        authoring::Editor& e = *f.editor;
        // A question is shown by its number and its rowid together, so the rowid is looked up in
        // the bank first.
        e.show(QStringLiteral("2"), f.folder.bank(kBank).find(QStringLiteral("2"))->rowid);
        QCOMPARE(e.state(), EditState::StartShown);
        QCOMPARE(e.question().stem, QStringLiteral("第2题的题目"));
        QCOMPARE(e.shownId(), QStringLiteral("2"));

        e.startModify();
        QVERIFY(e.modifying());
        // Starting to modify is not yet an edit; the flag turns only with the first changed field.
        QVERIFY(!e.hasUnsavedEdits());
        // The blanks around the text are there on purpose: the stored stem is expected without
        // them.
        e.edit(Column::Stem, QStringLiteral("  改过的题目 "));
        QVERIFY(e.hasUnsavedEdits());
        const authoring::SaveReport saved = e.save();
        QVERIFY(saved.refused.isEmpty());
        QCOMPARE(e.state(), EditState::Browse);
        QCOMPARE(f.stored(QStringLiteral("2"))->stem, QStringLiteral("改过的题目"));
        QCOMPARE(e.ids().total(), 3);  // a modified question is not listed twice

        // The overwrite is taken back.
        QVERIFY(e.canUndo());
        // Undo writes the old stem back into the bank, not just onto the screen, so the check
        // reads the stored question again.
        const authoring::UndoReport undone = e.undo();
        QCOMPARE(undone.id, QStringLiteral("2"));
        QCOMPARE(f.stored(QStringLiteral("2"))->stem, QStringLiteral("第2题的题目"));
    }

    void newQuestionTakesTheNextNumberAndJoinsTheList() {
        Folder f;
        authoring::Editor& e = *f.editor;
        f.typeNew(QStringLiteral("新题"), QStringLiteral("单选题"));
        QCOMPARE(e.state(), EditState::New);
        // The bank holds 1 to 3, so the next free number is 4, given as soon as the question is
        // started and before anything is saved.
        QCOMPARE(e.question().id, QStringLiteral("4"));
        QCOMPARE(e.question().chapter, QStringLiteral("默认"));  // kept from before
        e.edit(Column::Answer, QStringLiteral("B"));
        QVERIFY(e.save().refused.isEmpty());
        QCOMPARE(e.ids().total(), 4);
        // Entries count from 0, so entry 3 is the fourth and last: the new question joins at the
        // end.
        QCOMPARE(e.ids().entry(3).id, QStringLiteral("4"));
        QCOMPARE(f.stored(QStringLiteral("4"))->answer, QStringLiteral("B"));
        // After the save the editor must know the rowid the new row received. Otherwise a later
        // change could not be tied to that row.
        QCOMPARE(*e.shownRow(), f.folder.bank(kBank).find(QStringLiteral("4"))->rowid);
    }

    void nothingOnScreenIsNotSaved() {
        Folder f;
        // In the start state there is no question to write, so the save comes back with a reason
        // and the bank keeps its three rows.
        const authoring::SaveReport saved = f.editor->save();
        QCOMPARE(saved.refused, QStringLiteral("没有要保存的题目,请先选择题目或按“出 题”!"));
        QCOMPARE(f.folder.bank(kBank).ids().size(), 3);
    }

    void deleteShowsTheNextAndUndoBringsItBack() {
        Folder f;
        authoring::Editor& e = *f.editor;
        e.show(QStringLiteral("2"), f.folder.bank(kBank).find(QStringLiteral("2"))->rowid);
        // The argument is the place in the list: question 2 stands at row 1. Once it is gone
        // question 3 moves up to row 1, so `nextRow` is 1 again.
        const authoring::DeleteReport removed = e.remove(1);
        QVERIFY(removed.refused.isEmpty());
        QVERIFY(!removed.wasGone);
        QCOMPARE(removed.nextRow, 1);
        QVERIFY(!f.stored(QStringLiteral("2")));
        QCOMPARE(e.ids().total(), 2);

        const authoring::UndoReport undone = e.undo();
        QCOMPARE(undone.id, QStringLiteral("2"));
        QCOMPARE(e.ids().total(), 3);
        QCOMPARE(e.ids().entry(1).id, QStringLiteral("2"));  // back where it stood
        QVERIFY(f.stored(QStringLiteral("2")));
    }

    void searchFiltersAndKeepsTheShownQuestion() {
        Folder f;
        authoring::Editor& e = *f.editor;
        e.show(QStringLiteral("3"), f.folder.bank(kBank).find(QStringLiteral("3"))->rowid);
        authoring::SearchFilter filter;
        filter.text = QStringLiteral("第3题");
        // The result is the row of the shown question in the filtered list. Question 3 is the only
        // match, so it moves from row 2 to row 0, and clearing the filter below gives 2 again.
        QCOMPARE(e.applyFilter(filter), std::optional(0));
        QCOMPARE(e.countText(), QStringLiteral("找到 1 题(共 3 题)"));
        QCOMPARE(e.applyFilter(filter), std::nullopt);  // nothing changed
        // Entries count the whole list, while rows count only what the search lets through.
        // Question 1 is therefore still entry 0 but has no row, which is reported as -1.
        QCOMPARE(e.entryOf(-1, QStringLiteral("1")), 0);
        QCOMPARE(e.ids().rowOf(0), -1);  // listed, hidden by the search
        QCOMPARE(e.applyFilter({}), std::optional(2));
        QCOMPARE(e.countText(), QStringLiteral("共 3 题"));
    }

    // Fill-in questions: as many answer fields as the stem has blanks,
    // counted as the stem is typed.
    void blankFieldsFollowTheStem_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<bool>("byBlank");
        QTest::addColumn<int>("fields");
        // For any type but a fill-in, blanks in the stem do not matter: there is one answer field.
        QTest::newRow("single choice") << "单选题"
                                       << "水的化学式是____" << false << 1;
        QTest::newRow("one blank") << "填空题"
                                   << "水的化学式是____" << true << 1;
        QTest::newRow("two blanks, two marks") << "填空题"
                                               << "____和（ ）" << true << 2;
        // Underscores, full-width underscores and a pair of brackets each make one blank, so this
        // stem gives 3.
        QTest::newRow("three blanks") << "填空题"
                                      << "__，＿＿，(  )" << true << 3;
        // A fill-in without a blank still gets one field, so the count does not drop to 0 while
        // the stem is being typed.
        QTest::newRow("no blank yet") << "填空题"
                                      << "水的化学式是" << true << 1;
        QTest::newRow("type typed with blanks") << " 填空题 "
                                                << "____和____" << true << 2;
    }
    void blankFieldsFollowTheStem() {
        QFETCH(QString, type);
        QFETCH(QString, stem);
        QFETCH(bool, byBlank);
        QFETCH(int, fields);
        Folder f;
        f.typeNew(stem, type);
        QCOMPARE(f.editor->answersByBlank(), byBlank);
        QCOMPARE(f.editor->blankFieldCount(), fields);
        QCOMPARE(f.editor->blankFieldTexts().size(), fields);
        // The editor and the store must count alike, or the fields on screen would not fit the
        // check made on saving.
        QCOMPARE(f.editor->blankFieldCount(), store::blankFields(f.editor->question()));
    }

    void blankAnswersMakeTheStandardAnswer() {
        Folder f;
        authoring::Editor& e = *f.editor;
        f.typeNew(QStringLiteral("____和____反应生成水"), QStringLiteral("填空题"));
        // The second blank is filled first on purpose. The empty first part stays in front of the
        // bar, so the answer keeps its place: "|氧气/O2". The slash belongs to the text of one blank
        // and does not split it.
        e.editBlank(1, QStringLiteral("氧气/O2"));
        QCOMPARE(e.question().answer, QStringLiteral("|氧气/O2"));
        e.editBlank(0, QStringLiteral("氢气"));
        QCOMPARE(e.blankFieldTexts(), (QStringList{QStringLiteral("氢气"), QStringLiteral("氧气/O2")}));
        QVERIFY(e.save().refused.isEmpty());
        const store::Question stored = *f.stored(QStringLiteral("4"));
        QCOMPARE(stored.type, QStringLiteral("填空题"));
        QCOMPARE(stored.answer, QStringLiteral("氢气|氧气/O2"));
        QVERIFY(store::fillInProblem(stored).isEmpty());
    }

    void fillInSavedOnlyWithAnAnswerPerBlank_data() {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("refused");
        QTest::newRow("no blank in the stem")
            << "水的化学式" << QStringList{"H2O"} << "不能保存:填空题的题目中没有空(每个空用“____”或“（ ）”标出)。";
        // An answer of blanks only counts as none, and the message counts from 1, so index 1 is
        // named as the second blank.
        QTest::newRow("second blank empty") << "____和____" << QStringList{"氢气", " "} << "不能保存:第2个空没有答案。";
        // With no answers at all the loop in the test makes no edit, and the refusal speaks of the
        // whole question rather than of its first blank.
        QTest::newRow("no answer") << "____和____" << QStringList{} << "不能保存:填空题没有答案。";
        QTest::newRow("answers match the blanks") << "____和（ ）" << QStringList{"氢气", "氧气"} << "";
    }
    void fillInSavedOnlyWithAnAnswerPerBlank() {
        QFETCH(QString, stem);
        QFETCH(QStringList, answers);
        QFETCH(QString, refused);
        Folder f;
        authoring::Editor& e = *f.editor;
        f.typeNew(stem, QStringLiteral("填空题"));
        for (int i = 0; i < answers.size(); ++i) e.editBlank(i, answers[i]);
        const authoring::SaveReport saved = e.save();
        QCOMPARE(saved.refused, refused);
        // The bank has three questions, so a saved one would be number 4. It may be there only if
        // the save was not refused.
        QCOMPARE(bool(f.stored(QStringLiteral("4"))), refused.isEmpty());
        // A refused question stays on screen to be mended.
        QCOMPARE(e.state(), refused.isEmpty() ? EditState::Browse : EditState::New);
    }

    void aBlankAnswerTypedInWhenTheStemHasMoreBlanksThanAnswers() {
        // The answer of a question typed as a single choice first becomes
        // the first blank's answer when the type turns to 填空题.
        Folder f;
        authoring::Editor& e = *f.editor;
        f.typeNew(QStringLiteral("____是____"), QStringLiteral("单选题"));
        // An option is filled in so that the last check can show it is dropped once the question
        // is saved as a fill-in.
        e.edit(Column::A, QStringLiteral("甲"));
        e.edit(Column::Answer, QStringLiteral("A"));
        e.edit(Column::Type, QStringLiteral("填空题"));
        // The old answer has no bar in it, so all of it goes to the first field and the second
        // stays empty. That empty field is why the next save is refused.
        QCOMPARE(e.blankFieldTexts(), (QStringList{QStringLiteral("A"), QString()}));
        QVERIFY(!e.save().refused.isEmpty());
        e.editBlank(1, QStringLiteral("B"));
        QVERIFY(e.save().refused.isEmpty());
        QCOMPARE(f.stored(QStringLiteral("4"))->answer, QStringLiteral("A|B"));
        QCOMPARE(f.stored(QStringLiteral("4"))->options[0], QString());  // a fill-in has no options
    }
};

// The main function makes an application object without a GUI, so the test needs no display. The
// moc file is included because the `Q_OBJECT` class is declared in this source file.
QTEST_GUILESS_MAIN(TestEditor)
#include "tst_editor.moc"
