#include "practice/testpage.h"

#include <QHeaderView>
#include <QHideEvent>
#include <QShortcut>
#include <QTimer>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "practice/grids.h"
#include "practice/logic/assignmentrun.h"
#include "practice/logic/grading.h"
#include "practice/logic/login.h"
#include "practice/logic/selection.h"
#include "practice/logic/settings.h"
#include "ui_testpage.h"

namespace practice {

TestPage::TestPage(const Login& login, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::TestPage>()),
      m_login(login),
      m_grid(new TestGridModel(m_test, this)),
      tmr2(new QTimer(this)),
      tmr3(new QTimer(this)) {
    ui->setupUi(this);
    m_blanks =
        new BlankFields(ui->pnlTestBlanks, QStringLiteral("edtTestBlank"), QStringLiteral("lblTestBlankAnswer"), this);
    m_question = {ui->MlSkinLabel26,
                  ui->MlSkinMemo4,
                  {ui->MlSkinCheckBox5, ui->MlSkinCheckBox6, ui->MlSkinCheckBox7, ui->MlSkinCheckBox8},
                  {ui->MlSkinLabel22, ui->MlSkinLabel21, ui->MlSkinLabel20, ui->MlSkinLabel3},
                  ui->Image1,
                  m_blanks};
    placeNumberInGap();
    tmr2->setObjectName(QStringLiteral("tmr2"));
    tmr3->setObjectName(QStringLiteral("tmr3"));
    tmr2->setInterval(1000);
    tmr3->setInterval(1000);

    auto* grid = ui->AdvStringGrid1;
    grid->setModel(m_grid);
    grid->setColumnWidth(0, 42);
    grid->setColumnWidth(1, 40);
    grid->horizontalHeader()->setDefaultAlignment(AdvStringGrid1GetAlignment(0, 0));
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionsClickable(false);

    using platform::onSignal;
    onSignal(ui->MlSkinButton6, &QPushButton::clicked, this, &TestPage::MlSkinButton6Click);
    onSignal(ui->MlSkinButton5, &QPushButton::clicked, this, &TestPage::MlSkinButton5Click);
    onSignal(ui->MlSkinButton7, &QPushButton::clicked, this, &TestPage::MlSkinButton7Click);
    onSignal(tmr2, &QTimer::timeout, this, &TestPage::tmr2Timer);
    onSignal(tmr3, &QTimer::timeout, this, &TestPage::tmr3Timer);
    onSignal(ui->btnFavourite, &QPushButton::clicked, this, &TestPage::btnFavouriteClick);
    // Enter in the last answer field confirms, as "确 定" does while it can.
    connect(m_blanks, &BlankFields::confirmed, this, [this] {
        if (ui->MlSkinButton6->isEnabled()) platform::guarded(this, [this] { MlSkinButton6Click(); });
    });
    // F stars the question on screen once the test has ended.
    auto* star = new QShortcut(QKeySequence(Qt::Key_F), this);
    star->setContext(Qt::WidgetWithChildrenShortcut);
    connect(star, &QShortcut::activated, this, [this] {
        if (ui->btnFavourite->isEnabled()) platform::guarded(this, [this] { btnFavouriteClick(); });
    });
    connect(grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
        platform::guarded(this, [&] { AdvStringGrid1ClickCell(index.row() + 1, index.column()); });
    });
    // Nothing to confirm or submit until a test starts.
    lockAnswers(true);
}

TestPage::~TestPage() = default;

void TestPage::placeNumberInGap() {
    // The number sits in the blanks of "第     题", whatever the font.
    const QFontMetrics fm(ui->MlSkinLabel24->font());
    const QString caption = ui->MlSkinLabel24->text();
    const int left = fm.horizontalAdvance(caption.left(1));
    const int gap = fm.horizontalAdvance(caption) - left - fm.horizontalAdvance(caption.right(1));
    const int width = qMax(gap, QFontMetrics(ui->MlSkinLabel23->font()).horizontalAdvance(QStringLiteral("999")));
    ui->MlSkinLabel23->setGeometry(left + (gap - width) / 2, 0, width, ui->MlSkinLabel24->height());
    ui->MlSkinLabel23->raise();
}

