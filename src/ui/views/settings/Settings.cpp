/*
 * Builds the settings sheet and keeps its controls in step with a database snapshot that it reads
 * but does not edit. A user's change goes out as a signal, mostly settingsChanged with a patch
 * holding the one setting that moved, and the controls catch up when setDatabase brings a new
 * snapshot and syncFields writes it into them. While the sheet fills its own controls, m_syncing
 * is true, so that check boxes changed by code are not taken for clicks. Updates follow a path of
 * their own: setUpdatesOffered, setUpdateState and setVersion store what they are given and reword
 * that group. The group builders must all run before the first sync, as they create the widgets it
 * writes to.
 */
#include "Settings.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Accessibility.h"

#include "ui/kit/CheckBox.h"
#include "ui/kit/DropDown.h"
#include "ui/kit/Focus.h"
#include "ui/kit/Primitives.h"
#include "ui/kit/RichLabel.h"
#include "ui/kit/SheetParts.h"
#include "ui/look/Paint.h"

#include "domain/time.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace hourglen::ui {

namespace {

constexpr double TARGET_MIN = 0;
constexpr double TARGET_MAX = 24;
// Multiples of a half are exact in binary, so the stepper's results print without a rounding tail:
// 15 steps give exactly 7.5.
constexpr double TARGET_STEP = 0.5;

// Takes a double because the stored interval is one. QString::number drops a needless fraction, so
// 30.0 reads "Every 30 minutes" and 7.5 reads "Every 7.5 minutes".
QString minutesText(double minutes) {
    return QStringLiteral("Every %1 minutes").arg(QString::number(minutes));
}

// No target gives an empty box, while a target of zero gives "0", so the two stay apart on screen.
QString hoursText(const Nullable<double>& hours) {
    return hours ? QString::number(*hours) : QString();
}

Label* groupHeading(const QString& text) {
    return new Label(text, TextStyle::smallCapsLarge(ColorRole::Ink));
}

Label* softParagraph(const QString& text) {
    return paragraph(text, TextStyle::body(TextSize::Small, ColorRole::InkSoft));
}

// A line that starts empty and hidden, so it takes no room in its group until setLine gives it
// words.
Label* mutedLine() {
    auto* line = paragraph({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute));
    line->setProperty(ROLE_PROPERTY, QStringLiteral("status"));
    line->hide();
    return line;
}

// Puts a line's text in place, hiding it when empty.
void setLine(Label* line, const QString& text) {
    line->setText(text);
    // The accessible name is set and the line shown before announce is called, so that the new
    // words are in place by then. Emptying a line is not announced.
    line->setAccessibleName(text);
    line->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        announce(line);
}

// A quiet button in red with a red border: the door to clearing the ledger.
class RedOutlineButton : public Button {
public:
    explicit RedOutlineButton(const QString& text)
        : Button(ButtonKind::Quiet, text) {
        // Colours the words only. The border is drawn by paintEvent on top of what Button has
        // painted.
        setInk(ColorRole::Red);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        Button::paintEvent(event);
        const Tokens& t = tokensOf(this);
        if (t.glass)
            return; // frosted, with no border to colour
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.4);
        painter.setPen(QPen(t.color(ColorRole::Red), 1));
        painter.setBrush(Qt::NoBrush);
        // The radius is held to half the height, so a large token gives round ends and no more. At
        // a height of 30 and a token of 100 it is 15. The path is inset by half a pixel to centre
        // the one-pixel pen on the pixels, so its own radius shrinks by the same half, to 14.5.
        // The lower bound of zero is for styles with square corners.
        const qreal radius = std::min<qreal>(t.radiusControl, height() / 2.0);
        painter.drawPath(
            roundedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, radius - 0.5)));
    }
};

} // namespace

// The words for an update state, or an empty string for a state that needs none, which setLine
// turns into a hidden line. UpdateChecking is one of those: syncUpdates shows it on the button as
// "Checking…" instead.
QString updateStatusLine(const UpdateState& state) {
    if (const auto* failed = std::get_if<UpdateFailed>(&state))
        return qs(failed->message);
    if (const auto* offer = std::get_if<UpdateAvailable>(&state))
        return QStringLiteral("Version %1 is ready. Installing restarts the app.").arg(qs(offer->version));
    if (const auto* download = std::get_if<UpdateDownloading>(&state))
        return QStringLiteral("Downloading, %1%.").arg(download->percent);
    return {};
}

