/*
 * Builds the confirmation that stands before clearing the ledger, in one of two shapes that the
 * summary fixes at construction: a single line when there is nothing to clear, or a sentence on
 * what goes, a backup offer and a phrase to type. The sheet neither saves nor deletes. It emits
 * backupRequested and confirmed, and takes the progress back through showBackupLine and
 * setClearing. Whether the confirm button is enabled is decided in refresh() alone, from the
 * phrase, the clearing flag and the summary.
 */
#include "StartAgainSheet.h"

#include "TransferPlan.h"

#include "ui/kit/Accessibility.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/RichLabel.h"
#include "ui/kit/SheetParts.h"

#include "domain/catalogue.h"
#include "domain/document.h"
#include "domain/exports.h"
#include "domain/json.h"
#include "domain/time.h"

#include <QFile>
#include <QFileDialog>
#include <QScrollArea>
#include <QTimeZone>

#include <boost/json/value.hpp>

namespace hourglen::ui {

StartAgainSheet::StartAgainSheet(const LedgerSummary& summary, QWidget* host)
    : Sheet(QStringLiteral("Start again?"), host)
    , m_summary(summary)
    , m_confirm(new Button(ButtonKind::Danger, QStringLiteral("Clear all data")))
    , m_keep(new Button(ButtonKind::Quiet, QStringLiteral("Keep everything"))) {
    m_keep->setObjectName(QStringLiteral("keepButton"));
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    installViewRoles();
    auto* body = new Column(0.9);
    // In the empty shape m_phrase, m_backup, m_backupLine and m_sentence stay null, so the other
    // methods must test them before use.
    if (ledgerIsEmpty(summary)) {
        body->add(paragraph(QStringLiteral("There is nothing to clear. The ledger is already empty."),
                            TextStyle::body(TextSize::Small, ColorRole::Ink)));
    } else {
        m_sentence = new RichLabel(TextStyle::body(TextSize::Small, ColorRole::Ink));
        m_sentence->setSpans(startAgainSentence(summary));
        body->add(m_sentence);
        body->add(paragraph(
            QStringLiteral("There is no undo. If any of it might matter later, save a backup first; it "
                           "can be imported again any time."),
            TextStyle::body(TextSize::Small, ColorRole::InkMute)));
        m_backup = new Button(ButtonKind::Quiet, QStringLiteral("Save a backup first"));
        m_backup->setObjectName(QStringLiteral("backupButton"));
        m_backupLine = new Label({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute));
        m_backupLine->setObjectName(QStringLiteral("backupLine"));
        m_backupLine->setWordWrap(true);
        m_backupLine->setProperty(ROLE_PROPERTY, QStringLiteral("status"));
        m_backupLine->hide();
        auto* backup = new Line(0.75);
        backup->add(m_backup);
        backup->add(m_backupLine, 1);
        backup->addStretch(); // the button keeps to the left while there is no line
        body->add(backup);

        auto* prompt = new Row;
        prompt->row()->addWidget(new Label(QStringLiteral("Type"), TextStyle::smallCaps(ColorRole::InkMute)));
        prompt->row()->addSpacing(4);
        prompt->row()->addWidget(
            new Label(QStringLiteral("start again"), TextStyle::body(TextSize::Small).withWeight(600)));
        prompt->row()->addSpacing(4);
        prompt->row()->addWidget(
            new Label(QStringLiteral("to confirm"), TextStyle::smallCaps(ColorRole::InkMute)));
        prompt->row()->addStretch();
        m_phrase = new TextField;
        m_phrase->setObjectName(QStringLiteral("phraseField"));
        m_phrase->setPlaceholderText(QStringLiteral("start again"));
        m_phrase->setAccessibleName(QStringLiteral("Type start again to confirm"));
        m_phrase->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
        auto* confirm = new Column(0.35);
        confirm->add(prompt);
        confirm->add(m_phrase);
        body->add(confirm);
        setInitialFocus(m_phrase);
        connect(m_phrase, &QLineEdit::textChanged, this, [this] { refresh(); });
        // Return in the field does not go through the button, so the enabled state is checked
        // here. Without the check, Return would confirm with any text, or a second time while
        // clearing.
        connect(m_phrase, &QLineEdit::returnPressed, this, [this] {
            if (m_confirm->isEnabled())
                emit confirmed();
        });
        connect(m_backup, &QAbstractButton::clicked, this, &StartAgainSheet::backupRequested);
    }
    setBody(body);
    // A one-line body must not squeeze the title: the body's scroll area may be as short as
    // its content.
    if (auto* scroll = findChild<QScrollArea*>())
        scroll->setMinimumHeight(1);
    addFooterButton(m_keep);
    addFooterButton(m_confirm);
    connect(m_keep, &QAbstractButton::clicked, this, [this] { emit closeRequested(CloseReason::CloseMark); });
    connect(m_confirm, &QAbstractButton::clicked, this, [this] {
        if (m_confirm->isEnabled())
            emit confirmed();
    });
    // Sets the starting state, which is disabled in both shapes: the field is either empty or
    // absent.
    refresh();
}

// No line and an empty line both hide the label. With an empty ledger there is no label, and the
// call does nothing.
void StartAgainSheet::showBackupLine(const std::optional<QString>& line) {
    if (!m_backupLine)
        return;
    const QString text = line.value_or(QString());
    m_backupLine->setText(text);
    m_backupLine->setAccessibleName(text);
    m_backupLine->setVisible(!text.isEmpty());
    // Announced last, when the text, the accessible name and the visibility are already up to
    // date; hiding the line announces nothing.
    if (!text.isEmpty())
        announce(m_backupLine);
}

// Passing false does not simply enable the button again: refresh() works the state out afresh, so
// the phrase must still be in the field.
void StartAgainSheet::setClearing(bool clearing) {
    m_clearing = clearing;
    refresh();
}

// Empty when the ledger had nothing to clear, although the body then shows a line of its own.
QString StartAgainSheet::sentence() const {
    return m_sentence ? m_sentence->text() : QString();
}

// A missing field counts as nothing typed. The summary is the copy taken when the sheet was built,
// so later changes to the ledger do not alter the result.
void StartAgainSheet::refresh() {
    const bool typed = m_phrase && matchesStartAgainPhrase(m_phrase->text());
    m_confirm->setEnabled(typed && !m_clearing && !ledgerIsEmpty(m_summary));
}

} // namespace hourglen::ui
