#pragma once

#include "ui/kit/Button.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"

#include "core/Updater.h"

#include <QPointer>

class QVariantAnimation;

namespace hourglen::ui {

class RiseIn;

/// What the banner says for an update state.
struct BannerContent {
    enum class Kind { None, Offer, Downloading, Ready, Failed };
    Kind kind = Kind::None;
    QString heading; ///< small caps: "Update available", "Downloading · 40%"
    QString line;    ///< "Version 2.4.0 is ready to install.", "Installed. Restarting…", the failure
    QString note;    ///< small and muted, under an offer
    int percent = 0;

    bool operator==(const BannerContent&) const = default;
};
/// The banner's words for a state, with an entry running (paused or not) or not.
BannerContent bannerContent(const UpdateState& state, bool entryRunning);

/// The progress bar under "Downloading": a thin rounded bar on the rule colour filled in
/// indigo, its width easing over 300 ms.
class ProgressBar : public TokenWidget {
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    void setPercent(int percent);
    int percent() const { return m_percent; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_percent = 0;
    qreal m_shown = 0;
    QVariantAnimation* m_ease;
};

/// The update offer in the bottom-right corner of the full window: never a dialog over the
/// work. Drawn only in the states that have something to say; it asks the controller to
/// install or to dismiss.
class UpdateBanner : public Surface {
    Q_OBJECT
public:
    explicit UpdateBanner(QWidget* host);

    void setState(const UpdateState& state, bool entryRunning);
    /// The compact shape draws no banner; its state waits for the full window.
    void setAllowed(bool allowed);
    const BannerContent& content() const { return m_content; }

signals:
    void installRequested();
    /// "Later" or the dismiss mark.
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void tokensChanged() override;

private:
    void refresh();
    void place();

    QPointer<QWidget> m_host;
    BannerContent m_content;
    bool m_allowed = true;
    Label* m_heading;
    Label* m_line;
    Label* m_note;
    ProgressBar* m_bar;
    Button* m_install;
    Button* m_later;
    Button* m_dismiss;
    Box* m_actions;
    RiseIn* m_rise;
};

} // namespace hourglen::ui