NudgeStatusLine::NudgeStatusLine(QWidget* parent)
    : Surface({}, parent)
    , m_words(new RichLabel(TextStyle::body(TextSize::Small, ColorRole::Ink)))
    , m_link(new Button(ButtonKind::Link, QStringLiteral("Turn quiet hours off"))) {
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_words);
    column->addWidget(m_link, 0, Qt::AlignLeft);
    m_link->hide();
    connect(m_link, &QAbstractButton::clicked, this, &NudgeStatusLine::quietHoursOffRequested);
    // Gives the line a wording and a look before the first real status arrives. The layout and
    // both children must exist by now, as setStatus writes to the children and tokensChanged reads
    // the layout.
    setStatus(StatusOff{});
    tokensChanged();
}

// Turns the status into a wording once and keeps it, so that the spans, the link, the colours and
// text() all follow from the same answer. The bold part is left out when empty, and the plain part
// always follows it.
void NudgeStatusLine::setStatus(const NudgeStatus& status) {
    m_wording = statusWording(status);
    QList<TextSpan> spans;
    if (!m_wording.bold.empty())
        spans.append(TextSpan{qs(m_wording.bold), true, false});
    spans.append(TextSpan{qs(m_wording.text), false, false});
    m_words->setSpans(spans);
    m_link->setVisible(m_wording.quietLink);
    SurfaceLook look;
    look.fill = m_wording.attention ? ColorRole::Paper3 : ColorRole::Paper2;
    look.border = m_wording.attention ? ColorRole::RuleAmber : ColorRole::Rule;
    look.corner = SurfaceLook::Corner::Sheet; // square-ish in every style, never a capsule
    look.lift = SurfaceLook::Lift::None;
    setLook(look);
}

// Joins the two parts with nothing between them, just as the spans are laid out, so any space
// between them has to come from the wording itself.
QString NudgeStatusLine::text() const {
    return qs(m_wording.bold + m_wording.text);
}

// Margins and spacing are worked out from the tokens, so they are set again at each change of
// look. The base class is called as well, for its own share of the change.
void NudgeStatusLine::tokensChanged() {
    const Tokens& t = tokens();
    const int side = qRound(t.px(0.8));
    layout()->setContentsMargins(side, qRound(t.px(0.6)), side, qRound(t.px(0.6)));
    layout()->setSpacing(qRound(t.px(0.25)));
    Surface::tokensChanged();
}

DayToggle::DayToggle(int day, QWidget* parent)
    : QAbstractButton(parent)
    , m_day(day) {
    setCheckable(true);
    const QString name = qs(weekdayName(day));
    // Weekday names share first letters, Tuesday and Thursday for one, so the full name goes into
    // the accessible name and the tooltip to tell the toggles apart.
    setText(name.left(1));
    setAccessibleName(name);
    setToolTip(name);
    // Makes Qt repaint the toggle when the pointer enters or leaves. The border colour in
    // paintEvent depends on underMouse and would otherwise go stale.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProperty("hourglenFocusRing", "outline");
}

QSize DayToggle::sizeHint() const {
    const int side = qRound(tokensOf(this).px(2));
    return {side, side};
}

bool DayToggle::event(QEvent* e) {
    if (isTokensChange(e)) {
        // The size hint is measured in tokens and the size policy is fixed, so the layout must ask
        // for the hint again. A repaint alone would keep the old size.
        updateGeometry();
        update();
    }
    return QAbstractButton::event(e);
}

