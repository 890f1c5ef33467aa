#pragma once

#include "ui/look/HeightCache.h"
#include "ui/look/TokenWidget.h"

#include <QString>
#include <QTextLayout>

class QTextLayout;

#include <memory>
#include <vector>

namespace hourglen::ui {

/// A piece of a paragraph in one text style.
struct TextRun {
    QString text;
    TextStyle style;
};

/// A wrapping paragraph whose words may differ in style: a bold count inside a sentence,
/// a name in the display face's italic. Spoken as its plain text.
class Paragraph : public TokenWidget {
public:
    explicit Paragraph(std::vector<TextRun> runs = {}, QWidget* parent = nullptr);

    void setRuns(std::vector<TextRun> runs);
    /// The plain text of every run.
    QString text() const;
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void tokensChanged() override;

private:
    qreal layOut(QTextLayout& layout, qreal width) const;
    void fill(QTextLayout& layout) const;

    void forgetHeights();

    std::vector<TextRun> m_runs;
    mutable HeightCache<4> m_heights; ///< each asking lays the text out
    // The text as last laid out, with its width: painting at the width just measured
    // draws it as it is instead of shaping and breaking the lines again.
    mutable std::unique_ptr<QTextLayout> m_laidOut;
    mutable int m_laidOutWidth = -1;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace hourglen::ui
