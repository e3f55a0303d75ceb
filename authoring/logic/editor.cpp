#include "authoring/logic/editor.h"

#include <algorithm>
#include <array>

#include "authoring/logic/banks.h"
#include "authoring/logic/pictures.h"
#include "authoring/logic/questions.h"
#include "basics/text.h"
#include "store/datamodule.h"
#include "store/questiontype.h"

namespace authoring {

using basics::trim;

EditControls enabledIn(EditState state) {
    // Indexed by EditState:             出 题  修 改  保 存  导 入  导 出  ID list
    static constexpr std::array<EditControls, 5> table{{
        /* Start      */ {true, false, false, true, true, true},
        /* StartShown */ {true, true, true, true, true, true},
        /* New        */ {false, false, true, false, false, false},
        /* Modify     */ {false, false, true, false, false, false},
        /* Browse     */ {true, true, false, true, true, true},
    }};
    return table[static_cast<std::size_t>(state)];
}

QString defaultChapter() { return QStringLiteral("默认"); }

void rethrowForBank(store::DataModule& dataModule, const QString& bank) {
    try {
        throw;
    } catch (const store::DbError& e) {
        if (const auto gone = bankGoneMessage(dataModule.db(), bank)) throw store::DbError(*gone, e.code());
        throw;
    }
}

Editor::Editor(store::DataModule& dataModule, QString dataFolder)
    : m_dataModule(dataModule), m_dataFolder(std::move(dataFolder)) {
    // Before any question is shown, a new one starts in the default chapter
    // as a single choice.
    m_question.chapter = defaultChapter();
    m_question.type = QStringLiteral("单选题");
}

Editor::~Editor() = default;

store::Bank Editor::bank() const { return m_dataModule.bank(m_bankName); }

void Editor::open(const QString& bankName) {
    m_bankName = bankName;
    const store::Bank questions = bank();
    QList<store::BankEntry> entries;
    try {
        entries = questions.entries();
    } catch (const store::DbError&) {
        // A table without row ids (made by another tool) is listed by its
        // IDs; its rows cannot be deleted or searched one by one.
        for (const QString& id : questions.ids()) entries.append({id, -1});
    }
    m_ids.setEntries(std::move(entries));
    m_chapters.clear();
    for (const QString& chapter : questions.chapters()) {
        // A chapter too long to show is not offered for picking: the list
        // would lay it out whole.
        if (chapter.size() <= kWholeTextLimit) m_chapters << chapter;
    }
    m_question.chapter = defaultChapter();
    m_modifying = false;
}

void Editor::reload() {
    m_search.clear();
    m_hint.clear();
    m_undo = {};
    clear();
    m_question.id.clear();
    m_shownRow.reset();
    if (m_state == EditState::StartShown || m_state == EditState::Browse) setState(EditState::Start);
    onBank([this] { open(m_bankName); });
}

store::Question Editor::fields() const {
    store::Question q = m_question;
    q.picture = m_picpath;
    return q;
}

bool Editor::hasUnsavedEdits() const {
    return (m_state == EditState::New || m_state == EditState::Modify) && fields() != m_remembered;
}

void Editor::setState(EditState state) {
    m_state = state;
    if (state != EditState::New) m_hint.reset();
}

void Editor::clear() {
    // The chapter and the type stay as they were: the next question often
    // shares them.
    for (const store::Column column :
         {store::Column::Stem, store::Column::Answer, store::Column::A, store::Column::B, store::Column::C,
          store::Column::D, store::Column::Analysis, store::Column::Picture})
        m_question.setValue(column, QString());
}

void Editor::show(const QString& id, qint64 rowid) {
    // A question that vanished meanwhile shows empty fields. Of several rows
    // with one ID, the entry's own row is shown.
    std::optional<store::StoredRow> row;
    if (rowid >= 0) {
        row = onBank([&] { return bank().find(id, rowid); });
    } else if (auto q = onBank([&] { return bank().read(id); })) {
        row = store::StoredRow{-1, *q};
    }
    m_question = row ? row->question : store::Question{};
    m_shownRow = row && row->rowid >= 0 ? std::optional(row->rowid) : std::nullopt;

    // An empty question gives "修 改" and "保 存" nothing to work on.
    const bool shown = !m_question.id.isEmpty();
    if (m_state == EditState::Start && shown) setState(EditState::StartShown);
    if ((m_state == EditState::StartShown || m_state == EditState::Browse) && !shown) setState(EditState::Start);
}

void Editor::showNothing() {
    clear();
    m_question.id.clear();
    m_shownRow.reset();
    if (m_state == EditState::StartShown || m_state == EditState::Browse) setState(EditState::Start);
}

void Editor::startNew() {
    const qint64 next = onBank([this] { return bank().nextId(); });
    setState(EditState::New);
    m_modifying = false;
    clear();
    m_question.id = QString::number(next);
    m_remembered = fields();
}

void Editor::startModify() {
    setState(EditState::Modify);
    m_modifying = true;
    m_remembered = fields();
}

void Editor::edit(store::Column column, const QString& text) { m_question.setValue(column, text); }

bool Editor::answersByBlank() const {
    // The type is stored trimmed, so it is told as a save would store it.
    return store::typeOf(trim(m_question.type)).input == store::AnswerInput::Blanks;
}

int Editor::blankFieldCount() const { return store::blankFields(m_question); }

QStringList Editor::blankFieldTexts() const {
    QStringList texts = m_question.answer.isEmpty() ? QStringList() : m_question.answer.split(QLatin1Char('|'));
    const int count = blankFieldCount();
    while (texts.size() < count) texts << QString();
    return texts.mid(0, count);
}

void Editor::editBlank(int index, const QString& text) {
    QStringList texts = blankFieldTexts();
    if (index < 0 || index >= texts.size()) return;
    texts[index] = text;
    m_question.answer = texts.join(QLatin1Char('|'));
}

SaveReport Editor::save() {
    if (trim(m_question.chapter).isEmpty()) m_question.chapter = defaultChapter();

    store::Question record = fields();
    for (const store::Column column : store::kColumns) record.setValue(column, trim(record.value(column)));
    const QString id = record.id;
    // Nothing on screen has a number: a row without 标识 would be stored.
    if (id.isEmpty()) return {QStringLiteral("没有要保存的题目,请先选择题目或按“出 题”!"), false, {}};
    // A fill-in question that cannot be answered as stored is not saved: its
    // blanks and answers must match one to one.
    if (store::typeOf(record.type).input == store::AnswerInput::Blanks) {
        if (const QString problem = store::fillInProblem(record); !problem.isEmpty())
            return {QStringLiteral("不能保存:%1。").arg(problem), false, {}};
        // A fill-in has no options: what the hidden option fields held
        // before the type was changed is not stored.
        record.options = {};
        m_question.options = {};
    }
    const auto kind = m_state == EditState::New ? store::SaveKind::New : store::SaveKind::Existing;
    const store::SaveOutcome saved = onBank([&] {
        return bank().save(record, kind, [this, &id](const QString& newId) {
            // A picture inserted for this question follows it to its new number.
            if (!m_picpath.isEmpty()) m_picpath = pictures().renumber(m_picpath, id, newId);
            m_question.id = newId;
            return trim(m_picpath);
        });
    });

    // An overwrite can be taken back, the pictures it replaced included.
    if (!saved.before.isEmpty()) m_undo.push({UndoStep::Kind::Overwritten, saved.before, pictures().before(), -1});
    setState(EditState::Browse);
    if (!m_picpath.isEmpty()) m_question.picture = trim(m_picpath);
    m_picpath.clear();
    pictures().keep();
    m_shownRow = saved.rowid >= 0 ? std::optional(saved.rowid) : std::nullopt;
    m_question.id = saved.id;
    record.id = saved.id;
    if (saved.inserted) rowChanged(saved.rowid, record);
    for (const store::StoredRow& before : saved.before) {
        store::Question now = record;
        now.id = before.question.id;
        rowChanged(before.rowid, now);
    }
    // Only a question that is new to the bank joins the list; saving a
    // question already listed must not list it twice.
    if (!m_modifying && saved.inserted) m_ids.insertEntry(m_ids.total(), {saved.id, saved.rowid});
    return {QString(), saved.renumbered, id};
}

void Editor::insertPicture(const QString& file) { m_picpath = pictures().insert(m_question.id, file); }

PictureFiles& Editor::pictures() {
    if (!m_pictures) m_pictures = std::make_unique<PictureFiles>(m_dataFolder, m_bankName);
    return *m_pictures;
}

QStringList Editor::restorePictures() {
    QStringList problems;
    if (m_pictures && m_pictures->pending()) problems = m_pictures->restore();
    m_picpath.clear();
    return problems;
}

DeleteReport Editor::remove(int selectedRow) {
    DeleteReport report;
    if (!enabled().modify) return report;
    if (!m_shownRow) {
        report.refused = QStringLiteral("这道题的表没有行号(由其他工具建立),不能单独删除。");
        return report;
    }
    // A picture inserted for this question and not saved goes back first.
    report.problems = restorePictures();

    const qint64 rowid = *m_shownRow;
    QStringList problems;
    auto step = onBank([&] { return deleteQuestion(bank(), m_dataFolder, rowid, m_question.id, problems); });
    report.problems += problems;
    const int full = m_ids.fullOf(rowid);
    const int row = full >= 0 ? m_ids.rowOf(full) : selectedRow;
    if (step) {
        step->listPosition = full;
        m_undo.push(std::move(*step));
    }
    report.wasGone = !step;
    if (full >= 0) m_ids.removeEntry(full);
    rowRemoved(rowid);
    m_shownRow.reset();
    if (row >= 0 && m_ids.rowCount() > 0) {
        report.nextRow = std::min(row, m_ids.rowCount() - 1);
    } else {
        showNothing();
    }
    return report;
}

UndoReport Editor::undo() {
    UndoReport report;
    if (!canUndo()) return report;
    const UndoStep step = m_undo.pop();
    QList<qint64> where;
    try {
        where = onBank([&] { return authoring::undo(bank(), step, report.problems); });
    } catch (...) {
        m_undo.push(step);
        throw;
    }
    for (int i = 0; i < step.rows.size(); ++i) {
        const qint64 was = step.rows[i].rowid;
        if (where[i] != was) {
            m_undo.moveRow(was, where[i]);
            const int full = m_ids.fullOf(was);
            if (full >= 0 && step.kind == UndoStep::Kind::Overwritten) m_ids.setRowid(full, where[i]);
        }
        rowChanged(where[i], step.rows[i].question);
    }
    const store::Question& first = step.rows.first().question;
    if (step.kind == UndoStep::Kind::Deleted) {
        const int position = step.listPosition >= 0 ? step.listPosition : m_ids.total();
        m_ids.insertEntry(position, {first.id, where.first()});
    }
    report.rowid = where.first();
    report.id = first.id;
    return report;
}

QStringList Editor::abandonNew() {
    const QStringList problems = restorePictures();
    clear();
    m_question.id.clear();
    setState(EditState::Browse);
    return problems;
}

QStringList Editor::dropPending() { return restorePictures(); }

int Editor::entryOf(qint64 rowid, const QString& id) const {
    int full = m_ids.fullOf(rowid);
    for (int i = 0; full < 0 && i < m_ids.total(); ++i)
        if (m_ids.entry(i).id == id) full = i;
    return full;
}

QString Editor::countText() const { return ListSearch::countText(m_ids); }

std::optional<int> Editor::applyFilter(const SearchFilter& filter) {
    if (!m_search.apply(filter, m_ids,
                        [this] { return onBank([this] { return bank().rows(store::RowContent::Whole); }); }))
        return std::nullopt;
    // The question on screen stays selected while it is listed.
    return m_shownRow ? m_ids.rowOf(m_ids.fullOf(*m_shownRow)) : -1;
}

bool Editor::startHint() {
    return m_hint.start(m_ids.total(), [this] { return bank().rows(store::RowContent::IdAndStem); });
}

QString Editor::checkHint() {
    if (m_state != EditState::New) {
        m_hint.reset();
        return QString();
    }
    return m_hint.check(m_question.stem);
}

void Editor::rowChanged(qint64 rowid, const store::Question& q) {
    if (rowid < 0) return;
    m_search.set(rowid, q);
    m_hint.set(rowid, q.id, q.stem);
}

void Editor::rowRemoved(qint64 rowid) {
    m_search.remove(rowid);
    m_hint.remove(rowid);
}

}  // namespace authoring
