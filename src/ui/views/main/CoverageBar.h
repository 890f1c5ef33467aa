#pragma once

#include "ui/kit/Button.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"
#include "ui/look/TokenWidget.h"

#include "domain/plans.h"

#include <QPointer>
#include <QProgressBar>

class QVariantAnimation;

namespace hourglen::ui {

class FlowLayout;

/// How much of today's target is accounted for, and its gaps as links to fill them.
class CoverageBar : public TokenWidget {
    Q_OBJECT
public:
    explicit CoverageBar(QWidget* parent = nullptr);

    void setCoverage(const Coverage& coverage);
    /// Writes the gaps' times again in the time zone now in force.
    void redrawTimesOfDay() { rebuildGaps(); }
    const Coverage& coverage() const { return m_coverage; }
    int percent() const;
    QString figures() const;
    /// The gaps line's pieces in order ("3h unaccounted:", "09:00–10:00", ..., "+1 more").
    QStringList gapTexts() const;
    QList<Button*> gapLinks() const { return m_gapLinks; }
    /// Where the focus goes when the last gap is filled while a gap link (or a sheet one
    /// opened) holds it: the next thing to do, not whatever control follows the bar.
    void setFocusHeir(QWidget* heir) { m_focusHeir = heir; }

    /// Gaps listed as links; the rest are counted.
    static constexpr int SHOWN_GAPS = 4;

signals:
    void fillGap(Millis from, Millis to);

protected:
    void tokensChanged() override;

private:
    void rebuildGaps();

    Coverage m_coverage;
    bool m_first = true;
    Label* m_figures;
    Label* m_percent;
    QProgressBar* m_track;
    QVariantAnimation* m_ease;
    Box* m_gaps;
    FlowLayout* m_gapFlow;
    Label* m_gapTotal = nullptr;
    Label* m_more = nullptr;
    QList<Button*> m_gapLinks;
    QPointer<QWidget> m_focusHeir;
};

} // namespace hourglen::ui
