#pragma once

#include "ui/kit/Button.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"

#include "core/Clock.h"
#include "domain/types.h"

#include <QPointer>
#include <QRect>
#include <QSize>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

class QScrollBar;
class QTimer;
class QVariantAnimation;

namespace hourglen::ui {

class RiseIn;

/// What the walkthrough can see of the ledger.
struct TourSnapshot {
    int projects = 0; ///< unarchived projects
    int tasks = 0;    ///< unarchived tasks
    bool running = false;

    bool operator==(const TourSnapshot&) const = default;
};
TourSnapshot snapshotOf(const Database& db);

/// One step: the control it points at, its words, what counts as done (none for a step
/// that only explains), and whether the caret goes into the control when it opens.
struct TourStep {
    std::string_view target;
    std::string_view title;
    std::string_view body;
    bool (*done)(const TourSnapshot&) = nullptr;
    bool focus = false;
};

inline constexpr int TOUR_STEP_COUNT = 8;
extern const std::array<TourStep, TOUR_STEP_COUNT> TOUR_STEPS;

/// The step at i, clamped to the list, so an index never points off the end.
const TourStep& stepAt(int i);
/// The step's done test; a step that only explains is always done.
bool stepDone(const TourStep& step, const TourSnapshot& snapshot);
/// Offered once, on a ledger with no projects and no entries at all (archived ones
/// included): someone arriving with a year of entries has worked the program out.
bool shouldOfferWalkthrough(const Database& db);

namespace walkthrough {
/// The spotlight's margin around the target.
inline constexpr int PAD = 6;
/// Between the target and the card.
inline constexpr int GAP = 14;
/// The least distance between the card and the window's edges.
inline constexpr int MARGIN = 16;
inline constexpr int CARD_WIDTH = 384;
/// The pause before moving on after an action step was done.
inline constexpr Millis ADVANCE_MS = 700;
/// The target is measured again this often, whatever happens.
inline constexpr int REMEASURE_MS = 400;
} // namespace walkthrough
/// The spotlight and the card glide to a new place over this long.
inline constexpr int TOUR_GLIDE_MS = 260;

/// Where the card goes in a window of `window` size: below the target if it fits, else
/// above it, else against the bottom; centred at the bottom when there is no target.
QRect placeCard(QSize window, std::optional<QRect> target, int cardHeight);

/// The walkthrough's card: a dialog named after its step.
class WalkthroughCard : public Surface {
    Q_OBJECT
public:
    explicit WalkthroughCard(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

/// The walkthrough over the live page: a spotlight on the real control each step is about,
/// which lets the pointer through, and a card that explains it. It is not modal; its action
/// steps wait for the person to do the thing (a project exists), and a step done while it
/// is showing moves on by itself 700 ms later. Closing it by any route raises `closed`.
/// The card is a sibling (the spotlight lets the pointer through, the card does not): it
/// shows, hides and rises with the walkthrough.
class Walkthrough : public TokenWidget {
    Q_OBJECT
public:
    /// A closed walkthrough over `host` (the window's page). `timers` paces the advance.
    Walkthrough(QWidget* host, Timers& timers);
    ~Walkthrough() override;

    /// Opens on the first step.
    void start(const TourSnapshot& snapshot);
    /// The ledger changed: a step done during it moves on shortly.
    void setSnapshot(const TourSnapshot& snapshot);
    bool isOpen() const { return m_open; }
    int stepIndex() const { return m_index; }

    /// Back, Next (or "I'll do this later"; on the last step it closes), and closing.
    void back();
    void next();
    void close();

    /// Measures the target and places the spotlight and card again.
    void remeasure();

    /// For tests and snapshots.
    std::optional<QRect> spotlight() const { return m_target; }
    bool advancePending() const { return m_advance != nullptr; }

signals:
    /// Done, the skip mark or Escape.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void tokensChanged() override;

private:
    void goTo(int index);
    /// The card's way on: Next, or "I'll do this later" while the step waits.
    Button* forwardButton() const;
    /// Moves the focus round the card and the step's target when it is in one of them.
    bool tabWithin(bool next);
    void openStep(bool scroll);
    void fillCard();
    void evaluateAdvance();
    void place(bool glide);
    void stackBelowSheets();
    void scrollToMiddle(QWidget* target);
    void followScrollBars();
    QRect framed() const;

    QPointer<QWidget> m_host;
    Timers& m_timers;
    bool m_open = false;
    int m_index = 0;
    bool m_doneAtOpen = false;
    TourSnapshot m_snapshot;
    std::optional<QRect> m_target;
    QPointer<QWidget> m_targetWidget;
    std::unique_ptr<TimerHandle> m_advance;

    WalkthroughCard* m_card;
    Label* m_count;
    Button* m_skip;
    Label* m_title;
    Label* m_body;
    Button* m_back;
    Button* m_later;
    Button* m_next;
    RiseIn* m_rise;
    QTimer* m_remeasure;
    QVariantAnimation* m_glide;
    QRectF m_shownFrame; // where the spotlight is drawn, gliding
    QRectF m_fromFrame;
    QRectF m_toFrame;
    QPoint m_fromCard;
    QPoint m_toCard;
    QList<QPointer<QScrollBar>> m_bars;
};

} // namespace hourglen::ui