bool TestPage::startTest(const Settings& settings, const std::function<void()>& showPage) {
    const TestStart start = settings.testStart(m_login.total());
    if (!start.problem.isEmpty()) {
        platform::inform(this, start.problem, platform::Icon::Success);
        return false;
    }

    if (showPage) showPage();
    leaveAssignment();
    m_keyShown = false;
    ui->lblAssignmentScore->hide();
    ui->lblAssignmentKey->hide();
    // `ids` holds `total` entries; never draw more than it has.
    const int idCount = int(m_login.ids().size());
    const int n = qMin(start.n, idCount);
    m_grid->reset(
        [&] { m_test.begin(m_login.ids(), drawPositions(n, idCount), start.testsecs, platform::tickCount()); });
    tmr3->start();
    tmr2->start();

    m_testLength = m_test.testsecs();
    ui->lblTestReminder->hide();
    if (m_testLength < 0) {
        // Untimed: only "交 卷" ends the test; the clock still counts up.
        ui->MlSkinProgressBar1->setRange(0, 1);
        ui->MlSkinProgressBar1->setValue(1);
        ui->MlSkinProgressBar1->setFormat(QStringLiteral("不限时"));
    } else {
        // A range of 0..0 would turn the bar into a busy indicator.
        ui->MlSkinProgressBar1->setRange(0, qMax(1, m_test.testsecs()));
        ui->MlSkinProgressBar1->setValue(m_test.testsecs());
        ui->MlSkinProgressBar1->setFormat(QStringLiteral("倒计时"));
    }
    // The clock shows the new test's time from the start: a test submitted
    // before the first tick must not store the previous test's time.
    ui->MlSkinLabel25->setText(m_test.clockText());
    ui->MlSkinButton5->setEnabled(false);
    lockAnswers(false);
    loadks();
    return true;
}

void TestPage::startAssignment(std::unique_ptr<AssignmentRun> run, const std::function<void()>& showPage) {
    if (showPage) showPage();
    leaveAssignment();
    m_run = std::move(run);
    m_keyShown = false;
    const int n = m_run->n();
    QStringList numbers;
    QList<int> order;
    for (int p = 1; p <= n; ++p) {
        numbers << QString::number(p);
        order << p - 1;
    }
    m_grid->reset([&] {
        m_test.begin(numbers, order, m_run->secondsAtStart(), platform::tickCount());
        for (int p = 1; p <= n; ++p) {
            m_test.presetOptionOrder(p, m_run->optionOrder(p));
            if (const auto given = m_run->given(p)) {
                const QString answer = given->blanks.isEmpty() ? given->letters : given->blanks.join(QLatin1Char('|'));
                m_test.restoreRecord({p, answer, false, given->blanks});
            }
        }
    });
    m_testLength = m_run->secondsAtStart();
    ui->lblTestReminder->hide();
    ui->lblAssignmentKey->hide();
    ui->lblAssignmentScore->clear();
    ui->lblAssignmentScore->hide();
    if (m_run->untimed()) {
        // The close still ends it, but there is no countdown to watch.
        ui->MlSkinProgressBar1->setRange(0, 1);
        ui->MlSkinProgressBar1->setValue(1);
        ui->MlSkinProgressBar1->setFormat(QStringLiteral("不限时"));
    } else {
        ui->MlSkinProgressBar1->setRange(0, qMax(1, m_run->assignment().rules.minutes * 60));
        ui->MlSkinProgressBar1->setValue(m_testLength);
        ui->MlSkinProgressBar1->setFormat(QStringLiteral("倒计时"));
    }
    ui->MlSkinLabel25->setText(platform::formatElapsed(m_run->elapsedMs(platform::tickCount())));
    tmr3->start();
    tmr2->start();
    ui->MlSkinButton5->setEnabled(false);
    lockAnswers(false);
    loadks();
}

