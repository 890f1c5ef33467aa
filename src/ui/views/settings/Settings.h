#pragma once

#include "ui/kit/Sheet.h"
#include "ui/kit/TextField.h"

#include "ui/viewmodels/SettingsWords.h"

#include "core/Updater.h"
#include "domain/catalogue.h"
#include "domain/nudge.h"

#include <QAbstractButton>
#include <QMetaType>

#include <array>
#include <optional>
#include <vector>

namespace hourglen::ui {

class CheckBox;
class DropDown;
class RichLabel;
class TextField;

/// The Updates group's line: a failure's message, the offer, the download, or nothing.
QString updateStatusLine(const UpdateState& state);

/// Whether a time check is coming, and if not, what is holding it back.
class NudgeStatusLine : public Surface {
    Q_OBJECT
public:
    explicit NudgeStatusLine(QWidget* parent = nullptr);
    void setStatus(const NudgeStatus& status);
    const StatusWording& wording() const { return m_wording; }
    Button* quietLink() const { return m_link; }
    /// The whole sentence as written, for tests.
    QString text() const;

signals:
    /// "Turn quiet hours off".
    void quietHoursOffRequested();

protected:
    void tokensChanged() override;

private:
    StatusWording m_wording;
    RichLabel* m_words;
    Button* m_link;
};

/// A day of the week's toggle: its first letter, pressed in full ink.
class DayToggle : public QAbstractButton {
    Q_OBJECT
public:
    DayToggle(int day, QWidget* parent = nullptr);
    int day() const { return m_day; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_day;
};

/// The settings: the time checks, the day, the look, the data, updates, getting started and
/// starting again. Every change takes effect at once; there is no Save, only "Done".
class SettingsSheet : public Sheet {
    Q_OBJECT
public:
    explicit SettingsSheet(QWidget* host);

    void setDatabase(const Db& db);
    void setNudgeStatus(const NudgeStatus& status);
    void setVersion(const QString& version);
    void setUpdateState(const UpdateState& state);
    /// Whether this build can update itself; without an update server or key the sheet
    /// offers no check and says nothing about updates.
    void setUpdatesOffered(bool offered);
    /// Whether the program starts at login, as the desktop has it.
    void setLaunchAtLogin(bool on);
    /// Scrolls to the updates (or version) group, for a check asked for from outside.
    void showUpdates();
    /// The line a save reported under "Your data"; none (a cancelled save) clears it.
    void showSaveLine(const std::optional<QString>& line);

    // The controls, for tests.
    NudgeStatusLine* statusLine() const { return m_status; }
    CheckBox* askSwitch() const { return m_ask; }
    DropDown* intervalChoice() const { return m_interval; }
    TextField* quietFromField() const { return m_quietFrom; }
    TextField* quietToField() const { return m_quietTo; }
    DayToggle* dayToggle(int day) const { return m_days[std::size_t(day)]; }
    CheckBox* retroSwitch() const { return m_retro; }
    Button* showOneNowButton() const { return m_showOne; }
    TextField* targetField() const { return m_target; }
    DropDown* weekStartChoice() const { return m_weekStart; }
    CheckBox* loginSwitch() const { return m_login; }
    DropDown* styleChoice() const { return m_style; }
    DropDown* themeChoice() const { return m_theme; }
    DropDown* densityChoice() const { return m_density; }
    Button* backupButton() const { return m_backup; }
    Button* dailyButton() const { return m_daily; }
    Label* saveLine() const { return m_saveLine; }
    Label* versionHeading() const { return m_versionHeading; }
    Label* versionLine() const { return m_version; }
    Button* checkButton() const { return m_check; }
    Button* whatsNewButton() const { return m_whatsNew; }
    Button* installButton() const { return m_install; }
    Label* updateLine() const { return m_updateLine; }
    Button* walkthroughButton() const { return m_walkthrough; }
    Button* glossaryButton() const { return m_glossary; }
    Button* clearButton() const { return m_clear; }
    Button* doneButton() const { return m_done; }

signals:
    /// A change to apply with `updateSettings`; a time-check change carries the whole record.
    void settingsChanged(const hourglen::SettingsPatch& patch);
    void testPromptRequested();
    void walkthroughRequested();
    void glossaryRequested();
    void whatsNewRequested();
    void backupRequested();
    void dailySummaryRequested();
    void checkForUpdatesRequested();
    void installUpdateRequested();
    void startAgainRequested();
    void launchAtLoginChanged(bool on);

private:
    QWidget* timeChecksGroup();
    QWidget* dayGroup();
    QWidget* dataGroup();
    QWidget* updatesGroup();
    QWidget* gettingStartedGroup();
    QWidget* startAgainGroup();
    void changeNudge(const std::function<void(NudgeSettings&)>& edit);
    void syncFields();
    void syncUpdates();

    Db m_db;
    UpdateState m_update = UpdateIdle{};
    QString m_versionText;
    bool m_updatesOffered = true;

    NudgeStatusLine* m_status = nullptr;
    CheckBox* m_ask = nullptr;
    DropDown* m_interval = nullptr;
    TextField* m_quietFrom = nullptr;
    TextField* m_quietTo = nullptr;
    std::array<DayToggle*, 7> m_days{};
    CheckBox* m_retro = nullptr;
    Label* m_retroNote = nullptr;
    Button* m_showOne = nullptr;
    TextField* m_target = nullptr;
    Button* m_targetDown = nullptr;
    Button* m_targetUp = nullptr;
    DropDown* m_weekStart = nullptr;
    CheckBox* m_login = nullptr;
    DropDown* m_style = nullptr;
    DropDown* m_theme = nullptr;
    DropDown* m_density = nullptr;
    Button* m_backup = nullptr;
    Button* m_daily = nullptr;
    Label* m_saveLine = nullptr;
    Label* m_versionHeading = nullptr;
    Label* m_version = nullptr;
    Button* m_check = nullptr;
    Button* m_whatsNew = nullptr;
    Button* m_install = nullptr;
    Label* m_updateLine = nullptr;
    Button* m_walkthrough = nullptr;
    Button* m_glossary = nullptr;
    Button* m_clear = nullptr;
    Button* m_done = nullptr;
    QList<QWidget*> m_checkControls; // disabled while the checks are off
    bool m_syncing = false;
};

} // namespace hourglen::ui

Q_DECLARE_METATYPE(hourglen::SettingsPatch)
