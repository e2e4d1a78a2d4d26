/*
 * Reads a condition, searches the net for a marking that meets it and offers that marking to the
 * net. find() takes a request from the source, parses the line against that request's net and
 * hands both to the job; progress and the outcome come back through showProgress() and
 * showOutcome(). Two members decide what may be done with an answer: m_outcome holds the last one,
 * and m_sameNet tells whether it still belongs to the present net. netChanged() must be called
 * when the net is made again, or an old marking could be offered to a new net.
 */
#include "petri/FindMarkingTab.h"

#include "petri/core/query/Answers.h"
#include "platform/Command.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace petri {

FindMarkingTab::FindMarkingTab(Source source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source))
{
    setObjectName("FindMarkingPage");
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(QStringLiteral("Найти &разметку:"), this);
    grid->addWidget(label, 0, 0);
    m_condition = new QLineEdit(this);
    m_condition->setObjectName("FindCondition");
    m_condition->setAccessibleName(QStringLiteral("Найти разметку"));
    m_condition->setPlaceholderText(QStringLiteral("например P1 + P3 >= 2 and not fireable(4)"));
    m_condition->setToolTip(
        QStringLiteral("Суммы фишек в позициях (имя или P<номер>), сравнения < <= = != >= >, "
                       "fireable(переходы), deadlock, and, or, not и скобки"));
    label->setBuddy(m_condition);
    grid->addWidget(m_condition, 0, 1);
    m_find = new QPushButton(QStringLiteral("Найти"), this);
    m_find->setObjectName("FindMarking");
    grid->addWidget(m_find, 0, 2);
    m_status = new QLabel(this);
    m_status->setObjectName("FindStatus");
    m_status->setWordWrap(true);
    m_status->setText(QStringLiteral("Есть ли достижимая разметка, где условие верно? "
                                     "Ответ — с кратчайшей последовательностью срабатываний."));
    grid->addWidget(m_status, 1, 0, 1, 3);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("FindText");
    m_text->setAccessibleName(QStringLiteral("Ответ"));
    m_text->setReadOnly(true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    grid->addWidget(m_text, 2, 0, 1, 3);
    m_goTo = new QPushButton(QStringLiteral("Перейти к этой разметке"), this);
    m_goTo->setObjectName("GoToFoundMarking");
    m_goTo->setEnabled(false);
    grid->addWidget(m_goTo, 3, 0, 1, 3, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    platform::bindCommand(m_find, &QPushButton::clicked, this, &FindMarkingTab::FindClick);
    platform::bindCommand(m_goTo, &QPushButton::clicked, this, &FindMarkingTab::GoToFoundClick);
    connect(m_condition, &QLineEdit::returnPressed, this, [this] { FindClick(m_condition); });
    connect(&m_job, &AnalysisJob::progressed, this, &FindMarkingTab::showProgress);
    connect(&m_job, &AnalysisJob::finished, this, &FindMarkingTab::showOutcome);
}

void FindMarkingTab::setCondition(const QString& text)
{
    m_condition->setText(text);
}

QString FindMarkingTab::answerText() const
{
    return m_text->toPlainText();
}

QString FindMarkingTab::statusText() const
{
    return m_status->text();
}

void FindMarkingTab::FindClick(QObject*)
{
    find();
}

// With no net the last answer stays as it is. A condition that fails to parse clears it, and a
// valid one clears it after the job has started.
void FindMarkingTab::find()
{
    std::optional<AnalysisRequest> request = m_source.request();
    if (!request) {
        m_status->setText(QStringLiteral("Сети нет: сначала создайте её из описания."));
        return;
    }
    const std::string text = m_condition->text().toStdString();
    // Names are taken from the same request that is searched, so the condition and the net agree.
    // This has to come before the request is moved into the job below.
    const query::ParsedCondition parsed = query::parseCondition(text, query::namesOf(request->net));
    if (!parsed.ok()) {
        // The text stays, the cursor on the fault; the answer shown was
        // another condition's.
        m_outcome.reset();
        m_text->clear();
        updateGoTo();
        m_status->setText(QString::fromStdString(parsed.error));
        m_condition->setFocus(Qt::OtherFocusReason);
        m_condition->setCursorPosition(int(parsed.errorAt) - 1);
        return;
    }
    query::Question question;
    question.condition = parsed.condition;
    // The lambda owns the request, the question and the text, so it does not depend on the tab's
    // widgets or on the editor's net while it runs. It reaches the job through control alone: the
    // stop flag ends the search, and report() passes progress on.
    m_job.startWork([request = std::move(*request), question = std::move(question),
                     text](const AnalysisControl& control) {
        AnalysisOptions options = request.options;
        options.cancel = control.stopFlag();
        options.progress = [&control](const AnalysisProgress& p) { control.report(p); };
        AnalysisOutcome outcome;
        auto answers = std::make_shared<query::QueryReport>(
            query::answerQuestions(request.net, request.start, {question}, options));
        // The condition's text goes along with the answers, one text for the one question.
        outcome.text = query::formatQueryText(*answers, {text});
        outcome.query = std::move(answers);
        return outcome;
    });
    // Set before updateGoTo(), which reads it; a later netChanged() turns it false again while the
    // search may still be running.
    m_sameNet = true;
    m_outcome.reset();
    m_text->clear();
    m_find->setEnabled(false);
    m_status->setText(QStringLiteral("Идёт поиск…"));
    updateGoTo();
}

// This asks the job to stop and leaves the button disabled; showOutcome() is what enables it
// again.
void FindMarkingTab::cancel()
{
    if (!isWorking())
        return;
    m_job.cancel();
    m_status->setText(QStringLiteral("Поиск прерывается…"));
}

// The old answer stays readable, marked as belonging to the former net. m_outcome is kept, but
// with m_sameNet false its marking can no longer be put into the net.
void FindMarkingTab::netChanged()
{
    m_sameNet = false;
    if (isWorking()) {
        m_job.cancel();
        m_status->setText(
            QStringLiteral("Сеть создана заново: поиск для прежней сети прерывается."));
    } else if (m_outcome) {
        m_status->setText(QStringLiteral("Сеть создана заново: ответ относится к прежней сети."));
    }
    updateGoTo();
}

void FindMarkingTab::showProgress(const AnalysisProgress& progress)
{
    // Progress that arrives after a cancel would otherwise overwrite the note that the search is
    // being interrupted.
    if (!isWorking() || m_job.isCancelled())
        return;
    m_status->setText(QStringLiteral("Поиск: найдено разметок %1, просмотрено %2")
                          .arg(progress.found)
                          .arg(progress.explored));
}

void FindMarkingTab::showOutcome(std::shared_ptr<const AnalysisOutcome> outcome)
{
    m_find->setEnabled(true);
    // On an error m_outcome stays empty, as find() left it, so there is no marking to go to. Both
    // ways out emit finished(), so a listener hears of a failed search too.
    if (!outcome->error.empty()) {
        m_status->setText(
            QStringLiteral("Поиск не удался: %1.").arg(QString::fromStdString(outcome->error)));
        emit finished();
        return;
    }
    m_outcome = std::move(outcome);
    m_text->setPlainText(QString::fromStdString(m_outcome->text));
    const query::QueryReport& report = *m_outcome->query;
    // One question was asked, so its answer is at index 0.
    const query::Verdict verdict = report.answers.at(0).verdict;
    // A changed net outranks the verdict. A verdict that is neither True nor False means the
    // search ended undecided, which must not read as "no such marking".
    m_status->setText(!m_sameNet ? QStringLiteral("Сеть создана заново: ответ относится к "
                                                  "прежней сети.")
                      : verdict == query::Verdict::True ? QStringLiteral("Разметка найдена.")
                      : verdict == query::Verdict::False
                          ? QStringLiteral("Такой разметки нет.")
                          : QStringLiteral("Поиск остановлен до ответа."));
    updateGoTo();
    emit finished();
}

// The pointer leads into m_outcome, so it is good until that is reset or replaced. It is null
// without an answer, and also when the answer carries no witness.
const std::vector<std::int32_t>* FindMarkingTab::found() const
{
    if (!m_outcome || !m_outcome->query)
        return nullptr;
    const query::Answer& answer = m_outcome->query->answers.at(0);
    return answer.witness ? &answer.witness->marking : nullptr;
}

void FindMarkingTab::updateGoTo()
{
    m_goTo->setEnabled(m_sameNet && !isWorking() && found() != nullptr && m_source.canGoTo());
}

void FindMarkingTab::GoToFoundClick(QObject*)
{
    const std::vector<std::int32_t>* marking = found();
    // Checked again because canGoTo() may have changed since the button was last updated. A
    // running search needs no test of its own: find() has reset m_outcome, so found() gives null.
    if (marking == nullptr || !m_sameNet || !m_source.canGoTo())
        return;
    m_source.goTo(*marking);
}

} // namespace petri