void TestPage::loadks() {
    m_test.clearQuestion();
    m_question.clear();
    if (!m_test.hasQuestion()) return;

    ui->MlSkinLabel23->setText(QString::number(m_test.cur() + 1));
    emit progressText(m_test.progressText());
    ui->AdvStringGrid1->selectRow(m_test.cur());
    // The page keeps the texts (the test page shows no analysis); the test
    // what judging needs.
    m_row = m_run ? m_run->item(m_test.cur() + 1).question : m_login.question(m_test.currentId());
    const ShownQuestion shown = m_test.show(m_row);
    m_question.show(shown);
    m_question.showPicture(this, shown);
    if (m_run) {
        // An answer given before (a resumed attempt, a question gone back
        // to) stays ticked.
        if (const auto record = m_test.record(m_test.cur() + 1)) m_question.showAnswer(record->answer, record->blanks);
        showAssignmentKey();
    }
    showFavourite();
    if (shown.blankFields > 0) m_blanks->focusFirst();
}

QString TestPage::questionId() const {
    // An assignment's test holds positions in its paper; its questions keep
    // the IDs they had in the bank.
    return m_run ? m_row.id : m_test.currentId();
}

void TestPage::showFavourite() {
    // Not during a test: the star would tell nothing, but it would distract.
    const bool can =
        m_study && m_study->recording() && !m_test.running() && m_test.hasQuestion() && !m_row.id.isEmpty();
    const bool on = can && m_study->isFavourite(questionId());
    ui->btnFavourite->setEnabled(can);
    ui->btnFavourite->setChecked(on);
    ui->btnFavourite->setText(on ? QStringLiteral("★ 已收藏") : QStringLiteral("☆ 收藏"));
}

void TestPage::btnFavouriteClick() {
    if (!m_study || m_test.running() || !m_test.hasQuestion() || m_row.id.isEmpty()) return;
    m_study->setFavourite(questionId(), m_row, !m_study->isFavourite(questionId()));
    showFavourite();
}

void TestPage::MlSkinButton6Click() {
    // The ticks, or the texts of the fields, are the student's answer; the
    // boxes never exclude each other here.
    const auto record =
        m_test.blankFields() > 0 ? m_test.confirmBlanks(m_blanks->texts()) : m_test.confirm(m_question.ticked());
    if (!record) return;
    if (m_run) m_run->save(record->number, record->answer, record->blanks);
    m_grid->markChanged(record->number);
    ui->MlSkinButton5->setEnabled(true);
}

void TestPage::MlSkinButton5Click() {
    ui->MlSkinButton5->setEnabled(false);
    if (m_test.next()) loadks();
}

void TestPage::AdvStringGrid1ClickCell(int row, int) {
    // Row k shows question k.
    if (!m_test.revisit(row)) return;
    loadks();
    if (const auto record = m_test.record(row)) m_question.showAnswer(record->answer, record->blanks);
}

void TestPage::tmr2Timer() {
    if (m_run) {
        // By the store's end, whatever ticks were missed.
        const int left = m_run->secondsLeft(platform::tickCount());
        if (!m_run->untimed()) ui->MlSkinProgressBar1->setValue(left);
        if (m_studySettings && m_studySettings->testReminder && m_test.running() && !m_run->untimed()) {
            const QString reminder = reminderText(m_testLength, left);
            if (!reminder.isEmpty()) {
                ui->lblTestReminder->setText(reminder);
                ui->lblTestReminder->show();
            }
        }
        if (left == 0) endAssignment(true);
        return;
    }
    const bool timedOut = m_test.countDown();
    if (m_test.testsecs() >= 0) ui->MlSkinProgressBar1->setValue(m_test.testsecs());
    if (m_studySettings && m_studySettings->testReminder && m_test.running()) {
        // A tip beside the countdown; nothing stops the test.
        const QString reminder = reminderText(m_testLength, m_test.testsecs());
        if (!reminder.isEmpty()) {
            ui->lblTestReminder->setText(reminder);
            ui->lblTestReminder->show();
        }
    }
    if (timedOut) endTest(true);
}