void DayToggle::keyPressEvent(QKeyEvent* event) {
    // QAbstractButton clicks on Space by itself. Enter is offered to pressesOnEnter first, and a
    // key it has taken goes no further.
    if (!pressesOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}

void DayToggle::paintEvent(QPaintEvent*) {
    const Tokens& t = tokensOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the box height is the most the radius can be, which on this square button makes a
    // circle. A side of 32 leaves a box of 31 after the inset and a radius of at most 15.5.
    const qreal radius = std::min<qreal>(t.radiusControl, box.height() / 2);
    const bool hovered = underMouse() && isEnabled();
    // Hovering changes the border of an unchecked day only. A checked day is already filled with
    // ink, and its letter is drawn in the paper colour so that it shows on the fill.
    painter.setPen(QPen(t.color(hovered && !isChecked() ? ColorRole::InkFaint : ColorRole::Rule), 1));
    painter.setBrush(isChecked() ? t.color(ColorRole::Ink) : QColor(Qt::transparent));
    painter.drawPath(roundedPath(box, radius));
    painter.setFont(t.font(TextStyle::body(TextSize::Small).withWeight(500)));
    painter.setPen(t.color(isChecked() ? ColorRole::Paper : ColorRole::InkMute));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// Starts from an empty database so that m_db can be read from the beginning: syncFields and the
// signal handlers use it without a check. setDatabase keeps this up by turning away an empty one.
SettingsSheet::SettingsSheet(QWidget* host)
    : Sheet(QStringLiteral("Settings"), host)
    , m_db(emptyDatabase(0)) {
    installViewRoles();
    auto* body = new Column(1.1);
    // A braced list is evaluated from left to right, so the groups are built in the order they are
    // shown. The loop puts a rule before each group but the first, which makes five rules for six
    // groups.
    const QList<QWidget*> groups = {timeChecksGroup(),     dayGroup(),       dataGroup(), updatesGroup(),
                                    gettingStartedGroup(), startAgainGroup()};
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (i > 0)
            body->add(new Rule);
        body->add(groups[i]);
    }
    setBody(body);
    m_done = new Button(ButtonKind::Primary, QStringLiteral("Done"));
    addFooterButton(m_done);
    // "Done" asks to close, as the close mark does.
    connect(m_done, &QAbstractButton::clicked, this, [this] { emit closeRequested(CloseReason::CloseMark); });
    // Fills the controls from the empty database and sets the update buttons, so the sheet is
    // consistent even before its owner calls any setter. Both calls need the widgets made by the
    // group builders above.
    setDatabase(m_db);
    syncUpdates();
}

// Builds the time check controls and ties each one to changeNudge. Handlers may name controls that
// are created further down, such as m_ask in the first one, because they run only on a later
// click.
QWidget* SettingsSheet::timeChecksGroup() {
    auto* group = new Column(0.75);
    group->add(groupHeading(QStringLiteral("Time checks")));
    group->add(
        softParagraph(QStringLiteral("Every so often the app asks what you're doing. Answering logs the time "
                                     "since the last check, so you never lose the stretch you forgot to "
                                     "track.")));
    m_status = new NudgeStatusLine;
    group->add(m_status);
    connect(m_status, &NudgeStatusLine::quietHoursOffRequested, this, [this] {
        // The link goes with the quiet hours: the focus moves on to the checks' next control,
        // never to the close mark, where Enter would close the settings.
        handFocusOn(m_status->quietLink(), m_ask, HeirPlace::Itself);
        // Both ends are cleared in one edit, so the change goes out as a single patch and no state
        // with only one end cleared is sent.
        changeNudge([](NudgeSettings& n) {
            n.quietFrom = Nullable<std::string>();
            n.quietTo = Nullable<std::string>();
        });
    });

    m_ask = new CheckBox(QStringLiteral("Ask me periodically"));
    group->add(m_ask);
    connect(m_ask, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_syncing)
            changeNudge([on](NudgeSettings& n) { n.enabled = on; });
    });

    m_interval = new DropDown;
    // The value stored beside each choice is the plain number as text. syncFields looks up the
    // stored interval by the same spelling, so 30 from this list and 30.0 from the settings both
    // come out as "30" and match.
    for (const int minutes : INTERVAL_CHOICES)
        m_interval->addChoice(minutesText(minutes), QString::number(minutes));
    group->add(new Field(QStringLiteral("How often"), m_interval));
    connect(m_interval, &QComboBox::activated, this, [this](int) {
        const double minutes = m_interval->value().toDouble();
        changeNudge([minutes](NudgeSettings& n) { n.intervalMin = minutes; });
    });

    m_quietFrom = new TextField;
    m_quietTo = new TextField;
    auto* quiet = new Line(0.75);
    for (TextField* field : {m_quietFrom, m_quietTo}) {
        field->setPlaceholderText(QStringLiteral("HH:MM"));
        field->setMaxLength(5);
        // textEdited comes only from the user's typing, not from setText, so syncFields can fill
        // these fields without setting this off. A readable time is stored at once, an emptied
        // field clears its end of the quiet hours, and other text changes nothing.
        connect(field, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            const QString trimmed = text.trimmed();
            const std::optional<std::string> time = readClockTime(trimmed.toStdString());
            if (!time && !trimmed.isEmpty())
                return; // still being typed
            const Nullable<std::string> value = time ? Nullable<std::string>(*time) : Nullable<std::string>();
            const bool from = field == m_quietFrom;
            changeNudge([from, value](NudgeSettings& n) { (from ? n.quietFrom : n.quietTo) = value; });
        });
        // Puts the stored time back over text that could not be read. A field that still has the
        // focus, as after Enter, is left alone by syncFields until the user moves away.
        connect(field, &QLineEdit::editingFinished, this, [this] { syncFields(); });
    }
    quiet->add(new Field(QStringLiteral("Quiet from"), m_quietFrom), 1);
    quiet->add(new Field(QStringLiteral("Until"), m_quietTo), 1);
    group->add(quiet);

    auto* days = new Line(0.35);
    // The loop index is also the number stored in activeDays for that day, so the order of the
    // toggles and the stored numbers must stay in step.
    for (int day = 0; day < 7; ++day) {
        m_days[std::size_t(day)] = new DayToggle(day);
        days->add(m_days[std::size_t(day)]);
        connect(m_days[std::size_t(day)], &QAbstractButton::clicked, this, [this, day] {
            // Starts from the days as shownNudge gives them, the same list syncFields draws from,
            // so a click adds or removes a day relative to what is on screen.
            const std::vector<double> current = shownNudge(m_db->settings.nudge).activeDays;
            const std::vector<double> next = toggledDay(current, day);
            changeNudge([next](NudgeSettings& n) { n.activeDays = next; });
            syncFields(); // the toggles show the ledger, not their own click
        });
    }
    days->addStretch();
    auto* daysField = new Field(QStringLiteral("On these days"), days);
    daysField->setAccessibleName(QStringLiteral("On these days"));
    group->add(daysField);

    m_retro = new CheckBox(QStringLiteral("Log the time since the last check"));
    m_retroNote =
        paragraph(QStringLiteral("Off means answering only starts a timer from now, and the minutes before "
                                 "are lost."),
                  TextStyle::body(TextSize::XSmall, ColorRole::InkMute));
    auto* retro = new Column(0.15);
    retro->add(m_retro);
    retro->add(m_retroNote);
    group->add(retro);
    connect(m_retro, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_syncing)
            changeNudge([on](NudgeSettings& n) { n.retroactiveFill = on; });
    });

    m_showOne = new Button(ButtonKind::Quiet, QStringLiteral("Show me one now"));
    auto* showRow = new Line;
    showRow->add(m_showOne);
    showRow->addStretch();
    group->add(showRow);
    connect(m_showOne, &QAbstractButton::clicked, this, &SettingsSheet::testPromptRequested);

    // What goes grey while the checks are off. m_ask is left out on purpose, since it has to stay
    // usable to turn them on again. The list is made last because it needs the controls and all
    // seven day toggles to exist.
    m_checkControls = {m_interval, m_quietFrom, m_quietTo, m_retro, m_retroNote, m_showOne};
    for (DayToggle* day : m_days)
        m_checkControls.append(day);
    return group;
}

