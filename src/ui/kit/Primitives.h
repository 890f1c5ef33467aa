#pragma once

#include "Layouts.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"

class QVBoxLayout;

namespace hourglen::ui {

/// A row of widgets on one baseline (a BaselineLayout) that itself has a baseline, so it
/// lines up inside another row (the totals' period buttons beside a section's title).
class Row : public Box, public HasBaseline {
public:
    explicit Row(QWidget* parent = nullptr);
    BaselineLayout* row() const { return m_layout; }
    int baselineForHeight(int height) const override;
    qreal middleAboveBaseline() const override;

protected:
    int currentHeight() const override { return height(); }

private:
    BaselineLayout* m_layout;
};

/// A horizontal rule: thin (one pixel of `--rule` by default) or heavy (two of `--ink`).
class Rule : public TokenWidget {
public:
    enum class Weight { Thin, Heavy };
    explicit Rule(Weight weight = Weight::Thin, QWidget* parent = nullptr);
    void setColor(ColorRole color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Weight m_weight;
    ColorRole m_color;
};

/// The leader: a line in the style's leader that fills the room between a label and its
/// figure, half a rem clear of each and at least one rem long, a little above the
/// baseline. Put it in a BaselineLayout (with stretch) so it finds the row's baseline.
class Leader : public TokenWidget, public FollowsBaseline {
public:
    explicit Leader(QWidget* parent = nullptr);
    void followBaseline(int y) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_baseline = -1;
};

/// A numbered section: the numeral (shown only where the style shows numerals) with its
/// full stop, the title in the display face and an optional note on the right, all on one
/// baseline; a heavy rule; then the content. Sections keep the style's space after them.
/// The title grows with the window's width, from 1.45 rem at 420 pixels to 1.75 rem; when
/// title and note do not fit on one line, the note moves to a line of its own, on the right.
class Section : public TokenWidget {
public:
    Section(const QString& numeral, const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    /// A note in small caps on the right ("3 · 7 tasks").
    void setNote(const QString& note);
    /// Controls on the right instead of the note text (the totals' period buttons); owned.
    void setNoteWidget(QWidget* controls);
    /// The section's content; owned. Replaces any earlier content.
    void setContent(QWidget* content);
    /// Marks the section as a walkthrough target.
    void setTarget(const QString& name);

protected:
    void tokensChanged() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void resizeEvent(QResizeEvent* event) override;

private:
    void sizeHeading();
    void placeNote();

    Label* m_numeral;
    Label* m_title;
    Label* m_note;
    QWidget* m_noteWidget = nullptr;
    QWidget* m_content = nullptr;
    Row* m_noteSlot; // the note or its controls
    BaselineLayout* m_heading;
    Box* m_below; // holds the note on a line of its own when the title leaves no room
    BaselineLayout* m_belowRow;
    bool m_noteBelow = false;
    QVBoxLayout* m_column;
    QWidget* m_gap;
    QSpacerItem* m_afterRule;
};

/// The property naming a walkthrough target, and a lookup of the widget carrying a name.
inline constexpr const char* TARGET_PROPERTY = "walkthroughTarget";
void setTarget(QWidget* widget, const QString& name);
QWidget* findTarget(QWidget* root, const QString& name);

/// The note shown where a list is empty: a short italic paragraph in the display face,
/// small and muted, with space above and below.
class EmptyNote : public TokenWidget {
public:
    explicit EmptyNote(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void tokensChanged() override;

private:
    Label* m_label;
};

/// A labelled field: the label in small caps above the control, an optional hint under it.
/// Clicking the label focuses the control, and the control is spoken by the label.
class Field : public TokenWidget {
public:
    Field(const QString& label, QWidget* control, const QString& hint = {}, QWidget* parent = nullptr);
    void setHint(const QString& hint);

protected:
    void tokensChanged() override;

private:
    Label* m_label;
    QWidget* m_control;
    Label* m_hint;
    QVBoxLayout* m_column;
};

/// The mark of an entry's confidence: nothing for "logged"; "≈" in small italic faint ink
/// for "recalled" and "estimated", with a hover text and spoken name saying which.
class ConfidenceMark : public Label {
public:
    explicit ConfidenceMark(Confidence confidence = Confidence::Logged, QWidget* parent = nullptr);
    void setConfidence(Confidence confidence);
    Confidence confidence() const { return m_confidence; }

    static QString describe(Confidence confidence);

private:
    Confidence m_confidence = Confidence::Logged;
};

} // namespace hourglen::ui