void TestPage::tmr3Timer() {
    if (m_run) {
        ui->MlSkinLabel25->setText(platform::formatElapsed(m_run->elapsedMs(platform::tickCount())));
        return;
    }
    m_test.clockTick(platform::tickCount());
    ui->MlSkinLabel25->setText(m_test.clockText());
}

void TestPage::MlSkinButton7Click() {
    if (m_studySettings && m_studySettings->confirmUnanswered && m_test.running()) {
        const int unanswered = m_test.n() - int(m_test.records().size());
        if (unanswered > 0 && !platform::askYesNo(this, unansweredQuestion(unanswered))) return;
    }
    if (m_run)
        endAssignment(false);
    else
        endTest(false);
}

void TestPage::MlSkinTabSheet3Hide() {
    tmr2->stop();
    tmr3->stop();
}

void TestPage::hideEvent(QHideEvent* event) {
    // Minimising the window hides the page spontaneously; only leaving the
    // page for another one abandons the test.
    if (!event->spontaneous()) MlSkinTabSheet3Hide();
    QWidget::hideEvent(event);
}

void TestPage::jjxs() {
    m_test.grade();
    m_grid->marksChanged();
}

void TestPage::endTest(bool timedOut) {
    if (!m_test.running()) return;
    tmr3->stop();
    tmr2->stop();
    const store::ResultRow row = m_test.resultRow(m_login.student(), m_login.bank());
    if (!timedOut) jjxs();
    // A failing insert ends here with the error report; the test stays open
    // so that "交 卷" can store it again.
    const store::ResultSaved saved = m_login.storeResult(row);
    m_test.finish();
    lockAnswers(true);
    if (saved == store::ResultSaved::Spooled) platform::inform(this, spooledMessage(), platform::Icon::Information);
    ui->lblTestReminder->hide();
    recordTest(row, saved == store::ResultSaved::Spooled);
    showFavourite();
    if (timedOut) {
        jjxs();
        platform::inform(this, timeoutMessage(row.count, row.right, row.wrong, row.rating), platform::Icon::Success);
    }
}

void TestPage::endAssignment(bool timedOut) {
    if (!m_test.running()) return;
    tmr3->stop();
    tmr2->stop();
    m_test.finish();
    lockAnswers(true);
    ui->lblTestReminder->hide();
    ui->lblAssignmentScore->setText(QStringLiteral("正在交卷..."));
    ui->lblAssignmentScore->show();
    const qint64 elapsed = m_run->elapsedMs(platform::tickCount());
    m_handingIn = true;
    // The hand-in goes after the answers queued before it; the page waits
    // for its marking without blocking.
    AssignmentRun* run = m_run.get();
    m_run->handIn(platform::tickCount(), this, [this, run, timedOut, elapsed](const HandInOutcome& outcome) {
        platform::guarded(this, [&] { assignmentMarked(run, outcome, timedOut, elapsed); });
    });
}

void TestPage::leaveAssignment() {
    // A run whose marking is on its way stays until it comes, to be recorded.
    if (m_run && m_handingIn) m_waiting.push_back(std::move(m_run));
    m_run.reset();
    m_handingIn = false;
}