QWidget* SettingsSheet::dayGroup() {
    auto* group = new Column(0.75);
    group->add(groupHeading(QStringLiteral("The day")));

    m_target = new TextField;
    m_target->setAccessibleName(QStringLiteral("Target hours per day"));
    m_target->setMaxLength(8);
    m_targetDown = new Button(ButtonKind::Quiet, QStringLiteral("−"));
    m_targetDown->setAccessibleName(QStringLiteral("Half an hour less"));
    m_targetUp = new Button(ButtonKind::Quiet, QStringLiteral("+"));
    m_targetUp->setAccessibleName(QStringLiteral("Half an hour more"));
    auto* targetRow = new Line(0.35);
    targetRow->add(m_target, 1);
    targetRow->add(m_targetDown);
    targetRow->add(m_targetUp);
    auto* targetField = new Field(QStringLiteral("Target hours per day"), targetRow,
                                  QStringLiteral("Used for the “accounted for” bar."));
    group->add(targetField);
    // The reading has two levels. An empty outer value means the text cannot be read, and nothing
    // is sent; an empty inner value means no target, which is a setting like any other and is sent
    // if it differs from the stored one.
    connect(m_target, &QLineEdit::textEdited, this, [this](const QString& text) {
        const auto hours = readTargetHours(text.toStdString());
        if (hours && *hours != m_db->settings.dayTargetHours)
            emit settingsChanged(SettingsPatch{.dayTargetHours = *hours});
    });
    connect(m_target, &QLineEdit::editingFinished, this, [this] { syncFields(); });
    // The bounds guide the stepper only: a number typed in is stored as typed.
    const auto step = [this](double direction) {
        // Steps from the number in the box, so a value just typed counts. Without a readable
        // number there it uses the stored target, and without one of those, zero.
        const auto typed = readTargetHours(m_target->text().toStdString());
        const double current = typed && *typed ? **typed : m_db->settings.dayTargetHours.value_or(0);
        // To the next step in that direction, as a number field's stepper goes.
        const double steps = current / TARGET_STEP;
        // Goes to the next half hour in the direction asked for, not half an hour on from the
        // present value. From 7.3, which is 14.6 steps, up gives 15 steps or 7.5 and down gives 14
        // steps or 7. From 7.5, exactly 15 steps, they give 8 and 7. The small tolerance makes a
        // value a hair off a step count as being on it.
        const double stepped =
            (direction > 0 ? std::floor(steps + 1e-9) + 1 : std::ceil(steps - 1e-9) - 1) * TARGET_STEP;
        // Holds the result within the day: up from 24 would be 24.5 and stays 24, and down from 0
        // stays 0. A typed 30 comes down to 24 on the first press either way.
        const double next = std::clamp(stepped, TARGET_MIN, TARGET_MAX);
        // setText does not emit textEdited, so the handler for typing stays quiet and the change
        // has to be sent from here.
        m_target->setText(QString::number(next));
        if (Nullable<double>(next) != m_db->settings.dayTargetHours)
            emit settingsChanged(SettingsPatch{.dayTargetHours = Nullable<double>(next)});
    };
    // Each connection keeps its own copy of step, which is needed because the local one is gone
    // when this method returns.
    connect(m_targetDown, &QAbstractButton::clicked, this, [step] { step(-1); });
    connect(m_targetUp, &QAbstractButton::clicked, this, [step] { step(1); });

    m_weekStart = new DropDown;
    // The values are the numbers weekStartsOn holds, as text: the handler reads them back with
    // toInt, and syncFields picks the choice by the same text.
    m_weekStart->addChoice(QStringLiteral("Monday"), QStringLiteral("1"));
    m_weekStart->addChoice(QStringLiteral("Sunday"), QStringLiteral("0"));
    group->add(new Field(QStringLiteral("Week starts on"), m_weekStart));
    // activated is emitted for a choice made by the user and not for one set by code, so the
    // drop-downs need no m_syncing check of their own, unlike the check boxes with their toggled
    // signal.
    connect(m_weekStart, &QComboBox::activated, this, [this](int) {
        const int day = m_weekStart->value().toInt();
        if (day != m_db->settings.weekStartsOn)
            emit settingsChanged(SettingsPatch{.weekStartsOn = day});
    });

    m_login = new CheckBox(QStringLiteral("Start Hourglen when I log in"));
    group->add(m_login);
    // Starting at login has its own signal and is not part of the settings patch. Its state comes
    // in through setLaunchAtLogin, and syncFields does not touch it.
    connect(m_login, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_syncing)
            emit launchAtLoginChanged(on);
    });

    m_style = new DropDown;
    const std::pair<StyleChoice, const char*> styles[] = {
        {StyleChoice::Ledger, "Ledger — printed, warm, roman numerals"},
        {StyleChoice::Modern, "Modern — grouped lists, rounded, one accent"},
        {StyleChoice::Glass, "Glass — translucent, capsule controls, iOS"},
        {StyleChoice::Organiser, "Organiser — ruled paper and a margin rule"},
        {StyleChoice::Mono, "Mono — monospace, square, dense"},
        {StyleChoice::Quiet, "Quiet — almost nothing but the words"},
    };
    // The labels hold dashes outside ASCII, so they are read as UTF-8. The value comes from
    // toString, which syncFields uses too, and fromUtf8 reads it up to a terminating null, so
    // toString must return terminated text.
    for (const auto& [style, label] : styles)
        m_style->addChoice(QString::fromUtf8(label), QString::fromUtf8(toString(style).data()));
    group->add(new Field(QStringLiteral("Style"), m_style,
                         QStringLiteral("How the app looks. It changes nothing about how it works.")));
    connect(m_style, &QComboBox::activated, this, [this](int) {
        if (const auto style = styleChoiceFrom(m_style->value().toStdString());
            style && *style != m_db->settings.style)
            emit settingsChanged(SettingsPatch{.style = *style});
    });

    m_theme = new DropDown;
    // These values are written out by hand and must match what toString gives for a theme and what
    // themeChoiceFrom accepts. If one differs, the drop-down cannot show that theme or its choice
    // is dropped. The same holds for the densities below.
    m_theme->addChoice(QStringLiteral("Follow the system"), QStringLiteral("system"));
    m_theme->addChoice(QStringLiteral("Light"), QStringLiteral("light"));
    m_theme->addChoice(QStringLiteral("Dark"), QStringLiteral("dark"));
    group->add(new Field(QStringLiteral("Appearance"), m_theme));
    connect(m_theme, &QComboBox::activated, this, [this](int) {
        if (const auto theme = themeChoiceFrom(m_theme->value().toStdString());
            theme && *theme != m_db->settings.theme)
            emit settingsChanged(SettingsPatch{.theme = *theme});
    });

    m_density = new DropDown;
    m_density->addChoice(QStringLiteral("Comfortable"), QStringLiteral("comfortable"));
    m_density->addChoice(QStringLiteral("Compact"), QStringLiteral("compact"));
    group->add(new Field(QStringLiteral("Density"), m_density));
    connect(m_density, &QComboBox::activated, this, [this](int) {
        if (const auto density = densityFrom(m_density->value().toStdString());
            density && *density != m_db->settings.density)
            emit settingsChanged(SettingsPatch{.density = *density});
    });
    return group;
}

