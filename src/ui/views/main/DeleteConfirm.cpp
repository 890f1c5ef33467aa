/*
 * Asks whether a project or task should be deleted and says what goes with it. bodyFor picks the
 * wording from the target, and the constructor sets it above two buttons. A click only emits kept
 * or confirmed; deleting and closing are left to whoever listens.
 */
#include "DeleteConfirm.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Focus.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/Primitives.h"
#include "ui/look/Icons.h"
#include "ui/look/Paint.h"
#include "ui/look/Text.h"

#include "domain/time.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace hourglen::ui {

namespace {

QString human(Millis ms) {
    return qs(fmtHuman(ms));
}

} // namespace

std::vector<TextRun> DeleteConfirm::bodyFor(const DeleteTarget& target) {
    const TextStyle plain = TextStyle::body(TextSize::Small, ColorRole::InkSoft);
    const TextStyle bold = TextStyle(plain).inInk(ColorRole::Ink).withWeight(600);
    // The impact is not looked at for a task, so it may stay unset.
    if (target.kind == DeleteTarget::Kind::Task)
        return {{QStringLiteral(
                     "Any time tracked against this task is kept — those entries simply lose their task "
                     "label."),
                 plain}};
    if (target.impact.entries == 0)
        return {
            {QStringLiteral("Nothing has been tracked against this project, so nothing else is affected."),
             plain}};
    // One entry reads "1 entry"; three read "3 entries". Zero has already returned above.
    const QString count =
        QString::number(qulonglong(target.impact.entries)) +
        (target.impact.entries == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
    // The count and the time are bold so that the loss stands out. The text promises an undo, so
    // the code that handles confirmed has to offer one for it to stay true.
    return {{QStringLiteral("This will also delete "), plain},
            {count, bold},
            {QStringLiteral(" and "), plain},
            {human(target.impact.ms), bold},
            {QStringLiteral(" of tracked time. You can undo this for a few seconds afterwards."), plain}};
}

// The target is copied, so target() still answers with the state at opening if the catalogue
// changes meanwhile.
DeleteConfirm::DeleteConfirm(const DeleteTarget& target, QWidget* host)
    : Sheet(QStringLiteral("Delete “%1”?").arg(qs(target.name)), host)
    , m_target(target)
    , m_body(new Paragraph(bodyFor(target)))
    , m_keep(new Button(ButtonKind::Quiet, QStringLiteral("Keep it")))
    , m_delete(new Button(ButtonKind::Danger, QStringLiteral("Delete"))) {
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    m_keep->setObjectName(QStringLiteral("keepButton"));
    setBody(m_body);
    addFooterButton(m_keep);
    addFooterButton(m_delete);
    connect(m_keep, &QAbstractButton::clicked, this, &DeleteConfirm::kept);
    connect(m_delete, &QAbstractButton::clicked, this, &DeleteConfirm::confirmed);
}

QString DeleteConfirm::bodyText() const {
    return m_body->text();
}

} // namespace hourglen::ui