void TestPage::assignmentMarked(AssignmentRun* run, const HandInOutcome& outcome, bool timedOut, qint64 elapsedMs) {
    const bool current = run == m_run.get();
    std::unique_ptr<AssignmentRun> left;
    if (current) {
        m_handingIn = false;
    } else {
        // Another test started meanwhile: this one is recorded all the same.
        const auto it =
            std::find_if(m_waiting.begin(), m_waiting.end(), [run](const auto& r) { return r.get() == run; });
        if (it == m_waiting.end()) return;
        left = std::move(*it);
        m_waiting.erase(it);
    }
    emit assignmentHandedIn();
    if (outcome.kind == HandInOutcome::Kind::Refused) {
        if (current) ui->lblAssignmentScore->setText(QStringLiteral("交卷未成功"));
        platform::inform(this, outcome.message, platform::Icon::Error);
        return;
    }
    if (!current) {
        if (outcome.kind == HandInOutcome::Kind::Marked) recordAssignment(*run, outcome, elapsedMs);
        return;
    }
    if (outcome.kind == HandInOutcome::Kind::Kept) {
        ui->lblAssignmentScore->setText(QStringLiteral("已交卷,等待提交"));
        platform::inform(this,
                         QStringLiteral("已交卷。现在无法连接题库,答案和交卷时间已保存在本机,"
                                        "连接恢复后自动提交,得分到时在首页查看。"),
                         platform::Icon::Information);
        return;
    }
    const store::Marking& marking = outcome.marking;
    m_test.gradeBy(marking.correct);
    m_grid->marksChanged();
    if (marking.keyShown) {
        m_run->takeKey(outcome.paper);
        m_keyShown = true;
        loadks();
    }
    const QString rating = markingRating(marking);
    ui->lblAssignmentScore->setText(QStringLiteral("得分: %1  %2").arg(scoreText(marking), rating));
    showFavourite();
    recordAssignment(*run, outcome, elapsedMs);
    if (timedOut)
        platform::inform(this, QStringLiteral("时间到,已自动交卷!\r\n得分: %1  %2").arg(scoreText(marking), rating),
                         platform::Icon::Success);
}

void TestPage::recordAssignment(const AssignmentRun& run, const HandInOutcome& outcome, qint64 elapsedMs) {
    // As a mock test: the result row, and each question in the study record.
    const qint64 used = outcome.attempt.seconds > 0 ? qint64(outcome.attempt.seconds) * 1000 : elapsedMs;
    const store::ResultRow row = markedRow(outcome.marking, run.n(), m_login.student(), m_login.bank(), used);
    const store::ResultSaved saved = m_login.storeResult(row);
    if (saved == store::ResultSaved::Spooled) platform::inform(this, spooledMessage(), platform::Icon::Information);
    if (m_study && m_study->recording()) m_study->recordTest(run.testAnswers(outcome.marking), row);
}

void TestPage::showAssignmentKey() {
    if (!m_run || !m_keyShown || !m_test.hasQuestion()) {
        ui->lblAssignmentKey->hide();
        return;
    }
    const store::PaperItem& item = m_run->item(m_test.cur() + 1);
    const bool blanks = m_test.blankFields() > 0;
    QString text = QStringLiteral("正确答案: ") +
                   (blanks ? item.question.answer : m_run->displayedLetters(item.position, item.question.answer));
    text += QStringLiteral("    本题 %1 分").arg(item.points);
    if (!item.question.analysis.isEmpty()) text += QStringLiteral("\n解析: ") + item.question.analysis;
    ui->lblAssignmentKey->setText(text);
    ui->lblAssignmentKey->show();
}

void TestPage::recordTest(const store::ResultRow& row, bool serverAway) {
    if (!m_study || !m_study->recording()) return;
    // Each question by its final answer (one never confirmed counts as
    // wrong), as the page showed it. The questions never shown are read from
    // the bank in one go, unless the server was just found away: then the
    // test is recorded from what the page holds.
    QList<TestAnswer> answers;
    answers.reserve(m_test.n());
    QStringList unseen;
    QList<bool> unseenRight;
    for (int number = 1; number <= m_test.n(); ++number) {
        const auto record = m_test.record(number);
        const bool right = record && record->right;
        if (const auto key = m_test.shownKey(number)) {
            answers.append({*key, right});
        } else if (!serverAway) {
            unseen << m_test.id(number);
            unseenRight << right;
        }
    }
    std::optional<store::DbError> failed;
    if (!unseen.isEmpty()) {
        try {
            const QList<std::optional<store::StudyQuestion>> keys = m_login.studyKeys(unseen);
            for (qsizetype i = 0; i < keys.size(); ++i)
                if (keys[i]) answers.append({*keys[i], unseenRight[i]});  // else gone from the bank meanwhile
        } catch (const store::DbError& e) {
            failed = e;
        }
    }
    m_study->recordTest(std::move(answers), row);
    if (failed) throw *failed;
}

void TestPage::lockAnswers(bool locked) {
    ui->MlSkinButton6->setEnabled(!locked);
    ui->MlSkinButton7->setEnabled(!locked);
}

}  // namespace practice