// The buttons only ask, through signals. How a save went is shown on the line below them, which
// stays hidden until showSaveLine is given words.
QWidget* SettingsSheet::dataGroup() {
    auto* group = new Column(0.75);
    group->add(groupHeading(QStringLiteral("Your data")));
    group->add(softParagraph(
        QStringLiteral("Everything stays on this device. Take a backup you can restore from, or "
                       "a daily summary for a spreadsheet.")));
    m_backup = new Button(ButtonKind::Quiet, QStringLiteral("Save a backup"));
    m_daily = new Button(ButtonKind::Quiet, QStringLiteral("Daily summary (CSV)"));
    auto* buttons = new Line(0.5);
    buttons->add(m_backup);
    buttons->add(m_daily);
    buttons->addStretch();
    group->add(buttons);
    m_saveLine = mutedLine();
    group->add(m_saveLine);
    connect(m_backup, &QAbstractButton::clicked, this, &SettingsSheet::backupRequested);
    connect(m_daily, &QAbstractButton::clicked, this, &SettingsSheet::dailySummaryRequested);
    return group;
}

void SettingsSheet::showUpdates() {
    // The heading serves as the target because it is there whether updates are offered or not;
    // only its words change.
    scrollToShow(m_versionHeading);
}

QWidget* SettingsSheet::updatesGroup() {
    auto* group = new Column(0.75);
    m_versionHeading = groupHeading(QStringLiteral("Updates"));
    group->add(m_versionHeading);
    m_version = softParagraph({});
    group->add(m_version);
    m_check = new Button(ButtonKind::Quiet, QStringLiteral("Check for updates"));
    m_whatsNew = new Button(ButtonKind::Quiet, QStringLiteral("What's new"));
    m_install = new Button(ButtonKind::Primary, QStringLiteral("Install"));
    auto* buttons = new Line(0.5);
    buttons->add(m_check);
    buttons->add(m_whatsNew);
    buttons->add(m_install);
    buttons->addStretch();
    group->add(buttons);
    m_updateLine = mutedLine();
    group->add(m_updateLine);
    connect(m_check, &QAbstractButton::clicked, this, &SettingsSheet::checkForUpdatesRequested);
    connect(m_whatsNew, &QAbstractButton::clicked, this, &SettingsSheet::whatsNewRequested);
    connect(m_install, &QAbstractButton::clicked, this, &SettingsSheet::installUpdateRequested);
    return group;
}

QWidget* SettingsSheet::gettingStartedGroup() {
    auto* group = new Column(0.75);
    group->add(groupHeading(QStringLiteral("Getting started")));
    group->add(softParagraph(
        QStringLiteral("The walkthrough from the first time the app opened: projects, tasks, the "
                       "clock, and what the time checks do.")));
    m_walkthrough = new Button(ButtonKind::Quiet, QStringLiteral("Show the walkthrough"));
    m_glossary = new Button(ButtonKind::Quiet, QStringLiteral("How it fits together"));
    auto* buttons = new Line(0.5);
    buttons->add(m_walkthrough);
    buttons->add(m_glossary);
    buttons->addStretch();
    group->add(buttons);
    connect(m_walkthrough, &QAbstractButton::clicked, this, &SettingsSheet::walkthroughRequested);
    connect(m_glossary, &QAbstractButton::clicked, this, &SettingsSheet::glossaryRequested);
    return group;
}

// Clicking here clears nothing by itself. It emits startAgainRequested and leaves both the asking
// and the clearing to whoever listens.
QWidget* SettingsSheet::startAgainGroup() {
    auto* group = new Column(0.75);
    group->add(groupHeading(QStringLiteral("Start again")));
    group->add(softParagraph(
        QStringLiteral("Clear every project, task, entry and plan and begin with a clean ledger. "
                       "For when a test run is over and you want to do it properly. Settings "
                       "stay.")));
    m_clear = new RedOutlineButton(QStringLiteral("Clear all data…"));
    auto* row = new Line;
    row->add(m_clear);
    row->addStretch();
    group->add(row);
    connect(m_clear, &QAbstractButton::clicked, this, &SettingsSheet::startAgainRequested);
    return group;
}

void SettingsSheet::changeNudge(const std::function<void(NudgeSettings&)>& edit) {
    if (m_syncing)
        return;
    // Edits a copy of the stored settings rather than the shown ones, so a value that only
    // shownNudge works out is not written back along with an unrelated change. An edit that ends
    // where it began sends nothing.
    NudgeSettings nudge = m_db->settings.nudge;
    edit(nudge);
    if (nudge != m_db->settings.nudge)
        emit settingsChanged(SettingsPatch{.nudge = nudge});
}

void SettingsSheet::setDatabase(const Db& db) {
    if (!db)
        return;
    m_db = db;
    syncFields();
}

void SettingsSheet::syncFields() {
    // setChecked emits toggled, and without this flag filling the boxes would send the settings
    // straight back out. It must be cleared on every way out of this method, or later changes by
    // the user would be ignored.
    m_syncing = true;
    const Settings& s = m_db->settings;
    const ShownNudge nudge = shownNudge(s.nudge);
    m_ask->setChecked(nudge.enabled);
    const QString interval = QString::number(nudge.intervalMin);
    // The choice is added once; the next sync finds it by its value. It stays in the list after
    // another interval is picked.
    if (m_interval->indexOfValue(interval) < 0)
        m_interval->addChoice(minutesText(nudge.intervalMin), interval); // an interval set elsewhere
    m_interval->setValue(interval);
    // A field being typed in keeps what is typed; it shows the ledger again when left.
    if (!m_quietFrom->hasFocus())
        m_quietFrom->setText(qs(nudge.quietFrom.value_or(std::string())));
    if (!m_quietTo->hasFocus())
        m_quietTo->setText(qs(nudge.quietTo.value_or(std::string())));
    // activeDays holds doubles, but whole numbers from 0 to 6 are exact, so comparing for equality
    // is enough here.
    for (int day = 0; day < 7; ++day)
        m_days[std::size_t(day)]->setChecked(std::find(nudge.activeDays.begin(), nudge.activeDays.end(),
                                                       double(day)) != nudge.activeDays.end());
    m_retro->setChecked(nudge.retroactiveFill);
    for (QWidget* control : std::as_const(m_checkControls))
        control->setEnabled(nudge.enabled);

    if (!m_target->hasFocus())
        m_target->setText(hoursText(s.dayTargetHours));
    m_weekStart->setValue(QString::number(s.weekStartsOn));
    m_style->setValue(QString::fromUtf8(toString(s.style).data()));
    m_theme->setValue(QString::fromUtf8(toString(s.theme).data()));
    m_density->setValue(QString::fromUtf8(toString(s.density).data()));
    m_syncing = false;
}

void SettingsSheet::setNudgeStatus(const NudgeStatus& status) {
    m_status->setStatus(status);
}

void SettingsSheet::setVersion(const QString& version) {
    // Kept so that setUpdatesOffered can word the same version anew. The two setters can therefore
    // be called in either order.
    m_versionText = version;
    m_version->setText(
        m_updatesOffered
            ? QStringLiteral("Version %1. The app checks once a day on its own; you can check now, "
                             "and read what changed in each version.")
                  .arg(version)
            : QStringLiteral("Version %1. You can read what changed in each version.").arg(version));
}

void SettingsSheet::setUpdatesOffered(bool offered) {
    m_updatesOffered = offered;
    m_versionHeading->setText(offered ? QStringLiteral("Updates") : QStringLiteral("Version"));
    setVersion(m_versionText);
    syncUpdates();
}

void SettingsSheet::setUpdateState(const UpdateState& state) {
    m_update = state;
    syncUpdates();
}

// Sets the buttons and the line from m_update and m_updatesOffered together, so it has to run
// after either of them changes. A check cannot be started during another check or a download, and
// the install button shows only while a version is on offer.
void SettingsSheet::syncUpdates() {
    const bool checking = std::holds_alternative<UpdateChecking>(m_update);
    const bool downloading = std::holds_alternative<UpdateDownloading>(m_update);
    m_check->setText(checking ? QStringLiteral("Checking…") : QStringLiteral("Check for updates"));
    m_check->setEnabled(!checking && !downloading);
    m_check->setVisible(m_updatesOffered);
    // Without updates on offer the stored state is kept but not shown, so it appears as soon as
    // they are offered again. "What's new" stays in view in both cases.
    if (!m_updatesOffered) {
        m_install->hide();
        setLine(m_updateLine, {});
        return;
    }
    if (const auto* offer = std::get_if<UpdateAvailable>(&m_update)) {
        m_install->setText(QStringLiteral("Install %1").arg(qs(offer->version)));
        m_install->show();
    } else {
        m_install->hide();
    }
    setLine(m_updateLine, updateStatusLine(m_update));
}

void SettingsSheet::setLaunchAtLogin(bool on) {
    // Keeps the toggled handler from reporting the system's own state back as a wish of the user.
    m_syncing = true;
    m_login->setChecked(on);
    m_syncing = false;
}

void SettingsSheet::showSaveLine(const std::optional<QString>& line) {
    // No line and an empty line come to the same thing: the text is cleared and the line hidden.
    setLine(m_saveLine, line.value_or(QString()));
}

} // namespace hourglen::ui
